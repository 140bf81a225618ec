#pragma once
// What the viewer recognises as a link, and what it may open. Nothing in an
// article decides what is opened: only web, ftp, mail and news links (and
// words starting "www." or "ftp.") are links; a local path or a file: URL
// never is. An attachment line counts only where the viewer wrote it
// itself, and a saved file opens through the launch policy.
#include <cstdint>
#include <string>
#include <string_view>

enum class TLinkKind : uint8_t {
    None,       // not a link: nothing opens
    Url,        // a http, https, ftp or mailto link: the desktop opens it
    NewsUrl,    // a news: or nntp: link: the program's own URL handler
    MessageId,  // "<id@host>": fetched by its Message-ID (archive search in folders)
    Attachment, // a notice line the viewer wrote: its part
};

struct TLink {
    TLinkKind Kind = TLinkKind::None;
    std::string Link;   // what is opened or shown; for a Message-ID with the brackets
    std::string Select; // the text to select in the line (empty: nothing)
    int32_t Part = -1;  // Attachment: the index of the parser's part
    bool operator==(const TLink&) const = default;
};

// The maximal run of characters above blank around Pos (0-based) in Line:
// [Start, End). Start == End when Pos is on a blank or beyond the line.
void WordAt(std::string_view Line, size_t Pos, size_t& Start, size_t& End);

// Leading "\"(,.;<[" and trailing "\"),.;>]" removed.
std::string_view TrimLink(std::string_view Word);

// The link at 0-based column Col of Line. NoticePart is the part index when
// the viewer wrote this line as an attachment notice, else -1. Without
// Open a Message-ID reads as "news:" + id (for the popup).
TLink LinkAt(std::string_view Line, size_t Col, int32_t NoticePart, bool Open);

// The hover rule: the word looks like a link (hand cursor).
bool LooksLikeLink(std::string_view Word);

// Whether a line is an attachment notice by its text (only together with
// the viewer's own record of the notices it wrote).
bool IsNoticeText(std::string_view Line);

// How a saved attachment may be opened.
enum class TLaunch : uint8_t {
    Open, // a known safe type: opens
    Ask,  // an unknown type: opens after a question
    Warn, // an executable, a script, a desktop entry or a macro document:
          // only after the warning, never without asking
};
// The policy for Path: LaunchTypes is the setting of extensions that open
// at once (".TXT|.JPG|.GIF").
TLaunch LaunchPolicy(const std::string& Path, std::string_view LaunchTypes);

// The archive search link for MsgID: the template's first "%m" replaced by
// the id with every byte but the unreserved ones percent-encoded. Empty
// when the template has no "%m" or is not a http or https link.
std::string ArchiveSearchUrl(std::string_view Template, std::string_view MsgID);

// The popup's mail item: a news link becomes a mailto link.
std::string MailLinkOf(std::string_view Link);
