/*
 * Adds small groups of articles to the fixture's lists, runs the threading pass over them and
 * checks the outcome: row texts, view order, depths, scores, counters and what the host was told.
 * The order of the Add calls is the order in which the pass meets the articles, and many results
 * rest on it, such as which article owns a subject. Settings, mailbox kind and sort order are set
 * before the pass they are to affect. Tests that feed new articles for each case clear the old
 * ones first, because the cases reuse Message-IDs. The multipart group works the same way with
 * sets switched on, and the last two tests follow the searches for the first article through the
 * host.
 */
#include "ListsFixture.h"
#include "articles/Navigation.h"

#include <random>
#include <string>
#include <vector>

namespace {

using ThreadingTest = ListsTest;

// The subjects of the view in its order.
std::vector<std::string> ViewSubjects(const TArticleLists& l)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < l.ViewCount(); ++i)
        out.emplace_back(l.ViewItem(l.View, i)->Subject());
    return out;
}

using Texts = std::vector<std::string>;

TEST_F(ThreadingTest, ReplyBeforeItsParentIsPlacedAfterIt)
{
    // The reply stands first in the view, so the pass meets it while its parent is still unplaced
    // and has to place the parent before it.
    TArticle* reply = Add({"Re: cats", "<b>", "<a>"});
    TArticle* root = Add({"cats", "<a>"});
    Thread();
    // A row starting with T is the thread's own row. Its articles follow, indented by two spaces
    // per Depth, so Depth 1 gives two spaces and Depth 2 gives four. An article outside a thread
    // has no indent.
    EXPECT_EQ(RowTexts(), (Texts{"T cats", "  cats", "    Re: cats"}));
    EXPECT_EQ(root->Depth, 1);
    EXPECT_EQ(reply->Depth, 2);
    EXPECT_EQ(reply->Thread, root->Thread);
    // The parent was brought forward in the view itself.
    EXPECT_EQ(ViewSubjects(Lists), (Texts{"cats", "Re: cats"}));
    EXPECT_TRUE(Lists.ThreadedOnce);
    EXPECT_TRUE(Lists.Threaded);
}

TEST_F(ThreadingTest, AChainInReverseOrderKeepsItsDepths)
{
    const int n = 300;
    // Articles go in from 299 down to 0, so the first one met has 299 ancestors, all of them
    // behind it in the view. Only article 0 has no parent.
    for (int i = n - 1; i >= 0; --i)
        Add({"chain " + std::to_string(i), "<" + std::to_string(i) + ">",
             i ? "<" + std::to_string(i - 1) + ">" : ""});
    Thread();
    ASSERT_EQ(Lists.TopLevel.size(), 1u);
    const TAThread* t = AsThread(Lists.TopLevel[0]);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->Articles.size(), size_t(n));
    // The finished thread runs the other way from the input: article 0 is at index 0 with Depth 1,
    // and article 299 at index 299 with Depth 300.
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(t->Articles[size_t(i)]->Subject(), "chain " + std::to_string(i));
        EXPECT_EQ(t->Articles[size_t(i)]->Depth, i + 1);
    }
}

TEST_F(ThreadingTest, ALongRingIsCutWhereTheFirstWalkClosesIt)
{
    // Each article replies to the next, the last to the first: the walk
    // from the first article goes round to the last, which takes the top.
    const int n = 300;
    // The modulo closes the ring: article 0 names 1 as its parent, 1 names 2, and 299 names 0.
    for (int i = 0; i < n; ++i)
        Add({"ring " + std::to_string(i), "<" + std::to_string(i) + ">", "<" + std::to_string((i + 1) % n) + ">"});
    Thread();
    ASSERT_EQ(Lists.TopLevel.size(), 1u);
    const TAThread* t = AsThread(Lists.TopLevel[0]);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->Articles.size(), size_t(n));
    // The link from 299 back to 0 is the one dropped. That leaves ring 299 at index 0 with Depth
    // 1, ring 298 under it, and ring 0 at index 299 with Depth 300.
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(t->Articles[size_t(k)]->Subject(), "ring " + std::to_string(n - 1 - k));
        EXPECT_EQ(t->Articles[size_t(k)]->Depth, k + 1);
    }
    EXPECT_EQ(ViewSubjects(Lists).front(), "ring " + std::to_string(n - 1));
}

TEST_F(ThreadingTest, ArticlesThatReferenceEachOtherAreBothPlaced)
{
    TArticle* a = Add({"one", "<a>", "<b>"});
    TArticle* b = Add({"two", "<b>", "<a>"});
    // The pass starts at "one" and goes up to its parent "two", whose own parent is the article
    // the walk came from. That second link is ignored, so "two" becomes the root although it was
    // added later.
    Thread();
    EXPECT_EQ(RowTexts(), (Texts{"T two", "  two", "    one"}));
    EXPECT_EQ(a->Depth, 2);
    EXPECT_EQ(b->Depth, 1);
    // A self-reference is no parent either.
    Lists.ClearArticles();
    Add({"self", "<s>", "<s>"});
    Thread();
    // With its only reference ignored the article has no relatives, so it stays a plain row
    // without a T row above it.
    EXPECT_EQ(RowTexts(), (Texts{"self"}));
}

TEST_F(ThreadingTest, AReplyWithoutItsParentJoinsTheFirstArticleOfItsSubject)
{
    Add({"Widgets", "<x>"});
    // The parent <gone> is not in the lists, so the subject decides. An article joined this way
    // gets Depth 1, beside the first article and not below it, as its real parent is unknown.
    Add({"Re: Widgets", "<y>", "<gone>"});
    // Both blanks after "Re:" are skipped before the subjects are compared, so this still matches
    // "Widgets", while the row keeps the subject as written.
    Add({"Re:  Widgets", "<z>"});
    Add({"widgets", "<w>"}); // no "Re:": its own entry, and subjects match exactly
    Add({"Re: widgets", "<v>"});
    // This one finds its parent <y> by reference and lands at Depth 2, directly below an article
    // that itself joined only by subject.
    Add({"Re: Re: Widgets", "<u>", "<y>"});
    Thread();
    EXPECT_EQ(RowTexts(), (Texts{"T Widgets", "  Widgets", "  Re: Widgets", "    Re: Re: Widgets",
                                 "  Re:  Widgets", "T widgets", "  widgets", "  Re: widgets"}));
}

TEST_F(ThreadingTest, ASubjectFirstSeenInsideAThreadGathersLaterRepliesOfIt)
{
    // The first article seen with a subject keeps it, placed at the top
    // level or not; a reply that lost its parent joins that article's thread.
    struct Case {
        const char* name;
        std::vector<TArt> arts;
        Texts rows;
    } cases[] = {
        {"a reply's subject",
         {{"cats", "<a>"}, {"Re: dogs", "<b>", "<a>"}, {"Re: dogs", "<c>", "<gone>"}},
         {"T cats", "  cats", "    Re: dogs", "  Re: dogs"}},
        {"a reply without Re:",
         {{"cats", "<a>"}, {"dogs", "<b>", "<a>"}, {"Re: Dogs", "<c>", "<gone>"}, {"Re: dogs", "<d>"}},
         {"T cats", "  cats", "    dogs", "  Re: dogs", "Re: Dogs"}},
        {"deep in the thread",
         {{"cats", "<a>"}, {"Re: cats", "<b>", "<a>"}, {"Re: mice", "<c>", "<b>"},
          {"Re: mice", "<d>", "<gone>"}, {"Re: cats", "<e>", "<b>"}},
         {"T cats", "  cats", "    Re: cats", "      Re: mice", "      Re: cats", "  Re: mice"}},
        {"the reply came first in the view",
         {{"Re: dogs", "<c>", "<gone>"}, {"Re: dogs", "<b>", "<a>"}, {"cats", "<a>"}},
         {"Re: dogs", "T cats", "  cats", "    Re: dogs"}},
        {"without Re: and parent no subject threading",
         {{"cats", "<a>"}, {"Re: dogs", "<b>", "<a>"}, {"dogs", "<c>"}},
         {"T cats", "  cats", "    Re: dogs", "dogs"}},
        {"an empty subject is never entered",
         {{"cats", "<a>"}, {"Re: ", "<b>", "<a>"}, {"Re: ", "<c>", "<gone>"}},
         {"T cats", "  cats", "    Re: ", "Re: "}},
    };
    // Two cases traced: in "a reply without Re:" the article "dogs" sits inside the cats thread
    // and owns its subject, so "Re: dogs" joins that thread at Depth 1, while "Re: Dogs" differs
    // in case and stays alone. In "the reply came first in the view" the orphan <c> is met before
    // its subject has an owner, so it stays alone even though <b> later enters a thread with the
    // same subject.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Articles left from the case before would act as parents or subject owners here, since
        // "<a>" and "cats" return in nearly every case.
        Lists.ClearArticles();
        for (const TArt& a : c.arts)
            Add(a);
        Thread();
        EXPECT_EQ(RowTexts(), c.rows);
    }
}

// Equal subjects alone do not join two articles. It takes a known parent, or a "Re:" that marks
// the later one as a reply.
TEST_F(ThreadingTest, AReplyWithoutParentOrReIsAnEntryOfItsOwn)
{
    Add({"Gadgets", "<x>"});
    Add({"Gadgets", "<y>"});
    Thread();
    EXPECT_EQ(RowTexts(), (Texts{"Gadgets", "Gadgets"}));
}

TEST_F(ThreadingTest, NewSubjectStartsANewThread)
{
    struct Case {
        // With the rule on, a reply whose subject differs from its parent's leaves the thread in
        // spite of its reference. The comparison ignores case, as "Re: CATS" stays with "cats",
        // unlike the exact match used for joining by subject.
        bool rule;
        // While the host reconstructs a thread the rule is suspended, so the same renamed reply
        // stays below its parent.
        bool reconstructing;
        const char* replySubject;
        Texts rows;
    } cases[] = {
        {false, false, "Re: dogs (was: cats)", {"T cats", "  cats", "    Re: dogs (was: cats)"}},
        {true, false, "Re: dogs (was: cats)", {"cats", "Re: dogs (was: cats)"}},
        {true, false, "Re: CATS", {"T cats", "  cats", "    Re: CATS"}},
        {true, true, "Re: dogs (was: cats)", {"T cats", "  cats", "    Re: dogs (was: cats)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replySubject);
        Lists.ClearArticles();
        Settings.NewSubjectNewThread = c.rule;
        Host.Reconstructing = c.reconstructing;
        Add({"cats", "<a>"});
        Add({c.replySubject, "<b>", "<a>"});
        Thread();
        EXPECT_EQ(RowTexts(), c.rows);
    }
}

TEST_F(ThreadingTest, RepliesToOneParentKeepTheOrderOfThePass)
{
    Add({"root", "<r>"});
    Add({"first", "<1>", "<r>"});
    Add({"second", "<2>", "<r>"});
    // Replies to different parents are mixed on purpose. A later reply goes behind the earlier
    // replies to its parent and their descendants, but before the parent's next sibling: "first.b"
    // comes in after "second" yet is placed between "first.a" and "second".
    Add({"first.a", "<1a>", "<1>"});
    Add({"Re: root", "<x>"}); // by subject, level 1 at the end
    Add({"second.a", "<2a>", "<2>"});
    Add({"first.b", "<1b>", "<1>"});
    // The parent <x> joined by subject at Depth 1, so its reply gets Depth 2 like any other.
    Add({"x.a", "<xa>", "<x>"});
    Thread();
    EXPECT_EQ(RowTexts(), (Texts{"T root", "  root", "    first", "      first.a", "      first.b",
                                 "    second", "      second.a", "  Re: root", "    x.a"}));
    const TAThread* t = AsThread(Lists.TopLevel[0]);
    // ListIndex has to equal the position in Articles at the end of the pass. Insertions in the
    // middle, such as "first.b", shift the members behind them.
    for (size_t i = 0; i < t->Articles.size(); ++i)
        EXPECT_EQ(t->Articles[i]->ListIndex, int32_t(i));
}

TEST_F(ThreadingTest, ThreadScoreComesFromTheFinalMembers)
{
    struct Case {
        // The value goes to Settings.ThreadScoreOpt and selects how the members' scores are
        // combined into one.
        int32_t option;
        bool newsgroup;
        int32_t expected;
    } cases[] = {
        {0, true, 7},    // maximum
        {2, true, -1},   // sum: -5 + 7 + 0 + -3
        {1, true, 7},    // largest non-zero, the last (-3) counting whatever it is
        {0, false, 0},   // folder windows do not score threads
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option);
        Lists.ClearArticles();
        Settings.ThreadScoreOpt = c.option;
        Lists.SetKind(c.newsgroup, mkFolder);
        // The last value is the score. In their final order the members score -5, 7, 0 and -3.
        // Option 1 depends on which member is last, so the score can be worked out only when every
        // member has its place.
        Add({"root", "<r>", "", "P", 1000, 0, -5});
        Add({"b", "<b>", "<r>", "P", 1000, 0, 7});
        Add({"c", "<c>", "<r>", "P", 1000, 0, -3});
        Add({"d", "<d>", "<b>", "P", 1000, 0, 0}); // added last, placed before c
        Thread();
        ASSERT_EQ(Lists.TopLevel.size(), 1u);
        EXPECT_EQ(Lists.TopLevel[0]->Score(), c.expected);
    }
}

TEST_F(ThreadingTest, StatisticsCountTheView)
{
    // The flag marks this article as read, so it counts in Count but not in UnreadCount, giving 3
    // and 2.
    Add({"a", "<a>", "", "P", 10, 0, 0, Flag(afRead)});
    Add({"b", "<b>", "<a>"});
    Add({"c", "<c>"});
    Thread();
    EXPECT_EQ(Lists.AllStats.Count, 3);
    EXPECT_EQ(Lists.AllStats.UnreadCount, 2);
    // No filter is set, so the filter's counters stay at zero while those for the whole view are
    // filled.
    EXPECT_EQ(Lists.FilterStats.Count, 0);
    // A second pass over the same articles has to start its counters from zero; adding to the old
    // ones would give 6 and 4.
    Thread(false);
    EXPECT_EQ(Lists.AllStats.Count, 3);
    EXPECT_EQ(Lists.AllStats.UnreadCount, 2);
    EXPECT_EQ(RowTexts(), (Texts{"a", "b", "c"}));
    EXPECT_FALSE(Lists.Threaded);
}

TEST_F(ThreadingTest, OutboxAndSentAreNeverThreaded)
{
    Lists.SetKind(false);
    Add({"a", "<a>"});
    Add({"b", "<b>", "<a>"});
    for (TMailboxKind kind : {mkOutbox, mkSent}) {
        // The newsgroup flag is passed back unchanged, so that only the mailbox kind differs
        // between the rounds.
        Lists.SetKind(Lists.IsNewsgroup(), kind);
        // Threading is asked for, but for these two kinds the pass overrules the request and
        // reports it through Lists.Threaded.
        Thread(true);
        EXPECT_FALSE(Lists.Threaded);
        EXPECT_EQ(RowTexts(), (Texts{"a", "b"}));
    }
    for (TMailboxKind kind : {mkFolder, mkQueue}) {
        Lists.SetKind(Lists.IsNewsgroup(), kind);
        Thread(true);
        EXPECT_TRUE(Lists.Threaded);
        // Three rows are the thread's own row and its two members; the flat list above has two.
        EXPECT_EQ(Lists.Rows.size(), 3u);
    }
}

TEST_F(ThreadingTest, UnthreadedViewIsSortedInPlace)
{
    // The last value is the date. With dates 3, 1 and 2 and a SortDir of -1, the order becomes b,
    // c, a.
    Add({"b", "<b>", "", "P", 1000, 3});
    Add({"a", "<a>", "", "P", 1000, 1});
    Add({"c", "<c>", "", "P", 1000, 2});
    Lists.SortColumn = scDate;
    Lists.SortDir = -1;
    Thread(false);
    EXPECT_EQ(RowTexts(), (Texts{"b", "c", "a"}));
    // The sort has to reorder the view as well as the rows, or an index into one would no longer
    // fit the other.
    EXPECT_EQ(ViewSubjects(Lists), (Texts{"b", "c", "a"}));
    EXPECT_EQ(Host.SortIndicator, std::make_pair(int32_t(scDate), TSortIndicator::Descending));
    // In a flat list both numbers are the position among the rows. They have to be assigned after
    // the sort, as the articles moved: "c" goes from 2 to 1.
    for (size_t i = 0; i < Lists.Rows.size(); ++i) {
        EXPECT_EQ(Lists.Rows[i]->Row, int32_t(i));
        EXPECT_EQ(Lists.Rows[i]->ListIndex, int32_t(i));
    }
}

TEST_F(ThreadingTest, ThreadedTopLevelIsSorted)
{
    Add({"zeta", "<z>", "", "P", 1000, 1});
    Add({"alpha", "<a>", "", "P", 1000, 2});
    Add({"Re: zeta", "<r>", "<z>", "P", 1000, 3});
    Lists.SortColumn = scSubject;
    Lists.SortDir = 1;
    Thread();
    // Only the top-level entries are sorted, the thread by its own subject "zeta". Its members
    // keep their reply order below it.
    EXPECT_EQ(RowTexts(), (Texts{"alpha", "T zeta", "  zeta", "    Re: zeta"}));
    EXPECT_EQ(Lists.TopLevel[1]->ListIndex, 1);
    EXPECT_EQ(Host.SortIndicator, std::make_pair(int32_t(scSubject), TSortIndicator::Ascending));
}

// ---- multipart sets

class MultipartTest : public ListsTest {
protected:
    // The group starts with sets switched on. The one test that needs them off resets the switch
    // itself before it threads.
    void SetUp() override
    {
        ListsTest::SetUp();
        Lists.MultiPartThreading = true;
    }
    // The node has to be a thread: AsThread gives null for a plain article, and the result is used
    // here without a check.
    static std::vector<int32_t> Parts(const TNode* n)
    {
        std::vector<int32_t> out;
        for (const TArticle* a : AsThread(n)->Articles)
            out.push_back(a->PartNumber);
        return out;
    }
};

TEST_F(MultipartTest, PartsOfOnePosterFormOneCompleteSet)
{
    TArticle* p1 = Add({"pic.jpg (1/3)", "<1>"});
    TArticle* p3 = Add({"pic.jpg (3/3)", "<3>"});
    TArticle* p2 = Add({"pic.jpg (2/3)", "<2>"});
    // Subject and counter equal those of the first part, but the poster differs, so this part
    // opens a set of its own.
    Add({"pic.jpg (1/3)", "<o1>", "", "Other"});
    Thread();
    ASSERT_EQ(Lists.TopLevel.size(), 2u);
    const TAThread* set = AsThread(Lists.TopLevel[0]);
    ASSERT_NE(set, nullptr);
    // The part number is replaced by tildes, as many as the total has digits: one for 3, two for
    // 10.
    EXPECT_EQ(set->Subject(), "pic.jpg (~/3)");
    // Parts are ordered by number and not by arrival; part 3 came in before part 2.
    EXPECT_EQ(Parts(set), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(set->PartsPresent, 3);
    EXPECT_EQ(set->PartsExpected, 3);
    for (TArticle* a : {p1, p2, p3}) {
        EXPECT_EQ(a->MultipartState, msComplete);
        // Parts are siblings in a flat list, so none of them lies deeper than Depth 1.
        EXPECT_EQ(a->Depth, 1);
    }
    const TAThread* other = AsThread(Lists.TopLevel[1]);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->PartsPresent, 1);
    EXPECT_EQ(other->Articles[0]->MultipartState, msPart);
    EXPECT_EQ(Lists.AllStats.SetCount, 2);
    EXPECT_EQ(Lists.AllStats.CompleteSets, 1);
    // One of the two sets is complete, hence 1/2 and 50%.
    EXPECT_EQ(Host.Panel2, "1/2=50% complete");
}

TEST_F(MultipartTest, CountersOfEveryFormMeetInTheirSets)
{
    // "01" and "1" are both read as part 1 of 10 and meet in one set. The total, the kind of
    // bracket and the spelling of "of" all separate sets, so six articles make four.
    Add({"x (01/10)", "<1>"});
    Add({"x (1/10)", "<2>"});
    Add({"x (2/10)", "<3>"});
    Add({"x (1/9)", "<4>"});
    Add({"x [3 of 10]", "<5>"});
    Add({"x [4 OF 10]", "<6>"});
    Thread();
    ASSERT_EQ(Lists.TopLevel.size(), 4u);
    EXPECT_EQ(Lists.TopLevel[0]->Subject(), "x (~~/10)");
    EXPECT_EQ(Parts(Lists.TopLevel[0]), (std::vector<int32_t>{1, 1, 2}));
    // Three articles but only two different parts, as part 1 is there twice.
    EXPECT_EQ(AsThread(Lists.TopLevel[0])->PartsPresent, 2);
    EXPECT_EQ(Lists.TopLevel[1]->Subject(), "x (~/9)");
    EXPECT_EQ(Lists.TopLevel[2]->Subject(), "x [~~ of 10]");
    EXPECT_EQ(Lists.TopLevel[3]->Subject(), "x [~~ OF 10]");
}

TEST_F(MultipartTest, DuplicatesCountOnceAndALaterOneComesFirst)
{
    TArticle* p1 = Add({"f (1/3)", "<1>"});
    TArticle* p2a = Add({"f (2/3)", "<2a>"});
    TArticle* p2b = Add({"f (2/3)", "<2b>"});
    TArticle* p3 = Add({"f (3/3)", "<3>"});
    TArticle* p3b = Add({"f (3/3)", "<3b>"}); // after the set was complete
    Thread();
    const TAThread* set = AsThread(Lists.TopLevel[0]);
    ASSERT_NE(set, nullptr);
    // A duplicate goes in front of the equal parts already there: p2b before p2a, and p3b before
    // p3.
    EXPECT_EQ(set->Articles, (std::vector<TArticle*>{p1, p2b, p2a, p3b, p3}));
    EXPECT_EQ(set->PartsPresent, 3);
    EXPECT_EQ(p2a->MultipartState, msComplete);
    EXPECT_EQ(p3->MultipartState, msComplete);
    // The members are marked complete at the moment the last missing part arrives. p2a was in the
    // set by then; p3b came afterwards and keeps the state of a single part, though the set still
    // counts as complete.
    EXPECT_EQ(p3b->MultipartState, msPart);
    EXPECT_EQ(Lists.AllStats.CompleteSets, 1);
    for (size_t i = 0; i < set->Articles.size(); ++i)
        EXPECT_EQ(set->Articles[i]->ListIndex, int32_t(i));
}

TEST_F(MultipartTest, LargePartNumbers)
{
    TArticle* p70 = Add({"big (70/100)", "<a>"});
    TArticle* p70b = Add({"big (70/100)", "<b>"});
    TArticle* p64 = Add({"big (64/100)", "<c>"});
    TArticle* p1 = Add({"big (1/100)", "<d>"});
    // The number is far above the total of 100 and one below the largest int32_t. The part is
    // still accepted and sorts last.
    TArticle* huge = Add({"big (2147483646/100)", "<e>"});
    Thread();
    const TAThread* set = AsThread(Lists.TopLevel[0]);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Articles, (std::vector<TArticle*>{p1, p64, p70b, p70, huge}));
    // Four different numbers are present: 1, 64, 70 and 2147483646. The second 70 adds nothing.
    EXPECT_EQ(set->PartsPresent, 4);
    EXPECT_EQ(p70->MultipartState, msPart);
}

TEST_F(MultipartTest, SinglePartAndDescriptionPostsAreThreadedNormally)
{
    TArticle* single = Add({"tool.zip (1/1)", "<s>"});
    TArticle* reply = Add({"Re: tool.zip (1/1)", "<r>", "<s>"});
    TArticle* desc = Add({"pics (0/3)", "<d>"});
    Thread();
    // A total of 1 leaves nothing to gather. The number is still recorded, but the article is
    // threaded by its references.
    EXPECT_EQ(single->MultipartState, msSingle);
    EXPECT_EQ(single->PartNumber, 1);
    EXPECT_EQ(reply->Thread, single->Thread);
    // Needed beside the line before, which would also hold if neither article had a thread.
    EXPECT_NE(single->Thread, nullptr);
    // Part 0 of a counter is a description. It gets -1 as its number and no multipart state, so it
    // opens no set.
    EXPECT_EQ(desc->PartNumber, -1);
    EXPECT_EQ(desc->MultipartState, msNone);
    EXPECT_EQ(Lists.AllStats.SetCount, 0);
    EXPECT_EQ(Host.Panel2, "");
}

TEST_F(MultipartTest, ALonePartWaitsForItsSecondPart)
{
    // A short reply with a counter: alone it stays an article.
    TArticle* lone = Add({"Re: f (1/2)", "<l>", "<q>", "P", 20});
    Add({"other", "<o>"});
    Thread();
    EXPECT_EQ(lone->Thread, nullptr);
    EXPECT_EQ(lone->MultipartState, msPart);
    // Outside a thread, ListIndex is the position among the top-level entries.
    EXPECT_EQ(lone->ListIndex, 0);
    EXPECT_EQ(Lists.AllStats.SetCount, 0);

    TArticle* second = Add({"Re: f (2/2)", "<l2>", "<q>", "P", 20});
    // The second pass builds the entries anew from all three articles, so the part that stood
    // alone after the first pass now moves into the set.
    Thread();
    const TAThread* set = AsThread(Lists.TopLevel[0]);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Articles, (std::vector<TArticle*>{lone, second}));
    EXPECT_EQ(set->PartsPresent, 2);
    EXPECT_EQ(lone->MultipartState, msComplete);
    EXPECT_EQ(Lists.AllStats.SetCount, 1);
    EXPECT_EQ(Lists.AllStats.CompleteSets, 1);
}

TEST_F(MultipartTest, APartLeavesTheMessageIdTableByItsOwnEntry)
{
    // An article and a part share a Message-ID; the reply still finds the article.
    TArticle* article = Add({"talk", "<dup>"});
    // Both articles are entered under the key <dup>. When the part is taken out, only its own
    // entry may go; removing by key alone could take the article's entry with it.
    Add({"f (1/2)", "<dup>"});
    TArticle* reply = Add({"Re: talk", "<r>", "<dup>"});
    Thread();
    EXPECT_EQ(reply->Thread, article->Thread);
    EXPECT_NE(article->Thread, nullptr);
    // Depth 2 shows that the reference was followed. A join by the subject "talk" would give the
    // same thread, but at Depth 1.
    EXPECT_EQ(reply->Depth, 2);
}

TEST_F(MultipartTest, PartsAreNotParents)
{
    Add({"f (1/2)", "<p>"});
    TArticle* reply = Add({"Re: the file", "<r>", "<p>"});
    Thread();
    // The part left the Message-ID table: the reply falls back on its subject.
    EXPECT_EQ(reply->Thread, nullptr);
    // The entries are the set with its one part, and the reply, for whose subject "the file" no
    // article exists.
    EXPECT_EQ(Lists.TopLevel.size(), 2u);
}

TEST_F(MultipartTest, WithoutMultipartThreadingPartsAreArticles)
{
    Lists.MultiPartThreading = false;
    Add({"f (1/2)", "<1>"});
    Add({"f (2/2)", "<2>"});
    Thread();
    // The counters make the subjects differ, and there is neither a reference nor a "Re:", so two
    // plain rows remain.
    EXPECT_EQ(RowTexts(), (Texts{"f (1/2)", "f (2/2)"}));
}

// ---- the first article shown

TEST_F(ThreadingTest, FirstArticleMoves)
{
    struct Case {
        int32_t score;
        uint16_t flags;
        bool newsgroup;
        // What the host returns to the searches, one after the other. The first true ends the
        // chain of hiscore, score and new.
        std::deque<bool> answers;
        std::vector<std::string> log;
    } cases[] = {
        {5, 0, true, {}, {"focus 0"}},
        {5, Flag(afRead), true, {true}, {"focus 0", "goto hiscore"}},
        {0, 0, true, {false, true}, {"focus 0", "goto hiscore", "goto score"}},
        {0, 0, true, {false, false}, {"focus 0", "goto hiscore", "goto score"}},
        {0, Flag(afOld), true, {false, false}, {"focus 0", "goto hiscore", "goto score", "goto new"}},
        {0, Flag(afOld), false, {}, {"focus 0"}},
    };
    // The searches depend on the article focused first. Unread with score 5 it needs none; with
    // score 0 the two score searches run. The search for new articles follows only if both fail
    // and the article is marked old. A folder runs no search at all.
    for (const Case& c : cases) {
        Lists.ClearArticles();
        Lists.SetKind(c.newsgroup, mkFolder);
        Add({"a", "<a>", "", "P", 10, 0, c.score, c.flags});
        Host.Log.clear();
        Host.GotoAnswers = c.answers;
        Lists.ThreadArticles(false, true, true, fkNone);
        EXPECT_EQ(Host.Log, c.log);
    }
    // A thread reconstruction shows its article instead.
    TArticle a(Lists.Arena);
    // With a target set, the pass scrolls to it and neither focuses the first row nor starts a
    // search.
    Host.Target = &a;
    Host.Log.clear();
    Lists.ThreadArticles(false, true, true, fkNone);
    EXPECT_EQ(Host.Log, (std::vector<std::string>{"scroll"}));
    EXPECT_EQ(Host.Gauge, "Ready");
}

// The first-article searches are skipped only where they could find nothing.
TEST_F(ThreadingTest, FirstArticleSkipsOnlySearchesThatFindNothing)
{
    // The fixed seed repeats the same 300 rounds in every run, so the round number in a failure
    // message leads back to the same articles.
    std::mt19937 rng(11);
    int skipped = 0, searched = 0;
    for (int round = 0; round < 300; ++round) {
        Lists.ClearArticles();
        Lists.SetKind(true, mkFolder);
        const int n = 1 + int(rng() % 6);
        for (int i = 0; i < n; ++i) {
            const std::string id = "<" + std::to_string(i) + ">";
            // About half of the articles after the first reply to an earlier one. The test for i >
            // 0 also keeps the modulo from dividing by zero.
            const std::string refs = i > 0 && rng() % 2 ? "<" + std::to_string(rng() % i) + ">" : "";
            const int32_t scores[] = {0, 0, 5, kTopScore};
            const uint16_t flags = uint16_t((rng() % 2 ? Flag(afRead) : 0) | (rng() % 2 ? Flag(afOld) : 0));
            Add({"s" + std::to_string(rng() % 3), id, refs, "P", 10, 0, scores[rng() % 4], flags});
        }
        Host.Log.clear();
        // Called while ThreadArticles runs. Wherever the lists claim that a search would find
        // nothing, the full search of TNavigator is run from the first row and has to agree. The
        // reverse is not checked: a search that is let through may still come back empty.
        Host.OnGoto = [&](TGotoKind kind) {
            if (!Lists.GotoFindsNothing(kind)) {
                ++searched;
                return;
            }
            ++skipped;
            const TGotoAction action = kind == TGotoKind::NextHiScore ? TGotoAction::NextHiScore
                                       : kind == TGotoKind::NextScore ? TGotoAction::NextScore
                                                                      : TGotoAction::NextNew;
            const TNavigator nav(Lists.TopLevel, Lists.Rows);
            EXPECT_EQ(nav.Find(action, Lists.Rows.front(), nullptr, {}), nullptr) << "round " << round;
        };
        Lists.ThreadArticles(false, true, true, fkNone);
        // The callback refers to locals of this loop by reference, so it must not outlive the
        // round.
        Host.OnGoto = nullptr;
        // After the pass the articles may change, so the shortcut has to answer false for all
        // three kinds and let later searches run.
        for (int k = 0; k < 3; ++k)
            EXPECT_FALSE(Lists.GotoFindsNothing(TGotoKind(k))) << "known only during the search";
    }
    // Both counters have to move, or the rounds would have tried only one side of the shortcut.
    EXPECT_GT(skipped, 0);
    EXPECT_GT(searched, 0);
}

} // namespace
