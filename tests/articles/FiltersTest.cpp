/*
 * Runs the filters of an articles list over six fixed articles and checks which ones remain. Menu
 * filters, score filters and the custom dialog produce a view, which ViewNames reads; typing in
 * the filter box changes just the visible rows, which RowNames reads, until Enter or another
 * filter turns them into a view. Many tests remove the filter between cases, because a filter may
 * start from the current view and results would pile up. The tests also pin which source each
 * filter reads, the current view or all articles, and what Undo brings back.
 */
#include "ListsFixture.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "tests/support/FakeBoxes.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Replaces the system clock, so that the day criteria give the same answer on any date.
class TFixedClock : public IClock {
public:
    TDateTime NowLocal() override { return Now; }
    // Dates count in days, with the time as the fraction, so this is 18:00 on day 100. An article
    // of 99.5 is then one whole day old, and those from 100.1 to 100.5 are of the same day.
    TDateTime Now = 100.75;
};

// Six articles:
//   read     "Re: apple"  reply to banana, queued
//   unread   "banana"     from the cache, cached body
//   read     "cherry"     score 9999 (forced to the top)
//   unread   "date (1/2)" part of an incomplete set
//   unread   "elder"      queued, score 5
//   read     "fig"        score -20, old
class FiltersTest : public ListsTest {
protected:
    // The values given to Add are subject, id, references, author, lines, date, score and flags.
    // They are chosen so that each filter separates the articles differently; changing one shifts
    // the expected lists of several tests.
    void SetUp() override
    {
        ListsTest::SetUp();
        Lists.MultiPartThreading = true;
        apple_ = Add({"Re: apple", "<a>", "<b>", "Ann", 10, 99.5, 0, Flag(afRead)});
        banana_ = Add({"banana", "<b>", "", "Bob", 200, 100.2, 0, Flag(afOld)});
        cherry_ = Add({"cherry", "<c>", "", "Cy", 30, 90, 0, Flag(afRead) | Flag(afForceTop)});
        date_ = Add({"date (1/2)", "<d>", "", "Dee", 1000, 100.1});
        elder_ = Add({"elder", "<e>", "", "eve@x", 5, 100.5, 5});
        fig_ = Add({"fig", "<f>", "", "Fay", 50, 80, -20, Flag(afRead) | Flag(afOld)});
        // A queue position of zero already counts as queued, which this first entry checks.
        apple_->QueuePos = 0;
        elder_->QueuePos = 1;
        banana_->BodyOffset = 1234;
        // Leaves this article with an address but no name, so that the author filters have to fall
        // back to the address.
        elder_->SetFromName("");
        elder_->SetFromAddress("eve@x");
        // Once threaded, so that the set's part knows its state.
        Thread(true);
        Thread(false);
        SetClock(&clock_);
    }
    // The clock is a member of this fixture, so the global pointer to it has to be cleared before
    // the fixture is destroyed.
    void TearDown() override
    {
        SetClock(nullptr);
        ListsTest::TearDown();
    }

    // The subjects of the view, sorted (the view's own order is the pass's).
    Texts ViewNames() const
    {
        Texts out;
        for (size_t i = 0; i < Lists.ViewCount(); ++i)
            out.emplace_back(Lists.ViewItem(Lists.View, i)->Subject());
        // The sort is by byte value, so the capital R puts "Re: apple" in front of the lower-case
        // subjects in every expected list.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Reads the rows in display order, unsorted. This differs from ViewNames while the filter box
    // is in use, because its result is not a view yet.
    Texts RowNames() const
    {
        Texts out;
        for (const TNode* n : Lists.Rows)
            out.emplace_back(n->Subject());
        return out;
    }

    TFixedClock clock_;
    TArticle *apple_, *banana_, *cherry_, *date_, *elder_, *fig_;
};

// New and unread are independent: "Re: apple" and "cherry" are read but lack the old flag, so
// fkNewOnly keeps them, while the unread "banana" is old and drops out. Nothing counts as a
// binary, since the one multipart article has just part 1 of 2.
TEST_F(FiltersTest, SimpleFiltersKeepWhatTheirPredicateAccepts)
{
    struct Case {
        TFilterKind kind;
        Texts kept;
    } cases[] = {
        {fkUnread, {"banana", "date (1/2)", "elder"}},
        {fkNewOnly, {"Re: apple", "cherry", "date (1/2)", "elder"}},
        {fkQueued, {"Re: apple", "elder"}},
        {fkCached, {"banana"}},
        {fkHideIncomplete, {"Re: apple", "banana", "cherry", "elder", "fig"}},
        {fkBinariesOnly, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // Without this each case would narrow the result of the one before.
        Lists.acvRemoveFilterExecute();
        ASSERT_TRUE(Lists.ViewIsArticles());
        Lists.acvEZFilterExecute(c.kind);
        EXPECT_EQ(ViewNames(), c.kept);
        EXPECT_EQ(Lists.FilterKind, c.kind);
        // FilterStats follows the filtered view, while AllStats keeps counting all six articles.
        EXPECT_EQ(Lists.FilterStats.Count, int32_t(c.kept.size()));
        EXPECT_EQ(Lists.AllStats.Count, 6);
    }
}

// The article a batch is working on has no queue position here, yet it must still show as queued.
TEST_F(FiltersTest, QueuedIncludesTheBatchsCurrentArticle)
{
    Host.BatchCurrent = fig_;
    Lists.acvEZFilterExecute(fkQueued);
    EXPECT_EQ(ViewNames(), (Texts{"Re: apple", "elder", "fig"}));
}

// Undo has a single level. The second filter saves the unread view in place of the full list, so
// one Undo returns to the unread articles and a second does nothing. Getting back to every article
// then takes acvRemoveFilterExecute.
TEST_F(FiltersTest, StackedFiltersAndUndo)
{
    Lists.acvEZFilterExecute(fkUnread);
    EXPECT_FALSE(Lists.ViewIsArticles());
    EXPECT_TRUE(Lists.RemoveFilterEnabled);
    EXPECT_EQ(Lists.FilterPanel, TFilterPanel::Active);
    EXPECT_TRUE(Lists.UndoFilterEnabled); // back to every article
    Lists.acvEZFilterExecute(fkQueued);
    EXPECT_EQ(ViewNames(), (Texts{"elder"}));
    EXPECT_TRUE(Lists.UndoFilterEnabled);
    Lists.acvUndoFilterExecute();
    EXPECT_EQ(ViewNames(), (Texts{"banana", "date (1/2)", "elder"}));
    EXPECT_EQ(Lists.FilterKind, fkKeep);
    EXPECT_FALSE(Lists.UndoFilterEnabled);
    Lists.acvUndoFilterExecute(); // nothing saved: nothing happens
    EXPECT_EQ(ViewNames(), (Texts{"banana", "date (1/2)", "elder"}));
    Lists.acvRemoveFilterExecute();
    EXPECT_TRUE(Lists.ViewIsArticles());
    EXPECT_FALSE(Lists.RemoveFilterEnabled);
    EXPECT_EQ(Lists.FilterPanel, TFilterPanel::NoFilter);
    EXPECT_EQ(Lists.UndoView, TViewId::None);
}

// Inverting takes the articles that are missing from the current view out of the full list, so it
// does not narrow the view as other filters do.
TEST_F(FiltersTest, InvertAfterUnreadShowsTheReadArticles)
{
    Lists.acvEZFilterExecute(fkUnread);
    Lists.acvEZFilterExecute(fkInvert);
    EXPECT_EQ(ViewNames(), (Texts{"Re: apple", "cherry", "fig"}));
    // In the order of all articles.
    EXPECT_EQ(Lists.ViewItem(Lists.View, 0), apple_);
    EXPECT_EQ(Lists.ViewItem(Lists.View, 2), fig_);
}

// The threshold is inclusive, and the view holds the articles at or above it: 0 keeps the three
// that score 0, and fig with -20 appears just at -9998.
TEST_F(FiltersTest, ScoreFilters)
{
    struct Case {
        int32_t threshold;
        Texts kept;
    } cases[] = {
        {9999, {"cherry"}},
        {1, {"cherry", "elder"}},
        {0, {"Re: apple", "banana", "cherry", "date (1/2)", "elder"}},
        {-9998, {"Re: apple", "banana", "cherry", "date (1/2)", "elder", "fig"}},
    };
    for (const Case& c : cases) {
        Lists.acvRemoveFilterExecute();
        Lists.FilterScore(c.threshold);
        EXPECT_EQ(ViewNames(), c.kept);
        EXPECT_EQ(Lists.ScoreThreshold, c.threshold);
    }
    // Even the lowest threshold leaves out a deleted article, so five of the six remain.
    fig_->SetDeleted(true);
    Lists.acvRemoveFilterExecute();
    Lists.FilterScore(-9998);
    EXPECT_EQ(ViewNames().size(), 5u);
}

// One matching article keeps its whole thread. "banana" is old, but its new reply brings it in
// under fkThreadNew, and the queued reply does the same under fkThreadQueued. The old "fig" stands
// alone and drops out.
TEST_F(FiltersTest, ThreadFiltersKeepWholeThreads)
{
    // banana's thread holds the read reply "Re: apple".
    Lists.acvThFilterExecute(fkThreadUnread);
    // The fixture left the list unthreaded, so the filter itself has to switch threading on.
    EXPECT_TRUE(Lists.Threaded);
    EXPECT_EQ(ViewNames(), (Texts{"Re: apple", "banana", "date (1/2)", "elder"}));
    Lists.acvRemoveFilterExecute();
    Lists.acvThFilterExecute(fkThreadQueued);
    EXPECT_EQ(ViewNames(), (Texts{"Re: apple", "banana", "elder"}));
    Lists.acvRemoveFilterExecute();
    Lists.acvThFilterExecute(fkThreadScore);
    EXPECT_EQ(ViewNames(), (Texts{"cherry", "elder"}));
    Lists.acvRemoveFilterExecute();
    Lists.acvThFilterExecute(fkThreadNew);
    EXPECT_EQ(ViewNames(), (Texts{"Re: apple", "banana", "cherry", "date (1/2)", "elder"}));
}

// Pattern hits are the articles whose score equals XpatScore, and 5 singles out "elder". Filling
// the view this way also has to empty the filter box, both the text kept by the list and the one
// on screen.
TEST_F(FiltersTest, PatternSearchHits)
{
    Lists.XpatScore = 5;
    Lists.FilterText = "x";
    Lists.ThreadArticles(true, false, true, fkXpatHits);
    EXPECT_EQ(ViewNames(), (Texts{"elder"}));
    EXPECT_EQ(Lists.FilterText, "");
    EXPECT_EQ(Host.FilterBox, "");
}

// A result never goes into the view that Undo shows.
TEST_F(FiltersTest, UndoAfterCustomAndPatternHitFiltersShowsTheViewBefore)
{
    Lists.acvEZFilterExecute(fkUnread);
    // Cumulative is off in fresh criteria, so the custom filter reads all articles and not the
    // unread view.
    Lists.FilterCriteria = TFilterCriteria();
    Lists.FilterCriteria.Subject = true;
    Lists.FilterCriteria.SubjectText = "an";
    Lists.ThreadArticles(true, false, false, fkCustom);
    EXPECT_EQ(ViewNames(), (Texts{"banana"}));
    Lists.acvUndoFilterExecute();
    EXPECT_EQ(ViewNames(), (Texts{"banana", "date (1/2)", "elder"}));

    // The scores of 0 belong to "Re: apple", "banana" and "date (1/2)". The first is read and so
    // absent from the unread view, which shows that pattern hits are taken from all articles.
    Lists.XpatScore = 0;
    Lists.ThreadArticles(true, false, false, fkXpatHits);
    EXPECT_EQ(ViewNames(), (Texts{"Re: apple", "banana", "date (1/2)"}));
    Lists.acvUndoFilterExecute();
    EXPECT_EQ(ViewNames(), (Texts{"banana", "date (1/2)", "elder"}));
}

// The line limit of 40 would also accept "fig" with its 50 lines. Cumulative keeps it out, because
// the filter then starts from the unread view and "fig" is read.
TEST_F(FiltersTest, AddToExistingFilterNarrowsTheView)
{
    Lists.acvEZFilterExecute(fkUnread);
    TFilterCriteria& c = Lists.FilterCriteria;
    c.Lines = true;
    c.LineCount = 40;
    c.Cumulative = true;
    Lists.ThreadArticles(true, false, false, fkCustom);
    EXPECT_EQ(ViewNames(), (Texts{"banana", "date (1/2)"}));
    Lists.acvUndoFilterExecute();
    EXPECT_EQ(ViewNames(), (Texts{"banana", "date (1/2)", "elder"}));
    // Without a filter the box has no effect: all articles are filtered.
    Lists.acvRemoveFilterExecute();
    Lists.ThreadArticles(true, false, false, fkCustom);
    EXPECT_EQ(ViewNames(), (Texts{"banana", "date (1/2)", "fig"}));
    // Filtering must never remove anything from the list of all articles.
    EXPECT_EQ(Lists.Articles.size(), 6u);
}

// With no criterion on, nothing is kept. The limits are inclusive: -20 and 5 both fall in the
// score range, and "fig" with 50 lines passes a limit of 50, while Less keeps just those below it.
// BoolMode 0 needs every active criterion and 1 needs one. With 2 the lines are tested after the
// subject and overrule it, so "fig" drops out although its subject matches.
TEST_F(FiltersTest, CustomCriteria)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*set)(TFilterCriteria&);
        Texts kept;
    } cases[] = {
        {"none on", [](TFilterCriteria&) {}, {}},
        {"subject", [](TFilterCriteria& c) { c.Subject = true; c.SubjectText = "e"; },
         {"Re: apple", "cherry", "date (1/2)", "elder"}},
        {"subject inverted", [](TFilterCriteria& c) { c.Subject = true; c.SubjectText = "e"; c.SubjectInvert = true; },
         {"banana", "fig"}},
        {"subject case", [](TFilterCriteria& c) { c.Subject = true; c.SubjectText = "RE"; c.SubjectCase = true; },
         {}},
        {"subject caseless", [](TFilterCriteria& c) { c.Subject = true; c.SubjectText = "re"; },
         {"Re: apple"}},
        {"subject regex", [](TFilterCriteria& c) { c.Subject = true; c.SubjectRegEx = true; c.SubjectText = "^[bc]"; },
         {"banana", "cherry"}},
        {"author name or address", [](TFilterCriteria& c) { c.From = true; c.FromText = "E"; },
         {"date (1/2)", "elder"}},
        {"author regex", [](TFilterCriteria& c) { c.From = true; c.FromRegEx = true; c.FromText = "^eve@"; },
         {"elder"}},
        {"score", [](TFilterCriteria& c) { c.Score = true; c.ScoreFrom = -20; c.ScoreTo = 5; },
         {"Re: apple", "banana", "date (1/2)", "elder", "fig"}},
        {"days", [](TFilterCriteria& c) { c.Days = true; c.DayCount = 0; }, {"banana", "date (1/2)", "elder"}},
        {"older", [](TFilterCriteria& c) { c.Days = true; c.DayCount = 1; c.Older = true; }, {"cherry", "fig"}},
        {"lines", [](TFilterCriteria& c) { c.Lines = true; c.LineCount = 50; }, {"banana", "date (1/2)", "fig"}},
        {"less lines", [](TFilterCriteria& c) { c.Lines = true; c.LineCount = 50; c.Less = true; },
         {"Re: apple", "cherry", "elder"}},
        {"and", [](TFilterCriteria& c) { c.Subject = true; c.SubjectText = "e"; c.Lines = true; c.LineCount = 30; },
         {"cherry", "date (1/2)"}},
        {"or", [](TFilterCriteria& c) { c.BoolMode = 1; c.Subject = true; c.SubjectText = "fig"; c.Lines = true; c.LineCount = 300; },
         {"date (1/2)", "fig"}},
        // Neither: the last criterion tested decides.
        {"last decides", [](TFilterCriteria& c) { c.BoolMode = 2; c.Subject = true; c.SubjectText = "fig"; c.Lines = true; c.LineCount = 300; },
         {"date (1/2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lists.acvRemoveFilterExecute();
        // Starts each case from fresh criteria, since the fields set by the previous one would
        // otherwise still apply.
        Lists.FilterCriteria = TFilterCriteria();
        c.set(Lists.FilterCriteria);
        // The fake host answers in place of the dialog, so the criteria set above go through the
        // same path as a user's Apply.
        Host.DialogResult = TFilterDialogResult::Apply;
        Lists.acvFilterExecute();
        EXPECT_EQ(ViewNames(), c.kept);
    }
}

// Goes through the three ways out of the dialog: Cancel leaves the view, Apply may fail on a bad
// pattern, and RemoveAll drops the filters.
TEST_F(FiltersTest, FilterDialogResults)
{
    // Catches the error box, so that it can be counted and does not open on screen.
    TFakeBoxes boxes;
    Lists.acvEZFilterExecute(fkUnread);
    // Enabled but not checked, the box to add to the filter clears the filter box.
    Host.FilterBox = "unset";
    Host.DialogResult = TFilterDialogResult::Cancel;
    Lists.acvFilterExecute();
    EXPECT_TRUE(Host.DialogRemoveEnabled);
    EXPECT_EQ(Host.FilterBox, "");
    EXPECT_EQ(ViewNames().size(), 3u);

    // A pattern that does not compile: the error box, the view stays.
    Host.EditCriteria = [](TFilterCriteria& c) {
        c.Subject = true;
        c.SubjectRegEx = true;
        c.SubjectText = "(";
    };
    Host.DialogResult = TFilterDialogResult::Apply;
    Lists.acvFilterExecute();
    // The unclosed bracket must be reported once and leave both the old view and an uncompiled
    // expression behind.
    EXPECT_EQ(boxes.Errors().size(), 1u);
    EXPECT_EQ(ViewNames().size(), 3u);
    EXPECT_FALSE(Lists.SubjectRegex.IsCompiled());

    // "Undo Filter" removes every filter.
    Host.EditCriteria = nullptr;
    Host.DialogResult = TFilterDialogResult::RemoveAll;
    Lists.acvFilterExecute();
    EXPECT_TRUE(Lists.ViewIsArticles());
    // This call finds no filter in place, so the dialog must be offered without its remove choice.
    Lists.acvFilterExecute();
    EXPECT_FALSE(Host.DialogRemoveEnabled);
}

// Follows the box from the first keystrokes to Enter and back to empty. Each change filters the
// view from before the box, not the previous result, so "an" can find "banana" although "^a" had
// just excluded it.
TEST_F(FiltersTest, FilterBoxFiltersAsTheUserTypes)
{
    Lists.Threaded = true;
    Thread(true);
    Lists.coFilterChange("^a");
    // On the subject without "Re:", unthreaded, at once.
    EXPECT_EQ(RowNames(), (Texts{"Re: apple"}));
    EXPECT_FALSE(Lists.Threaded);
    EXPECT_EQ(Lists.FilterKind, fkQuick);
    EXPECT_EQ(Lists.FilterPanel, TFilterPanel::Active);
    EXPECT_EQ(Host.Panel1, "1");
    EXPECT_TRUE(Lists.ViewIsArticles()); // the result is only the rows so far
    Lists.coFilterChange("an");
    EXPECT_EQ(RowNames(), (Texts{"banana"}));
    // An article that leaves the rows must lose its row number, or it would still point at a line
    // that now shows something else.
    EXPECT_EQ(apple_->Row, -1);

    // Enter threads the result; it is a real view now.
    EXPECT_TRUE(Lists.coFilterKeyPress());
    EXPECT_TRUE(Lists.Threaded);
    EXPECT_EQ(ViewNames(), (Texts{"banana"}));
    EXPECT_EQ(Lists.FilterText, "an");
    EXPECT_EQ(Host.Log.back(), "enter threaded");

    // Emptying the box gives back the view before it, unthreaded.
    Lists.coFilterChange("");
    EXPECT_TRUE(Lists.ViewIsArticles());
    EXPECT_FALSE(Lists.Threaded);
    EXPECT_EQ(Lists.Rows.size(), 6u);
    EXPECT_EQ(Lists.FilterPanel, TFilterPanel::NoFilter);
}

// The unread "banana" has no e, so the box leaves two articles. The next filter takes those rows
// as its source and as its Undo state, which is why Undo does not return to all three unread
// articles.
TEST_F(FiltersTest, FilterBoxOnAFilteredViewAndThenAnotherFilter)
{
    Lists.acvEZFilterExecute(fkUnread);
    Lists.coFilterChange("e");
    EXPECT_EQ(RowNames(), (Texts{"date (1/2)", "elder"}));
    // The next filter reads the box's result and undoes to it.
    Lists.acvEZFilterExecute(fkQueued);
    EXPECT_EQ(ViewNames(), (Texts{"elder"}));
    EXPECT_EQ(Lists.FilterText, "");
    EXPECT_EQ(Host.FilterBox, "");
    Lists.acvUndoFilterExecute();
    EXPECT_EQ(ViewNames(), (Texts{"date (1/2)", "elder"}));
}

// Unlike the filter in the test above, FilterScore ignores what the box left. The box shows just
// "banana", with score 0, yet "elder" is found in the unread view behind it. "cherry" would pass
// the score but is read.
TEST_F(FiltersTest, ScoreFilterReadsTheViewBeforeTheBox)
{
    Lists.acvEZFilterExecute(fkUnread);
    Lists.coFilterChange("^b");
    Lists.FilterScore(1);
    EXPECT_EQ(ViewNames(), (Texts{"elder"}));
}

// Half-typed patterns are normal while someone types, so a pattern that does not compile keeps the
// last good rows, reports itself in the gauge and makes Enter return false. The next valid text
// clears all of that: "an(a)" matches the "ana" in "banana".
TEST_F(FiltersTest, AnInvalidBoxPatternKeepsTheList)
{
    Lists.coFilterChange("an");
    ASSERT_EQ(RowNames(), (Texts{"banana"}));
    Lists.coFilterChange("an(");
    EXPECT_TRUE(Lists.FilterBoxInvalid);
    EXPECT_EQ(Lists.FilterPanel, TFilterPanel::Invalid);
    EXPECT_NE(Host.Gauge.find("Perlre"), std::string::npos);
    EXPECT_EQ(RowNames(), (Texts{"banana"}));
    EXPECT_FALSE(Lists.coFilterKeyPress()); // Enter does nothing
    Lists.coFilterChange("an(a)");
    EXPECT_FALSE(Lists.FilterBoxInvalid);
    EXPECT_EQ(Host.Gauge, "");
    EXPECT_EQ(Lists.FilterPanel, TFilterPanel::Active);
    EXPECT_EQ(RowNames(), (Texts{"banana"}));
}

// Column 1 matches the author and column 2 the newsgroups. The author is the name if there is one,
// so "^B" finds Bob, and "^eve" matches the address of the article without a name.
TEST_F(FiltersTest, FilterBoxColumns)
{
    Lists.FilterColumn = 1;
    Lists.coFilterChange("^eve");
    EXPECT_EQ(RowNames(), (Texts{"elder"})); // no name: the address
    Lists.coFilterChange("^B");
    EXPECT_EQ(RowNames(), (Texts{"banana"}));
    cherry_->SetNewsgroups("alt.fruit:3");
    Lists.FilterColumn = 2;
    Lists.coFilterChange("fruit");
    EXPECT_EQ(RowNames(), (Texts{"cherry"}));
}

// A newsgroup window switches between columns 0 and 1, while other windows also have column 2 and
// return to 0 after it.
TEST_F(FiltersTest, SwitchFilterColumn)
{
    struct Case {
        bool newsgroup;
        std::vector<int> cycle;
    } cases[] = {
        {true, {1, 0, 1}},
        {false, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        Lists.SetKind(c.newsgroup);
        Lists.FilterColumn = 0;
        for (int expected : c.cycle) {
            Lists.acvSwitchFilterColumnExecute();
            EXPECT_EQ(Lists.FilterColumn, expected);
        }
    }
    // Switching clears the box and the rows it filtered.
    Lists.coFilterChange("an");
    // The loop ended in a folder window on column 0, so "an" had cut the rows down to "banana". A
    // pattern meant for one column makes no sense in the next, so all six rows must come back.
    Lists.acvSwitchFilterColumnExecute();
    EXPECT_EQ(Lists.FilterText, "");
    EXPECT_EQ(Host.FilterBox, "");
    EXPECT_EQ(Lists.Rows.size(), 6u);
}

} // namespace
