// The groups window model driving its conversation against a scripted
// server: what the window shows during and after a list fetch and a count
// run, and Esc while a request runs.
#include "frame/GroupsWindowModel.h"

#include "tests/frame/GroupsWindowFixture.h"
#include "tests/frame/ListServer.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

using V = std::vector<std::string>;
using T = TGroupsTab;
using C = TGroupsCommand;

class GroupsWindowList : public TGroupsWindowTest {
protected:
    void SetUp() override
    {
        // The base SetUp must come first: it sets port 1, which the next line replaces with the
        // port the scripted server listens on.
        TGroupsWindowTest::SetUp();
        Profile.Port = Server.Port();
    }
    // Waits until the running request has ended; the result is false if it is still busy when the
    // wait gives up.
    bool Idle() { return WaitUntil([&] { return !Model.Conversation().Busy(); }); }
    TListServer Server;
};

TEST_F(GroupsWindowList, AFullListShowsAllGroupsUnfilteredAndDropsVanishedOnes)
{
    Open({"my.sub: 1-3", "gone.off!", "kept.off!"}, {"=F", ",:my.sub"});
    Server.Body = "my.sub 10 1 y\r\nkept.off 5 1 y\r\nnew.one 2 1 y\r\n.\r\n";
    Model.Execute(C::SwitchTab);
    Model.FilterChanged("sub", false);
    // The list is fetched only after a question. No leaves the conversation idle, and Yes on the
    // second try starts it.
    boxes_.Answers = {mrNo};
    Model.Execute(C::ListAll);
    EXPECT_FALSE(Model.Conversation().Busy());
    boxes_.Answers = {mrYes};
    Model.Execute(C::ListAll);
    EXPECT_TRUE(Window.BusyCursor);
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(Window.BusyCursor);
    EXPECT_EQ(Window.Shown, T::All);
    EXPECT_FALSE(Model.View().Filtered());
    EXPECT_EQ(Window.FilterBox, "");
    // The reply names two groups from the newsrc and one new one. gone.off is missing from it and
    // disappears, while kept.off stays although it is unsubscribed.
    EXPECT_EQ(Rows(T::All), (V{"my.sub", "kept.off", "new.one"}));
    EXPECT_EQ(Window.lists[int(T::All)].Count, 3);
    EXPECT_EQ(Window.Status, "Finished. 3 groups found (1 new)");
    EXPECT_TRUE(Window.SaveNewsrcEnabled);
    Model.Execute(C::SwitchTab);
    Model.Execute(C::ExpandAll);
    EXPECT_EQ(SubRows(), (V{"[F+]", "my.sub"}));
}

TEST_F(GroupsWindowList, CountsShowInTheSubscribedView)
{
    Open({"a.one: 1-110", "b.two:"});
    // The reply gives count, first and last article number. With 1-110 read and a range of 100 to
    // 120, articles 111 to 120 remain, so 10 are unread; b.two is empty and is later hidden.
    Server.GroupReplies["a.one"] = "211 10 100 120 a.one";
    Server.GroupReplies["b.two"] = "211 0 1 0 b.two";
    Model.Execute(C::SwitchTab);
    Model.Execute(C::AllMsgCount);
    EXPECT_EQ(Window.Shown, T::Subscribed);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Group("a.one")->UnreadCount, 10);
    Model.Execute(C::HideEmpty);
    EXPECT_EQ(SubRows(), (V{"a.one"}));
    // Get Message Count on the selection.
    Group("a.one")->ReadRanges = "1-119";
    Focus("a.one");
    Model.Execute(C::MsgCount);
    ASSERT_TRUE(Idle());
    // Reading up to 119 leaves just article 120.
    EXPECT_EQ(Group("a.one")->UnreadCount, 1);
}

TEST_F(GroupsWindowList, EscAsksBeforeKillingAForcedRequest)
{
    Open({"a.one:"});
    Server.Body = "a.one 3 1 y\r\n"; // the end line never comes
    boxes_.Answers = {mrYes};
    Model.Execute(C::ListAll);
    // Low becomes 1 once the single list line has been taken in. Waiting for that makes sure Esc
    // arrives in the middle of the reply and not before it.
    ASSERT_TRUE(WaitUntil([&] { return Group("a.one")->Low == 1; }));
    boxes_.Answers = {mrNo};
    Model.EscapePressed();
    EXPECT_TRUE(Model.Conversation().Busy());
    boxes_.Answers = {mrYes};
    Model.EscapePressed();
    EXPECT_FALSE(Model.Conversation().Busy());
    // Esc went to the running request, so the window itself was not asked to close.
    EXPECT_EQ(Window.Closes, 0);
    EXPECT_EQ(boxes_.Dialogs().back(), "Kill Socket?");
}

} // namespace
