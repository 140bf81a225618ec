/*
 * Exercises the text helpers for article headers in both directions: addresses, dates and
 * references are taken apart, and Message-ID, attribution, References and folded list lines are
 * built. Tables of inputs also pin down how damaged text is treated, for instance with an empty
 * string, a zero date or a % code left as it is. A second concern is that line breaks in outside
 * text must not reach a built header, where they would start a line of their own. Tests that alter
 * the global Settings run on a fixture that puts them back.
 */
#include "model/HeaderText.h"

#include "model/Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cctype>
#include <set>

namespace {

TEST(HeaderText, ParseAddress)
{
    struct Case {
        std::string text, name, address;
    };
    const Case cases[] = {
        {"\"John Smith\" <john@example.com>", "John Smith", "john@example.com"},
        {"John Smith <john@example.com>", "John Smith", "john@example.com"},
        {"  <john@example.com>  ", "", "john@example.com"},
        {"\t<john@example.com>", "", "john@example.com"},
        {"john@example.com (John \\(x\\) Smith)", "John (x) Smith", "john@example.com"},
        {"john@example.com   (John)", "John", "john@example.com"},
        {"(Only A Name)", "Only A Name", ""},
        {"john@example.com)", "", ""},
        {"john@example.com", "", "john@example.com"},
        {"   ", "", ""},
        {"", "", ""},
        {"a@b (x\\\\)", "x\\", "a@b"},
        {"a@b (\\(x)", "(x", "a@b"},
        {"john@example.com>", "", "john@example.com"},
        {"\"Q \\\"quoted\\\"\" <q@x.org>", "Q \"quoted\"", "q@x.org"},
        {"\"\" <q@x.org>", "", "q@x.org"},
        {"Name \\ <q@x.org>", "Name \\", "q@x.org"},
        {"a@b (trailing\\)", "trailing\\", "a@b"},
    };
    // Starts with junk and is carried from case to case, so an output that ParseAddress left
    // unwritten would show up as a leftover where an empty string is expected.
    std::string name = "stale", address = "stale";
    for (const auto& c : cases) {
        ParseAddress(c.text, name, address);
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(address, c.address) << c.text;
    }
}

TEST(HeaderText, FormatAddressEscapesWhatParseAddressUndoes)
{
    EXPECT_EQ(FormatAddress("", "a@b.c"), "a@b.c");
    EXPECT_EQ(FormatAddress("John (x)", "a@b.c"), "a@b.c (John \\(x\\))");
    EXPECT_EQ(FormatAddress("back\\slash", "a@b.c"), "a@b.c (back\\\\slash)");
    for (std::string n : {"John (x)", "(", ")", "a\\", "\\(\\)", "plain", "x) (y"}) {
        std::string name, address;
        ParseAddress(FormatAddress(n, "a@b.c"), name, address);
        EXPECT_EQ(name, n);
        EXPECT_EQ(address, "a@b.c");
    }
}

TDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0);
}

TEST(HeaderText, ParseArticleDate)
{
    struct Case {
        const char* text;
        TDateTime gmt;
    };
    // The offset is taken off the written time to get GMT: 10:00 at +0530 is 04:30. Among single
    // letters A adds one hour and M twelve, N takes one off and Y twelve, so 10:00 Y is 22:00 on 2
    // June; J shifts nothing, which is why K adds ten. An unreadable zone counts as GMT, a bad
    // time leaves midnight of the date, and a bad day or month gives 0. Two-digit years split
    // between 68, read as 2068, and 69, read as 1969.
    const Case cases[] = {
        {"Tue, 3 Jun 2003 10:00:00 +0530", Utc(2003, 6, 3, 4, 30)},
        {"Tue, 3 Jun 2003 10:00:00 -0800", Utc(2003, 6, 3, 18)},
        {"Tue, 3 Jun 2003 10:00:00 -0530", Utc(2003, 6, 3, 15, 30)},
        {"Tue, 3 Jun 2003 10:00:00 +0000", Utc(2003, 6, 3, 10)},
        {"Tue, 3 Jun 2003 10:00:00 EDT", Utc(2003, 6, 3, 14)},
        {"Tue, 3 Jun 2003 10:00:00 edt", Utc(2003, 6, 3, 14)},
        {"Tue, 3 Jun 2003 10:00:00 EST", Utc(2003, 6, 3, 15)},
        {"Tue, 3 Jun 2003 10:00:00 CST", Utc(2003, 6, 3, 16)},
        {"Tue, 3 Jun 2003 10:00:00 CDT", Utc(2003, 6, 3, 15)},
        {"Tue, 3 Jun 2003 10:00:00 MST", Utc(2003, 6, 3, 17)},
        {"Tue, 3 Jun 2003 10:00:00 MDT", Utc(2003, 6, 3, 16)},
        {"Tue, 3 Jun 2003 10:00:00 PST", Utc(2003, 6, 3, 18)},
        {"Tue, 3 Jun 2003 10:00:00 PDT", Utc(2003, 6, 3, 17)},
        {"Tue, 3 Jun 2003 10:00:00 EET", Utc(2003, 6, 3, 8)},
        {"Tue, 3 Jun 2003 10:00:00 CET", Utc(2003, 6, 3, 10)},   // unknown three letters
        {"Tue, 3 Jun 2003 10:00:00 M", Utc(2003, 6, 3, 22)},
        {"Tue, 3 Jun 2003 10:00:00 K", Utc(2003, 6, 3, 20)},
        {"Tue, 3 Jun 2003 10:00:00 A", Utc(2003, 6, 3, 11)},
        {"Tue, 3 Jun 2003 10:00:00 I", Utc(2003, 6, 3, 19)},
        {"Tue, 3 Jun 2003 10:00:00 N", Utc(2003, 6, 3, 9)},
        {"Tue, 3 Jun 2003 10:00:00 Y", Utc(2003, 6, 2, 22)},
        {"Tue, 3 Jun 2003 10:00:00 J", Utc(2003, 6, 3, 10)},
        {"Tue, 3 Jun 2003 10:00:00 Z", Utc(2003, 6, 3, 10)},
        {"Tue, 3 Jun 2003 10:00:00 UT", Utc(2003, 6, 3, 10)},
        {"Tue, 3 Jun 2003 10:00:00 GMT", Utc(2003, 6, 3, 10)},
        {"Tue, 3 Jun 2003 10:00:00 +05:30", Utc(2003, 6, 3, 10)}, // does not convert
        {"Tue, 3 Jun 2003 10:00:00 EUROPE", Utc(2003, 6, 3, 10)},
        {"Tue, 3 Jun 2003 10:00:00 +0100 (CET)", Utc(2003, 6, 3, 9)},
        {"Tue, 3 Jun 2003 10:00:00", Utc(2003, 6, 3, 10)},
        {"Tue, 3 Jun 2003 10:00", Utc(2003, 6, 3, 10)},
        {"3 Jun 2003 23:59:59 -1200", Utc(2003, 6, 4, 11, 59, 59)},
        {"1 Jan 2000 00:30:00 +0100", Utc(1999, 12, 31, 23, 30)},
        {"03 JUNE 2003 10:00:00 GMT", Utc(2003, 6, 3, 10)},
        {"Tue, 3 Jun 2003", Utc(2003, 6, 3)},
        {"Tue, 3 Jun 2003 ", Utc(2003, 6, 3)},
        {"Tue, 3 Jun 2003 25:00:00 GMT", Utc(2003, 6, 3)},  // a bad time keeps the date
        {"Tue, 3 Jun 2003 10-00 GMT", Utc(2003, 6, 3)},
        {"Tue, 3 Jun 2003 10:00:00:00 GMT", Utc(2003, 6, 3)},
        {"1 Jan 68 12:00:00 GMT", Utc(2068, 1, 1, 12)},
        {"1 Jan 69 12:00:00 GMT", Utc(1969, 1, 1, 12)},
        {"1 Jan 99", Utc(1999, 1, 1)},
        {"1 Jan 100", Utc(100, 1, 1)},
        {"3 Foo 2003 10:00:00 GMT", 0},
        {"3 Ju 2003", 0},
        {"31 Feb 2003 10:00:00 GMT", 0},
        {"0 Jan 2003", 0},
        {"3 Jun", 0},
        {"3 Jun ", 0},
        {"3", 0},
        {"Tuesday", 0},
        {"", 0},
        {"3 Jun x", 0},
        {"99999999999 Jun 2003", 0},
        {"3 Jun 99999999999 10:00", 0},
    };
    // Dates are fractions of a day in floating point, so sums may differ in the last digits; 1e-8
    // of a day is under a millisecond.
    for (const auto& c : cases)
        EXPECT_NEAR(ParseArticleDate(c.text), c.gmt, 1e-8) << c.text;
}

// Copies the global Settings before each test and puts them back afterwards, also when a check has
// failed. The aliases exist because the name given to TEST_F also names the test suite.
class SettingsScope : public ::testing::Test {
protected:
    void SetUp() override { saved_ = Settings; }
    void TearDown() override { Settings = saved_; }
    TSettings saved_;
};

using FormatListDateTest = SettingsScope;

TEST_F(FormatListDateTest, ChoosesTheFormatByWholeDays)
{
    // Quoted text in a date format is printed as it stands, so the result names the format that
    // was chosen.
    Settings.DateFmtDay = "'day'";
    Settings.DateFmtWeek = "'week'";
    Settings.DateFmtYear = "'year'";
    Settings.DateFmtShort = "'short'";
    const TDateTime today = Utc(2024, 3, 10, 0, 5);
    struct Case {
        TDateTime date;
        const char* format;
    };
    // The difference is counted in calendar days and its sign is ignored: 0 is day, 1 to 6 week, 7
    // to 364 year, and 365 or more short. With today at 00:05, 23:59 on the 9th is only six
    // minutes back but one day off.
    const Case cases[] = {
        {Utc(2024, 3, 10, 23, 59), "day"},
        {Utc(2024, 3, 9, 23, 59), "week"}, // an hour ago, but yesterday
        {Utc(2024, 3, 4), "week"},
        {Utc(2024, 3, 3), "year"},
        {Utc(2024, 3, 16), "week"},  // the future counts the same
        {Utc(2023, 3, 12), "year"},  // 364 days
        {Utc(2023, 3, 11), "short"}, // 365 days
        {today + 400, "short"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatListDate(c.date, today), c.format) << c.date;
    Settings.DateFmtDay = "hh:nn";
    EXPECT_EQ(FormatListDate(Utc(2024, 3, 10, 14, 7), today), "14:07");
    Settings.DateFmtDay = "'broken";
    EXPECT_EQ(FormatListDate(Utc(2024, 3, 10, 14, 7), today), "");
}

TEST(HeaderText, LastReference)
{
    struct Case {
        std::string refs;
        std::string cut; // refs afterwards
        std::string last;
    };
    const Case cases[] = {
        {"<a@x> <b@y> trailing junk", "<a@x> <b@y>", "<b@y>"},
        {"<a@x> <b@y>", "<a@x> <b@y>", "<b@y>"},
        {"<a@x>", "<a@x>", "<a@x>"},
        {"no brackets at all", "", ""},
        {"", "", ""},
        {"x> y", "x>", ""},
        {"<a@x> <b@y", "<a@x>", "<a@x>"},
    };
    for (const auto& c : cases) {
        // LastReference shortens the view passed in so that it ends at its last closing bracket,
        // and returns the ID at that end. In "x> y" the view is cut to "x>", but with no opening
        // bracket the result is empty.
        std::string_view refs = c.refs;
        std::string_view last = LastReference(refs);
        EXPECT_EQ(refs, c.cut) << c.refs;
        EXPECT_EQ(last, c.last) << c.refs;
    }
}

// "Message-ID: <" + upper-case hex digits + tail.
bool HasIdForm(const std::string& h, const std::string& tail)
{
    const std::string head = "Message-ID: <";
    // With position 0, rfind tests for the prefix alone. The size test asks for at least one digit
    // and comes before the subtraction, which would wrap round for a string shorter than the tail.
    if (h.rfind(head, 0) != 0 || h.size() <= head.size() + tail.size() ||
        h.compare(h.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (size_t i = head.size(); i < h.size() - tail.size(); ++i)
        if (!std::isdigit(uint8_t(h[i])) && !(h[i] >= 'A' && h[i] <= 'F'))
            return false;
    return true;
}

TEST(HeaderText, MessageIdsKeepTheirFormAndNeverRepeat)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20000; ++i) {
        std::string h = MakeMessageIdHeader("tok.en", "news.example.org");
        ASSERT_TRUE(HasIdForm(h, "tok.en@news.example.org>")) << h;
        ASSERT_TRUE(seen.insert(h).second) << h;
    }
    // The domain cannot end the ID early or break the line.
    std::string h = MakeMessageIdHeader("t", "ex ample>.org\r\nX: y");
    EXPECT_TRUE(HasIdForm(h, "t@example.orgX:y>")) << h;
}

using AttributionTest = SettingsScope;

TEST_F(AttributionTest, ExpandsEveryCode)
{
    Settings.DateFmtShort = "dd mmm yyyy";
    Settings.DateFmtLong = "yyyy-mm-dd hh:nn:ss";
    Settings.TZFromSettings = true;
    Settings.TZ = 200; // two hours east
    // Local time despite the helper's name: with the zone two hours east, %z has to print 04:30
    // GMT while %D keeps 06:30.
    const TDateTime local = Utc(2003, 6, 3, 6, 30);
    struct Case {
        const char* templ;
        std::string line;
    };
    // An unknown code and a lone percent sign stay as they are, and %% gives one sign. A template
    // with text gets two line breaks after it, the empty one gets nothing. %a is the plain name,
    // whereas %f writes the address with the name escaped in parentheses.
    const Case cases[] = {
        {"", ""},
        {"%q", "%q\r\n\r\n"},
        {"%", "%\r\n\r\n"},
        {"100%%", "100%\r\n\r\n"},
        {"%a <%e>", "Jo (x) <jo@x.org>\r\n\r\n"},
        {"%f wrote in %m:", "jo@x.org (Jo \\(x\\)) wrote in <id@x>:\r\n\r\n"},
        {"in %g", "in comp.lang.c\r\n\r\n"},
        {"%d|%D", "03 Jun 2003|2003-06-03 06:30:00\r\n\r\n"},
        {"%z", "Tue, 03 Jun 2003 04:30:00 GMT\r\n\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandAttribution(c.templ, "Jo (x)", "jo@x.org", "<id@x>", "comp.lang.c", local), c.line)
            << c.templ;
}

// Splits at CRLF and returns at least one piece, even for an empty header. For the last piece the
// length is npos minus start, far too large, which substr cuts to what is left.
std::vector<std::string> Lines(const std::string& header)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        auto at = header.find("\r\n", start);
        out.push_back(header.substr(start, at - start));
        if (at == std::string::npos)
            return out;
        start = at + 2;
    }
}

TEST(HeaderText, FoldHeader)
{
    EXPECT_EQ(FoldHeader("Newsgroups: ", "a.b , c.d"), "Newsgroups: a.b , c.d");
    EXPECT_EQ(FoldHeader("Newsgroups: ", "a.b\r\nX-Injected: 1"), "Newsgroups: a.b  X-Injected: 1");

    // Lists just around the limit, items of many lengths.
    for (size_t itemLen : {1, 7, 50, 200, 996, 1200}) {
        for (size_t count : {1, 2, 19, 200, 997}) {
            std::string list;
            for (size_t i = 0; i < count; ++i)
                list += (i ? ", " : "") + std::string(itemLen, char('a' + i % 26));
            std::string h = FoldHeader("Newsgroups: ", list);
            std::string items;
            for (const auto& line : Lines(h)) {
                if (itemLen < 980) {
                    EXPECT_LT(line.size(), 998u) << itemLen << "x" << count;
                }
                items += line;
            }
            EXPECT_EQ(h.find('\0'), std::string::npos);
            // Nothing lost: the lines give the items back.
            std::string expected = "Newsgroups: ";
            for (size_t i = 0; i < count; ++i)
                expected += (i ? "," : "") + std::string(itemLen, char('a' + i % 26));
            // Folding also drops the blank after each comma, and a continuation line begins with a
            // tab. Taking out the tabs must therefore give the items joined by bare commas; a list
            // short enough for one line keeps its blanks and is not compared here.
            if (12 + list.size() > 997) {
                std::string joined;
                for (char ch : items)
                    if (ch != '\t')
                        joined += ch;
                EXPECT_EQ(joined, expected) << itemLen << "x" << count;
            }
        }
    }
    // An empty last item is dropped.
    std::string longItem(600, 'x');
    EXPECT_EQ(FoldHeader("N: ", longItem + "," + longItem + ","), "N: " + longItem + ",\r\n\t" + longItem);
    // Line breaks from another article never reach the folded header.
    std::string h = FoldHeader("N: ", longItem + ",a\r\nb," + longItem);
    EXPECT_EQ(h, "N: " + longItem + ",a  b,\r\n\t" + longItem);
}

TEST(HeaderText, MakeReferencesHeader)
{
    EXPECT_EQ(MakeReferencesHeader("<a@x> bad <b@y>  <c@z>"), "References: <a@x> <b@y> <c@z>");
    EXPECT_EQ(MakeReferencesHeader("<a@x>\t<b@y>\r\n<c@z>"), "References: <a@x> <b@y> <c@z>");
    EXPECT_EQ(MakeReferencesHeader("<a@x><b@y> <@y> <a@> <a@b"), "References: <a@x><b@y> <@y> <a@> <a@b");
    EXPECT_EQ(MakeReferencesHeader("<a@x><b@y>\r\nX: y"), "References: <a@x><b@y>  X: y");
    EXPECT_EQ(MakeReferencesHeader(std::string("<a@x>\0<b@y>", 11)), "References: <a@x> <b@y>");

    // Trimming keeps the first and the newest that fit.
    std::string refs;
    std::vector<std::string> ids;
    for (int i = 0; i < 100; ++i) {
        ids.push_back("<" + std::to_string(1000 + i) + std::string(30, 'x') + "@host.example>");
        refs += ids.back() + " ";
    }
    std::string h = MakeReferencesHeader(refs);
    // Each ID has 49 characters. The name takes 12 and the first ID 49, which leaves room for 18
    // more at 50 each with their blank: 61 + 900 = 961, while a nineteenth would make 1011. A
    // header of 947 or less would have had room for another ID, hence the lower bound.
    EXPECT_LE(h.size(), 997u);
    EXPECT_GT(h.size(), 997u - ids[0].size() - 1);
    EXPECT_EQ(h.rfind("References: " + ids[0] + " ", 0), 0u);
    EXPECT_EQ(h.substr(h.size() - ids[99].size()), ids[99]);
    size_t kept = std::count(h.begin(), h.end(), '<');
    std::string expected = "References: " + ids[0];
    for (size_t i = 100 - (kept - 1); i < 100; ++i)
        expected += " " + ids[i];
    EXPECT_EQ(h, expected);
}

TEST(HeaderText, AddressChecks)
{
    struct Case {
        std::string text;
        bool word, mail;
    };
    // Passing true picks the looser check, which takes one word without blanks or control
    // characters. The strict one also wants a single @ with text before it and a dotted domain
    // after it, and refuses a domain ending in .invalid in either case of letters, though
    // invalid.example passes.
    const Case cases[] = {
        {"a@b.c", true, true},
        {"a.b@c.d.e", true, true},
        {"a@b", true, false},
        {"@b.c", true, false},
        {"a@.c", true, false},
        {"a@b.", true, false},
        {"a@@b.c", true, false},
        {"a@b@c.d", true, false},
        {"a b@c.d", false, false},
        {"", false, false},
        {"nospam@example.invalid", true, false},
        {"nospam@x.example.invalid", true, false},
        {"nospam@x.example.INVALID", true, false},
        {"nospam@invalid.example", true, true},
        {"a@b.c\r\nBcc: x@y.z", false, false},
        {std::string("a@b.c\0", 6), false, false},
        {"a@b.c\n", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidAddress(c.text, true), c.word) << c.text;
        EXPECT_EQ(IsValidAddress(c.text, false), c.mail) << c.text;
    }
    EXPECT_TRUE(HasAddressBrackets("a (b)"));
    EXPECT_TRUE(HasAddressBrackets("<a@b>"));
    EXPECT_TRUE(HasAddressBrackets("x>"));
    EXPECT_FALSE(HasAddressBrackets("a@b.c"));
    EXPECT_FALSE(HasAddressBrackets(""));
}

TEST(HeaderText, CleanIdToken)
{
    struct Case {
        std::string text, token;
    };
    // Characters that are not allowed turn into a dot, several in a row into one, and a dot at the
    // end is dropped. The cut to 20 characters comes before that drop: 19 letters and the dot for
    // the blank make 20, and then the dot goes.
    const Case cases[] = {
        {"  ab cd!  ", "ab.cd"},
        {std::string(30, 'q'), std::string(20, 'q')},
        {"a  b", "a.b"},
        {"a..b", "a.b"},
        {"!x", ".x"},
        {"!!!", ""},
        {"\t\x01word\r\n", "word"},
        {"caf\xC3\xA9s", "caf.s"},
        {"abcdefghijklmnopqrs tuvw", "abcdefghijklmnopqrs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanIdToken(c.text), c.token) << c.text;
}

} // namespace
