// The groups window's conversation against a news server with 100,000
// groups more than usual (dovra.big.000000 to dovra.big.099999, made once
// by scripts/test-servers.sh biggroups and kept): one full list takes them
// all, once each; their counts come in; NEWGROUPS still finds a group made
// afterwards among them, and no big group twice.
#include "frame/GroupsConversation.h"

#include "model/Settings.h"
#include "net/NNTP.h"
#include "platform/DateTime.h"
#include "tests/frame/ConversationFixture.h"
#include "tests/frame/NntpStub.h"
#include "tests/support/TestServers.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unordered_set>

namespace {

constexpr size_t kBigGroups = 100000;

bool IsBigGroup(const std::string& name)
{
    static const std::string prefix = "dovra.big.";
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

class BigGroupListServer : public TConversationTest {
protected:
    void SetUp() override
    {
        TConversationTest::SetUp();
        Settings = TSettings();
        Settings.TZDays = LocalOffsetDays(NowUtc());
        Profile.Host = TTestServers::NntpHost();
        Profile.Port = TTestServers::NntpPort();
    }
    // The step returns at once when the groups are there already.
    static bool MakeBigGroups()
    {
        const char* src = std::getenv("DOVRA_SOURCE_DIR");
        const std::string script = std::string(src && *src ? src : ".") + "/scripts/test-servers.sh";
        return std::system(("bash '" + script + "' biggroups").c_str()) == 0;
    }
    bool Idle(TGroupsConversation& c)
    {
        return WaitUntil([&] { return !c.Busy(); }, 120000);
    }
    void Subscribe(const std::string& name)
    {
        TGrpInfo* g = Find(name);
        ASSERT_NE(g, nullptr) << name;
        Groups.Subscribed.push_back(g);
        g->SetSubState(gsSubscribed);
        Groups.SubscribedChanged();
    }
};

TEST_F(BigGroupListServer, ListsCountsAndNewGroupsAmongAHundredThousand)
{
    REQUIRE_NNTP();
    ASSERT_TRUE(MakeBigGroups()) << "scripts/test-servers.sh biggroups failed";
    OpenWith("dovra.big.012345: 1-1\r\n");
    TGroupsConversation c(Groups, Pool, Host);
    c.FetchList(true);
    ASSERT_TRUE(Idle(c));
    ASSERT_TRUE(boxes_.Errors().empty()) << boxes_.Errors().front();

    std::unordered_set<std::string> big;
    size_t bigRecords = 0;
    for (auto& g : Groups.AllGroups)
        if (IsBigGroup(g->Name)) {
            ++bigRecords;
            big.insert(g->Name);
        }
    EXPECT_EQ(bigRecords, kBigGroups);
    EXPECT_EQ(big.size(), kBigGroups);
    for (const char* name : {"dovra.big.000000", "dovra.big.099999", "dovra.test"})
        EXPECT_NE(Find(name), nullptr) << name;
    // The newsrc's group keeps its record and state; the others are new.
    EXPECT_EQ(Find("dovra.big.012345")->GetSubState(), gsSubscribed);
    EXPECT_EQ(Find("dovra.big.054321")->GetSubState(), gsNew);

    // Counts of a few, as INN answers GROUP for each.
    const std::vector<std::string> counted = {"dovra.big.000000", "dovra.big.054321", "dovra.big.099999"};
    for (const std::string& name : counted)
        Subscribe(name);
    c.CountAll(true);
    ASSERT_TRUE(WaitUntil([&] { return Host.CountRunsDone == 1; }, 30000));
    TNNTP& probe = Pool.AcquireNNTP(Profile, nullptr);
    ASSERT_TRUE(probe.IsConnected());
    for (const std::string& name : counted) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SelectAndWait(probe, name));
        const TGrpInfo* g = Find(name);
        EXPECT_EQ(g->TotalCount, probe.Count);
        EXPECT_EQ(g->Low, probe.First);
        EXPECT_EQ(g->High, probe.Last);
        EXPECT_EQ(g->UnreadCount, 0);
    }
    probe.SetInUse(false);

    // A group made after the fetch comes with NEWGROUPS, and none of the big
    // ones again. (Other tests on the same server may make groups meanwhile,
    // so the fresh one need not be alone.)
    const std::string fresh = TTestServers::NewGroup("dovra.test.afterbig");
    ASSERT_FALSE(fresh.empty());
    const size_t before = Groups.AllGroups.size();
    c.FetchList(false);
    ASSERT_TRUE(Idle(c));
    ASSERT_NE(Find(fresh), nullptr);
    EXPECT_EQ(Find(fresh)->GetSubState(), gsNew);
    ASSERT_GT(Groups.AllGroups.size(), before);
    std::unordered_set<std::string> names;
    for (auto& g : Groups.AllGroups)
        EXPECT_TRUE(names.insert(g->Name).second) << g->Name;
    for (size_t i = before; i < Groups.AllGroups.size(); ++i) {
        EXPECT_FALSE(IsBigGroup(Groups.AllGroups[i]->Name)) << Groups.AllGroups[i]->Name;
        EXPECT_EQ(Groups.AllGroups[i]->GetSubState(), gsNew) << Groups.AllGroups[i]->Name;
    }
}

} // namespace
