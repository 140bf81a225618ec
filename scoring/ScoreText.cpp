/*
 * Splits file bytes into lines, joins lines again with CR LF, and compares prefixes with only A to
 * Z folded.
 */
#include "scoring/ScoreText.h"

#include "model/TextUtils.h"

std::vector<std::string> SplitLines(std::string_view data)
{
    std::vector<std::string> lines;
    TCursor cursor(data);
    while (!cursor.AtEnd())
        lines.emplace_back(NextLine(cursor));
    return lines;
}

std::string JoinCrLf(const std::vector<std::string_view>& lines)
{
    size_t size = 0;
    // The 2 is the CR LF, so the reserved size is exact.
    for (auto l : lines)
        size += l.size() + 2;
    std::string out;
    out.reserve(size);
    for (auto l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    // Keeps the loop below inside text; an empty prefix always matches.
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = char(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = char(b + 32);
        if (a != b)
            return false;
    }
    return true;
}
