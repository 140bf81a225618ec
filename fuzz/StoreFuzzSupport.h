#pragma once
// The stores' targets: an index file and its mailbox cut from one input,
// written beside each other in the data folder.
#include "FuzzSupport.h"

#include "model/Folder.h"
#include "model/Mailbox.h"
#include "net/MimeHeaderReader.h"
#include "platform/Stream.h"

// Reads every article's text the way the articles window does; a text that
// reads must be no longer than its mailbox.
inline void ReadEveryBody(TMailbox& box, const TArticleList& list, size_t mailboxSize)
{
    size_t n = 0;
    for (const auto& a : list) {
        if (++n > 64)
            break;
        TMemoryStream text;
        if (box.ReadBody(*a, text) && size_t(text.Size()) > mailboxSize + 1)
            std::abort(); // a text longer than the file it came from
    }
}

// The message parser reads the header blocks of a rebuild, as in the program.
inline void UseMessageParserForRebuilds()
{
    static TMimeHeaderReader reader;
    SetStoredHeaderReader(&reader);
}
