/*
 * Reads fields off the front of a text and does small clean-ups on file names, subjects and
 * shortcuts. Each cursor reader copies the cursor's position into a local pointer, scans with it
 * up to the end, and writes it back once with MoveTo, so the order of calls decides what is read
 * next. The words, lines and tokens returned are views into the caller's text and copy nothing.
 * TryNextInt and NextInt share one scanner and differ only in how they report bad input.
 */
#include "model/TextUtils.h"

#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/NameCheck.h"

namespace {

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool IsWordEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The word of NextWord and NextWordSkipWhite; p ends on its separator.
std::string_view ReadWord(const char*& p, const char* end)
{
    // Leaves p on the separator, or at the end, because the two callers step over different
    // amounts behind the word.
    const char* start = p;
    while (p != end && !IsWordEnd(*p))
        ++p;
    return {start, size_t(p - start)};
}

// Reads the number text of NextInt; digitsEnd is where the digits end.
bool ReadInt(TCursor& c, int32_t& value, const char*& start, const char*& digitsEnd)
{
    const char* p = c.Pos();
    const char* end = c.End();
    start = p;
    bool negative = false;
    bool blankAfterSign = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
        while (p != end && *p == ' ') {
            ++p;
            blankAfterSign = true;
        }
    }
    // Growth stops once v passes 32 bits: the largest value still multiplied is 4294967295, giving
    // at most 42949672959, so 64 bits never overflow. Further digits are stepped over without
    // being added, and v is by then too large for either limit below.
    uint64_t v = 0;
    const char* digits = p;
    while (p != end && *p >= '0' && *p <= '9') {
        if (v <= 0xFFFFFFFFull)
            v = v * 10 + uint64_t(*p - '0');
        ++p;
    }
    digitsEnd = p;
    while (p != end && *p == ' ')
        ++p;
    // The cursor moves before the checks, so a refused number is consumed as well: after "- 5 x"
    // it stands on the "x".
    c.MoveTo(p);
    if (digitsEnd == digits || blankAfterSign)
        return false;
    // The negative side reaches one further. For "-2147483648" the negation is done in 64 bits, as
    // 2147483648 has no positive int32_t.
    if (v > (negative ? 2147483648ull : 2147483647ull))
        return false;
    value = negative ? int32_t(-int64_t(v)) : int32_t(v);
    return true;
}

} // namespace

std::string_view TrimBlankAndControl(std::string_view s)
{
    while (!s.empty() && IsBlankOrControl(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlankOrControl(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view NextLine(TCursor& c)
{
    const char* p = c.Pos();
    const char* end = c.End();
    const char* start = p;
    while (p != end && !IsLineEnd(*p))
        ++p;
    std::string_view line(start, size_t(p - start));
    // The order matters: CR LF is one line end, but LF CR is two, with an empty line between. An
    // empty view is also what the end of the text gives, so only AtEnd tells them apart.
    if (p != end && *p == '\r')
        ++p;
    if (p != end && *p == '\n')
        ++p;
    c.MoveTo(p);
    return line;
}

std::string_view NextWord(TCursor& c)
{
    const char* p = c.Pos();
    const char* end = c.End();
    std::string_view word = ReadWord(p, end);
    if (p != end)
        ++p;
    // Extra blanks are swallowed but extra TABs are not: "a  b" gives "a", "b", while "a\t\tb"
    // gives "a", "", "b".
    while (p != end && *p == ' ')
        ++p;
    c.MoveTo(p);
    return word;
}

std::string_view NextWordSkipWhite(TCursor& c)
{
    const char* p = c.Pos();
    const char* end = c.End();
    while (p != end && IsWordEnd(*p))
        ++p;
    std::string_view word = ReadWord(p, end);
    if (p != end)
        ++p;
    c.MoveTo(p);
    return word;
}

bool TryNextInt(TCursor& c, int32_t& value)
{
    const char* start;
    const char* digitsEnd;
    return ReadInt(c, value, start, digitsEnd);
}

int32_t NextInt(TCursor& c)
{
    const char* start;
    const char* digitsEnd;
    int32_t value = 0;
    if (ReadInt(c, value, start, digitsEnd))
        return value;
    // The platform's conversion gives the message every caller knows.
    StrToInt(std::string_view(start, size_t(digitsEnd - start)));
    // Reached when StrToInt returns normally for text that ReadInt refused; without it the
    // function would end without a value.
    throw EConvertError("'" + std::string(start, digitsEnd) + "' is not a valid integer value");
}

std::string_view NextToken(TCursor& c, const TCharSet& delims)
{
    const char* p = c.Pos();
    const char* end = c.End();
    const char* start = p;
    // A line end stops the token even when delims lacks it. Just one byte is stepped over below,
    // so after "a\r\n" the next call starts at the LF and returns an empty token.
    while (p != end && !IsLineEnd(*p) && !delims.Has(*p))
        ++p;
    std::string_view token(start, size_t(p - start));
    if (p != end)
        ++p;
    while (p != end && *p == ' ')
        ++p;
    c.MoveTo(p);
    return token;
}

std::string MakeFileNameSafe(std::string_view name)
{
    std::string s(name);
    // Runs first, so that SafePathComponent gets a single component with no slash left in it:
    // "a/b:c" becomes "a-b-c".
    for (char& c : s)
        if (c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' || c == '\\' ||
            c == '|')
            c = '-';
    return SafePathComponent(s);
}

std::string IncludeBackslash(std::string_view path)
{
    std::string s(path);
    if (!s.empty() && s.back() != '/')
        s += '/';
    return s;
}

bool ExtInList(std::string_view fileName, std::string_view list)
{
    // The folders go first, otherwise the dot in "/a.b/readme" would be taken for the start of an
    // extension.
    auto slash = fileName.rfind('/');
    if (slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    // The dot stays in ext, so list items need theirs too: "x.tar.gz" is looked up as ".gz".
    std::string_view ext = fileName.substr(dot);
    while (!list.empty()) {
        auto bar = list.find('|');
        // For the last item bar is npos, and substr then takes all that remains.
        std::string_view item = list.substr(0, bar);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        if (SameTextAscii(item, ext))
            return true;
        if (bar == std::string_view::npos)
            break;
        list.remove_prefix(bar + 1);
    }
    return false;
}

std::string_view StripRe(std::string_view subject, bool& hadRe)
{
    // The length test comes first and guards the indexing. A bare "Re:" has three characters, so
    // it is returned whole with hadRe false.
    hadRe = subject.size() >= 4 && UpperAscii(subject[0]) == 'R' && UpperAscii(subject[1]) == 'E' &&
            subject[2] == ':';
    if (!hadRe)
        return subject;
    // One prefix goes per call: "Re: Re: x" becomes "Re: x".
    subject.remove_prefix(3);
    while (!subject.empty() && IsBlankOrControl(subject.front()))
        subject.remove_prefix(1);
    return subject;
}

bool IsPlainShortCut(TShortCut shortCut)
{
    // Shift is deliberately absent from this test, so a key with Shift goes on to the key check;
    // the mask below then drops the modifier bits.
    if (shortCut == 0 || (shortCut & (scCtrl | scAlt)) != 0)
        return false;
    int key = shortCut & 0x1FFF;
    return key == 8 || (key >= 37 && key <= 40) || key == 46 || (key >= 48 && key <= 57) ||
           (key >= 65 && key <= 90) || (key >= 96 && key <= 111) || (key >= 186 && key <= 222);
}

void StripPlainShortcuts(std::span<TShortCut> shortCuts)
{
    for (auto& s : shortCuts)
        if (IsPlainShortCut(s))
            s = 0;
}
