/*
 * Checks the conversions between text and integers at the edges of their ranges. The Try functions
 * report bad text as an empty optional, StrToIntDef returns the given default and StrToInt throws.
 */
#include "platform/Convert.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

namespace {

struct IntCase {
    const char* text;
    std::optional<int32_t> expected;
};

// Hexadecimal text is taken as a 32-bit pattern, so "$FFFFFFFF" is -1, while decimal text must fit
// the signed range. A leading blank is accepted, a trailing one is not.
TEST(Convert, StrToIntTable)
{
    const IntCase cases[] = {
        {"0", 0}, {"42", 42}, {"-42", -42}, {"+7", 7}, {" 12", 12},
        {"$1F", 31}, {"$ff", 255}, {"0x10", 16}, {"$FFFFFFFF", -1}, {"$80000000", INT32_MIN},
        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt}, {"$100000000", std::nullopt},
        {"", std::nullopt}, {"abc", std::nullopt}, {"12 ", std::nullopt}, {"1.5", std::nullopt},
        {"$", std::nullopt}, {"-", std::nullopt}, {"12abc", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TryStrToInt(c.text), c.expected) << c.text;
}

TEST(Convert, UnsignedAndDefaults)
{
    EXPECT_EQ(TryStrToUInt("$FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(TryStrToUInt("4294967295"), 0xFFFFFFFFu);
    EXPECT_EQ(TryStrToUInt("4294967296"), std::nullopt);
    EXPECT_EQ(StrToIntDef("x", 9), 9);
    EXPECT_THROW(StrToInt("x"), EConvertError);
    EXPECT_EQ(IntToHexDollar(0xFF), "$0000FF");
    EXPECT_EQ(IntToHexDollar(0x12345678), "$12345678");
    EXPECT_EQ(TryStrToInt64("-9223372036854775808"), INT64_MIN);
}

} // namespace
