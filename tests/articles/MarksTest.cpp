// Marks on articles, the Mark commands on the selection and the viewed
// article, Mark All, the catch-ups, cross-posts into other groups, and the
// texts the commit writes into the group's record.
#include "model/CacheBox.h"
#include "model/Mailbox.h"
#include "model/Ranges.h"
#include "tests/articles/WindowFixture.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

TGrpInfo* Subscribe(TGroupsModel& groups, const std::string& name)
{
    auto g = std::make_unique<TGrpInfo>();
    g->Name = name;
    g->SetSubState(gsSubscribed);
    g->Low = 1; // counted by the groups window
    g->High = 1000;
    TGrpInfo* raw = g.get();
    groups.AllGroups.push_back(std::move(g));
    groups.Subscribed.push_back(raw);
    groups.SubscribedChanged();
    return raw;
}

class Marks : public ::testing::Test {
protected:
    Marks()
    {
        EnsureStartup();
        Settings = TSettings();
        own = Subscribe(groups, "dovra.test.marks");
        ab = Subscribe(groups, "a.b");
        cd = Subscribe(groups, "c.d");
        model.SetGroupRecord(own, &newsrc);
        state.GroupCopy->Name = own->Name;
        SetRange(1, 50);
        state.NewsrcLoaded = true;
    }

    void SetRange(int32_t low, int32_t high)
    {
        state.GroupCopy->Low = low;
        state.GroupCopy->High = high;
        for (TBitSet* s : {&state.ReadSet, &state.KeptSet, &state.PresentSet, &state.KilledSet})
            s->SetSize(int64_t(high) - low + 1);
    }

    TArticle* Add(int32_t n, const std::string& refs = {}, const std::string& xposts = {})
    {
        auto a = model.Lists().NewArticle();
        a->Number = n;
        a->SetSubject("Subject " + std::to_string(n));
        a->SetMessageId("<" + std::to_string(n) + "@x>");
        SetArticleReferences(*a, refs);
        a->SetNewsgroups(xposts);
        a->Date = 45000 + n;
        state.PresentSet.Set(int64_t(n) - state.GroupCopy->Low);
        state.LastNumber = std::max(state.LastNumber, n);
        TArticle* raw = a.get();
        model.Lists().Articles.push_back(std::move(a));
        return raw;
    }

    void Thread() { model.Lists().ThreadArticles(true, true, false, fkNone); }

    TGroupsModel groups{nullptr};
    TServerNewsrcLink newsrc;
    TServerNewsrcAttachment attached{newsrc, groups};
    TGrpInfo *own, *ab, *cd;
    TRecordingHost host;
    TFakeBoxes boxes;
    TArticlesWindowModel model{&host};
    TGroupState& state = model.PrepareState();
};

TEST_F(Marks, CommitTexts)
{
    struct {
        int32_t low, high;
        const char *read, *killed, *kept;
        TLeaveAction leave;
        int32_t lastNumber;
        const char *readField, *keptField;
    } cases[] = {
        {1, 20, "1-10,13", "11-13", "", laNone, 20, "1-10,13,0,11-12", ""},
        {1, 20, "", "3", "", laNone, 20, "0,3", ""},
        {100, 120, "", "", "", laNone, 120, "1-99", ""},
        {100, 120, "100-105", "", "110", laNone, 120, "1-105", "110"},
        {1, 600, "500", "", "490", laCatchUp, 480, "1-500", "490"},
        {1, 600, "500", "", "490", laCatchUpNoKeep, 480, "1-500", ""},
        {1, 600, "", "", "", laCatchUp, 480, "1-480", ""},
    };
    for (const auto& c : cases) {
        SetRange(c.low, c.high);
        for (TBitSet* s : {&state.ReadSet, &state.KeptSet, &state.KilledSet})
            s->ClearAll();
        ParseRanges(c.read, state.ReadSet, c.low, c.high);
        ParseRanges(c.killed, state.KilledSet, c.low, c.high);
        ParseRanges(c.kept, state.KeptSet, c.low, c.high);
        state.LastNumber = c.lastNumber;
        model.SetLeaveAction(c.leave);
        model.CommitNewsrc();
        EXPECT_EQ(own->ReadRanges, c.readField) << c.read << " / " << c.killed;
        EXPECT_EQ(own->KeptRanges, c.keptField) << c.read << " / " << c.killed;
    }

    // A commit that changes neither text leaves the newsrc clean.
    groups.NewsrcDirty = false;
    model.CommitNewsrc();
    EXPECT_FALSE(groups.NewsrcDirty);
    model.SetLeaveAction(laNone);
    state.ReadSet.Set(3);
    model.CommitNewsrc();
    EXPECT_TRUE(groups.NewsrcDirty);

    // Read marks that were never loaded are never written.
    own->ReadRanges = "1-900";
    state.NewsrcLoaded = false;
    model.CommitNewsrc();
    EXPECT_EQ(own->ReadRanges, "1-900");
}

TEST_F(Marks, ReadAndCrossPosts)
{
    TArticle* a = Add(1, {}, "a.b:12 dovra.test.marks:1 c.d:7 x.y:3");
    TArticle* b = Add(2, {}, "a.b:13");
    Thread();
    EXPECT_EQ(model.Lists().AllStats.UnreadCount, 2);

    model.MarkRead(a, true, true);
    EXPECT_TRUE(a->IsRead());
    EXPECT_TRUE(model.State().ReadSet.Get(0));
    EXPECT_EQ(model.Lists().AllStats.UnreadCount, 1);
    EXPECT_EQ(ab->ReadRanges, "0,12");
    EXPECT_EQ(cd->ReadRanges, "0,7");
    EXPECT_TRUE(groups.NewsrcDirty);

    // Already read: no count, no cross-post.
    model.MarkRead(a, true, true);
    EXPECT_EQ(model.Lists().AllStats.UnreadCount, 1);
    EXPECT_EQ(ab->ReadRanges, "0,12");

    // Unmarking takes nothing back out of the other groups.
    model.MarkRead(a, false, true);
    EXPECT_EQ(model.Lists().AllStats.UnreadCount, 2);
    EXPECT_EQ(ab->ReadRanges, "0,12");
    EXPECT_FALSE(model.State().ReadSet.Get(0));

    // Deleting an unread kept article leaves it unread, but its
    // cross-posts are marked.
    model.MarkKeep(b, true, true);
    EXPECT_TRUE(model.State().KeptSet.Get(1));
    model.MarkDelete(b, true, true);
    EXPECT_FALSE(b->IsRead());
    EXPECT_TRUE(b->IsDeleted());
    EXPECT_EQ(ab->ReadRanges, "0,12,13");
    // Deleting an unread article that is not kept reads it.
    model.MarkDelete(a, true, true);
    EXPECT_TRUE(a->IsRead());
}


// The groups window may close before an articles window of its server: the
// window's cross-posts, Mark All and commit then reach no freed groups
// model, and a groups model opened again takes the next ones.
TEST_F(Marks, GroupsWindowClosedFirst)
{
    TArticle* a = Add(1, {}, "a.b:12");
    TArticle* b = Add(2, {}, "a.b:13 c.d:5");
    Thread();
    TServerNewsrcLink link;
    model.SetGroupRecord(own, &link);
    auto first = std::make_unique<TGroupsModel>(nullptr);
    TGrpInfo* firstAb = Subscribe(*first, "a.b");
    {
        TServerNewsrcAttachment attachedFirst(link, *first);
        model.MarkRead(a, true, true);
        EXPECT_EQ(firstAb->ReadRanges, "0,12");
    }
    EXPECT_EQ(link.Attached(), nullptr);
    first.reset();

    model.MarkRead(b, true, true);
    model.acaMarkAllExecute(TMarkAllCommand::Unread);
    model.acaMarkAllExecute(TMarkAllCommand::Read);
    state.ReadSet.Set(5);
    model.CommitNewsrc();
    EXPECT_TRUE(a->IsRead());
    EXPECT_TRUE(b->IsRead());
    EXPECT_EQ(ab->ReadRanges, "");

    TGroupsModel again(nullptr);
    TGrpInfo* againAb = Subscribe(again, "a.b");
    TServerNewsrcAttachment attachedAgain(link, again);
    model.MarkRead(b, false, true);
    model.MarkRead(b, true, true);
    EXPECT_EQ(againAb->ReadRanges, "0,13");
    state.ReadSet.Set(6);
    model.CommitNewsrc();
    EXPECT_TRUE(again.NewsrcDirty);
}
TEST_F(Marks, DeletingAndUndeletingChangeTheCache)
{
    TTempDir dir;
    state.CacheBox = std::make_unique<TCacheBox>(dir.File("c.mbx"), state.GroupCopy.get());
    TArticle* a = Add(1);
    Thread();
    model.MarkDelete(a, true, true);
    EXPECT_TRUE(model.State().CacheBox->Dirty);
    state.CacheBox->Dirty = false;
    model.MarkDelete(a, false, true);
    EXPECT_FALSE(a->IsDeleted());
    EXPECT_TRUE(model.State().CacheBox->Dirty);
    state.CacheBox.reset();
}

TEST_F(Marks, ForcedScores)
{
    TArticle* a = Add(1);
    Thread();
    model.MarkScore(a, TMarkCommand::ToggleScore);
    EXPECT_EQ(a->EffectiveScore(), kTopScore);
    EXPECT_TRUE(a->HasFlag(afForceTop));
    model.MarkScore(a, TMarkCommand::ToggleScore);
    EXPECT_EQ(a->EffectiveScore(), 0);
    EXPECT_FALSE(a->HasFlag(afForceTop));
    a->SetScore(-5);
    model.MarkScore(a, TMarkCommand::ZeroScore);
    EXPECT_EQ(a->Score(), 0);
}

TEST_F(Marks, CommandsOnTheSelection)
{
    Add(1);
    Add(2, "<1@x>");
    Add(3, "<1@x> <2@x>");
    TArticle* lone = Add(4);
    Thread();
    ASSERT_EQ(model.Lists().TopLevel.size(), 2u);
    TAThread* t = nullptr;
    for (TNode* n : model.Lists().TopLevel)
        if (AsThread(n))
            t = AsThread(n);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Expanded);
    // The thread row, two of its shown members and the lone article.
    host.Selection = {t->Row, t->Row + 1, t->Row + 2, lone->Row};
    std::sort(host.Selection.begin(), host.Selection.end());
    model.acaMarkExecute(TMarkCommand::Read);
    EXPECT_EQ(model.Lists().AllStats.UnreadCount, 0);
    EXPECT_TRUE(t->IsRead());
    // Each member once, the lone article, and the thread's row.
    EXPECT_EQ(host.Refreshes, 5);

    // Toggle on a thread at 0 gives 9999 to every selected row after it.
    model.acaMarkExecute(TMarkCommand::ToggleScore);
    for (auto& a : model.Lists().Articles)
        EXPECT_EQ(a->EffectiveScore(), kTopScore) << a->Number;

    // One row: the focus moves past the thread and its members.
    host.Selection = {t->Row};
    model.acaMarkExecute(TMarkCommand::Unread);
    EXPECT_EQ(host.Focused, lone->Row);
    EXPECT_EQ(model.Lists().AllStats.UnreadCount, 3);

    // With the viewer focused: Mark Read reads the viewed article's thread
    // and goes on to the next unread; Mark Unread only the viewed one.
    host.Viewer = true;
    model.SetViewedArticle(t->Articles[1]);
    model.acaMarkExecute(TMarkCommand::Read);
    EXPECT_TRUE(t->Articles[0]->IsRead() && t->Articles[2]->IsRead());
    EXPECT_EQ(host.NextUnread, 1);
    model.acaMarkExecute(TMarkCommand::Unread);
    EXPECT_FALSE(t->Articles[1]->IsRead());
    EXPECT_TRUE(t->Articles[0]->IsRead());
}

TEST_F(Marks, MarkAllCoversFilteredArticlesAndTidiesTheCrossPosts)
{
    for (int32_t n = 1; n <= 30; ++n)
        Add(n, {}, "a.b:" + std::to_string(100 + n % 10) + " c.d:" + std::to_string(n));
    Thread();
    // A filter hides most of them.
    model.Lists().FilterCriteria.Lines = true;
    model.Lists().FilterCriteria.LineCount = 1000;
    model.Lists().ThreadArticles(true, true, false, fkCustom);
    ASSERT_FALSE(model.Lists().ViewIsArticles());
    model.acaMarkAllExecute(TMarkAllCommand::Read);
    for (auto& a : model.Lists().Articles)
        EXPECT_TRUE(a->IsRead()) << a->Number;
    EXPECT_EQ(model.Lists().AllStats.UnreadCount, 0);
    // Each group's field grew once and was tidied.
    EXPECT_EQ(ab->ReadRanges, "0,100-109");
    EXPECT_EQ(cd->ReadRanges, "0,1-30");
    EXPECT_EQ(host.Gauge, "");

    model.acaMarkAllExecute(TMarkAllCommand::Delete);
    for (auto& a : model.Lists().Articles)
        EXPECT_TRUE(a->IsDeleted());
    model.acaMarkAllExecute(TMarkAllCommand::Unread);
    EXPECT_EQ(model.Lists().AllStats.UnreadCount, 30);
}

TEST_F(Marks, CatchUps)
{
    for (int32_t n = 1; n <= 5; ++n)
        Add(n, {}, "a.b:" + std::to_string(n));
    Thread();
    model.MarkKeep(model.Lists().Articles[0].get(), true, true);
    model.acaCatchUpExecute(laCatchUpKillXPost);
    EXPECT_EQ(host.CloseRequests, 1);
    model.Close();
    EXPECT_EQ(own->ReadRanges, "1-5");
    EXPECT_EQ(own->KeptRanges, "1");
    EXPECT_EQ(ab->ReadRanges, "0,1-5");
    EXPECT_EQ(host.GroupsLeft, std::vector<bool>{false});

    // Purge deletes every article first.
    model.SetLeaveAction(laCatchUpPurge);
    model.CommitNewsrc();
    for (auto& a : model.Lists().Articles)
        EXPECT_TRUE(a->IsDeleted());
}

} // namespace
