#pragma once
// A local folder: the outbox, the sent folder, user folders and archives,
// and download queues. Made by the articles window for a folder, and for a
// single append or search by the folder actions, the composer, the poster
// and the search in folders.
#include "model/Mailbox.h"

#include <functional>
#include <string>
#include <string_view>

// The header fields the index rebuild takes from a stored message.
struct TStoredHeaders {
    std::string Subject;
    std::string FromName;
    std::string FromAddress;
    std::string ToName;
    std::string ToAddress;
    std::string MessageId;
    std::string Newsgroups;
    std::string FollowupTo;
    std::string References;
    std::string XID;
    TDateTime Date = 0; // local; 0 when absent or unreadable
    int32_t Lines = 0;  // the Lines header; 0 when absent
    int32_t XStatus = 0;
};

// Reads the header block of a message for the index rebuild; the program
// installs the one of its message parser.
class IStoredHeaderReader {
public:
    virtual ~IStoredHeaderReader() = default;
    // Fills Headers from the header block at the start of Text and returns
    // the bytes it took, through the empty line that ends it.
    virtual size_t ReadHeaders(std::string_view Text, TStoredHeaders& Headers) = 0;
};

// The reader the rebuild uses (not owned); without one it finds the header
// block's end only and fills no field.
IStoredHeaderReader* StoredHeaderReader();
void SetStoredHeaderReader(IStoredHeaderReader* Reader);

class TFolder : public TMailbox {
public:
    // A message was appended to a folder: its record, the text's offset in
    // the mailbox, the record's position in the index and the target text.
    using TAppendEvent = std::function<void(const TFolderInfo& Folder, const TArticle& Record,
                                            int64_t Offset, int64_t IndexPos,
                                            std::string_view Target)>;
    // Told of every successful append; set by the main window, which shows
    // the message in the articles windows open on that folder.
    static TAppendEvent OnAppend;

    // Info must outlive the folder. An index that is missing, of another
    // kind or behind the mailbox's size is rebuilt from the mailbox; one that
    // is there but cannot be read is reported and left alone.
    explicit TFolder(const TFolderInfo& Info);

    // The records of the index other than deleted ones; each article knows
    // its record's position (IndexPos). Strings go into Arena (a new one for
    // the load when empty).
    bool LoadIndex(TArticleList& List, TArenaPtr Arena = {});
    // Stores a message: its text (none when Text is null) behind a separator
    // in the mailbox and a record, unread and not deleted, at the end of the
    // index. Node keeps its own flags. A failed append stores nothing.
    bool AppendMessage(TArticle& Node, TStream* Text, int32_t Length, std::string_view Target);
    // Writes Node's flag word into its record, and the dead-space flag into
    // the header, in place.
    bool SaveFlags(const TArticle& Node);
    // Makes the index anew from the mailbox's messages, all unread. A read of
    // the mailbox that fails writes nothing.
    bool RebuildIndex();

private:
    bool AddIndexRecord(const TArticle& Node, std::string_view Target, int64_t MailboxSize,
                        int64_t& RecordPos);
};
