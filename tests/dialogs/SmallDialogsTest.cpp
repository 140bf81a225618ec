// The small dialogs' logic: the pattern search range and pattern checks,
// the storage options, the regular-expression tester and the about text.
#include "dialogs/AboutText.h"
#include "dialogs/CacheOptionsModel.h"
#include "dialogs/RegexTester.h"
#include "dialogs/XPatModel.h"

#include "model/Perlre.h"
#include "platform/Version.h"

#include <gtest/gtest.h>

namespace {

// Checks the dialogs' logic without building any form, through plain functions and small models.
// The pattern checks take a text and say whether it may be used; the storage options model works
// directly on the caller's data, so its results are read partly from the model and partly from
// that data. The shared regular expression engine is set up here if nothing has done so yet, which
// lets the tests run alone or together.
TEST(XPatDialog, RangeMustBeTheWholeText)
{
    if (!SharedRegex)
        InitRegex();
    for (const char* ok : {"100", "100-", "100-200", "0-0", "1-"})
        EXPECT_TRUE(IsArticleRange(ok)) << ok;
    // "100-200\n" is here because a Perl-style $ also matches just before a final line break. An
    // open end such as "100-" is a range, but an open start such as "-100" is not.
    for (const char* bad : {"abc", "100-200x", "", "x100", "-100", "100 -200", "100-200\n", " 1", "1--2", "1-2-3"})
        EXPECT_FALSE(IsArticleRange(bad)) << bad;
}

TEST(XPatDialog, LineBreaksAreRefused)
{
    EXPECT_FALSE(XPatPatternError("*dovra* *x*"));
    // XPAT is sent as one line, so a line break in the pattern would end the command and make the
    // rest a new one. The last string needs its length of 3, or it would stop at the zero byte and
    // be a plain "a".
    for (std::string bad : {std::string("a\r\nGROUP x"), std::string("a\n"), std::string("a\r"), std::string("a\0b", 3)})
        EXPECT_TRUE(XPatPatternError(bad)) << bad;
    EXPECT_EQ(XPatHeaderName(xhMessageId), "Message-ID");
    EXPECT_EQ(XPatHeaderName(xhOrganization), "Organization");
}

TEST(CacheOptions, ShownFromTheCache)
{
    struct Case {
        bool dead, nothing, bodies;
        int32_t purgeDays;
        TCacheSave save;
        bool purgeVisible, some;
        int32_t days;
    };
    // SaveNothing outweighs BodiesStored. A positive PurgeDays turns purging on and is capped, 99
    // becoming 30; zero or a negative number turns it off and leaves 7 in the days field.
    const Case cases[] = {
        {false, true, true, 5, TCacheSave::Nothing, false, true, 5},
        {true, false, true, 0, TCacheSave::HeadersAndArticles, true, false, 7},
        {false, false, false, 12, TCacheSave::HeadersOnly, true, true, 12},
        {false, false, false, 99, TCacheSave::HeadersOnly, true, true, 30},
        {false, false, false, -1, TCacheSave::HeadersOnly, true, false, 7},
    };
    for (const auto& c : cases) {
        TCacheOptionsData d;
        d.HasDeadSpace = c.dead;
        d.SaveNothing = c.nothing;
        d.BodiesStored = c.bodies;
        d.PurgeDays = c.purgeDays;
        // The constructor fills in d.Save and d.Days from the other fields, so those have to be
        // set before this line.
        TCacheOptionsModel m(d);
        EXPECT_EQ(m.CompactEnabled(), c.dead);
        EXPECT_EQ(d.Save, c.save);
        EXPECT_EQ(m.PurgeVisible(), c.purgeVisible);
        EXPECT_EQ(m.DaysEnabled(), c.some);
        EXPECT_EQ(d.Days, c.days);
    }
    TCacheOptionsData d;
    TCacheOptionsModel m(d);
    m.SaveChosen(TCacheSave::Nothing);
    EXPECT_FALSE(m.PurgeVisible());
    m.SaveChosen(TCacheSave::HeadersOnly);
    m.PurgeChosen(true);
    EXPECT_TRUE(m.DaysEnabled());
    // Zero is raised to 1, the smallest number of days the field may hold.
    m.DaysChanged(0);
    EXPECT_EQ(d.Days, 1);
}

TEST(RegexTester, ResultsAndGroups)
{
    struct Case {
        const char* pattern;
        const char* subject;
        bool matchCase;
        bool compiled;
        const char* result;
        std::vector<std::string> groups;
    };
    // A match lists the whole text, then the groups, then one empty line: ann@host has three parts
    // and gives four lines. No match, or a pattern that does not compile, gives no lines at all.
    const Case cases[] = {
        // Group 2 did not take part: MatchCount is 2 and the count the last
        // index, so its line is empty.
        {"(a)(b)?", "a", false, true, "** Match **", {"a", "a", ""}},
        {"(\\w+)@(\\w+)", "mail ann@host now", false, true, "** Match **", {"ann@host", "ann", "host", ""}},
        {"ABC", "xabcx", false, true, "** Match **", {"abc", ""}},
        {"ABC", "xabcx", true, true, "No match", {}},
        {"(", "a", false, false, nullptr, {}},
    };
    TRegexTester tester;
    for (const auto& c : cases) {
        const TRegexTestOutput out = tester.Test(c.pattern, c.subject, c.matchCase);
        EXPECT_EQ(out.Compiled, c.compiled) << c.pattern;
        // A null result marks the pattern that does not compile. The wording of its error is left
        // open; it just must not be empty.
        if (c.result)
            EXPECT_EQ(out.Result, c.result) << c.pattern;
        else
            EXPECT_FALSE(out.Result.empty());
        EXPECT_EQ(out.Groups, c.groups) << c.pattern;
    }
}

TEST(AboutBox, VersionTextIsTheUserAgent)
{
    EXPECT_EQ(AboutVersionText(), std::string("Dovra/") + kProgramVersion);
}

} // namespace
