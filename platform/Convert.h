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
// "$" and at least `digits` upper-case hexadecimal digits.
std::string IntToHexDollar(uint32_t value, int digits = 6);
