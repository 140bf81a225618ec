// The groups window's server conversation against a small scripted server:
// the list parsed whatever the chunks it comes in, counts, errors, the
// recount queue and the timer.
#include "frame/GroupsConversation.h"

#include "frame/UnreadCount.h"
#include "model/Settings.h"
#include "tests/frame/ConversationFixture.h"
#include "tests/frame/ListServer.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Points the profile at a scripted server on this machine. Server is a member, so it already
// exists when SetUp asks for its port, and each test sets its replies before the first request.
class GroupsConversation : public TConversationTest {
protected:
    void SetUp() override
    {
        TConversationTest::SetUp();
        Profile.Host = "127.0.0.1";
        Profile.Port = Server.Port();
    }
    bool WaitIdle(TGroupsConversation& c)
    {
        return WaitUntil([&] { return !c.Busy(); });
    }
    TListServer Server;
};

// The unread count is the size of first to last less the read articles inside it. For 100 to 120
// that is 21 numbers; "1-110" covers 100 to 110, which is 11 of them, and leaves 10. Adding
// 115-118 takes away 4 more and leaves 6.
TEST(CountUnread, RangesAgainstTheServersNumbers)
{
    // Overlaps count once: "3,1-4,2-3" covers only 1 to 4, so 6 of 10 remain. Spaces are allowed:
    // "1 - 5 , 9" reads 6 articles and leaves 4. Article 0 lies outside each range and changes
    // nothing.
    struct {
        const char* read;
        int32_t first, last, unread;
    } cases[] = {
        {"1-110", 100, 120, 10},
        {"1-110,0,115-118", 100, 120, 6},
        {"", 100, 120, 21},
        {"0,5-7", 1, 10, 7},
        {"3,1-4,2-3", 1, 10, 6},   // unsorted and overlapping items
        {"1-x,5", 1, 10, 9},       // an item that does not read is passed over
        {"1-10", 0, 0, 0},         // an empty group
        {"", -1, -1, 0},           // not counted yet
        {"1-1000000000", 1, 2147483647, 2147483647 - 1000000000},
        {"1 - 5 , 9", 1, 10, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountUnread(c.read, c.first, c.last), c.unread) << c.read << " " << c.first << "-" << c.last;
}

TEST_F(GroupsConversation, ListSplitAtEveryByteGivesTheSameGroups)
{
    // Mixes plain entries with names repeated in another case, a doubled leading dot, a number
    // that does not parse and an empty group, whose last article is below its first.
    Server.Body = "comp.lang.c 120 100 y\r\n"
                  "Known.Group 50 10 y\r\n"
                  "..dotted 5 1 y\r\n"
                  "bad.numbers x 1 y\r\n"
                  "known.group 60 20 y\r\n"
                  "alt.new 9 1 n\r\n"
                  "ALT.NEW 9 1 n\r\n"
                  "empty.group 0 1 y\r\n"
                  ".\r\n";
    std::vector<std::string> want;
    // Runs from 0 to the full size, so the cut falls before, inside and after every line, line
    // ends and the closing dot included.
    for (size_t split = 0; split <= Server.Body.size(); ++split) {
        OpenWith("known.group! 1-5\r\nvanished.group!\r\nmy.group: 1-3\r\n");
        Server.Split = split;
        // Host lives through all the rounds, so without this the removals would pile up.
        Host.Removed.clear();
        TGroupsConversation c(Groups, Pool, Host);
        c.FetchList(true);
        ASSERT_TRUE(WaitIdle(c)) << split;
        std::vector<std::string> got;
        for (auto& g : Groups.AllGroups)
            got.push_back(g->Name + " " + std::to_string(g->GetSubState()) + " " + std::to_string(g->Low) +
                          "-" + std::to_string(g->High) + " " + std::to_string(g->TotalCount));
        // The first round sets the pattern for the others, and the pattern itself is checked
        // against fixed values after the loop.
        if (want.empty())
            want = got;
        EXPECT_EQ(got, want) << "split at " << split;
        // 8 counts the lines before the closing dot, including repeated names and the two entries
        // that make no record, ..dotted and bad.numbers. The 3 new ones are comp.lang.c, alt.new
        // and empty.group.
        EXPECT_EQ(Host.Status.back(), "Finished. 8 groups found (3 new)") << split;
    }
    // The chunks did arrive apart: rows were told more often than once per list.
    EXPECT_GT(Host.Growths, int(Server.Body.size()) + 1);
    // Known under another case: updated, name kept; the first line's numbers
    // set the total, the second keeps it. The vanished unsubscribed group goes.
    EXPECT_EQ(want, (std::vector<std::string>{"my.group 1 -1--1 -1", "known.group 0 20-60 41",
                                              "comp.lang.c 2 100-120 21", "alt.new 2 1-9 9",
                                              "empty.group 2 1-0 0"}));
    EXPECT_TRUE(Groups.NewsrcDirty);
    // my.group is not in the list either but is subscribed, so it stays, with its numbers still at
    // -1.
    EXPECT_EQ(Host.Removed, (std::vector<std::string>{"vanished.group"}));
    EXPECT_EQ(Server.Commands.back(), "LIST");
    EXPECT_FALSE(ReadLastUpdated("srv").empty());
}

TEST_F(GroupsConversation, AHundredThousandGroupsMakeOneRecordEach)
{
    constexpr int kGroups = 100000;
    std::string newsrc, body;
    for (int i = 0; i < kGroups; ++i) {
        const std::string name = "big.group" + std::to_string(i);
        if (i % 2 == 0)
            newsrc += name + "!\r\n";
        // The known half comes back in capitals, and every tenth line twice.
        std::string listed = i % 2 == 0 ? "BIG.GROUP" + std::to_string(i) : name;
        body += listed + " 20 10 y\r\n";
        // Every multiple of ten is even, so these second lines always repeat a known group, this
        // time in its own case and with a higher last article.
        if (i % 10 == 0)
            body += name + " 30 10 y\r\n";
    }
    body += ".\r\n";
    OpenWith(newsrc);
    Server.Body = body;
    Server.Split = body.size() / 3;
    TGroupsConversation c(Groups, Pool, Host);
    c.FetchList(true);
    ASSERT_TRUE(WaitUntil([&] { return !c.Busy(); }, 60000));
    EXPECT_EQ(Groups.AllGroups.size(), size_t(kGroups));
    // 100000 groups plus 10000 repeated lines are found, and the 50000 odd numbers are new.
    EXPECT_EQ(Host.Status.back(), "Finished. 110000 groups found (50000 new)");
    // Group 0 was listed twice and takes the later 30, while group 2 was listed once and has 20.
    EXPECT_EQ(Find("big.group0")->High, 30);
    EXPECT_EQ(Find("big.group2")->High, 20);
    EXPECT_EQ(Find("big.group2")->GetSubState(), gsUnsubscribed);
}

TEST_F(GroupsConversation, NewGroupsSinceTheLastFetchAndNoPrune)
{
    OpenWith("old.group!\r\n");
    Server.Body = "fresh.group 3 1 y\r\n.\r\n";
    TGroupsConversation c(Groups, Pool, Host);
    // No LastUpdated yet: the whole list, but nothing removed.
    c.FetchList(false);
    ASSERT_TRUE(WaitIdle(c));
    EXPECT_EQ(Server.Commands.back(), "LIST");
    EXPECT_NE(Find("old.group"), nullptr);
    // The stored text goes into the command unchanged, with GMT after it.
    WriteLastUpdated("srv", "261227 001500");
    c.FetchList(false);
    ASSERT_TRUE(WaitIdle(c));
    EXPECT_EQ(Server.Commands.back(), "NEWGROUPS 261227 001500 GMT");
    // A reply of new groups says nothing about older ones, so old.group must stay though it is not
    // in it.
    EXPECT_NE(Find("old.group"), nullptr);
    // fresh.group came in both replies and still has one record.
    EXPECT_EQ(Names().size(), 2u);
}

TEST_F(GroupsConversation, AListCutShortKeepsGroupsAndTheOldDate)
{
    OpenWith("vanished.group!\r\n");
    WriteLastUpdated("srv", "200101 000000");
    Server.Body = "a.b 3 1 y\r\n"; // no end line: the server goes away
    Server.Split = Server.Body.size();
    TGroupsConversation c(Groups, Pool, Host);
    c.FetchList(true);
    // Waiting for a.b makes sure part of the list was taken in before the connection is dropped.
    ASSERT_TRUE(WaitUntil([&] { return Find("a.b") != nullptr; }));
    c.Disconnect();
    EXPECT_FALSE(c.Busy());
    EXPECT_NE(Find("vanished.group"), nullptr);
    // Keeping the old date lets a later fetch ask again from the same point, so no group is
    // skipped.
    EXPECT_EQ(ReadLastUpdated("srv"), "200101 000000");
}

TEST_F(GroupsConversation, CountsEverySubscribedGroupAndGoesOnPast411)
{
    // b.gone gets no scripted reply and so draws the 411, and d.off is unsubscribed and not
    // counted.
    OpenWith("a.one: 1-110\r\nb.gone: 1-3\r\nc.three: 1-110,0,115-118\r\nd.off!\r\n");
    Server.GroupReplies["a.one"] = "211 10 100 120 a.one";
    Server.GroupReplies["c.three"] = "211 30 100 120 c.three";
    Settings.UpdateCountInterval = 30;
    TGroupsConversation c(Groups, Pool, Host);
    c.CountAll(true);
    ASSERT_TRUE(WaitUntil([&] { return Host.CountRunsDone == 1; }));
    EXPECT_FALSE(c.Busy());
    EXPECT_EQ(Find("a.one")->UnreadCount, 10); // cut to the reply's count
    // 100 to 120 holds 21 articles, of which 100-110 and 115-118 are read, so 21 - 11 - 4 = 6. The
    // reply's 30 is larger and does not cut it.
    EXPECT_EQ(Find("c.three")->UnreadCount, 6);
    EXPECT_EQ(Find("c.three")->TotalCount, 30);
    // A group the server does not know keeps its -1 and does not end the run.
    EXPECT_EQ(Find("b.gone")->UnreadCount, -1);
    EXPECT_EQ(Host.Counted, (std::vector<std::string>{"a.one", "c.three"}));
    // The setting is in minutes and the timer in milliseconds.
    EXPECT_EQ(Host.TimerMs, 30 * 60000);
    EXPECT_NE(std::find(Host.Status.begin(), Host.Status.end(), "411 no such group"), Host.Status.end());
}

TEST_F(GroupsConversation, UnforcedRequestsNeedAnOpenIdleConnection)
{
    OpenWith("a.one: 1-110\r\n");
    Server.GroupReplies["a.one"] = "211 10 100 120 a.one";
    TGroupsConversation c(Groups, Pool, Host);
    // Neither a timer tick nor a recount may open a connection by itself, so both do nothing here.
    c.UpdateTimerTick();
    EXPECT_FALSE(c.Busy());
    c.Recount(*Find("a.one"));
    EXPECT_FALSE(c.Busy());
    EXPECT_TRUE(Host.Counted.empty());
    // Once a forced request has left a connection open, both run.
    c.CountSelection(Find("a.one"));
    ASSERT_TRUE(WaitIdle(c));
    // Drops the forced count, so that what follows shows one entry for the tick and one for the
    // recount.
    Host.Counted.clear();
    c.UpdateTimerTick();
    ASSERT_TRUE(WaitIdle(c));
    c.Recount(*Find("a.one"));
    ASSERT_TRUE(WaitIdle(c));
    EXPECT_EQ(Host.Counted, (std::vector<std::string>{"a.one", "a.one"}));
}

TEST_F(GroupsConversation, ARecountDuringARunWaitsAndTheRunGoesOn)
{
    OpenWith("a.one:\r\nb.two:\r\nc.three:\r\n");
    for (const char* n : {"a.one", "b.two", "c.three"})
        Server.GroupReplies[n] = std::string("211 5 1 5 ") + n;
    TGroupsConversation c(Groups, Pool, Host);
    c.CountAll(true);
    ASSERT_TRUE(c.Busy());
    // An articles window closes on c.three while a.one is being counted.
    c.Recount(*Find("c.three"));
    ASSERT_TRUE(WaitUntil([&] { return Host.Counted.size() == 4; }));
    // c.three appears twice: once in its turn in the run, then for the recount that waited until
    // the run was over.
    EXPECT_EQ(Host.Counted, (std::vector<std::string>{"a.one", "b.two", "c.three", "c.three"}));
    // The recount is not a run of its own, so the number stays at 1.
    EXPECT_EQ(Host.CountRunsDone, 1);
}

TEST_F(GroupsConversation, SelectionRunAndTheLock)
{
    OpenWith("a.one:\r\nb.two:\r\nc.three:\r\n");
    for (const char* n : {"a.one", "c.three"})
        Server.GroupReplies[n] = std::string("211 5 1 5 ") + n;
    TGroupsConversation c(Groups, Pool, Host);
    // The group passed to CountSelection is counted along with the selected one, and before it.
    Host.Selection = {Find("c.three")};
    c.CountSelection(Find("a.one"));
    // A second request while the first holds the connection does nothing.
    c.FetchList(true);
    c.CountAll(true);
    ASSERT_TRUE(WaitIdle(c));
    // b.two is absent, and neither group repeats, so CountAll was dropped rather than queued.
    EXPECT_EQ(Host.Counted, (std::vector<std::string>{"a.one", "c.three"}));
    EXPECT_EQ(Host.ListsStarted, 0);
}

TEST_F(GroupsConversation, NothingStartsWhileClosingAndAFreedGroupIsLeftAlone)
{
    OpenWith("a.one:\r\nb.two:\r\n");
    Server.GroupReplies["a.one"] = "211 5 1 5 a.one";
    Server.GroupReplies["b.two"] = "211 5 1 5 b.two";
    TGroupsConversation c(Groups, Pool, Host);
    // The host and the conversation each have a closing flag, and either one alone stops a request
    // from starting, even a forced one.
    Host.Closing = true;
    c.CountAll(true);
    EXPECT_FALSE(c.Busy());
    Host.Closing = false;
    c.Closing = true;
    c.FetchList(true);
    EXPECT_FALSE(c.Busy());
    c.Closing = false;
    c.CountAll(true);
    // Called while the run is under way. a.one is never reported as counted, and the run still
    // goes on to b.two and finishes.
    c.Forget(*Find("a.one"));
    ASSERT_TRUE(WaitUntil([&] { return Host.CountRunsDone == 1; }));
    EXPECT_EQ(Host.Counted, (std::vector<std::string>{"b.two"}));
}

TEST_F(GroupsConversation, TimerFollowsTheSetting)
{
    TGroupsConversation c(Groups, Pool, Host);
    Settings.UpdateCountInterval = 0;
    c.RestartUpdateTimer();
    // An interval of 0 gives a timer of 0, so 0 is passed on and not raised to some minimum.
    EXPECT_EQ(Host.TimerMs, 0);
    Settings.UpdateCountInterval = 30;
    c.RestartUpdateTimer();
    EXPECT_EQ(Host.TimerMs, 1800000);
}

TEST_F(GroupsConversation, AnErrorStopsTheRunWithTheErrorBox)
{
    OpenWith("a.one:\r\n");
    // Unlike 411, this reply ends the run: one error box, no finished run and an empty status
    // line.
    Server.GroupReplies["a.one"] = "502 go away";
    TGroupsConversation c(Groups, Pool, Host);
    c.CountAll(true);
    ASSERT_TRUE(WaitIdle(c));
    EXPECT_EQ(boxes_.Errors().size(), 1u);
    EXPECT_EQ(Host.CountRunsDone, 0);
    EXPECT_EQ(Host.Status.back(), "");
}

} // namespace
