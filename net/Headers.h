#pragma once
// The header values of one message, as the message parser fills them from
// its header lines (TMime::ParseHeaderLine). The articles window copies the
// record; the poster, the composer and the folder index rebuild read it.
#include <cstdint>
#include <string>

struct THeaders {
    std::string Subject;        // encoded words decoded
    std::string From;           // encoded words decoded
    std::string FromName;
    std::string FromAddress;
    std::string To;             // as written
    std::string ToName;
    std::string ToAddress;
    std::string MessageId;
    std::string Newsgroups;
    std::string LastReference;  // last id of References
    std::string References;     // folded lines joined by one blank
    std::string ReplyToAddress;
    std::string ReplyToName;    // encoded words decoded
    std::string FollowupTo;
    std::string Xref;           // without its first word (the server name)
    std::string XID;            // identity of a stored outgoing message
    std::string XAttachments;   // attachment list of a stored outgoing message
    double Date = 0;            // local time; 0 when absent or unreadable
    int32_t Lines = 0;          // 0 when absent, 10 when not a number
    int32_t XStatus = 0;        // decimal status bits; 0 when absent or not a number
    bool EndOfHeaders = false;  // the blank line ending the header block was seen
    bool XNoArchive = false;    // X-No-Archive is "yes" (any case)
};
