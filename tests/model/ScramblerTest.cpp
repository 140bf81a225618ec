/*
 * Checks that scrambling and escaping can both be undone, that the stored form of a password does
 * not change, and that damaged stored text is turned down. A password is scrambled with a 16-bit
 * key, which keeps its length, then escaped to printable ASCII; reading takes the same two steps
 * backwards. The key in use is the global PasswordKey, so a test that changes it has to put it
 * back for the tests that follow.
 */
#include "model/Scrambler.h"

#include "platform/Exceptions.h"
#include "tests/support/FakeBoxes.h"

#include <gtest/gtest.h>

namespace {

std::string AllBytes()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s += char(i);
    return s;
}

TEST(Scrambler, RoundTripsEveryByteWithEveryKindOfKey)
{
    const std::string all = AllBytes();
    std::string reversed(all.rbegin(), all.rend());
    const std::string texts[] = {"", "a", "password", all, reversed, all + all, std::string(100, '\0')};
    for (uint16_t key : {uint16_t(0), uint16_t(1), kDefaultPasswordKey, uint16_t(0x8000), uint16_t(0xFFFF)}) {
        for (const auto& t : texts) {
            std::string scrambled = ScrambleText(t, key);
            EXPECT_EQ(scrambled.size(), t.size());
            EXPECT_EQ(UnscrambleText(scrambled, key), t) << key;
            std::string escaped = EscapeText(scrambled);
            // Space and DEL are out as well as control bytes: escaped text stays within codes 33
            // to 126.
            for (unsigned char c : escaped)
                ASSERT_TRUE(c > 32 && c < 127) << int(c);
            EXPECT_EQ(UnescapeText(escaped), scrambled);
        }
    }
    // The key matters.
    EXPECT_NE(UnscrambleText(ScrambleText("password", 1), 2), "password");
}

TEST(Scrambler, StoredFormIsStable)
{
    // servers.ini files written so far hold exactly this.
    EXPECT_EQ(StorePassword("secret"), EscapeText(ScrambleText("secret", kDefaultPasswordKey)));
    // The literal pins the bytes; the comparison above would still pass if scrambling changed on
    // both sides.
    EXPECT_EQ(StorePassword("secret"), ")$92$B2\"B$CE");
    EXPECT_EQ(StorePassword(""), "");
}

TEST(Scrambler, Escapes)
{
    struct Case {
        std::string text, escaped;
    };
    // The length 5 is given because the text starts with a zero byte, which would end a plain
    // literal at once.
    const Case cases[] = {
        {"a b$c\xC8", "a$20b$24c$C8"},
        {std::string("\0\n\x7F~!", 5), "$00$0A$7F~!"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeText(c.text), c.escaped);
        EXPECT_EQ(UnescapeText(c.escaped), c.text);
    }
    EXPECT_EQ(UnescapeText("$c8$0a"), "\xC8\n");
    // A blank or a sign is no hex digit here, though number parsers such as strtol would take
    // "-1".
    for (const char* bad : {"$", "$1", "ab$", "$G0", "$0G", "$ 1", "$-1", "x$+1"}) {
        std::string out;
        EXPECT_FALSE(TryUnescapeText(bad, out)) << bad;
        EXPECT_THROW(UnescapeText(bad), EConvertError) << bad;
    }
}

TEST(Scrambler, ADamagedPasswordIsDroppedWithAMessage)
{
    TFakeBoxes boxes;
    EXPECT_EQ(ReadStoredPassword(StorePassword("pw 1"), "news1"), "pw 1");
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(ReadStoredPassword("$ZZ", "news2"), std::nullopt);
    ASSERT_EQ(boxes.Errors().size(), 1u);
    EXPECT_NE(boxes.Errors()[0].find("news2"), std::string::npos);
    EXPECT_EQ(boxes.Errors()[0].find("$ZZ"), std::string::npos); // no stored text in the message
}

TEST(Scrambler, TheKeyIsASetting)
{
    std::string stored = StorePassword("pw");
    // A wrong key need not be noticed on reading; the test asks only that "pw" does not come back.
    PasswordKey = 1234;
    EXPECT_NE(ReadStoredPassword(stored, "s"), "pw");
    EXPECT_EQ(ReadStoredPassword(StorePassword("pw"), "s"), "pw");
    PasswordKey = kDefaultPasswordKey;
    EXPECT_EQ(ReadStoredPassword(stored, "s"), "pw");
}

} // namespace
