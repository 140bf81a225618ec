/*
 * Checks ParseMultipartSubject, which reads a part number and a total from a subject and builds a
 * key with the part number masked, so that the parts of one post can share a key. A table covers
 * the accepted and rejected counter forms, and two further tests cover blanks inside the counter
 * and bytes that a C string or plain ASCII could not carry.
 */
#include "articles/Multipart.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MultipartSubject, Counters)
{
    struct Case {
        const char* subject;
        // When this is false the remaining fields of the row are only placeholders and are not
        // compared.
        bool ok;
        int32_t part, total;
        // The mask follows the total's width, not the part's: "(02/10)" and "(2/10)" both become
        // "(~~/10)". The rows with totals of five or more digits expect a single "_" instead.
        const char* key;
    } cases[] = {
        {"pic.jpg (1/3)", true, 1, 3, "pic.jpg (~/3)"},
        {"pic.jpg [2/3]", true, 2, 3, "pic.jpg [~/3]"},
        {"pic.jpg (2 of 3)", true, 2, 3, "pic.jpg (~ of 3)"},
        {"pic.jpg (2 OF 3)", true, 2, 3, "pic.jpg (~ OF 3)"},
        {"pic.jpg [2of3]", true, 2, 3, "pic.jpg [~of3]"},
        {"pic.jpg ( 2 / 3 )", true, 2, 3, "pic.jpg ( ~ / 3 )"},
        {"pic.jpg (02/10)", true, 2, 10, "pic.jpg (~~/10)"},
        {"pic.jpg (2/10)", true, 2, 10, "pic.jpg (~~/10)"},
        {"big (7/100)", true, 7, 100, "big (~~~/100)"},
        {"big (7/9999)", true, 7, 9999, "big (~~~~/9999)"},
        {"big (7/10000)", true, 7, 10000, "big (_/10000)"},
        {"pic (0/3)", true, 0, 3, "pic (~/3)"},
        {"single (1/1)", true, 1, 1, "single (~/1)"},
        {"with rest (1/2) - yEnc", true, 1, 2, "with rest (~/2) - yEnc"},
        // The last counter wins; a broken one after it is skipped.
        {"set (1/5) file (3/4)", true, 3, 4, "set (1/5) file (~/4)"},
        {"file (3/4) (x)", true, 3, 4, "file (~/4) (x)"},
        {"file (3/4) (1 /)", true, 3, 4, "file (~/4) (1 /)"},
        // Brackets must match.
        {"file (3/4]", false, 0, 0, ""},
        {"file [3/4) [1/2]", true, 1, 2, "file [3/4) [~/2]"},
        {"no counter", false, 0, 0, ""},
        {"(/3)", false, 0, 0, ""},
        {"(3/)", false, 0, 0, ""},
        {"(3-4)", false, 0, 0, ""},
        {"", false, 0, 0, ""},
        {")", false, 0, 0, ""},
        {"))]]", false, 0, 0, ""},
        {"(1/2)", true, 1, 2, "(~/2)"},
        // Too long for 32 bits: absent.
        {"file (1/99999999999)", false, 0, 0, ""},
        {"file (99999999999/3)", false, 0, 0, ""},
        {"file (2147483647/2147483647)", true, 2147483647, 2147483647, "file (_/2147483647)"},
        // "of" at the end of a word is still the separator; no number before it.
        {"file (proof 3)", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        // No row expects -7 or "unchanged", so an output that a successful call forgot to set
        // fails the comparison instead of passing by chance.
        int32_t part = -7, total = -7;
        std::string key = "unchanged";
        const bool ok = ParseMultipartSubject(c.subject, part, total, key);
        EXPECT_EQ(ok, c.ok);
        // After a rejected subject the outputs are not examined, so the table promises nothing
        // about their contents.
        if (ok) {
            EXPECT_EQ(part, c.part);
            EXPECT_EQ(total, c.total);
            EXPECT_EQ(key, c.key);
        }
    }
}

TEST(MultipartSubject, BlanksAroundTheCounterGiveTheSameNumbers)
{
    // Only the numbers are compared, because the blanks stay in the key and k1 and k2 therefore
    // differ.
    int32_t p1, t1, p2, t2;
    std::string k1, k2;
    ASSERT_TRUE(ParseMultipartSubject("x (12/34)", p1, t1, k1));
    ASSERT_TRUE(ParseMultipartSubject("x ( 12 / 34 )", p2, t2, k2));
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(t1, t2);
}

TEST(MultipartSubject, BytesAfterTheCounterAreKeptInTheKey)
{
    int32_t part, total;
    std::string key;
    // The length 11 counts the embedded NUL and the final 0xFF byte; without it the string would
    // end after "a". The key has the same length because a one-digit part is replaced by one "~".
    const std::string subject("a\0b (1/2) \xff", 11);
    ASSERT_TRUE(ParseMultipartSubject(subject, part, total, key));
    EXPECT_EQ(key, std::string("a\0b (~/2) \xff", 11));
}

} // namespace
