// The header-line parsing of the message parser: the header values, the raw
// header list, the visible-header mark, and what the body state machine needs
// (content kind, transfer encoding, boundaries, partial numbers, part name).
#include "net/Headers.h"

#include "model/HeaderText.h"
#include "model/Settings.h"
#include "model/TextUtils.h"
#include "net/Codec.h"
#include "net/Mime.h"
#include "platform/Convert.h"

#include <algorithm>

namespace {

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

std::string LowerCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = Lower(c);
    return out;
}

bool StartsNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(s[i]) != Lower(prefix[i]))
            return false;
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s)
{
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s)
{
    return TrimRight(TrimLeft(s));
}

// A number that a header or parameter gives; 0 (or the fallback) when the
// text is not one, since the parser never rejects a message.
int32_t NumberOr(std::string_view text, int32_t fallback)
{
    auto v = TryStrToInt(Trim(text));
    return v ? *v : fallback;
}

std::string Decoded(std::string_view value)
{
    std::string s(value);
    DecodeEncodedWords(s);
    return s;
}

// Folded header lines are joined up to this size; what a value is parsed
// from again at each folded line stays small, so that a hostile header block
// costs linear time.
constexpr size_t kMaxHeaderValue = 16384;

// Nested multipart levels beyond this many are not followed.
constexpr size_t kMaxBoundaries = 64;

// Assigns a header's value, or appends a folded line to it while it is below
// the limit; true when the value changed.
bool Join(std::string& field, std::string_view value, bool continuation)
{
    if (!continuation) {
        field.assign(value);
        return true;
    }
    if (field.size() >= kMaxHeaderValue)
        return false;
    field.append(value.substr(0, kMaxHeaderValue - field.size()));
    return true;
}

// A parameter value at p: quoted up to the closing quote, or up to a blank,
// TAB or ";". p is left behind it.
std::string_view ParamValue(std::string_view text, size_t& p)
{
    if (p < text.size() && text[p] == '"') {
        size_t start = ++p;
        size_t close = text.find('"', start);
        if (close == std::string_view::npos)
            close = text.size();
        p = close < text.size() ? close + 1 : close;
        return text.substr(start, close - start);
    }
    size_t start = p;
    while (p < text.size() && !IsBlank(text[p]) && text[p] != ';' && text[p] != '\r' && text[p] != '\n')
        ++p;
    return text.substr(start, p - start);
}

// Steps over one parameter that is not read: its name and, behind a "=", its
// value, quoted or not.
void SkipParam(std::string_view text, size_t& p)
{
    size_t start = p;
    while (p < text.size() && !IsBlank(text[p]) && text[p] != ';' && text[p] != '=')
        ++p;
    if (p < text.size() && text[p] == '=') {
        ++p;
        ParamValue(text, p);
    } else if (p == start) {
        ++p; // a lone "=" or another odd byte: never stand still
    }
}

} // namespace

void TMime::AddToHeaderList(std::string_view name, std::string_view value, bool continuation)
{
    if (!HeaderList)
        return;
    if (!continuation) {
        listedLast_ = false;
        pendingListName_.clear();
        if (value.empty()) {
            pendingListName_ = std::string(name);
            return;
        }
        HeaderList->push_back(THeader{std::string(name), std::string(value), true});
        listedLast_ = true;
        return;
    }
    // A folded line stays with its header, unfolded, so that the header is
    // whole when it is stored and sent again.
    if (listedLast_) {
        HeaderList->back().Value += value;
    } else if (!pendingListName_.empty()) {
        std::string_view v = TrimLeft(value);
        if (v.empty())
            return;
        HeaderList->push_back(THeader{pendingListName_, std::string(v), true});
        pendingListName_.clear();
        listedLast_ = true;
    }
}

void TMime::ParseHeaderLine(std::string_view Line)
{
    HeaderVisible = false;
    const bool continuation = !Line.empty() && IsBlank(Line.front());
    std::string value;
    std::string_view written; // the name as written
    if (continuation) {
        value = " ";
        value.append(Line.substr(1));
        Join(rawValue_, value, true);
    } else {
        size_t colon = Line.find(':');
        written = Line.substr(0, colon);
        if (colon != std::string_view::npos)
            value = std::string(TrimLeft(Line.substr(colon + 1)));
        LastHeaderName = LowerCase(written);
        rawValue_ = value;
        if (HeaderList) {
            listedLast_ = false;
            pendingListName_.clear();
        }
    }
    const std::string& name = LastHeaderName;
    const auto& visible = Settings.VisibleHeaderList;
    HeaderVisible = std::find(visible.begin(), visible.end(), name) != visible.end();

    THeaders& h = Headers;
    bool listed = false; // goes on to the header list and the MIME rules
    if (name == "subject") {
        Join(h.Subject, Decoded(value), continuation);
    } else if (name == "message-id") {
        Join(h.MessageId, value, continuation);
    } else if (name == "from") {
        if (Join(h.From, Decoded(value), continuation))
            ParseAddress(h.From, h.FromName, h.FromAddress);
    } else if (name == "date") {
        double d = ParseArticleDate(rawValue_);
        h.Date = d == 0 ? 0 : UtcToLocal(d);
    } else if (name == "lines") {
        h.Lines = NumberOr(rawValue_, 10);
    } else if (name == "newsgroups") {
        Join(h.Newsgroups, value, continuation);
    } else if (name == "references") {
        std::string& refs = h.References;
        if (!continuation) {
            refs = value;
        } else if (refs.size() < kMaxHeaderValue) {
            while (!refs.empty() && IsBlank(refs.back()))
                refs.pop_back();
            refs += ' ';
            refs.append(TrimLeft(value));
        }
        std::string_view rest = refs;
        h.LastReference = std::string(LastReference(rest));
        refs.resize(rest.size()); // cut behind its last ">"
    } else if (name == "followup-to") {
        Join(h.FollowupTo, value, continuation);
    } else if (name == "to") {
        if (Join(h.To, value, continuation))
            ParseAddress(h.To, h.ToName, h.ToAddress);
    } else if (name == "reply-to") {
        if (Join(replyTo_, Decoded(value), continuation))
            ParseAddress(replyTo_, h.ReplyToName, h.ReplyToAddress);
        if (!h.FromAddress.empty() && h.FromAddress == h.ReplyToAddress)
            HeaderVisible = false;
        listed = true;
    } else if (name == "xref") {
        // Folded right after the colon, the value starts with the blank of
        // its continuation line; the server name is still its first word.
        TCursor c(TrimLeft(rawValue_));
        NextWord(c);
        h.Xref = std::string(c.Rest());
    } else if (name == "x-id") {
        Join(h.XID, value, continuation);
    } else if (name == "x-attachments") {
        Join(h.XAttachments, value, continuation);
    } else if (name == "x-status") {
        h.XStatus = NumberOr(rawValue_, 0);
    } else if (name == "x-no-archive") {
        if (LowerCase(Trim(rawValue_)) == "yes")
            h.XNoArchive = true;
        else
            listed = true;
    } else {
        listed = true;
    }
    if (!listed)
        return;

    AddToHeaderList(written, value, continuation);
    if (name == "mime-version") {
        MimeVersionSeen = true;
    } else if (name == "content-disposition") {
        ParseParams(value);
    } else if (name == "content-type") {
        if (continuation) {
            ParseParams(value);
            return;
        }
        if (StartsNoCase(value, "multipart/")) {
            ContentKind = ckMultipart;
        } else if (StartsNoCase(value, "text/plain")) {
            ContentKind = ckTextPlain;
        } else if (StartsNoCase(value, "text/")) {
            ContentKind = ckText;
        } else if (StartsNoCase(value, "message/partial")) {
            ContentKind = ckPartial;
            PartInProgress = true;
            if (ParseState == mpsHeaders)
                articleIsPartial_ = true;
        } else {
            ContentKind = ckOther;
        }
        size_t end = 0;
        while (end < value.size() && !IsBlank(value[end]) && value[end] != ';')
            ++end;
        ContentType = value.substr(0, end);
        while (end < value.size() && (IsBlank(value[end]) || value[end] == ';'))
            ++end;
        ParseParams(std::string_view(value).substr(end));
    } else if (name == "content-transfer-encoding") {
        if (StartsNoCase(value, "base64"))
            Encoding = ceBase64;
        else if (StartsNoCase(value, "quoted-printable"))
            Encoding = ceQuotedPrintable;
        else if (StartsNoCase(value, "uuencode"))
            Encoding = ceUUEncode;
    }
}

void TMime::ParseParams(std::string_view Text)
{
    size_t p = 0;
    while (p < Text.size()) {
        std::string_view rest = Text.substr(p);
        if (StartsNoCase(rest, "boundary=")) {
            p += 9;
            std::string_view v = ParamValue(Text, p);
            // A boundary of nothing would split at every "--" line.
            if (!v.empty() && Boundaries.size() < kMaxBoundaries)
                Boundaries.insert(Boundaries.begin(), "--" + std::string(v));
        } else if (StartsNoCase(rest, "number=")) {
            p += 7;
            PartNumber = NumberOr(ParamValue(Text, p), 0);
            if (PartNumber == 1 && decoding_)
                ClosePart(false); // a new set begins
        } else if (StartsNoCase(rest, "total=")) {
            p += 6;
            PartTotal = NumberOr(ParamValue(Text, p), 0);
        } else if (StartsNoCase(rest, "name=") || StartsNoCase(rest, "filename=")) {
            p += rest[0] == 'n' || rest[0] == 'N' ? 5 : 9;
            std::string_view v = ParamValue(Text, p);
            if (!v.empty())
                PartName = MakeFileNameSafe(v);
        } else {
            SkipParam(Text, p);
        }
        while (p < Text.size() && (IsBlank(Text[p]) || Text[p] == '"' || Text[p] == ';'))
            ++p;
    }
}
