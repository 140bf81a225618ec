/*
 * Checks the order of articles and threads in a list, where one comparison serves both kinds of
 * node. CompareNodes gives a negative, zero or positive number for two nodes under a TSortValues,
 * which holds the column, the direction and whether a newsgroup or a folder is shown; SortNodes
 * sorts a whole list by the same rules. Hand-made cases pin down columns and ties, and a random
 * test then holds the two functions against each other. The order also depends on the global
 * Settings, which the fixture saves and restores.
 */
#include "articles/NodeCompare.h"
#include "model/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

class NodeCompareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings is global, and TearDown runs even after a failed ASSERT, so a change made in
        // one test does not reach the next.
        saved_ = Settings;
        Settings.IgnoreReWhenSorting = true;
        Settings.ThreadScoreOpt = 0;
    }
    void TearDown() override { Settings = saved_; }

    TArticle* Art(std::string_view subject, double date, int32_t score = 0)
    {
        owned_.push_back(std::make_unique<TArticle>(arena_));
        TArticle* a = owned_.back().get();
        a->SetSubject(subject);
        a->Date = date;
        a->SetScore(score);
        return a;
    }
    TAThread* Thread(std::vector<TArticle*> members)
    {
        threads_.push_back(std::make_unique<TAThread>(arena_));
        TAThread* t = threads_.back().get();
        t->SetSubject(members.front()->Subject());
        for (TArticle* m : members) {
            t->AddMember(m);
            // The score set in Art came before the article had a thread, so it is set again as a
            // member; ThreadsAgainstArticles relies on SetScore reaching the thread record.
            m->SetScore(m->Score());
        }
        return t;
    }
    static int Sign(int32_t v) { return (v > 0) - (v < 0); }

    // Declared first and so destroyed last, after the articles and threads that were built on it.
    TArenaPtr arena_ = TArenaPtr::Create();
    std::vector<std::unique_ptr<TArticle>> owned_;
    std::vector<std::unique_ptr<TAThread>> threads_;

private:
    TSettings saved_;
};

TSortValues By(int32_t column, int32_t dir, bool newsgroup = true, bool firstLines = false)
{
    return TSortValues(column, dir, newsgroup, firstLines);
}

TEST_F(NodeCompareTest, ColumnsAndTies)
{
    TArticle* early = Art("Re: beta", 1);
    TArticle* late = Art("ALPHA", 2);
    early->Lines = 10;
    late->Lines = 20;
    early->SetFromName("bob");
    late->SetFromAddress("Alice@x");
    early->QueuePos = 3;
    late->QueuePos = -1;
    early->Number = 7;
    late->Number = 5;
    struct Case {
        int32_t column, dir;
        bool newsgroup;
        int expected; // sign of Compare(early, late)
    } cases[] = {
        {scSubject, 1, true, 1},   // "beta" after "ALPHA" without regard to case
        {scSubject, -1, true, -1},
        {scQueue, 1, true, 1},
        {scLines, 1, true, -1},
        {scLines, -1, true, 1},
        {scFrom, 1, true, 1},      // "bob" after "Alice@x" (address when no name)
        {scDate, 1, true, -1},
        {scDate, -1, true, 1},
        {scScoreOrServer, 1, true, -1}, // equal scores: the date
        {scNumberOrNewsgroup, 1, true, 1},
        {scNumberOrNewsgroup, 1, false, -1}, // folder: equal (empty) groups, the date
        {scNone, 1, true, -1},
        {99, -1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " dir " << c.dir);
        const TSortValues v = By(c.column, c.dir, c.newsgroup);
        EXPECT_EQ(Sign(CompareNodes(*early, *late, v)), c.expected);
        // Swapping the nodes must turn the sign round, and a node must equal itself; a sort needs
        // both.
        EXPECT_EQ(Sign(CompareNodes(*late, *early, v)), -c.expected);
        EXPECT_EQ(CompareNodes(*early, *early, v), 0);
    }
}

TEST_F(NodeCompareTest, SubjectWithAndWithoutIgnoringRe)
{
    TArticle* a = Art("Re: b", 1);
    TArticle* b = Art("c", 2);
    EXPECT_LT(CompareNodes(*a, *b, By(scSubject, 1)), 0);
    // With "Re:" counted, "Re: b" comes after "c", as R is behind C; with it ignored, "b" comes
    // before "c".
    Settings.IgnoreReWhenSorting = false;
    EXPECT_GT(CompareNodes(*a, *b, By(scSubject, 1)), 0);
}

TEST_F(NodeCompareTest, ExtremeScoresDoNotOverflow)
{
    Settings.KeptScore = 0;
    // A plain subtraction would fail here: low minus high is -4294967295, which does not fit in 32
    // bits and would wrap to 1, so the lowest score would sort above the highest.
    const int32_t lo = std::numeric_limits<int32_t>::min();
    const int32_t hi = std::numeric_limits<int32_t>::max();
    TArticle* low = Art("x", 1, lo);
    TArticle* high = Art("x", 2, hi);
    TArticle* zero = Art("x", 3, 0);
    const TSortValues up = By(scScoreOrServer, 1);
    EXPECT_LT(CompareNodes(*low, *high, up), 0);
    EXPECT_GT(CompareNodes(*high, *low, up), 0);
    EXPECT_LT(CompareNodes(*low, *zero, up), 0);
    EXPECT_GT(CompareNodes(*high, *zero, up), 0);
    // Numbers and queue positions the same way.
    low->Number = lo;
    high->Number = hi;
    EXPECT_LT(CompareNodes(*low, *high, By(scNumberOrNewsgroup, 1)), 0);
    low->QueuePos = hi;
    high->QueuePos = lo;
    EXPECT_GT(CompareNodes(*low, *high, By(scQueue, 1)), 0);
    low->Lines = hi;
    high->Lines = lo;
    EXPECT_GT(CompareNodes(*low, *high, By(scLines, 1)), 0);
}

TEST_F(NodeCompareTest, ThreadsAgainstArticles)
{
    TArticle* a1 = Art("one", 5);
    TArticle* a2 = Art("two", 6);
    TArticle* a3 = Art("three", 7);
    TArticle* lone = Art("lone", 1);
    lone->Lines = 1;
    a1->Lines = 500;
    // big has two members and small one; the 500 lines of a1 play no part until the last argument
    // of By asks for the first article's lines.
    TAThread* big = Thread({a1, a2});
    TAThread* small = Thread({a3});
    // Lines: threads by member count, a thread after an article ascending.
    EXPECT_GT(CompareNodes(*big, *small, By(scLines, 1)), 0);
    EXPECT_GT(CompareNodes(*big, *lone, By(scLines, 1)), 0);
    EXPECT_LT(CompareNodes(*lone, *big, By(scLines, 1)), 0);
    EXPECT_LT(CompareNodes(*big, *lone, By(scLines, -1)), 0);
    // Ctrl: by the first article's lines.
    EXPECT_GT(CompareNodes(*big, *lone, By(scLines, 1, true, true)), 0);
    a1->Lines = 0;
    EXPECT_LT(CompareNodes(*big, *lone, By(scLines, 1, true, true)), 0);
    // Date of the first member.
    EXPECT_LT(CompareNodes(*big, *small, By(scDate, 1)), 0);
    EXPECT_GT(CompareNodes(*big, *lone, By(scDate, 1)), 0);
    // Score of the thread record.
    a3->SetScore(50);
    EXPECT_LT(CompareNodes(*big, *small, By(scScoreOrServer, 1)), 0);
}

TEST_F(NodeCompareTest, FolderServerAndNewsgroupColumns)
{
    TArticle* a = Art("x", 1);
    TArticle* b = Art("x", 2);
    // In a folder the text before the colon is the server column and the text after it the
    // newsgroup column, so beta against ALPHA and comp.a against comp.b give opposite results.
    a->SetNewsgroups("beta:comp.a");
    b->SetNewsgroups("ALPHA:comp.b");
    EXPECT_GT(CompareNodes(*a, *b, By(scScoreOrServer, 1, false)), 0);
    EXPECT_LT(CompareNodes(*a, *b, By(scNumberOrNewsgroup, 1, false)), 0);
    b->SetNewsgroups("beta:comp.a");
    // Equal on both parts: the date.
    EXPECT_LT(CompareNodes(*a, *b, By(scScoreOrServer, 1, false)), 0);
    EXPECT_GT(CompareNodes(*a, *b, By(scScoreOrServer, -1, false)), 0);
}

TEST_F(NodeCompareTest, EqualSubjectsKeepDateOrderInTheDirection)
{
    std::vector<TNode*> list = {Art("same", 3), Art("Re: same", 1), Art("SAME", 2), Art("other", 9)};
    SortNodes(list, By(scSubject, 1));
    std::vector<double> dates;
    for (TNode* n : list)
        dates.push_back(static_cast<TArticle*>(n)->Date);
    // "other" stands first by subject; the three that are equal without "Re:" and case follow by
    // date 1, 2, 3.
    EXPECT_EQ(dates, (std::vector<double>{9, 1, 2, 3}));
    SortNodes(list, By(scSubject, -1));
    dates.clear();
    for (TNode* n : list)
        dates.push_back(static_cast<TArticle*>(n)->Date);
    // Exactly the reverse list, since the direction turns the tie-break by date along with the
    // subject.
    EXPECT_EQ(dates, (std::vector<double>{3, 2, 1, 9}));
}

TEST_F(NodeCompareTest, DateDescendingListsTheNewestFirstAndTiesStayInOrder)
{
    std::vector<TNode*> list;
    // Dates run 0, 1, 2, 0, 1, 2, so s2 and s5 share the newest one; equal nodes have to keep the
    // order in which they were put in.
    for (int i = 0; i < 6; ++i)
        list.push_back(Art("s" + std::to_string(i), i % 3));
    SortNodes(list, By(scDate, -1));
    std::vector<std::string> subjects;
    for (TNode* n : list)
        subjects.emplace_back(n->Subject());
    EXPECT_EQ(subjects, (std::vector<std::string>{"s2", "s5", "s1", "s4", "s0", "s3"}));
}

TEST_F(NodeCompareTest, DatesThatAreNotNumbersSortFirst)
{
    TArticle* nan = Art("n", std::numeric_limits<double>::quiet_NaN());
    TArticle* one = Art("o", 1);
    // Every < or > with a NaN is false, so a plain comparison would call it equal to each number
    // and leave the sort without a consistent order.
    EXPECT_LT(CompareNodes(*nan, *one, By(scDate, 1)), 0);
    EXPECT_EQ(CompareNodes(*nan, *nan, By(scDate, 1)), 0);
}

// The sort with its gathered keys orders exactly as a stable sort with
// CompareNodes itself, and CompareNodes is a consistent order.
TEST_F(NodeCompareTest, SortNodesMatchesStableSortWithCompareNodes)
{
    // A fixed seed draws the same values on every run, so a failing round can be repeated.
    std::mt19937 rng(7);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char* subjects[] = {"a", "Re: a", "B", "b", "Re: c", "c"};
    const char* names[] = {"", "ann", "Bob"};
    const char* groups[] = {"s1:g.a", "S1:g.b", "s2:g.a", "g.c", ""};
    for (int round = 0; round < 300; ++round) {
        owned_.clear();
        threads_.clear();
        Settings.IgnoreReWhenSorting = pick(2);
        Settings.ThreadScoreOpt = pick(3);
        std::vector<TNode*> list;
        const int n = 1 + pick(40);
        for (int i = 0; i < n; ++i) {
            // Few different values make ties frequent. About one score in five is the lowest
            // int32_t, the others lie between -3 and 3.
            TArticle* a = Art(subjects[pick(6)], pick(4), pick(5) == 0 ? std::numeric_limits<int32_t>::min() : pick(7) - 3);
            a->Lines = pick(4);
            a->QueuePos = pick(3) - 1;
            a->Number = pick(5);
            a->SetFromName(names[pick(3)]);
            a->SetFromAddress(names[pick(3)]);
            a->SetNewsgroups(groups[pick(5)]);
            // Only a lone article can be joined, so a thread here has exactly two members, and it
            // replaces the first of them in the list.
            if (pick(4) == 0 && !list.empty() && !AsThread(list.back())) {
                // Make a thread out of the previous article and this one.
                TArticle* prev = static_cast<TArticle*>(list.back());
                list.pop_back();
                list.push_back(Thread({prev, a}));
            } else {
                list.push_back(a);
            }
        }
        const TSortValues v = By(pick(9) - 1, pick(2) ? 1 : -1, pick(2), pick(2));
        // Every pair and triple is tried before anything is sorted, because std::stable_sort has
        // undefined behaviour with a comparison that is not a consistent order.
        for (TNode* x : list)
            for (TNode* y : list) {
                const int xy = Sign(CompareNodes(*x, *y, v));
                ASSERT_EQ(xy, -Sign(CompareNodes(*y, *x, v)));
                for (TNode* z : list) {
                    if (xy <= 0 && Sign(CompareNodes(*y, *z, v)) <= 0) {
                        ASSERT_LE(Sign(CompareNodes(*x, *z, v)), 0);
                    }
                }
            }
        std::vector<TNode*> expected = list;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](TNode* a, TNode* b) { return CompareNodes(*a, *b, v) < 0; });
        SortNodes(list, v);
        // Pointers are compared, so equal nodes in another order fail too.
        ASSERT_EQ(list, expected) << "round " << round;
    }
}

TEST(CompareText, UpperCaseOrder)
{
    EXPECT_EQ(CompareTextAscii("abc", "ABC"), 0);
    EXPECT_LT(CompareTextAscii("ab", "abc"), 0);
    EXPECT_GT(CompareTextAscii("b", "A"), 0);
    // Letters compare as upper case: "a" (as "A") before "_".
    EXPECT_LT(CompareTextAscii("a", "_"), 0);
    // As a signed char 0xE9 is -23 and would come before "z"; the bytes have to compare unsigned,
    // 233 against 90 for the upper-case Z.
    EXPECT_GT(CompareTextAscii("\xe9", "z"), 0);
    EXPECT_EQ(CompareTextAscii("", ""), 0);
}

} // namespace
