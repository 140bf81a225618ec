/*
 * Supplies header names and input checks for the pattern search.
 */
#include "dialogs/XPatModel.h"

#include "model/Perlre.h"

std::string_view XPatHeaderName(TXPatHeader Header)
{
    static constexpr std::string_view kNames[xhCount] = {"Subject",    "From",    "References",
                                                          "Message-ID", "Keyword", "Organization"};
    return Header < xhCount ? kNames[Header] : kNames[xhSubject];
}

// \z is used because $ would also match before a final line break.
bool IsArticleRange(std::string_view Text)
{
    // Anchored at both ends: the alternatives must cover the whole text.
    return SharedRegex->MatchPatternOpt("^(?:\\d+|\\d+\\-|\\d+\\-\\d+)\\z", Text, 0);
}

std::optional<std::string> XPatPatternError(std::string_view Pattern)
{
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    if (Pattern.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return std::string("The search pattern may not hold a line break.");
    return std::nullopt;
}
