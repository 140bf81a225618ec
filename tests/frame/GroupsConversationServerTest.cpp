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
    bool Idle(TGroupsConversation& c) { return WaitUntil([&] { return !c.Busy(); }, 30000); }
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

    // The count the window shows is what INN answers to GROUP.
    Groups.Subscribed.push_back(Find("dovra.test.smoke"));
    Find("dovra.test.smoke")->SetSubState(gsSubscribed);
    Groups.SubscribedChanged();
    c.CountAll(true);
    ASSERT_TRUE(WaitUntil([&] { return Host.CountRunsDone == 1; }, 30000));
    TNNTP& probe = Pool.AcquireNNTP(Profile, nullptr);
    ASSERT_TRUE(probe.IsConnected());
    ASSERT_TRUE(SelectAndWait(probe, "dovra.test.smoke"));
    TGrpInfo* smoke = Find("dovra.test.smoke");
    EXPECT_EQ(smoke->TotalCount, probe.Count);
    EXPECT_EQ(smoke->Low, probe.First);
    EXPECT_EQ(smoke->High, probe.Last);
    EXPECT_EQ(smoke->UnreadCount, probe.Count > 0 ? std::min(probe.Count, probe.Last - probe.First + 1) : 0);
    probe.SetInUse(false);

    // A group made after the last fetch comes with NEWGROUPS, as new.
    const std::string fresh = TTestServers::NewGroup("dovra.test.fresh");
    ASSERT_FALSE(fresh.empty());
    const size_t before = Groups.AllGroups.size();
    c.FetchList(false);
    ASSERT_TRUE(Idle(c));
    ASSERT_NE(Find(fresh), nullptr);
    EXPECT_EQ(Find(fresh)->GetSubState(), gsNew);
    EXPECT_EQ(Groups.AllGroups.size(), before + 1);
    EXPECT_GE(ReadLastUpdated("srv"), since);
}

} // namespace
