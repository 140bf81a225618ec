#pragma once
// Number conversions with the rules the settings files were written for:
// decimal with an optional sign, or "$" (also "0x") followed by hexadecimal
// digits, whose 32 bits may stand for a negative number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

std::optional<int32_t> TryStrToInt(std::string_view text);
std::optional<uint32_t> TryStrToUInt(std::string_view text);
std::optional<int64_t> TryStrToInt64(std::string_view text);

// Raises EConvertError with "'<text>' is not a valid integer value".
int32_t StrToInt(std::string_view text);
int32_t StrToIntDef(std::string_view text, int32_t def);

std::string IntToStr(int64_t value);

// The value of a hexadecimal digit, -1 for any other character.
constexpr int HexDigitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
// "$" and at least `digits` upper-case hexadecimal digits.
std::string IntToHexDollar(uint32_t value, int digits = 6);
