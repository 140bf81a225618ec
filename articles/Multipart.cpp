#include "articles/Multipart.h"

#include <cstddef>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Steps left over blanks; the cursor may end at -1.
void SkipBlanksLeft(std::string_view s, std::ptrdiff_t& c)
{
    while (c >= 0 && s[size_t(c)] == ' ')
        --c;
}

// Reads the run of digits that ends at the cursor, leaving the cursor on the
// character before it. -1 without digits or when the number does not fit.
int32_t ReadNumberLeft(std::string_view s, std::ptrdiff_t& c)
{
    const std::ptrdiff_t end = c;
    while (c >= 0 && IsDigit(s[size_t(c)]))
        --c;
    if (c == end)
        return -1;
    int64_t v = 0;
    for (std::ptrdiff_t i = c + 1; i <= end; ++i) {
        v = v * 10 + (s[size_t(i)] - '0');
        if (v > INT32_MAX)
            return -1;
    }
    return int32_t(v);
}

const char* TotalMarker(int32_t total)
{
    if (total <= 9)
        return "~";
    if (total <= 99)
        return "~~";
    if (total <= 999)
        return "~~~";
    if (total <= 9999)
        return "~~~~";
    return "_";
}

} // namespace

bool ParseMultipartSubject(std::string_view Subject, int32_t& Part, int32_t& Total,
                           std::string& Key)
{
    const std::string_view s = Subject;
    std::ptrdiff_t c = std::ptrdiff_t(s.size()) - 1;
    while (c >= 0) {
        Part = -1;
        Total = -1;
        while (c >= 0 && s[size_t(c)] != ')' && s[size_t(c)] != ']')
            --c;
        if (c < 0)
            return false;
        const char opener = s[size_t(c)] == ')' ? '(' : '[';
        --c;
        SkipBlanksLeft(s, c);

        const std::ptrdiff_t atTotal = c;
        Total = ReadNumberLeft(s, c);
        if (Total < 0) {
            c = atTotal;
            continue;
        }

        const std::ptrdiff_t atSeparator = c;
        SkipBlanksLeft(s, c);
        if (c >= 0 && s[size_t(c)] == '/') {
            --c;
        } else if (c >= 1 && LowerAscii(s[size_t(c) - 1]) == 'o' && LowerAscii(s[size_t(c)]) == 'f') {
            c -= 2;
        } else {
            c = atSeparator;
            continue;
        }
        SkipBlanksLeft(s, c);

        const std::ptrdiff_t partEnd = c;
        Part = ReadNumberLeft(s, c);
        if (Part < 0) {
            c = partEnd;
            continue;
        }
        const std::ptrdiff_t beforePart = c;
        SkipBlanksLeft(s, c);
        if (c < 0 || s[size_t(c)] != opener) {
            c = beforePart;
            continue;
        }

        Key.assign(s.substr(0, size_t(beforePart + 1)));
        Key += TotalMarker(Total);
        Key.append(s.substr(size_t(partEnd + 1)));
        return true;
    }
    return false;
}
