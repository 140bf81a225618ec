/*
 * Turns the text of a news: or nntp: URL into a checked value, and that value into a plan for the
 * caller. ParseNewsUrl splits the text with one pattern, decodes the parts and has small helpers
 * accept or refuse each; a refusal leaves Kind at Invalid. PlanNewsUrl then looks for the host and
 * port in the profile list. Nothing here keeps state between calls.
 */
#include "articles/NewsUrl.h"

#include "model/Perlre.h"
#include "platform/NameCheck.h"

#include <charconv>

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// False for a broken escape.
bool PercentDecode(std::string_view s, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // An escape cut off by the end of the text gives -1 here, so "50%4" is refused instead of
        // being read past its end.
        int h = i + 1 < s.size() ? HexValue(s[i + 1]) : -1;
        int l = i + 2 < s.size() ? HexValue(s[i + 2]) : -1;
        if (h < 0 || l < 0)
            return false;
        out += char(h * 16 + l);
        // With the loop's own step this passes the whole escape, and decoded text is not scanned
        // again: "%2540" becomes "%40", not "@".
        i += 2;
    }
    return true;
}

bool IsPrintableAscii(std::string_view s)
{
    for (char c : s)
        if (uint8_t(c) <= 32 || uint8_t(c) >= 127)
            return false;
    return !s.empty();
}

// "id@host" (brackets optional) as "<id@host>"; empty when unusable.
std::string MessageIdOf(std::string_view s)
{
    // One surrounding pair is dropped; a bracket left after that refuses the text, so "<<a@b>>"
    // gives an empty result.
    if (s.size() >= 2 && s.front() == '<' && s.back() == '>')
        s = s.substr(1, s.size() - 2);
    if (!IsPrintableAscii(s) || s.find_first_of("<>") != std::string_view::npos)
        return {};
    size_t at = s.find('@');
    if (at == 0 || at == std::string_view::npos || at + 1 == s.size())
        return {};
    return "<" + std::string(s) + ">";
}

bool IsHostName(std::string_view s)
{
    if (s.empty() || s.size() > 253)
        return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == '_'))
            return false;
    return s.front() != '-' && s.front() != '.';
}

} // namespace

bool SamePort(int32_t A, int32_t B)
{
    auto norm = [](int32_t p) { return p == 119 ? 0 : p; };
    return norm(A) == norm(B);
}

TNewsUrl ParseNewsUrl(std::string_view Url)
{
    TNewsUrl r;
    if (Url.empty() || Url.size() > 2048 || HasControlChar(Url))
        return r;
    TPerlre re(false, PCRE_CASELESS);
    re.Compile("^(news|nntp):/?/?([^ /]+)(/([^ /]+))?/?$");
    if (!re.Match(Url))
        return r;
    std::string first, second;
    // Group 4 lies inside the optional group 3, so the count passes 4 only when a second path part
    // matched.
    bool hasSecond = re.MatchCount() > 4;
    // Decoding comes after the split, so an encoded slash cannot move the boundary between the
    // parts. It can still bring in a control character that the check on the raw URL did not see,
    // such as "%0A", which is why the decoded parts are tested again.
    if (!PercentDecode(re.GetSubExpStr(2), first))
        return r;
    if (hasSecond && !PercentDecode(re.GetSubExpStr(4), second))
        return r;
    // A decoded part may not make a new path part or a line.
    if (HasControlChar(first) || HasControlChar(second) || first.find_first_of(" /") != std::string::npos ||
        second.find_first_of(" /") != std::string::npos)
        return r;

    if (!hasSecond) {
        if (first.find('@') != std::string::npos) {
            r.MessageId = MessageIdOf(first);
            if (!r.MessageId.empty())
                r.Kind = TNewsUrl::Article;
        } else if (IsSafeGroupName(first) && IsPrintableAscii(first)) {
            r.Group = first;
            r.Kind = TNewsUrl::GroupName;
        }
        return r;
    }

    std::string host = first;
    size_t colon = first.rfind(':');
    // For "host:563" the colon is at 4, giving "host" and 563. With nothing before or after the
    // colon the text stays whole, and IsHostName then refuses it for the colon.
    if (colon != std::string::npos && colon > 0 && colon + 1 < first.size()) {
        host = first.substr(0, colon);
        std::string_view port = std::string_view(first).substr(colon + 1);
        int32_t n = 0;
        auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), n);
        // The whole text must be a number from 1 to 65535; "563x", "0" and "70000" all become 0,
        // which SamePort takes as 119.
        r.Port = (ec == std::errc() && p == port.data() + port.size() && n > 0 && n < 65536) ? n : 0;
    }
    if (!IsHostName(host))
        return r;
    r.Host = host;
    if (second == "*") {
        r.Kind = TNewsUrl::Server;
    } else if (second.find('@') != std::string::npos) {
        r.MessageId = MessageIdOf(second);
        if (!r.MessageId.empty())
            r.Kind = TNewsUrl::ServerArticle;
    } else if (IsSafeGroupName(second) && IsPrintableAscii(second)) {
        r.Group = second;
        r.Kind = TNewsUrl::ServerGroup;
    }
    // Host was filled in before the second part was judged, so it is taken back when that part
    // names nothing.
    if (r.Kind == TNewsUrl::Invalid)
        r.Host.clear();
    return r;
}

std::string NewsrcWithGroup(std::string_view Existing, std::string_view Group)
{
    std::string out(Existing);
    size_t pos = 0;
    while (pos < Existing.size()) {
        size_t end = Existing.find('\n', pos);
        std::string_view line =
            Existing.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // The name ends at ":" or "!", so an unsubscribed group also counts as present and its
        // line stays as it is. The comparison is exact, including case.
        size_t mark = line.find_first_of(":!");
        if (mark != std::string_view::npos && line.substr(0, mark) == Group)
            return out;
        if (end == std::string_view::npos)
            break;
        pos = end + 1;
    }
    // Without this, a last line lacking its line break would run together with the new one.
    if (!out.empty() && out.back() != '\n')
        out += "\r\n";
    out += std::string(Group) + ":\r\n";
    return out;
}

TNewsUrlPlan PlanNewsUrl(const TNewsUrl& Url, const std::vector<TProfileAddress>& Profiles,
                         int32_t DefaultProfile)
{
    TNewsUrlPlan p;
    auto sameHost = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
                return false;
        return true;
    };
    switch (Url.Kind) {
    case TNewsUrl::Invalid: return p;
    case TNewsUrl::Article: p.FetchMessageId = Url.MessageId; break;
    case TNewsUrl::GroupName:
        if (DefaultProfile >= 0 && size_t(DefaultProfile) < Profiles.size())
            p.OpenProfile = DefaultProfile;
        p.OpenGroup = Url.Group;
        break;
    case TNewsUrl::Server:
    case TNewsUrl::ServerArticle:
    case TNewsUrl::ServerGroup: {
        int32_t found = -1;
        // The first match wins, as found ends the loop. A profile with port 0 matches a URL with
        // port 119.
        for (size_t i = 0; i < Profiles.size() && found < 0; ++i)
            if (sameHost(Profiles[i].Host, Url.Host) && SamePort(Profiles[i].Port, Url.Port))
                found = int32_t(i);
        if (found >= 0) {
            p.OpenProfile = found;
            if (Url.Kind == TNewsUrl::ServerArticle) {
                p.FetchMessageId = Url.MessageId;
                p.FetchInProfile = found;
            } else if (Url.Kind == TNewsUrl::ServerGroup) {
                p.OpenGroup = Url.Group;
            }
        } else {
            // A new server: its profile is made; an article is not fetched.
            p.NewProfile = true;
            p.NewHost = Url.Host;
            p.NewPort = Url.Port;
            if (Url.Kind == TNewsUrl::ServerGroup) {
                p.NewsrcGroup = Url.Group;
                p.OpenGroup = Url.Group;
            }
        }
        break;
    }
    }
    p.Nothing = false;
    return p;
}
