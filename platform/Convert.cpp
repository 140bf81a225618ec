/*
 * Parsing runs in two stages: ParseMagnitude strips blanks, sign and hexadecimal prefix and yields
 * an unsigned 64-bit magnitude, then each TryStrTo function applies its own range and sign rules.
 * Bad text gives nullopt there, an exception in StrToInt and the default in StrToIntDef.
 */
#include "platform/Convert.h"

#include "platform/Exceptions.h"

#include <charconv>
#include <cstdio>

namespace {

// Parses into a 64-bit magnitude with a sign; returns false on any junk.
bool ParseMagnitude(std::string_view s, bool& negative, bool& hex, uint64_t& value)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix without digits, such as "-" or "$", is no number.
    if (i >= s.size())
        return false;
    const char* first = s.data() + i;
    const char* last = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(first, last, value, hex ? 16 : 10);
    // ec catches missing digits and overflow of 64 bits; ptr must reach the end, so "12a" and "12
    // " fail.
    return ec == std::errc() && ptr == last;
}

} // namespace

std::optional<int64_t> TryStrToInt64(std::string_view text)
{
    bool negative, hex;
    uint64_t v;
    if (!ParseMagnitude(text, negative, hex, v))
        return std::nullopt;
    // Unsigned hexadecimal is a bit pattern: sixteen F digits give -1.
    if (hex && !negative)
        return static_cast<int64_t>(v);
    if (negative) {
        if (v > uint64_t(INT64_MAX) + 1)
            return std::nullopt;
        // The magnitude of INT64_MIN does not fit int64_t, so it cannot be made by negation.
        return v == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(v);
    }
    if (v > uint64_t(INT64_MAX))
        return std::nullopt;
    return static_cast<int64_t>(v);
}

std::optional<int32_t> TryStrToInt(std::string_view text)
{
    bool negative, hex;
    uint64_t v;
    if (!ParseMagnitude(text, negative, hex, v))
        return std::nullopt;
    if (hex) {
        // Hexadecimal gives the 32-bit pattern: $FFFFFFFF is -1.
        if (v > 0xFFFFFFFFull)
            return std::nullopt;
        uint32_t bits = static_cast<uint32_t>(v);
        // Unsigned negation wraps: "-$1" becomes 0xFFFFFFFF, which is -1.
        if (negative)
            bits = 0u - bits;
        return static_cast<int32_t>(bits);
    }
    if (negative) {
        if (v > 2147483648ull)
            return std::nullopt;
        return static_cast<int32_t>(-static_cast<int64_t>(v));
    }
    if (v > 2147483647ull)
        return std::nullopt;
    return static_cast<int32_t>(v);
}

std::optional<uint32_t> TryStrToUInt(std::string_view text)
{
    bool negative, hex;
    uint64_t v;
    if (!ParseMagnitude(text, negative, hex, v))
        return std::nullopt;
    if (v > 0xFFFFFFFFull)
        return std::nullopt;
    uint32_t bits = static_cast<uint32_t>(v);
    // A minus wraps modulo 2^32, so "-1" gives 4294967295.
    return negative ? 0u - bits : bits;
}

int32_t StrToInt(std::string_view text)
{
    if (auto v = TryStrToInt(text))
        return *v;
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

int32_t StrToIntDef(std::string_view text, int32_t def)
{
    auto v = TryStrToInt(text);
    return v ? *v : def;
}

std::string IntToStr(int64_t value)
{
    return std::to_string(value);
}

std::string IntToHexDollar(uint32_t value, int digits)
{
    char buf[16];
    // The width is a minimum: 255 with 6 digits gives "$0000FF", and a longer value is not cut.
    std::snprintf(buf, sizeof buf, "$%0*X", digits, value);
    return buf;
}
