#pragma once
// The pattern search dialog's data and checks: the range field must be an
// article range as a whole, and a pattern with a line break is refused,
// since it would end the XPAT command line early.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The headers XPAT can search, in the order of the dialog's radio group.
enum TXPatHeader : uint8_t { xhSubject, xhFrom, xhReferences, xhMessageId, xhKeyword, xhOrganization, xhCount };
// The header's name as the XPAT command writes it.
std::string_view XPatHeaderName(TXPatHeader Header);

struct TXPatFormData {
    std::string Pattern;  // out: one or more wildcard patterns separated by blanks
    TXPatHeader Header = xhSubject;
    int32_t Score = 0;    // in and out: -20000 .. 20000
    bool CaseSensitive = false;
    std::string Range = "1-"; // in and out: the range used last time
    std::string ServerRange;  // in: the group's first and last numbers, "%d-%d"
};

// "100", "100-" and "100-200"; nothing else, blanks included.
bool IsArticleRange(std::string_view Text);
// The message for a pattern that cannot go into a command line; none when
// it can.
std::optional<std::string> XPatPatternError(std::string_view Pattern);
