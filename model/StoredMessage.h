#pragma once
// The stored form of an outgoing message: a header block in a fixed order,
// an empty line and the body, every line ended by CR LF. The composer writes
// it from a plain description of what the user put in the window, to hand it
// to the poster or to append it to the outbox or the sent folder; the poster,
// the queued-message edit and the folder index rebuild read it back.
//
// Header values here come partly from other articles (subjects, names,
// References): no CR, LF or NUL of theirs reaches a header line, and no TAB
// reaches a field of the TAB-separated X-ID or X-Attachments values.
#include "model/Article.h"
#include "model/GroupRecords.h"
#include "platform/Stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The X-Status bits, written in decimal. Values 128 and up are never set.
enum TXStatus : int32_t {
    xsMail = 1,       // to be mailed
    xsMailed = 2,     // the mail has been sent
    xsPost = 4,       // to be posted
    xsPosted = 8,     // the post has been sent
    xsKeepCopy = 16,  // keep a copy in the sent folder after sending
    xsNoWrap = 32,    // the text is not to be wrapped
    xsNewThread = 64, // start a new thread: no References on the wire
};

// X-Attachments option: how the files of a message travel.
enum TAttachOption : int32_t {
    aoTogether = 0,          // together under one subject
    aoSeparately = 1,        // separately, the text first on its own
    aoTextInFirstZero = 2,   // separately; the text in the 0-part of the first file
    aoTextInEachZero = 3,    // separately; the text in the 0-part of each file
};

// One custom-header row of the composer.
struct TCustomHeaderRow {
    std::string Name;  // the row's caption
    std::string Value; // its edit text
    bool On = false;   // its switch is down
};

// Everything the stored form is made of, as the composer's window holds it.
struct TOutgoingMessage {
    std::string Subject;
    std::string References; // set up by a reply or carried by a queued message
    std::string To;         // as typed, "Name <addr>" or "addr (Name)" or "addr"
    std::string Groups;     // comma list as typed
    std::string FollowupTo; // comma list as typed
    std::string ServerAlias; // of the composer's server profile
    bool XNoArchive = false;
    // Identity name, name, private and public e-mail, organization from the
    // window's boxes; ID token and signature file from the identity record.
    TID Identity;

    bool MailTo = false; // the To toggle is down
    bool PostTo = false; // the Newsgroups toggle is down
    bool Mailed = false;
    bool Posted = false;
    bool KeepCopy = false;
    bool Wrap = true;
    bool NewThread = false;

    std::vector<TCustomHeaderRow> CustomHeaders;
    std::vector<std::string> ManualHeaders; // the lines of the manual headers box
    // The lines of the message box as it shows them; an empty last line is
    // not part of the text.
    std::vector<std::string> Lines;

    std::vector<std::string> Attachments; // full paths, in list order
    int32_t AttachOption = aoTogether;
    bool UseMime = true;
    bool ShowFileCount = false;
    int32_t CutSize = 8000;  // lines per part
    int64_t AttachTotal = 0; // bytes of the listed files when they were added
};

// The writer's output: the stored text followed by one NUL byte (not part of
// the message: a folder append takes the size minus one), and the message's
// folder-index record.
struct TStoredMessage {
    std::unique_ptr<TMemoryStream> Stream;
    std::unique_ptr<TArticle> Outgoing;

    // The stored text without the NUL byte.
    std::string_view Text() const;
};

// Part -1 writes the whole message; Part 0 or more the one-file form for the
// file at that 0-based position of the attachment list. Out's previous
// buffer and record are freed and replaced. Nothing is checked here (the
// composer's checks run before), but the header block stays well-formed:
// blank and leading-blank manual lines are dropped or trimmed, and manual or
// custom lines naming the stored form's own X-ID, X-Status or X-Attachments
// are left out. Record strings go into Arena (one of the record's own when
// empty).
void WriteStoredMessage(const TOutgoingMessage& Message, int32_t Part, TStoredMessage& Out,
                        TArenaPtr Arena = {});

// A header value as it may stand on one header line: CR, LF and NUL become
// blanks.
std::string SafeHeaderValue(std::string_view Value);
// The same for one field of a TAB-separated value: TABs become blanks too.
std::string SafeFieldValue(std::string_view Value);
// A path that the X-Attachments line can hold and give back unchanged: not
// empty, no TAB, CR, LF or NUL. The composer refuses other files when they
// are added; the writer leaves them out.
bool IsStorableAttachmentPath(std::string_view Path);

// The X-Attachments value: option, flags, cut size and total, then either
// the whole-message tail (-1;-1 and every path) or the one-file tail (the
// file's 1-based number, the file count and its one path).
struct TStoredAttachments {
    int32_t Option = aoTogether;
    int32_t Flags = 0;   // kAttachMime | kAttachShowCount
    int32_t CutSize = 0; // lines per part
    int64_t Total = 0;   // bytes, as counted when the files were added
    int32_t FileNo = -1; // -1 for the whole-message form
    int32_t FileCount = -1;
    std::vector<std::string> Paths;
};
constexpr int32_t kAttachMime = 1;
constexpr int32_t kAttachShowCount = 2;

// The value behind "X-Attachments: ". Paths that IsStorableAttachmentPath
// refuses are left out.
std::string AttachmentText(const TStoredAttachments& List);
// False when the four numbers (and the two of the tail) do not read; the
// paths are the TAB-separated fields behind them, empty ones dropped.
bool ParseAttachmentText(std::string_view Text, TStoredAttachments& List);

// X-ID, X-Status or X-Attachments (any case): the stored form's own fields,
// which hold the private address and local paths.
bool IsPrivateStoredField(std::string_view Name);

// Names (any case) that a manual header line may not carry: the ones the
// stored form, the poster or the servers write themselves, and the ones the
// program does not support.
bool IsReservedHeaderName(std::string_view Name);

// "ddd, dd mmm yyyy hh:nn:ss" of a GMT date-time with English names, then
// " GMT": the Date value of the stored form.
std::string FormatGmtDate(TDateTime Gmt);

// The identity text of X-ID: identity name, name, private e-mail, public
// e-mail, organization, ID token and signature file, joined by TABs.
std::string IdentityText(const TID& Identity);
// Its first six fields back into Identity (the signature file is not read).
void ParseIdentityText(std::string_view Text, TID& Identity);
