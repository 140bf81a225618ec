// The filter dialog's logic: switches, the linked score controls and the
// closing steps (a regular expression keeps its case).
#include "dialogs/FilterDialogModel.h"

#include <gtest/gtest.h>

namespace {

TEST(FilterDialog, BarsAndFieldsFollowEachOther)
{
    struct Case {
        int32_t position, score;
    };
    for (const Case& c : {Case{-10, -9999}, Case{-9, -9000}, Case{0, 0}, Case{3, 3000}, Case{10, 9999}})
        EXPECT_EQ(FilterBarScore(c.position), c.score) << c.position;
    for (const Case& c : {Case{-10, -9999}, Case{-2, -2500}, Case{2, 2500}, Case{0, 999}, Case{9, 9998},
                          Case{10, 9999}})
        EXPECT_EQ(FilterScoreBar(c.score), c.position) << c.score;

    TFilterCriteria criteria;
    TFilterDialogModel m(criteria);
    EXPECT_EQ(criteria.ScoreFrom, -9999);
    EXPECT_EQ(criteria.ScoreTo, 9999);
    m.BarToMoved(2);
    m.BarFromMoved(3);
    EXPECT_EQ(criteria.ScoreFrom, 3000);
    EXPECT_EQ(m.BarTo(), 3);
    EXPECT_EQ(criteria.ScoreTo, 3000);
    m.BarToMoved(10);
    EXPECT_EQ(criteria.ScoreTo, 9999);
    m.BarToMoved(-4);
    EXPECT_EQ(m.BarFrom(), -4);
    EXPECT_EQ(criteria.ScoreFrom, -4000);

    m.ScoreFromChanged(2500);
    EXPECT_EQ(m.BarFrom(), 2);
    EXPECT_EQ(criteria.ScoreTo, 2500); // pulled up with it
    EXPECT_EQ(m.BarTo(), 2);
    m.ScoreFromChanged(-2500);
    EXPECT_EQ(m.BarFrom(), -2);
    m.ScoreToChanged(-3000);
    EXPECT_EQ(criteria.ScoreFrom, -3000);
    EXPECT_EQ(m.BarFrom(), -3);
}

TEST(FilterDialog, SwitchesChooseOneCriterionUnlessAModifierIsHeld)
{
    TFilterCriteria criteria;
    TFilterDialogModel m(criteria);
    EXPECT_TRUE(criteria.Subject);
    m.SwitchClicked(fsFrom, true, true);
    m.SwitchClicked(fsDays, true, false);
    EXPECT_EQ(m.BoldGroup(), fsDays);
    EXPECT_FALSE(criteria.Subject);
    EXPECT_FALSE(criteria.From);
    EXPECT_TRUE(criteria.Days);
    m.SwitchClicked(fsLines, true, true);
    EXPECT_TRUE(criteria.Days);
    EXPECT_TRUE(criteria.Lines);
    EXPECT_EQ(m.BoldGroup(), fsLines);
    m.SwitchClicked(fsDays, false, false); // unchecking changes nothing else
    EXPECT_TRUE(criteria.Lines);
    EXPECT_EQ(m.BoldGroup(), fsLines);
    m.GroupEntered(fsScore);
    EXPECT_TRUE(criteria.Score);
    EXPECT_TRUE(criteria.Lines);
    EXPECT_EQ(m.BoldGroup(), fsLines);
}

TEST(FilterDialog, ClosingSteps)
{
    struct Case {
        const char* name;
        bool regEx, matchCase;
        const char* text;
        TFilterDialogResult pressed;
        const char* textAfter;
        TFilterDialogResult result;
    };
    const Case cases[] = {
        {"substring lowered", false, false, "Foo", TFilterDialogResult::Apply, "foo", TFilterDialogResult::Apply},
        {"match case kept", false, true, "Foo", TFilterDialogResult::Apply, "Foo", TFilterDialogResult::Apply},
        {"a pattern keeps its case", true, false, "\\D+Foo", TFilterDialogResult::Apply, "\\D+Foo",
         TFilterDialogResult::Apply},
        {"empty pattern: nothing to apply", false, false, "", TFilterDialogResult::Apply, "",
         TFilterDialogResult::Cancel},
        {"removing needs no criterion", false, false, "", TFilterDialogResult::RemoveAll, "",
         TFilterDialogResult::RemoveAll},
        {"cancel stays cancel", false, false, "X", TFilterDialogResult::Cancel, "x", TFilterDialogResult::Cancel},
    };
    for (const auto& c : cases) {
        TFilterCriteria criteria;
        TFilterDialogModel m(criteria);
        criteria.SubjectRegEx = c.regEx;
        criteria.SubjectCase = c.matchCase;
        criteria.SubjectText = c.text;
        EXPECT_EQ(m.Close(c.pressed), c.result) << c.name;
        EXPECT_EQ(criteria.SubjectText, c.textAfter) << c.name;
        EXPECT_EQ(criteria.Subject, *c.text != 0) << c.name;
    }

    // The author's pattern follows its own switches; an empty one goes off
    // while another criterion keeps the filter.
    TFilterCriteria criteria;
    TFilterDialogModel m(criteria);
    criteria.From = true;
    criteria.FromRegEx = true;
    criteria.FromText = "^\\S+ \\W";
    criteria.Days = true;
    EXPECT_EQ(m.Close(TFilterDialogResult::Apply), TFilterDialogResult::Apply);
    EXPECT_EQ(criteria.FromText, "^\\S+ \\W");
    EXPECT_FALSE(criteria.Subject);
    EXPECT_TRUE(criteria.Days);
}

} // namespace
