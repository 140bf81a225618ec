/*
 * Checks how group rules turn a group's name into its properties and its identity. SetUp loads the
 * "rules" fixture, which fills GroupRuleList and leaves any error boxes in boxes_. The tests then
 * ask GetGroupProps or GetGroupID, which lay the values of the matching rules over the defaults.
 */
#include "frame/GroupRules.h"

#include "frame/Profiles.h"
#include "model/Settings.h"
#include "tests/frame/FrameTestSupport.h"

namespace {

class GroupRulesTest : public TConfigTest {
protected:
    void SetUp() override { Load("rules"); }
};

TEST_F(GroupRulesTest, RulesLoadInFileOrderAndABadPatternIsReported)
{
    std::vector<std::string> sections;
    for (const auto& r : GroupRuleList)
        sections.push_back(r->Section);
    EXPECT_EQ(sections, (std::vector<std::string>{"comp\\.lang\\..*", "C++ rule", "comp\\.lang\\.c", "alt\\.binaries"}));
    ASSERT_EQ(boxes_.Errors().size(), 1u); // the pattern of [broken]
}

TEST_F(GroupRulesTest, PropsFollowTheMatchingRulesInOrder)
{
    struct Case {
        const char* group;
        int32_t sortOn, sortOrder, storageExp;
        const char* archive;
    };
    const int32_t exp = Settings.StorageExp;
    // COMP.LANG.PERL shows that case is ignored and gets 20 and LangArchive. comp.lang.c keeps
    // that 20 but ends with PlainC, as the later rule replaces only what it names. misc.test
    // matches nothing and shows the defaults.
    const Case cases[] = {
        // continue=1 then a second rule: its values win where it names them.
        {"comp.lang.c++", 0, -1, 20, "CppArchive"},
        // The second rule does not match; the third does and ends the scan.
        {"comp.lang.c", 0, 1, 20, "PlainC"},
        {"COMP.LANG.PERL", 0, 1, 20, "LangArchive"},
        {"misc.test", 4, 1, exp, "Archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        TGrpProp p;
        GetGroupProps(c.group, p);
        EXPECT_EQ(p.SortOn, c.sortOn);
        EXPECT_EQ(p.SortOrder, c.sortOrder);
        EXPECT_EQ(p.StorageExp, c.storageExp);
        EXPECT_EQ(p.Archive, c.archive);
        EXPECT_EQ(p.Attribs.NewsAttrib, Settings.NewsAttrib);
        EXPECT_EQ(p.DecodeDir, Settings.DecodeDir);
    }
}

TEST_F(GroupRulesTest, ValuesOutOfRangeKeepTheDefaults)
{
    TGrpProp p;
    GetGroupProps("alt.binaries.pictures", p);
    // This value comes from the rule, so one bad value does not discard the good ones beside it.
    EXPECT_EQ(p.AttachDir, "/tmp/bin/");
    EXPECT_EQ(p.StorageOpt, Settings.StorageOpt);
    EXPECT_FALSE(p.MultiPartThreading);
    EXPECT_EQ(p.SortOn, Settings.SortOn);
    EXPECT_EQ(p.SortOrder, Settings.SortOrder);
}

TEST_F(GroupRulesTest, EditedValuesCountAtTheNextCallButNotNewRules)
{
    // Replaces the whole file after the rules were loaded. The first section is a known rule, so
    // its values are read afresh: Archive changes, and SortOn, no longer named, falls back to the
    // setting. [misc] was not there at load time and so has no rule.
    dir_.Write("groups.ini", "[comp\\.lang\\..*]\r\nArchive=Edited\r\n\r\n[misc]\r\nArchive=New\r\n");
    TGrpProp perl, misc;
    GetGroupProps("comp.lang.perl", perl);
    GetGroupProps("misc.test", misc);
    EXPECT_EQ(perl.Archive, "Edited");
    EXPECT_EQ(perl.SortOn, Settings.SortOn);
    EXPECT_EQ(misc.Archive, "Archive");
}

TEST_F(GroupRulesTest, IdentitySwitchesAndIsOverridden)
{
    TProfile& srv = *FindProfile("srv");
    TID id;
    GetGroupID(srv, "comp.lang.c++", id);
    EXPECT_EQ(id.IDName, "Poster");
    EXPECT_EQ(id.Name, "Rule Name");
    EXPECT_EQ(id.Email, "poster@example.com");
    EXPECT_EQ(id.IDToken, "rule.token"); // cleaned like every token

    TID plain;
    // Without an identity from a rule, the profile's own name and the default identity name
    // remain.
    GetGroupID(srv, "comp.lang.x", plain);
    EXPECT_EQ(plain.Name, "Profile Name");
    EXPECT_EQ(plain.IDName, kDefaultIDName);
}

} // namespace
