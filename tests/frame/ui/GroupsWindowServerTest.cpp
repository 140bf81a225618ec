// The groups window against the real news server, driven as a user drives
// it: the whole list fetched, a group subscribed, all counts got, Enter on
// the group, and the newsrc written when the window closes.
#include "frame/ui/GroupsWindow.h"

#include "controls/MyListView.h"
#include "frame/ConnectionPool.h"
#include "model/Settings.h"
#include "net/NNTP.h"
#include "platform/DateTime.h"
#include "tests/frame/ui/FormTestSupport.h"
#include "tests/support/TestServers.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <fstream>
#include <sstream>

namespace {

class GroupsWindowServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartFormsIn(dir_);
        Settings = TSettings();
        Settings.TZDays = LocalOffsetDays(NowUtc());
        Settings.UpdateCountInterval = 0;
        Settings.AutoGetMsgCounts = false;
        Profile.Alias = "srv";
        Profile.Host = TTestServers::NntpHost();
        Profile.Port = TTestServers::NntpPort();
        Profile.NewsRC = dir_.File("srv.newsrc");
    }
    int RowOf(TMyListView& list, const std::string& name)
    {
        for (int i = 0; i < list.ItemCount(); ++i)
            if (list.GetItem(i).Caption.toStdString() == name)
                return i;
        return -1;
    }
    QAction* ActionNamed(TGroupsWindow& w, const char* name)
    {
        return w.Actions()[size_t(w.Registry().Find(name))];
    }

    TTempDir dir_;
    TFakeBoxes boxes_;
    TProfile Profile;
    TConnectionPool pool_;
    TRecordingGroupsOpener opener_;
};

TEST_F(GroupsWindowServer, ListSubscribeCountOpenAndClose)
{
    REQUIRE_NNTP();
    TGroupsWindow window(opener_, pool_, nullptr);
    window.resize(800, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // A server without groups asks to fetch the whole list: Yes.
    boxes_.Answers = {mrYes};
    window.OpenServer(Profile);
    ASSERT_TRUE(WaitUntil([&] { return !window.Model().Conversation().Busy(); }, 30000));
    ASSERT_TRUE(boxes_.Errors().empty()) << boxes_.Errors().front();
    ASSERT_EQ(boxes_.Dialogs().size(), 1u);

    // The list shows in the all-groups view, which the fetch brought forward.
    EXPECT_EQ(window.CurrentList(), window.AllList());
    TMyListView& all = *window.AllList();
    for (const char* name : {"dovra.test", "dovra.test.empty", "dovra.test.smoke"})
        EXPECT_GE(RowOf(all, name), 0) << name;
    EXPECT_FALSE(window.StatusText().isEmpty());

    // Subscribe one with its key, then get every count.
    all.setFocus();
    all.FocusItem(RowOf(all, "dovra.test.smoke"));
    QApplication::processEvents();
    QTest::keyClick(&all, Qt::Key_Equal);
    ActionNamed(window, "acgSwitchTab")->trigger();
    TMyListView& subs = *window.SubscribedList();
    const int row = RowOf(subs, "dovra.test.smoke");
    ASSERT_GE(row, 0);
    ActionNamed(window, "acgAllMsgCount")->trigger();
    ASSERT_TRUE(WaitUntil(
        [&] { return !window.Model().Conversation().Busy() && !subs.GetItem(row).SubItems[0].isEmpty(); },
        30000));

    // The unread count is what INN reports for the group.
    TNNTP& probe = pool_.AcquireNNTP(Profile, nullptr);
    ASSERT_TRUE(probe.IsConnected());
    bool selected = false;
    probe.OnGroup = [&](TNNTP&) { selected = true; };
    probe.SelectGroup("dovra.test.smoke");
    ASSERT_TRUE(WaitUntil([&] { return selected; }, 30000));
    probe.OnGroup = nullptr;
    const int32_t unread = probe.Count > 0 ? std::min(probe.Count, probe.Last - probe.First + 1) : 0;
    probe.SetInUse(false);
    const TListItem item = subs.GetItem(row);
    EXPECT_EQ(item.SubItems[0].toStdString(), std::to_string(unread));
    EXPECT_EQ(item.SubItems[1].toStdString(), std::to_string(probe.Count));

    // Enter opens its articles window through the main window.
    subs.setFocus();
    subs.FocusItem(row);
    QApplication::processEvents();
    QTest::keyClick(&subs, Qt::Key_Return);
    EXPECT_EQ(opener_.Opened, (std::vector<std::string>{"dovra.test.smoke/0"}));

    // Closing writes the newsrc: the subscribed group with ":", the others with "!".
    ASSERT_TRUE(window.CloseQuery());
    std::ifstream in(Profile.NewsRC, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = "\n" + read.str();
    EXPECT_NE(text.find("\ndovra.test.smoke:"), std::string::npos);
    EXPECT_NE(text.find("\ndovra.test.empty!"), std::string::npos);
    EXPECT_EQ(text.find("\ndovra.test.empty:"), std::string::npos);
}

} // namespace
