#pragma once
// Cancel control messages for the user's own articles, and the test that an
// article is the user's.
#include "model/GroupRecords.h"

#include <string>
#include <string_view>
#include <vector>
#include <cstdint>

class TArticle;

// Name and Address are those of the identity, or of any identity of the
// identity list (exact comparison).
bool IsMyIdentity(const TID& ID, std::string_view Name, std::string_view Address);

// The header values a cancel is made of.
struct TCancelSource {
    std::string Newsgroups;
    std::string MessageId;
    std::string From;
    std::string Subject;
};

// The batch's cancel of A, to the window's group.
TCancelSource BatchCancelSource(const TArticle& A, std::string_view Group);
// A single cancel of the viewed article: its raw header lines as received
// (name and value, folded lines joined).
TCancelSource SingleCancelSource(const std::vector<THeader>& RawHeaders);
// The header lines of an article's text (up to the blank line; CR LF or
// LF), folded lines joined to their header.
std::vector<THeader> RawHeaderLines(std::string_view Text);
// A single cancel made from the viewed article's text (the viewer's or the
// cache's): the raw values for the message, the decoded author and subject
// for the identity check and the texts shown.
struct TSingleCancel {
    TCancelSource Source;
    std::string FromName;
    std::string FromAddress;
    std::string Subject;
};
TSingleCancel SingleCancelOf(std::string_view Text);
// "Cannot cancel " + Subject + CR LF + "Author and email do not match".
std::string CancelRefusal(std::string_view Subject);
// The question before a batch cancel, with the number of the user's own
// articles among those queued.
std::string BatchCancelQuestion(int32_t Own, int32_t Queued);
// The cancel message as sent after 340: every line with CR LF, CR, LF and
// NUL taken out of each value, dot-stuffed, ending with the "." line.
std::string BuildCancelMessage(const TCancelSource& Source);
