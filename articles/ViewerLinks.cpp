/*
 * Finds the link under a text position and decides how cautiously a saved file may be opened.
 * LinkAt cuts out the word with WordAt, tries the patterns from the most specific to the loosest,
 * and returns a kind, a target and the text to select; it opens nothing itself. LooksLikeLink
 * answers the cheaper hover question with patterns of its own. LaunchPolicy and ArchiveSearchUrl
 * are independent of that path. The matchers are shared static objects that hold the result of
 * their last search, so a match must be read before the same matcher is used again.
 */
#include "articles/ViewerLinks.h"

#include "model/Perlre.h"
#include "model/TextUtils.h"
#include "platform/MimeTypes.h"

#include <sys/stat.h>

namespace {

// The matchers of this file, compiled once (the viewer runs on one thread).
TPerlre& Re(int which)
{
    // The slots are filled on first use and kept until the program ends. There is no locking,
    // which is why the one-thread rule matters.
    static TPerlre* res[6] = {};
    static const char* patterns[6] = {
        "^attachment (saved|decoded): (.+)$",
        "(https?|ftp|mailto|news|nntp):[^\">)]+",
        "<([^<>]+)@[^<>]+>",
        "^[^@]+@[^@]+\\.[^@]+$",
        "^(https?|ftp|mailto|news|nntp):.+",
        "^((www|ftp)\\..+|<?[^<>]+@[^<>]+>?)$",
    };
    if (!res[which]) {
        res[which] = new TPerlre(true, PCRE_CASELESS);
        res[which]->Compile(patterns[which]);
    }
    return *res[which];
}
// These values index the patterns array above, so both must keep the same order and length.
enum { kNotice, kScheme, kMsgId, kMail, kHoverScheme, kHoverOther };

bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (UpperAscii(s[i]) != UpperAscii(prefix[i]))
            return false;
    return true;
}

// The whole match of the last search of re, as text of Subject.
std::string_view Matched(const TPerlre& re, std::string_view subject, int group = 0)
{
    // GetSubExp counts positions from 1 and 0 means no match, hence the pos - 1. The result points
    // into subject, so it lives no longer than that text.
    size_t pos = 0, len = 0;
    re.GetSubExp(group, pos, len);
    if (pos == 0 || pos - 1 + len > subject.size())
        return {};
    return subject.substr(pos - 1, len);
}

bool IsMessageIdText(std::string_view s)
{
    // Five characters is the shortest form, "<a@b>". Blanks, control characters and bytes from 127
    // up are refused.
    if (s.size() < 5 || s.front() != '<' || s.back() != '>')
        return false;
    for (char c : s)
        if (uint8_t(c) <= 32 || uint8_t(c) >= 127)
            return false;
    return true;
}

} // namespace

void WordAt(std::string_view Line, size_t Pos, size_t& Start, size_t& End)
{
    Start = End = std::min(Pos, Line.size());
    if (Pos >= Line.size() || uint8_t(Line[Pos]) <= 32)
        return;
    while (Start > 0 && uint8_t(Line[Start - 1]) > 32)
        --Start;
    while (End < Line.size() && uint8_t(Line[End]) > 32)
        ++End;
}

std::string_view TrimLink(std::string_view Word)
{
    constexpr std::string_view lead = "\"(,.;<[";
    constexpr std::string_view trail = "\"),.;>]";
    while (!Word.empty() && lead.find(Word.front()) != std::string_view::npos)
        Word.remove_prefix(1);
    while (!Word.empty() && trail.find(Word.back()) != std::string_view::npos)
        Word.remove_suffix(1);
    return Word;
}

bool IsNoticeText(std::string_view Line)
{
    return Re(kNotice).Match(Line);
}

TLink LinkAt(std::string_view Line, size_t Col, int32_t NoticePart, bool Open)
{
    TLink r;
    if (Col >= Line.size())
        return r;
    // Both conditions are needed: the text alone could come from an article, so the caller's
    // record of its own notices must agree. The whole line is then the link, whatever the column.
    if (NoticePart >= 0 && Re(kNotice).Match(Line)) {
        r.Kind = TLinkKind::Attachment;
        r.Link = std::string(Matched(Re(kNotice), Line, 2));
        r.Part = NoticePart;
        r.Select = std::string(Line);
        return r;
    }
    size_t start = 0, end = 0;
    WordAt(Line, Col, start, end);
    std::string_view word = Line.substr(start, end - start);
    if (word.empty())
        return r;

    // Schemes go first so that "<news:a@b>" is read as a news link and not as a Message-ID in
    // brackets.
    if (Re(kScheme).Match(word)) {
        std::string_view link = TrimLink(Matched(Re(kScheme), word));
        // Trimming can leave a bare scheme, as "http:," becomes "http:", and that is no link. An
        // empty link fails the find first, so back() is never called on it.
        if (link.find(':') == std::string_view::npos || link.back() == ':')
            return r;
        r.Link = std::string(link);
        r.Select = r.Link;
        // Of the schemes in the pattern only news and nntp start with n, so one letter decides.
        r.Kind = (link[0] == 'n' || link[0] == 'N') ? TLinkKind::NewsUrl : TLinkKind::Url;
        return r;
    }
    if (Re(kMsgId).Match(word)) {
        std::string_view id = Matched(Re(kMsgId), word);
        if (!IsMessageIdText(id))
            return r;
        r.Select = std::string(id);
        if (Open) {
            r.Kind = TLinkKind::MessageId;
            r.Link = std::string(id);
        } else {
            // For the popup "<a@b>" becomes "news:a@b", while Select keeps the brackets as they
            // stand in the line.
            r.Kind = TLinkKind::NewsUrl;
            r.Link = "news:" + std::string(TrimLink(id));
        }
        return r;
    }
    std::string_view trimmed = TrimLink(word);
    if (trimmed.empty())
        return r;
    r.Select = std::string(trimmed);
    bool printable = true;
    for (char c : trimmed)
        if (uint8_t(c) <= 32 || uint8_t(c) >= 127)
            printable = false;
    // A slash or colon would make this a path or another kind of URL, so such a word is never
    // turned into a mail address.
    if (printable && trimmed.find('/') == std::string_view::npos &&
        trimmed.find(':') == std::string_view::npos && Re(kMail).Match(trimmed)) {
        r.Kind = TLinkKind::Url;
        r.Link = "mailto:" + std::string(trimmed);
    } else if (printable && StartsWithNoCase(trimmed, "www.") && trimmed.size() > 4) {
        r.Kind = TLinkKind::Url;
        r.Link = "http://" + std::string(trimmed);
    } else if (printable && StartsWithNoCase(trimmed, "ftp.") && trimmed.size() > 4) {
        r.Kind = TLinkKind::Url;
        r.Link = "ftp://" + std::string(trimmed);
    } else {
        // An ordinary word (a path, a file: URL, anything else) opens nothing.
        r.Link = std::string(trimmed);
    }
    return r;
}

bool LooksLikeLink(std::string_view Word)
{
    // Only a hint for the mouse cursor. What a click does is decided by LinkAt.
    return !Word.empty() && (Re(kHoverScheme).Match(Word) || Re(kHoverOther).Match(Word));
}

TLaunch LaunchPolicy(const std::string& Path, std::string_view LaunchTypes)
{
    // Programs, scripts, desktop entries and documents that carry macros.
    constexpr std::string_view risky =
        ".EXE|.COM|.BAT|.CMD|.PIF|.SCR|.MSI|.LNK|.REG|.VBS|.VBE|.JS|.JSE|.WSF|.PS1|.JAR|.SH|.BASH|.CSH|"
        ".KSH|.ZSH|.FISH|.PY|.PL|.RB|.PHP|.LUA|.TCL|.DESKTOP|.APPIMAGE|.RUN|.BIN|.ELF|.OUT|.DEB|.RPM|"
        ".DOC|.DOT|.DOCM|.DOTM|.PPT|.PPTM|.XLS|.XLSM|.XLAM";
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link is not a regular file here and gets
    // Warn, as does a path that cannot be read.
    if (::lstat(Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return TLaunch::Warn;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return TLaunch::Warn;
    size_t slash = Path.rfind('/');
    std::string_view base = std::string_view(Path).substr(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return TLaunch::Ask;
    // The order is the policy: this test and the type test below come before LaunchTypes, so a
    // setting that lists ".JS" still cannot make a script open at once.
    if (ExtInList(base, risky))
        return TLaunch::Warn;
    std::string type = MimeTypes().ContentTypeOf(base.substr(dot));
    if (type.find("executable") != std::string::npos || type.find("script") != std::string::npos ||
        type.find("desktop") != std::string::npos || type.find("x-sh") != std::string::npos)
        return TLaunch::Warn;
    if (ExtInList(base, LaunchTypes))
        return TLaunch::Open;
    // SVG passes the "image/" test but is held back to Ask, unless LaunchTypes already opened it
    // above.
    if (type == "text/plain" || type == "application/pdf" || type.rfind("image/", 0) == 0 ||
        type.rfind("audio/", 0) == 0 || type.rfind("video/", 0) == 0)
        return type == "image/svg+xml" ? TLaunch::Ask : TLaunch::Open;
    return TLaunch::Ask;
}

std::string ArchiveSearchUrl(std::string_view Template, std::string_view MsgID)
{
    size_t m = Template.find("%m");
    if (m == std::string_view::npos)
        return {};
    if (!StartsWithNoCase(Template, "http://") && !StartsWithNoCase(Template, "https://"))
        return {};
    // The template must be plain printable ASCII, since it is copied into the URL without
    // encoding.
    for (char c : Template)
        if (uint8_t(c) <= 32 || uint8_t(c) >= 127)
            return {};
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (char ch : MsgID) {
        uint8_t c = uint8_t(ch);
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            id += char(c);
        } else {
            id += '%';
            // High half first, then low half: "a+b@c" becomes "a%2Bb%40c". Encoding keeps
            // characters such as & or # in an id from changing the structure of the URL.
            id += hex[c >> 4];
            id += hex[c & 15];
        }
    }
    std::string url(Template.substr(0, m));
    url += id;
    url += Template.substr(m + 2);
    return url;
}

std::string MailLinkOf(std::string_view Link)
{
    // Only the four letters are replaced and the colon stays: "news:a@b" becomes "mailto:a@b".
    // Other links, nntp included, come back unchanged.
    if (StartsWithNoCase(Link, "news"))
        return "mailto" + std::string(Link.substr(4));
    return std::string(Link);
}
