// The groups window's conversation against the real news server: the whole
// list, the counts of a subscribed group, and the groups made since.
#include "frame/GroupsConversation.h"

#include "model/Settings.h"
#include "net/NNTP.h"
#include "platform/DateTime.h"
#include "tests/frame/ConversationFixture.h"
#include "tests/frame/NntpStub.h"
#include "tests/support/TestServers.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace {

class GroupsConversationServer : public TConversationTest {
protected:
    void SetUp() override
    {
        TConversationTest::SetUp();
        Settings = TSettings();
        Settings.TZDays = LocalOffsetDays(NowUtc());
        Profile.Host = TTestServers::NntpHost();
        Profile.Port = TTestServers::NntpPort();
    }
    bool Idle(TGroupsConversation& c)
    {
        return WaitUntil([&] { return !c.Busy(); }, 30000);
    }
};

TEST_F(GroupsConversationServer, ListCountsAndNewGroups)
{
    REQUIRE_NNTP();
    OpenWith("dovra.test: 1-1\r\n");
    TGroupsConversation c(Groups, Pool, Host);
    c.FetchList(true);
    ASSERT_TRUE(Idle(c));
    ASSERT_TRUE(boxes_.Errors().empty()) << boxes_.Errors().front();
    for (const char* name : {"dovra.test", "dovra.test.empty", "dovra.test.smoke"})
        EXPECT_NE(Find(name), nullptr) << name;
    EXPECT_EQ(Find("dovra.test")->GetSubState(), gsSubscribed);
    EXPECT_EQ(Find("dovra.test.empty")->GetSubState(), gsNew);
    const std::string since = ReadLastUpdated("srv");
    ASSERT_EQ(since.size(), 13u);

    // The count the window shows is what INN answers to GROUP. Other tests
    // post into this group meanwhile, so a count and the probe that follows
    // it may straddle a post: then both are taken again.
    Groups.Subscribed.push_back(Find("dovra.test.smoke"));
    Find("dovra.test.smoke")->SetSubState(gsSubscribed);
    Groups.SubscribedChanged();
    TGrpInfo* smoke = Find("dovra.test.smoke");
    int32_t count = -1, first = -1, last = -1;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        c.CountAll(true);
        ASSERT_TRUE(WaitUntil([&] { return Host.CountRunsDone == attempt; }, 30000));
        TNNTP& probe = Pool.AcquireNNTP(Profile, nullptr);
        ASSERT_TRUE(probe.IsConnected());
        ASSERT_TRUE(SelectAndWait(probe, "dovra.test.smoke"));
        count = probe.Count;
        first = probe.First;
        last = probe.Last;
        probe.SetInUse(false);
        if (smoke->TotalCount == count)
            break;
    }
    EXPECT_EQ(smoke->TotalCount, count);
    EXPECT_EQ(smoke->Low, first);
    EXPECT_EQ(smoke->High, last);
    EXPECT_EQ(smoke->UnreadCount, count > 0 ? std::min(count, last - first + 1) : 0);

    // A group made after the last fetch comes with NEWGROUPS, as new.
    const std::string fresh = TTestServers::NewGroup("dovra.test.fresh");
    ASSERT_FALSE(fresh.empty());
    const size_t before = Groups.AllGroups.size();
    c.FetchList(false);
    ASSERT_TRUE(Idle(c));
    ASSERT_NE(Find(fresh), nullptr);
    EXPECT_EQ(Find(fresh)->GetSubState(), gsNew);
    // Only groups made since come, each once; other tests on the same server
    // may make groups meanwhile, so the fresh one need not be alone.
    ASSERT_GT(Groups.AllGroups.size(), before);
    std::unordered_set<std::string> names;
    for (auto& g : Groups.AllGroups)
        EXPECT_TRUE(names.insert(g->Name).second) << g->Name;
    for (size_t i = before; i < Groups.AllGroups.size(); ++i)
        EXPECT_EQ(Groups.AllGroups[i]->GetSubState(), gsNew) << Groups.AllGroups[i]->Name;
    EXPECT_GE(ReadLastUpdated("srv"), since);
}

} // namespace
