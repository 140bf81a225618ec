/*
 * Checks a wrapper around PCRE by compiling patterns and running them over small subjects. A
 * pattern is compiled first, then a subject is searched, once with Match or step by step with
 * SetSubject and MatchNext, and the groups of the latest match are read by index. The instance
 * keeps pattern, options, subject, search position and match count between calls, so the tests
 * also follow how one call affects the next. Errors come as EPerlRe, and several tests pin their
 * exact text.
 */
#include "model/Perlre.h"

#include <gtest/gtest.h>

namespace {

// MatchNext moves the search on by itself. The guard ends the loop after 99 matches, so an empty
// match that did not advance would give a failed test and not a hang.
std::vector<std::string> AllMatches(TPerlre& re, std::string_view subject)
{
    std::vector<std::string> out;
    re.SetSubject(subject);
    int guard = 0;
    while (re.MatchNext() && ++guard < 100)
        out.push_back(re.GetSubExpStr(0));
    return out;
}

TEST(Perlre, EachSearchStartsASubjectOfItsOwn)
{
    TPerlre re(true, 0);
    re.Compile("a|^b");
    std::string s = "ab";
    // After the match on a, the search goes on at b as if a new subject started there, so ^b
    // matches.
    EXPECT_EQ(AllMatches(re, s), (std::vector<std::string>{"a", "b"}));
}

TEST(Perlre, EmptyMatchesEnd)
{
    TPerlre re(true, 0);
    re.Compile("x*");
    std::string s = "abc";
    // There is one empty match before each letter and one at the end, after which MatchNext must
    // return false.
    EXPECT_EQ(AllMatches(re, s).size(), 4u);
}

TEST(Perlre, GroupsAndTheirRanges)
{
    TPerlre re(false, 0);
    EXPECT_THROW(re.GetSubExpCount(), EPerlRe);
    re.Compile("b(c)");
    std::string s = "abcd";
    size_t pos, len;
    try {
        re.GetSubExp(0, pos, len);
        FAIL();
    } catch (const EPerlRe& e) {
        EXPECT_STREQ(e.what(), "Perlre: GetSubExp without match");
    }
    ASSERT_TRUE(re.Match(s));
    // The count includes the whole match as group 0. Positions are 1-based, so bc in abcd starts
    // at 2.
    EXPECT_EQ(re.GetSubExpCount(), 2);
    re.GetSubExp(0, pos, len);
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(re.GetSubExpStr(1), "c");
    // An index equal to the count is still accepted and gives an empty group; the next one raises.
    re.GetSubExp(2, pos, len);
    EXPECT_EQ(len, 0u);
    try {
        re.GetSubExp(3, pos, len);
        FAIL();
    } catch (const EPerlRe& e) {
        EXPECT_STREQ(e.what(), "Perlre: index out of range in GetSubExp");
    }
    // A group that took no part is empty.
    re.Compile("(x)?(b)");
    ASSERT_TRUE(re.Match(s));
    EXPECT_EQ(re.GetSubExpCount(), 3);
    EXPECT_EQ(re.GetSubExpStr(1), "");
    EXPECT_EQ(re.GetSubExpStr(2), "b");
}

TEST(Perlre, PositionsCountFromTheWholeSubject)
{
    TPerlre re(true, 0);
    re.Compile("o");
    std::string s = "foo boo";
    re.SetSubject(s);
    std::vector<size_t> positions;
    while (re.MatchNext()) {
        size_t pos, len;
        re.GetSubExp(0, pos, len);
        positions.push_back(pos);
    }
    EXPECT_EQ(positions, (std::vector<size_t>{2, 3, 6, 7}));
    // The loop has run to the end, and setting an offset lets the search go on in the same
    // subject: from 4 the next o is at 6. An offset of 8 lies beyond the seven characters and
    // raises.
    re.SetOffset(4);
    ASSERT_TRUE(re.MatchNext());
    size_t pos, len;
    re.GetSubExp(0, pos, len);
    EXPECT_EQ(pos, 6u);
    EXPECT_THROW(re.SetOffset(8), EPerlRe);
}

TEST(Perlre, MoreGroupsThanCanBeReadBack)
{
    TPerlre re(false, 0);
    std::string pattern;
    for (int i = 0; i < 15; ++i)
        pattern += "(a)";
    re.Compile(pattern);
    std::string s(15, 'a');
    ASSERT_TRUE(re.Match(s));
    // PCRE returns 0 when a match succeeds but has more groups than the offset vector holds. The
    // whole match stays readable, while asking for a group raises.
    EXPECT_EQ(re.MatchCount(), 0);
    EXPECT_EQ(re.GetSubExpStr(0), s);
    size_t pos, len;
    EXPECT_THROW(re.GetSubExp(1, pos, len), EPerlRe);
}

TEST(Perlre, CompileErrors)
{
    TPerlre re(true, 0);
    try {
        re.Compile("a(b");
        FAIL();
    } catch (const EPerlRe& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Perlre: ", 0), 0u);
        EXPECT_GT(std::string(e.what()).size(), 8u);
    }
    try {
        re.MatchNext();
        FAIL();
    } catch (const EPerlRe& e) {
        EXPECT_STREQ(e.what(), "Perlre: no regex defined");
    }
}

TEST(Perlre, OptionsTable)
{
    struct Case {
        const char* pattern;
        int options;
        const char* subject;
        const char* match; // nullptr: no match
    };
    const Case cases[] = {
        {"abc", 0, "xABCx", nullptr},
        {"abc", PCRE_CASELESS, "xABCx", "ABC"},
        {"a.+c", 0, "abcbc", "abcbc"},
        {"a.+c", PCRE_UNGREEDY, "abcbc", "abc"},
        {"a.+?c", PCRE_UNGREEDY, "abcbc", "abcbc"},
        {"\\y", 0, "xyz", "y"},      // unknown escape of a letter: the letter
        {"\\d+", 0, "ab12", "12"},   // known escapes keep their meaning
        {"(?<=a)b", 0, "ab", "b"},
        {"(a)\\1", 0, "xaa", "aa"},
        {"\xE9", PCRE_CASELESS, "\xC9", nullptr}, // only ASCII letters fold
        {"^b", 0, "a\nb", nullptr},
        {"^b", PCRE_MULTILINE, "a\nb", "b"},
    };
    for (const auto& c : cases) {
        TPerlre re(true, c.options);
        re.Compile(c.pattern);
        std::string s = c.subject;
        bool hit = re.Match(s);
        EXPECT_EQ(hit, c.match != nullptr) << c.pattern << " / " << c.subject;
        if (hit && c.match) {
            EXPECT_EQ(re.GetSubExpStr(0), c.match) << c.pattern;
        }
    }
}

TEST(Perlre, OptionsPerCallOnAShared)
{
    TPerlre re(true, PCRE_CASELESS);
    std::string s = "HELLO";
    EXPECT_FALSE(re.MatchPatternOpt("hello", s, 0));
    EXPECT_EQ(re.Options, PCRE_CASELESS);
    // The pattern text equals that of the call before but the options differ, so that call's
    // compiled form must not be reused.
    EXPECT_TRUE(re.MatchPattern("hello", s)); // the instance's own rule again
    re.CompileCase("hello", true);
    EXPECT_FALSE(re.Match(s));
    re.CompileCase("hello", false);
    EXPECT_TRUE(re.Match(s));
}

TEST(Perlre, CompileIfChangedKeepsState)
{
    TPerlre re(true, 0);
    re.Compile("o");
    std::string s = "oo";
    re.SetSubject(s);
    ASSERT_TRUE(re.MatchNext());
    // The same text leaves subject and search position alone, so the next match is the second o. O
    // differs in case and is compiled anew, which puts the match count back to -1.
    re.CompileIfChanged("o");
    ASSERT_TRUE(re.MatchNext());
    size_t pos, len;
    re.GetSubExp(0, pos, len);
    EXPECT_EQ(pos, 2u);
    re.CompileIfChanged("O");
    EXPECT_EQ(re.Pattern(), "O");
    EXPECT_EQ(re.MatchCount(), -1);
}

TEST(Perlre, SubjectIsLengthDelimitedAndUntouched)
{
    TPerlre re(true, 0);
    re.Compile("b");
    std::string s("a\0b", 3);
    EXPECT_TRUE(re.Match(s));
    std::string view = "abc";
    // The view ends after a, and the b that follows it in memory must not be found.
    EXPECT_FALSE(re.Match(std::string_view(view).substr(0, 1)));

    std::string text = "x\r\ny";
    const std::string before = text;
    re.Compile("y");
    EXPECT_FALSE(re.MatchFirstLine(text, true));
    EXPECT_EQ(text, before);
    EXPECT_TRUE(re.MatchFirstLine(text, false));
}

TEST(Perlre, HostilePatternsStopAtTheLimit)
{
    TPerlre re(true, 0);
    // The ! makes $ fail, and (a+)+ can divide 40 letters in 2^39 ways, so the match limit ends
    // the search. That counts as no match, not as an error, and adds one to a counter shared by
    // all instances.
    re.Compile("(a+)+$");
    std::string s = std::string(40, 'a') + "!";
    uint64_t before = TPerlre::LimitHits();
    EXPECT_FALSE(re.Match(s));
    EXPECT_EQ(TPerlre::LimitHits(), before + 1);

    TPerlre interp(false, 0);
    interp.Compile("(a|aa)+$");
    EXPECT_FALSE(interp.Match(s));
    EXPECT_GT(TPerlre::LimitHits(), before + 1);
}

TEST(Perlre, Split)
{
    TPerlre re(true, 0);
    std::vector<std::string> out;
    // A separator at the start gives an empty first item, but an empty last item is dropped: a,,b,
    // gives three items, not four.
    re.Split(" +", "  a  b  ", &out, true);
    EXPECT_EQ(out, (std::vector<std::string>{"", "a", "b"}));
    out.clear();
    re.Split(",", "a,,b,", &out, true);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "", "b"}));
    out.clear();
    re.Split(",", " x , y ", &out, false);
    EXPECT_EQ(out, (std::vector<std::string>{" x ", " y "}));
    out.clear();
    re.Split(",", "nothing", &out, true);
    EXPECT_EQ(out, (std::vector<std::string>{"nothing"}));
    try {
        re.Split(",", "a", nullptr, true);
        FAIL();
    } catch (const EPerlRe& e) {
        EXPECT_STREQ(e.what(), "Perlre: undefined TStrings in split");
    }
}

TEST(Perlre, EscapeRegexMatchesLiterally)
{
    EXPECT_EQ(EscapeRegex("a.b (x)"), "a\\.b \\(x\\)");
    EXPECT_EQ(EscapeRegex("#&/\xE9"), "#&/\xE9");
    std::string special = "!$()*+,-.:=?[\\]^{|}";
    // Each of the 19 characters gets one backslash, hence the doubled size. The anchors make the
    // escaped pattern cover the whole text.
    std::string escaped = EscapeRegex(special);
    EXPECT_EQ(escaped.size(), special.size() * 2);
    TPerlre re(true, 0);
    re.Compile("^" + escaped + "$");
    EXPECT_TRUE(re.Match(special));
}

TEST(Perlre, SharedInstanceIsCaseless)
{
    InitRegex();
    ASSERT_NE(SharedRegex, nullptr);
    std::string s = "ABC";
    EXPECT_TRUE(SharedRegex->MatchPattern("abc", s));
    EXPECT_EQ(SharedRegex->Options, PCRE_CASELESS);
}

} // namespace
