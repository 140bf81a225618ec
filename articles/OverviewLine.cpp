/*
 * Takes one line of the header download apart: the line is split into views, and the other
 * functions then judge single fields of it. No state is kept between calls. The fields point into
 * the caller's line, so its buffer must stay unchanged while they are read; the cross-post text is
 * copied out instead.
 */
#include "articles/OverviewLine.h"

#include "platform/IniFile.h"

#include <cstring>

namespace {

std::string_view CutAtCR(std::string_view field)
{
    const size_t cr = field.find('\r');
    return cr == std::string_view::npos ? field : field.substr(0, cr);
}

// The next blank-separated word of Text from Pos; empty at the end.
std::string_view NextWord(std::string_view text, size_t& pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    const size_t start = pos;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t')
        ++pos;
    return text.substr(start, pos - start);
}

} // namespace

void SplitOverviewLine(std::string_view Line, TOverviewLine& Out)
{
    size_t start = 0;
    for (int i = 0; i < ofCount; ++i) {
        // The last field leaves start at size + 1, so this test must come before the memchr, whose
        // length would wrap around. It also clears views left in Out by an earlier line.
        if (start > Line.size()) {
            Out.Fields[i] = {};
            continue;
        }
        const void* tab = std::memchr(Line.data() + start, '\t', Line.size() - start);
        const size_t end = tab ? size_t(static_cast<const char*>(tab) - Line.data()) : Line.size();
        Out.Fields[i] = CutAtCR(Line.substr(start, end - start));
        start = end + 1;
    }
}

bool ParseOverviewNumber(std::string_view Field, int32_t& Value)
{
    size_t i = 0, n = Field.size();
    while (i < n && Field[i] == ' ')
        ++i;
    while (n > i && Field[n - 1] == ' ')
        --n;
    if (i == n)
        return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        const char c = Field[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // Tested after each digit, so the next step cannot overflow 64 bits: 2147483647 passes,
        // 2147483648 fails and leaves Value as it was.
        if (v > INT32_MAX)
            return false;
    }
    Value = int32_t(v);
    return true;
}

bool ReadXref(std::string_view Field, std::string_view OwnGroup, int32_t MaxXPostKill,
              std::string& Others)
{
    Others.clear();
    size_t pos = 0;
    size_t save = pos;
    std::string_view word = NextWord(Field, pos);
    if (!SameTextAscii(word, "Xref:"))
        pos = save;
    NextWord(Field, pos); // the server
    bool ownSeen = false;
    int64_t colons = 0;
    for (std::string_view entry = NextWord(Field, pos); !entry.empty(); entry = NextWord(Field, pos)) {
        const size_t colon = entry.find(':');
        // For "srv a.b:1 c.d:2 e.f:3" and the own group a.b, Others becomes "c.d:2 e.f:3" and the
        // count is 1 + 2 = 3: a limit of 3 kills, 4 does not.
        if (!ownSeen && colon != std::string_view::npos && entry.substr(0, colon) == OwnGroup) {
            ownSeen = true;
            continue;
        }
        if (!Others.empty())
            Others += ' ';
        Others.append(entry);
        for (char c : entry)
            colons += c == ':';
    }
    return MaxXPostKill > 0 && (ownSeen ? 1 : 0) + colons >= MaxXPostKill;
}

bool ReplyNotifies(std::string_view References, std::string_view Token, int32_t ReplyNotify)
{
    if (ReplyNotify == 0 || Token.empty())
        return false;
    const size_t at = References.rfind(Token);
    if (at == std::string_view::npos)
        return false;
    if (ReplyNotify < 0)
        return true;
    int32_t depth = ReplyNotify;
    // With the token inside an id, that id's own ">" takes the first step: for ReplyNotify 1,
    // "<tok@h>" ends at 0 and passes, "<tok@h> <b@h>" reaches -1 and fails.
    for (size_t i = at + Token.size(); i < References.size(); ++i)
        if (References[i] == '>' && --depth < 0)
            return false;
    return true;
}
