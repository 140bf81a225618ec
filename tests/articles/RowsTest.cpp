/*
 * Checks the flattened list of rows a view shows: which nodes have a row, how rows are numbered,
 * and how focus, item count and sorting follow the commands that change them. SetUp threads the
 * same six articles afresh, a test runs commands on Lists, and the outcome is read from the rows,
 * the nodes and the values recorded in Host. Two tests run tables of commands, one watching the
 * calls around each rebuild, the other comparing a background run with one on the event loop's
 * thread. The size at which work moves to the background is static, so a test that changes it has
 * to put it back.
 */
#include "ListsFixture.h"
#include "tests/support/WaitUntil.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Two threads and a lone article:
//   T a: a, a1 (reply), a2 (reply)    T b: b, b1    c
class RowsTest : public ListsTest {
protected:
    void SetUp() override
    {
        ListsTest::SetUp();
        // Article a stays unread while its two replies are added as read, so a alone decides
        // whether the whole thread counts as read.
        a_ = Add({"a", "<a>"});
        a1_ = Add({"a1", "<a1>", "<a>", "P", 1000, 0, 0, Flag(afRead)});
        a2_ = Add({"a2", "<a2>", "<a>", "P", 1000, 0, 0, Flag(afRead)});
        b_ = Add({"b", "<b>"});
        b1_ = Add({"b1", "<b1>", "<b>"});
        c_ = Add({"c", "<c>"});
        Thread();
    }
    void ExpectRowsNumbered()
    {
        // A node's Row must equal its index in Rows, since commands take row numbers and nodes
        // report theirs back.
        for (size_t i = 0; i < Lists.Rows.size(); ++i)
            EXPECT_EQ(Lists.Rows[i]->Row, int32_t(i));
    }
    TArticle *a_, *a1_, *a2_, *b_, *b1_, *c_;
};

TEST_F(RowsTest, FlattenExpandedAndCollapsed)
{
    // A thread has a row of its own and then one for each member, its first article included: 1 +
    // 3 for a, 1 + 2 for b and 1 for c make 8.
    EXPECT_EQ(RowTexts(), (Texts{"T a", "  a", "    a1", "    a2", "T b", "  b", "    b1", "c"}));
    EXPECT_EQ(Host.ItemCount, 8);
    ExpectRowsNumbered();

    Lists.SetAllExpanded(false);
    EXPECT_EQ(RowTexts(), (Texts{"+ a", "+ b", "c"}));
    EXPECT_EQ(Host.ItemCount, 3);
    ExpectRowsNumbered();
    // Hidden members have no row.
    for (TArticle* m : {a_, a1_, a2_, b_, b1_})
        EXPECT_EQ(m->Row, -1);
    EXPECT_FALSE(Lists.AllExpanded);
}

TEST_F(RowsTest, FlattenBringsThreadsUpToDate)
{
    a_->SetFlag(afRead, true); // behind the thread's back
    EXPECT_FALSE(Lists.TopLevel[0]->IsRead());
    // FlattenRows recomputes each thread's state from its members. Both replies are read already,
    // so flagging a makes the thread read.
    Lists.FlattenRows(true);
    EXPECT_TRUE(Lists.TopLevel[0]->IsRead());
    // RebuildRows leaves the state alone.
    a_->SetFlag(afRead, false);
    // Article a is unread again, but the thread keeps its earlier answer because this call only
    // lays out rows.
    Lists.RebuildRows();
    EXPECT_TRUE(Lists.TopLevel[0]->IsRead());
}

TEST_F(RowsTest, ExpandAndCollapseOneThread)
{
    Lists.SetAllExpanded(false);
    // With everything collapsed, row 1 is thread b. The call returns the row where the thread
    // stands afterwards.
    EXPECT_EQ(Lists.ExpandThread(1, false), 1);
    EXPECT_EQ(RowTexts(), (Texts{"+ a", "T b", "  b", "    b1", "c"}));
    EXPECT_EQ(Lists.LastExpandedRow, 1);
    EXPECT_EQ(Host.Focused, 1);
    EXPECT_EQ(Host.ItemCount, 5);
    ExpectRowsNumbered();
    // An expanded thread, an article, a row outside the list: unchanged.
    EXPECT_EQ(Lists.ExpandThread(1, false), 1);
    // Row 4 is the lone article c and row 40 lies past the end; both come back as they were given.
    EXPECT_EQ(Lists.ExpandThread(4, false), 4);
    EXPECT_EQ(Lists.ExpandThread(40, false), 40);
    EXPECT_EQ(Lists.Rows.size(), 5u);

    // A member row stands for its thread.
    Lists.CollapseThread(3);
    // Row 3 was b1, so its whole thread closed and both members lost their rows.
    EXPECT_EQ(RowTexts(), (Texts{"+ a", "+ b", "c"}));
    EXPECT_EQ(b1_->Row, -1);
    EXPECT_EQ(b_->Row, -1);
    EXPECT_EQ(Lists.LastExpandedRow, 1); // only the thread's own row clears it
    Lists.ExpandThread(1, false);
    // Row 1 is now the thread's own row, so the remembered row is cleared to -1.
    Lists.CollapseThread(1);
    EXPECT_EQ(Lists.LastExpandedRow, -1);
    ExpectRowsNumbered();
    // An article without a thread and a collapsed thread: nothing.
    Lists.CollapseThread(2);
    Lists.CollapseThread(0);
    EXPECT_EQ(RowTexts(), (Texts{"+ a", "+ b", "c"}));
}

TEST_F(RowsTest, AutoCollapseAboveMovesTheThreadToExpand)
{
    // Thread a is expanded, b collapsed; expanding b collapses a first.
    Lists.SetAllExpanded(false);
    Lists.ExpandThread(0, false);
    EXPECT_EQ(RowTexts(), (Texts{"T a", "  a", "    a1", "    a2", "+ b", "c"}));
    // The host's callback runs inside ExpandThread, before b opens, and closes the thread last
    // expanded, which is a at row 0.
    Host.OnAutoCollapse = [&] { Lists.CollapseThread(Lists.LastExpandedRow); };
    // Closing a removes its three member rows, so b moves from row 4 to row 1. The returned row is
    // the moved one; going on with 4 would address the wrong row.
    EXPECT_EQ(Lists.ExpandThread(4, true), 1);
    EXPECT_EQ(RowTexts(), (Texts{"+ a", "T b", "  b", "    b1", "c"}));
    EXPECT_EQ(Lists.LastExpandedRow, 1);
    ExpectRowsNumbered();
}

TEST_F(RowsTest, RebuildKeepsEachThreadsOwnState)
{
    // Only thread a is closed. The rebuild must read the state of each thread and not apply one
    // state to all.
    Lists.CollapseThread(0);
    Lists.RebuildRows();
    EXPECT_EQ(RowTexts(), (Texts{"+ a", "T b", "  b", "    b1", "c"}));
    EXPECT_EQ(a1_->Row, -1);
}

TEST_F(RowsTest, ColumnClickSortsAndKeepsTheFocusedNode)
{
    Host.Focused = 7; // "c"
    Lists.HdrsColumnClick(scSubject, false);
    EXPECT_EQ(Lists.SortColumn, scSubject);
    EXPECT_EQ(Lists.SortDir, 1);
    EXPECT_EQ(Host.SortIndicator, std::make_pair(int32_t(scSubject), TSortIndicator::Ascending));
    EXPECT_EQ(Host.Focused, c_->Row);
    // A second click on the same column reverses the direction. Node c moves from row 7 to row 0
    // and the focus goes with it.
    Lists.HdrsColumnClick(scSubject, false);
    EXPECT_EQ(Lists.SortDir, -1);
    EXPECT_EQ(RowTexts(), (Texts{"c", "T b", "  b", "    b1", "T a", "  a", "    a1", "    a2"}));
    EXPECT_EQ(Host.Focused, 0);
    EXPECT_EQ(Host.SortIndicator, std::make_pair(int32_t(scSubject), TSortIndicator::Descending));
    // Sorting reorders TopLevel, so each node's ListIndex has to be renumbered to its new place.
    for (size_t i = 0; i < Lists.TopLevel.size(); ++i)
        EXPECT_EQ(Lists.TopLevel[i]->ListIndex, int32_t(i));
    ExpectRowsNumbered();

    // Lines descending by default: the larger thread first; with Ctrl by
    // the first articles' lines (equal here, so by date).
    Lists.HdrsColumnClick(scLines, false);
    EXPECT_EQ(Lists.SortDir, -1);
    EXPECT_EQ(Lists.Rows[0]->Subject(), "a");
    // Each of these clicks goes to a new column, so the direction comes from that column's default
    // and is not a reversal of the last one.
    Lists.HdrsColumnClick(scQueue, false);
    EXPECT_EQ(Lists.SortDir, -1);
    Lists.HdrsColumnClick(scScoreOrServer, false);
    EXPECT_EQ(Lists.SortDir, -1);
    Lists.HdrsColumnClick(scFrom, true);
    // The previous click left -1; a new column starting at 1 shows that the direction isn't
    // carried over.
    EXPECT_EQ(Lists.SortDir, 1);
}

TEST_F(RowsTest, ColumnClickCtrlSortsThreadsByTheirFirstArticle)
{
    // The values set the two orders apart: by first article a has 5000, c 10 and b 1, so
    // descending puts thread b last.
    b_->Lines = 1;
    a_->Lines = 5000;
    c_->Lines = 10;
    Lists.HdrsColumnClick(scLines, true); // descending, by first lines
    EXPECT_EQ(RowTexts()[0], "T a");
    EXPECT_EQ(Lists.Rows.back()->Subject(), "b1");
    // The column is the same, so the direction turns to ascending even though Ctrl is no longer
    // held. By first lines b would lead with 1; c leads because b now counts as a whole thread.
    Lists.HdrsColumnClick(scLines, false); // ascending, by size
    EXPECT_EQ(RowTexts()[0], "c");
    EXPECT_EQ(RowTexts()[1], "T b");
}

TEST_F(RowsTest, ColumnClickOnAnEmptyListDoesNothing)
{
    Lists.ClearArticles();
    Thread();
    Lists.HdrsColumnClick(scSubject, false);
    // With no rows to sort, the click doesn't even record the column.
    EXPECT_EQ(Lists.SortColumn, scNone);
}

// Every command that frees or rebuilds rows tells the view once before it
// touches them (the rows the view counts are still whole then) and once
// after they stand again with their count given; nothing focuses a row in
// between.
TEST_F(RowsTest, ViewIsToldAroundEveryRebuild)
{
    struct Case {
        const char* name;
        std::function<void(TArticleLists&)> run;
    };
    const Case cases[] = {
        {"thread", [](TArticleLists& l) { l.ThreadArticles(false, true, true, fkNone); }},
        {"unthreaded", [](TArticleLists& l) { l.ThreadArticles(false, false, true, fkNone); }},
        {"rethread", [](TArticleLists& l) { l.SetThreaded(true, true); }},
        {"collapse all", [](TArticleLists& l) { l.SetAllExpanded(false); }},
        {"expand", [](TArticleLists& l) {
             // Threads start out expanded, so one has to be collapsed before there is anything to
             // expand. This case therefore announces more than one change.
             l.SetAllExpanded(false);
             l.ExpandThread(0, false);
         }},
        {"collapse", [](TArticleLists& l) { l.CollapseThread(0); }},
        {"sort", [](TArticleLists& l) { l.HdrsColumnClick(scSubject, false); }},
        {"filter box", [](TArticleLists& l) { l.coFilterChange("b"); }},
        {"filter box cleared", [](TArticleLists& l) {
             l.coFilterChange("b");
             l.coFilterChange("");
         }},
        {"clear", [](TArticleLists& l) { l.ClearArticles(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case left behind. Clearing the articles comes last in the table
        // because nothing here adds them again.
        Lists.AllExpanded = true;
        Lists.coFilterChange("");
        Thread();
        // The counter keeps running across cases, so only the difference counts.
        const int before = Host.RowChanges;
        int wholeAtStart = 0, countedAtEnd = 0, changes = 0;
        Host.OnRowsAboutToChange = [&] {
            ++changes;
            // Adds 1 when the count the view holds still matches the rows, so the sum equals
            // changes only if that held at every start.
            wholeAtStart += Host.ItemCount == int32_t(Lists.Rows.size());
        };
        Host.OnRowsChanged = [&] { countedAtEnd += Host.ItemCount == int32_t(Lists.Rows.size()); };
        c.run(Lists);
        // The callbacks capture locals of this loop body by reference and must be gone before
        // those go out of scope.
        Host.OnRowsAboutToChange = nullptr;
        Host.OnRowsChanged = nullptr;
        EXPECT_GE(Host.RowChanges - before, 1);
        EXPECT_EQ(wholeAtStart, changes);
        // This also pairs the calls: a start without a matching end leaves the sum short.
        EXPECT_EQ(countedAtEnd, changes);
        EXPECT_FALSE(Host.RowsChanging);
        EXPECT_EQ(Host.RowFaults, 0);
    }
}

// A large view's re-thread, sort and flattening run on a second core: the
// rows are empty and the view told until the hand-over, and then stand as
// the same command leaves them on the event loop's thread.
TEST_F(RowsTest, LargeViewCommandsInTheBackgroundLeaveWhatTheyDoHere)
{
    struct Case {
        const char* name;
        std::function<void(TArticleLists&)> run;
        const char* busy = ""; // the gauge meanwhile ("" leaves it alone)
    };
    const Case cases[] = {
        {"rethread", [](TArticleLists& l) { l.SetThreaded(true, true); }, "Threading..."},
        {"rethread sorted", [](TArticleLists& l) {
             // The sort is set directly and not by a click, so re-threading itself has to apply
             // it.
             l.SortColumn = scSubject;
             l.SortDir = -1;
             l.SetThreaded(true, true);
         }, "Threading..."},
        {"unthreaded sorted", [](TArticleLists& l) {
             l.SortColumn = scFrom;
             l.SetThreaded(false, true);
         }, "Sorting..."},
        {"sort", [](TArticleLists& l) { l.HdrsColumnClick(scSubject, false); }, "Sorting..."},
        {"sort by first lines", [](TArticleLists& l) { l.HdrsColumnClick(scLines, true); }, "Sorting..."},
        {"collapse all", [](TArticleLists& l) { l.SetAllExpanded(false); }},
        {"collapse all rows", [](TArticleLists& l) { l.FlattenRowsInBackground(false); }},
        {"expand all rows", [](TArticleLists& l) {
             // Leaves one thread closed, so that expanding all has rows to add.
             l.CollapseThread(0);
             l.FlattenRowsInBackground(true);
         }},
    };
    a_->Lines = 5000;
    c_->Lines = 10;
    const size_t normal = TArticleLists::BackgroundThreadingFrom;
    // Writes rows, numbering, focus, sort and flags into one string, so two runs compare in a
    // single check and a mismatch shows both.
    auto state = [&] {
        std::ostringstream o;
        for (const std::string& t : RowTexts())
            o << t << "|";
        for (const TNode* n : Lists.Rows)
            o << " " << n->Row;
        for (const TNode* n : Lists.TopLevel)
            o << " li" << n->ListIndex;
        o << " count " << Host.ItemCount << " focus " << Host.Focused << " sort " << Lists.SortColumn << "/"
          << Lists.SortDir << " threaded " << Lists.Threaded << " expanded " << Lists.AllExpanded;
        return o.str();
    };
    auto run = [&](const Case& c, size_t from) {
        // The largest size_t keeps the reset on this thread. The requested threshold is set only
        // just before the command, so nothing but the command can go to the background.
        TArticleLists::BackgroundThreadingFrom = size_t(-1);
        Lists.SortColumn = scNone;
        Lists.SortDir = 1;
        Lists.AllExpanded = true;
        Lists.Threaded = true;
        Thread();
        Host.Focused = 7; // "c"
        TArticleLists::BackgroundThreadingFrom = from;
        c.run(Lists);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first run stays on this thread and supplies the expected state; the second uses
        // threshold 0, which sends the same command to the background.
        run(c, size_t(-1));
        ASSERT_FALSE(Lists.ThreadingInBackground());
        const std::string here = state();

        const int faults = Host.RowFaults;
        Host.Gauge = "Ready";
        run(c, 0);
        EXPECT_EQ(Host.Gauge, *c.busy ? c.busy : "Ready");
        ASSERT_TRUE(Lists.ThreadingInBackground());
        EXPECT_TRUE(Host.RowsChanging);
        EXPECT_TRUE(Lists.Rows.empty());
        EXPECT_TRUE(Lists.TopLevel.empty());
        // Waiting lets the event loop run, which is where the finished rows are handed over.
        ASSERT_TRUE(WaitUntil([&] { return !Lists.ThreadingInBackground(); }, 5000));
        EXPECT_FALSE(Host.RowsChanging);
        EXPECT_EQ(Host.RowFaults, faults);
        EXPECT_EQ(state(), here);
        EXPECT_EQ(Host.Gauge, "Ready");
    }
    TArticleLists::BackgroundThreadingFrom = normal;
}

} // namespace
