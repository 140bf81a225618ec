// The articles window's row routines without widgets: Edit Subject, the
// forward search of the goto kinds, and the moves of the keypad digits.
#include "articles/ArticlesWindowCommands.h"
#include "articles/ArticlesWindowModel.h"
#include "model/Settings.h"
#include "tests/articles/RecordingHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the row routines on a window model with a recording host. Settings is global, so it is
// saved before each test and put back afterwards.
class WindowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Settings;
        // The goto tests use scores on both sides of this value: 10 below it, 9999 above.
        Settings.KeptScore = 8888;
    }
    void TearDown() override { Settings = saved_; }
    TArticle* Add(const std::string& subject, const std::string& id, const std::string& parent = {},
                  int32_t score = 0, uint16_t flags = 0)
    {
        TArticleLists& l = window_.Lists();
        auto a = l.NewArticle();
        a->SetSubject(subject);
        a->SetMessageId(id);
        a->SetParentId(parent);
        a->SetReferences(parent);
        // Date and number grow with each article, as the size is read before the new one is added.
        a->Date = double(l.Articles.size() + 1);
        a->Number = int32_t(l.Articles.size() + 1);
        a->Flags = flags;
        a->SetScore(score);
        // The lists own the article from here on. The returned pointer stays usable while they
        // keep it.
        l.Articles.push_back(std::move(a));
        return l.Articles.back().get();
    }
    void Thread(bool threaded) { window_.Lists().ThreadArticles(false, threaded, false, fkNone); }

    // Declared before the window, which takes its address and is destroyed first.
    TRecordingHost host_;
    TArticlesWindowModel window_{&host_};

private:
    TSettings saved_;
};

TEST_F(WindowCommandsTest, EditSubjectOnAThreadRenamesItsMembers)
{
    Add("Old", "<a>");
    Add("Re: Old", "<b>", "<a>");
    Thread(true);
    const TArticleLists& l = window_.Lists();
    ASSERT_EQ(l.Rows.size(), 3u);
    // "Re: New" and "New" give the members the same subject.
    for (const char* text : {"New", "Re: New"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(EditSubject(window_, 0, text));
        EXPECT_EQ(l.Rows[0]->Subject(), text);
        // The thread's row takes the text as typed, while the members get exactly one "Re: ",
        // including the first one, which had none.
        EXPECT_EQ(l.Rows[1]->Subject(), "Re: New");
        EXPECT_EQ(l.Rows[2]->Subject(), "Re: New");
    }
    // An article row alone.
    ASSERT_TRUE(EditSubject(window_, 2, "Other"));
    EXPECT_EQ(l.Rows[2]->Subject(), "Other");
    EXPECT_EQ(l.Rows[1]->Subject(), "Re: New");
    // Rows run from 0 to 2, so 3 and -1 are refused.
    EXPECT_FALSE(EditSubject(window_, 3, "x"));
    EXPECT_FALSE(EditSubject(window_, -1, "x"));
}

TEST_F(WindowCommandsTest, GotoKindsSkipReadAndLowScores)
{
    // The highest score does not help a read article: the search for high scores from -1 passes
    // row 0 and stops at 4.
    Add("read top", "<1>", {}, 9999, uint16_t(1u << afRead));
    Add("plain", "<2>");
    Add("from cache", "<3>", {}, 0, uint16_t(1u << afOld));
    Add("scored", "<4>", {}, 10);
    Add("top", "<5>", {}, 9999);
    Thread(false);
    const TArticleLists& l = window_.Lists();
    struct {
        TGotoKind kind;
        // The search begins with the row after "from", so -1 includes row 0; as a result, -1 means
        // nothing was found. NextNew from 1 gives 3, as row 2 is marked old.
        int32_t from, expected;
    } cases[] = {
        {TGotoKind::NextHiScore, -1, 4}, {TGotoKind::NextHiScore, 4, -1}, {TGotoKind::NextScore, -1, 3},
        {TGotoKind::NextScore, 3, 4},    {TGotoKind::NextNew, -1, 1},     {TGotoKind::NextNew, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.kind)) + " from " + std::to_string(c.from));
        EXPECT_EQ(FindGotoRow(l, c.from, c.kind), c.expected);
    }
}

TEST_F(WindowCommandsTest, GotoLooksIntoCollapsedThreads)
{
    Add("a", "<a>");
    Add("Re: a", "<b>", "<a>", 9999);
    Add("c", "<c>");
    Thread(true);
    window_.Lists().SetAllExpanded(false);
    // The match is a hidden member without a row of its own, so the row of its collapsed thread is
    // returned.
    EXPECT_EQ(FindGotoRow(window_.Lists(), -1, TGotoKind::NextHiScore), 0); // the thread's row
}

TEST(KeypadMove, DigitsMoveTheFocusWithinTheList)
{
    struct {
        // A page is one row less than the visible ones, so 3 moves from 5 to 5 + 9 = 14 and 9
        // moves from 20 to 11. Moves past an end stop there: 25 + 9 becomes 29.
        int32_t digit, focused, rows, visible;
        TKeypadAction action;
        // Is -1 where the move names no row: for 4 and 6, which leave the search for an unread
        // article to the caller, and where nothing is to be done, as in an empty list.
        int32_t row;
    } cases[] = {
        {0, 5, 30, 10, TKeypadAction::None, -1},
        {1, 5, 30, 10, TKeypadAction::FocusRow, 29},
        {7, 5, 30, 10, TKeypadAction::FocusRow, 0},
        {2, 5, 30, 10, TKeypadAction::FocusRow, 6},
        {2, 29, 30, 10, TKeypadAction::FocusRow, 29},
        {2, -1, 30, 10, TKeypadAction::FocusRow, 0},
        {8, 5, 30, 10, TKeypadAction::FocusRow, 4},
        {8, 0, 30, 10, TKeypadAction::FocusRow, 0},
        {3, 5, 30, 10, TKeypadAction::FocusRow, 14},
        {3, 25, 30, 10, TKeypadAction::FocusRow, 29},
        {9, 5, 30, 10, TKeypadAction::FocusRow, 0},
        {9, 20, 30, 10, TKeypadAction::FocusRow, 11},
        {4, 5, 30, 10, TKeypadAction::PrevUnread, -1},
        {6, 5, 30, 10, TKeypadAction::NextUnread, -1},
        {5, 5, 30, 10, TKeypadAction::ToggleOrRead, 5},
        {5, -1, 30, 10, TKeypadAction::None, -1},
        {1, -1, 0, 10, TKeypadAction::None, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("digit " + std::to_string(c.digit) + " at " + std::to_string(c.focused));
        const TKeypadMove m = KeypadMove(c.digit, c.focused, c.rows, c.visible);
        EXPECT_EQ(m.Action, c.action);
        EXPECT_EQ(m.Row, c.row);
    }
}

} // namespace
