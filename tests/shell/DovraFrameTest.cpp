// The main window on the offscreen platform: its menus from the fixture's
// servers and folders, children made once and activated, the task bar
// following them, menus merged, popups and keys from their names, and
// [Opened] and [Metrics] across a restart.
#include "dialogs/KeyMapModel.h"
#include "dialogs/SettingsDialog.h"
#include "dialogs/ToolDialogs.h"
#include "frame/FolderList.h"
#include "frame/Profiles.h"
#include "model/Bag.h"
#include "model/Folder.h"
#include "model/Startup.h"
#include "platform/IniFile.h"
#include "platform/SecretBackend.h"
#include "shell/ActionBinder.h"
#include "shell/ChildForm.h"
#include "shell/TaskBar.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace {

using Strings = std::vector<std::string>;
using DovraFrameTest = TFrameTest;

// Looks the active child up afresh at each call. Opening or closing a window can change it, so
// tests that need one window for longer keep the returned pointer in a local.
TChildForm* Active(TDovraFrame& f)
{
    return f.ActiveChild();
}

// Whole caption lists are compared, so order and separators count as much as the names. The
// transfer menu repeats the folder menu entry by entry with "-> " in front, except for the
// separator and "&New", which stay as they are.
TEST_F(DovraFrameTest, MenusFromServersAndFolders)
{
    Open();
    EXPECT_EQ(Captions(*frame_->ServerMenu()), (Strings{"&New...", "local", "backup"}));
    EXPECT_EQ(Captions(*frame_->FolderMenu()),
              (Strings{"&Outbox", "&Sent", "-", "&New", "Keep", "/Binaries/", "Letters"}));
    EXPECT_EQ(Captions(*frame_->TransferMenu()),
              (Strings{"-> &Outbox", "-> &Sent", "-", "&New", "-> Keep", "-> /Binaries/", "-> Letters"}));
    EXPECT_EQ(frame_->objectName().toStdString(), "TDovraFrame");
    // The fixture's [Opened]: the server, then the folder.
    EXPECT_EQ(TaskCaptions(), (Strings{"local", "Keep"}));
}

TEST_F(DovraFrameTest, ChildrenAreMadeOnceAndActivated)
{
    Open();
    TProfile& local = *FindProfile("local");
    // The indexes used further down rely on Children() following the order of creation: local is 0
    // and Keep 1 from the start, then dovra.test becomes 2, Outbox 3 and Folders 4.
    ASSERT_EQ(frame_->Children().size(), 2u);
    EXPECT_EQ(Active(*frame_)->Caption(), "Keep");
    frame_->OpenGroupsWindow(local);
    EXPECT_EQ(frame_->Children().size(), 2u);
    EXPECT_EQ(Active(*frame_)->Caption(), "local");
    EXPECT_TRUE(frame_->TaskBar()->ButtonOf(Active(*frame_))->isChecked());

    TGrpInfo group;
    group.Name = "dovra.test";
    // Offline: the real window asks no server.
    frame_->OpenGroupWindow(local, group, 1);
    // The repeated call must find the window that the first one made. A second window for the same
    // server and group would show up as another "dovra.test" in the captions.
    frame_->OpenGroupWindow(local, group, 1);
    EXPECT_EQ(TaskCaptions(), (Strings{"local", "Keep", "dovra.test"}));
    // The window's caption carries the server in front, while the task button shows just the
    // group's name; the button's tooltip keeps the full caption, so groups of the same name on two
    // servers can be told apart.
    EXPECT_EQ(Active(*frame_)->Caption(), "local :: dovra.test");
    EXPECT_EQ(frame_->TaskBar()->ButtonOf(Active(*frame_))->toolTip().toStdString(), "local :: dovra.test");

    // A folder window made without activation stays behind.
    frame_->OpenFolderWindow(*FolderList[0].second, false);
    EXPECT_EQ(Active(*frame_)->Caption(), "local :: dovra.test");
    // Of the two articles windows only the active one holds the keys.
    EXPECT_EQ(Active(*frame_)->Actions().Find("acaMarkAllRead")->shortcut(), QKeySequence(QStringLiteral("Shift+F8")));
    // Index 3 is the Outbox window just made without activation. Its action exists but has an
    // empty shortcut, since a key held by two windows at once would be ambiguous to Qt.
    EXPECT_TRUE(frame_->Children()[3]->Actions().Find("acaMarkAllRead")->shortcut().isEmpty());
    frame_->OpenFoldersWindow();
    // The Outbox window already exists, so this call just brings it forward. That is why Outbox is
    // listed once and still stands before Folders, which was made after it.
    frame_->OpenFolderWindow(*FolderList[0].second, true);
    EXPECT_EQ(Active(*frame_)->Caption(), "Outbox");
    EXPECT_EQ(TaskCaptions(), (Strings{"local", "Keep", "dovra.test", "Outbox", "Folders"}));

    // A task button brings its window forward, a minimised one restored.
    QMdiSubWindow* keep = frame_->SubWindowOf(frame_->Children()[1]);
    keep->showMinimized();
    frame_->TaskBar()->ButtonOf(frame_->Children()[1])->trigger();
    EXPECT_EQ(Active(*frame_)->Caption(), "Keep");
    EXPECT_FALSE(keep->isMinimized());
    EXPECT_TRUE(frame_->IsServerOpen(local));
}

TEST_F(DovraFrameTest, TaskButtonsFollowTheChildren)
{
    Open();
    frame_->OpenFoldersWindow();
    EXPECT_EQ(TaskCaptions(), (Strings{"local", "Keep", "Folders"}));
    frame_->SubWindowOf(frame_->Children()[1])->close();
    // Lets the events posted by the close be delivered before the task bar is read.
    QApplication::processEvents();
    EXPECT_EQ(TaskCaptions(), (Strings{"local", "Folders"}));
    // Each isChecked() adds 0 or 1, so the sum is the number of buttons that are down. It must be
    // exactly 1: closing Keep may leave neither a stale pressed button nor none at all.
    int down = 0;
    for (QWidget* w : frame_->TaskBar()->Forms())
        down += frame_->TaskBar()->ButtonOf(w)->isChecked();
    EXPECT_EQ(down, 1);
    frame_->acmTabsExecute();
    // isVisibleTo() asks whether the bar would show if the frame did, so the result depends on the
    // toggle and not on whether the frame itself is on screen. The second call below has to undo
    // the first.
    EXPECT_FALSE(frame_->TaskBar()->isVisibleTo(frame_.get()));
    frame_->acmTabsExecute();
    EXPECT_TRUE(frame_->TaskBar()->isVisibleTo(frame_.get()));
}

TEST_F(DovraFrameTest, ChildMenusMergeWhileActive)
{
    Open();
    const Strings frameMenus = {"&Server", "F&older", "&Transfer", "S&pecial", "&Window", "&Help"};
    // Keep (an articles window of a folder) is active.
    EXPECT_EQ(MenuBarTitles(), (Strings{"&Server", "F&older", "&Transfer", "S&pecial", "&Group", "&Article",
                                        "&View", "Fi&lter", "&Window", "&Help"}));
    // Switching children must take out the menus of the one left behind as well as put in those of
    // the new one: "&Article", "&View" and "Fi&lter" go with Keep. A child's menus stand between
    // "S&pecial" and "&Window".
    frame_->OpenGroupsWindow(*FindProfile("local"));
    EXPECT_EQ(MenuBarTitles(), (Strings{"&Server", "F&older", "&Transfer", "S&pecial", "&Group", "&Window", "&Help"}));
    frame_->OpenFoldersWindow();
    EXPECT_EQ(MenuBarTitles(), (Strings{"&Server", "F&older", "&Transfer", "S&pecial", "&Organize", "&Window",
                                        "&Help"}));
    for (TChildForm* c : frame_->Children())
        frame_->SubWindowOf(c)->close();
    QApplication::processEvents();
    // With no child left the bar must be back to the frame's own six menus, with nothing remaining
    // from the windows that were closed.
    EXPECT_EQ(MenuBarTitles(), frameMenus);
    EXPECT_TRUE(frame_->Children().empty());
}

TEST_F(DovraFrameTest, WindowMenuListsTheChildren)
{
    Open();
    // The signal is emitted by hand, so that the slots that bring the menu up to date run without
    // a popup opening and blocking the test.
    frame_->WindowMenu()->aboutToShow();
    const Strings items = Captions(*frame_->WindowMenu());
    EXPECT_EQ(items, (Strings{"Tile &Horizontally", "Tile &Vertically", "&Cascade", "&Arrange Icons", "Show Tabs",
                              "Open Folders", "-", "&1 local", "&2 Keep"}));
    // The last item is "&2 Keep", the window that is active after the start, so the check mark
    // belongs there.
    EXPECT_TRUE(frame_->WindowMenu()->actions().back()->isChecked());
    // Tiling vertically puts the windows side by side: equal tops, and the first ends left of
    // where the second begins. Tiling horizontally stacks them, so there the bottom of the first
    // lies above the top of the second.
    frame_->TileVertically();
    const auto a = frame_->SubWindowOf(frame_->Children()[0])->geometry();
    const auto b = frame_->SubWindowOf(frame_->Children()[1])->geometry();
    EXPECT_EQ(a.top(), b.top());
    EXPECT_LT(a.right(), b.left());
    frame_->TileHorizontally();
    EXPECT_LT(frame_->SubWindowOf(frame_->Children()[0])->geometry().bottom(),
              frame_->SubWindowOf(frame_->Children()[1])->geometry().top());
}

TEST_F(DovraFrameTest, PopupsFromActionNames)
{
    // Copy and Write come before Open({}), which starts on the data folder as the test has left
    // it. Written later, the popup list would miss the start of the frame.
    Copy("main");
    dir_.Write("Dovra.ini", "[Popups]\r\nGroupList=acgSubs, acaMarkAllRead ,-,ACMSAVENEWSRC,nonsense\r\n");
    Open({});
    frame_->OpenGroupsWindow(*FindProfile("local"));
    TChildForm* groups = Active(*frame_);
    // The listed actions stand in front of the groups window's own items.
    EXPECT_EQ(Captions(*groups->Popup()),
              (Strings{"Subscribe", "-", "Save Newsrc", "Open &Special...\tCtrl+Enter",
                       "Reload Read Articles\tShift+Enter", "Open &Offline...\tAlt+Enter", "-", "&Rename",
                       "&Edit read", "&Add group manually", "&Delete"}));
    // Pointers are compared, not captions: the popup holds the very QAction objects of the window
    // and the frame, so their enabled state, text and handler are shared. Index 1 is the
    // separator, hence 0 and 2.
    EXPECT_EQ(groups->Popup()->actions()[0], groups->Actions().Find("acgSubs"));
    EXPECT_EQ(groups->Popup()->actions()[2], frame_->MainActions().Find("acmSaveNewsrc"));
    // The default list of the articles window.
    frame_->OpenFolderWindow(*FolderList[2].second, true);
    EXPECT_EQ(Captions(*Active(*frame_)->Popup()), (Strings{"Mark All Read", "Mark All Unread", "Select All", "-"}));
}

TEST_F(DovraFrameTest, KeysFollowTheActiveChild)
{
    Copy("main");
    // An entry with a key replaces the default, and an entry left empty takes the key away:
    // acmTabs ends up without a shortcut. An action that is not mentioned, such as acmFolders,
    // keeps its default Shift+F12.
    dir_.Write("keys.ini", "[Group]\r\nacgSubs=Alt+B\r\n[Main]\r\nacmTabs=\r\n");
    Open({});
    TProfile& local = *FindProfile("local");
    TProfile& backup = *FindProfile("backup");
    frame_->OpenGroupsWindow(local);
    TChildForm* first = Active(*frame_);
    EXPECT_EQ(first->Actions().Find("acgSubs")->shortcut(), QKeySequence(QStringLiteral("Alt+B")));
    EXPECT_TRUE(frame_->MainActions().Find("acmTabs")->shortcut().isEmpty());
    EXPECT_EQ(frame_->MainActions().Find("acmFolders")->shortcut(), QKeySequence(QStringLiteral("Shift+F12")));
    frame_->OpenGroupsWindow(backup);
    TChildForm* second = Active(*frame_);
    EXPECT_EQ(second->Actions().Find("acgSubs")->shortcut(), QKeySequence(QStringLiteral("Alt+B")));
    // Both groups windows have an acgSubs action of their own. Were Alt+B left on the first, Qt
    // would find two actions for one key and trigger neither.
    EXPECT_TRUE(first->Actions().Find("acgSubs")->shortcut().isEmpty());
    // Only the active window holds its keys.
    frame_->OpenFolderWindow(*FolderList[2].second, true);
    TChildForm* articles = Active(*frame_);
    EXPECT_EQ(articles->Actions().Find("acaMarkAllRead")->shortcut(), QKeySequence(QStringLiteral("Shift+F8")));
    EXPECT_TRUE(second->Actions().Find("acgCatchUp")->shortcut().isEmpty());

    // A binding set in the mapping dialog takes effect at once and is
    // written with every other key of the sections it shows.
    struct TMapping final : IKeysDialog {
        // Stands in for the user: finds the row with the wanted id, chooses it, presses the key
        // and confirms with Set, once for each of the two actions. The row must be chosen before
        // the key is pressed, as Press is not told which row it is meant for.
        TModalResult Execute(TKeyMapModel& Model) override
        {
            for (const auto& [id, key] : {std::pair{"acmTabs", "Ctrl+T"}, std::pair{"acaMarkAllRead", "Alt+R"}})
                for (size_t i = 0; i < Model.Rows().size(); ++i)
                    if (Model.Rows()[i].Id == id) {
                        Model.Choose(int32_t(i));
                        Model.Press(TextToShortCut(key));
                        Model.Set();
                    }
            return mrOk;
        }
    } mapping;
    frame_->SetKeysDialog(&mapping);
    frame_->acmKeysExecute();
    EXPECT_EQ(frame_->MainActions().Find("acmTabs")->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    EXPECT_EQ(articles->Actions().Find("acaMarkAllRead")->shortcut(), QKeySequence(QStringLiteral("Alt+R")));
    // Whatever IniFile holds in memory is dropped first, so that the checks below see what was
    // really written to keys.ini.
    IniFile::ForgetAll();
    IniFile keys(dir_.File("keys.ini"));
    // The four reads cover three origins: acmTabs was just set in the dialog, acmFolders and
    // acaSelectAll are defaults that keys.ini never named before, and acgSubs came from the file
    // at the start and must survive the rewrite.
    EXPECT_EQ(keys.ReadString("Main", "acmTabs"), "Ctrl+T");
    EXPECT_EQ(keys.ReadString("Main", "acmFolders"), "Shift+F12");
    EXPECT_EQ(keys.ReadString("Article", "acaSelectAll"), "Ctrl+A");
    EXPECT_EQ(keys.ReadString("Group", "acgSubs"), "Alt+B");
}

TEST_F(DovraFrameTest, OpenedAndMetricsComeBackAfterARestart)
{
    Open();
    frame_->OpenFolderWindow(*FolderList[0].second, true);
    TGrpInfo group;
    group.Name = "dovra.test";
    // This window is opened to show that it does not come back. Five windows are open at the
    // restart, but Count is 4 and the captions afterwards lack dovra.test. The entries are
    // numbered from 1, so "4" is Folders.
    frame_->OpenGroupWindow(*FindProfile("local"), group, 1);
    frame_->OpenFoldersWindow();
    frame_->SubWindowOf(frame_->Children()[0])->setGeometry(10, 20, 333, 222);
    Restart();
    IniFile ini(dir_.File("Dovra.ini"));
    EXPECT_EQ(ini.ReadInteger("Opened", "Count", 0), 4);
    EXPECT_EQ(ini.ReadString("Opened", "4"), "Folders");
    EXPECT_EQ(TaskCaptions(), (Strings{"local", "Keep", "Outbox", "Folders"}));
    EXPECT_EQ(frame_->SubWindowOf(frame_->Children()[0])->geometry(), QRect(10, 20, 333, 222));
    EXPECT_TRUE(MetricsBag->Exists("main"));
    EXPECT_TRUE(MetricsBag->Exists("A:local"));
}

TEST_F(DovraFrameTest, ExitStopsWhenAWindowRefuses)
{
    Open();
    frame_->OpenFoldersWindow();
    frame_->Children()[1]->RefuseClose = true; // Keep, an articles window
    // One refusal stops the whole exit: all three windows are still there, and Closing is false
    // again, so the frame goes on as before and can be closed later.
    EXPECT_FALSE(frame_->close());
    EXPECT_FALSE(frame_->Closing);
    EXPECT_EQ(frame_->Children().size(), 3u);
    frame_->Children()[1]->RefuseClose = false;
    // Now Keep agrees to close, but the groups window's newsrc fails to save. The answer No stops
    // the exit at that point. FailNewsrc stays set for the last attempt, where Yes lets the frame
    // close in spite of the failure.
    frame_->Children()[0]->FailNewsrc = true;
    boxes_.Answers = {mrNo};
    EXPECT_FALSE(frame_->close());
    EXPECT_EQ(TaskCaptions(), (Strings{"local", "Folders"})); // the articles window went first
    boxes_.Answers = {mrYes};
    EXPECT_TRUE(frame_->close());
}

TEST_F(DovraFrameTest, IdleShutDownClosesInOrder)
{
    Open();
    frame_->SpecialMenu(); // the toggle, as the menu item runs it
    for (QAction* a : frame_->SpecialMenu()->actions())
        if (a->objectName() == QStringLiteral("miShutDown"))
            a->trigger();
    ASSERT_TRUE(frame_->IdleShutDown().Enabled());
    // The timer's handler is called directly, so the test does not have to wait for any idle time
    // to pass.
    frame_->ShutDownTimerTimer();
    EXPECT_TRUE(frame_->Children().empty());
    EXPECT_FALSE(frame_->isVisible());
    IniFile ini(dir_.File("Dovra.ini"));
    // Both windows are gone by now, yet the record still counts two. Had the closing left an empty
    // list behind, the next start would bring back no windows.
    EXPECT_EQ(ini.ReadInteger("Opened", "Count", 0), 2);
}

TEST_F(DovraFrameTest, RefusedPowerOffKeepsTheWindow)
{
    Open();
    int asked = 0;
    // Takes the place of the real power-off, so the machine running the test stays on. The
    // returned text is the reason for the refusal, and the frame is expected to show it unchanged
    // as an error.
    frame_->PowerOff = [&] {
        ++asked;
        return std::string("The machine was not switched off: not allowed");
    };
    frame_->IdleShutDown().Action = TIdleAction::PowerOff;
    frame_->IdleShutDown().SetEnabled(true);
    frame_->ShutDownTimerTimer();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(frame_->Children().empty()); // closed in order before the power-off
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_EQ(boxes_.Errors(), (Strings{"The machine was not switched off: not allowed"}));
}

TEST_F(DovraFrameTest, FirstStartWithoutServers)
{
    boxes_.Inputs = {}; // the new-server questions are cancelled
    // No Copy came before, so the data folder holds no servers. The start then asks for one at
    // once, which is why the first box shown is an input; cancelling must still leave a usable
    // frame with "&New..." in its menu.
    Open({});
    EXPECT_EQ(Captions(*frame_->ServerMenu()), (Strings{"&New..."}));
    EXPECT_TRUE(frame_->Children().empty());
    ASSERT_FALSE(boxes_.Shown.empty());
    EXPECT_EQ(boxes_.Shown.front().Kind, "input");
}

TEST_F(DovraFrameTest, NewFolderFromTheMenu)
{
    Open();
    boxes_.Inputs = {"Saved"};
    // Index 3 is the "&New" submenu, after Outbox, Sent and the separator. Its first item asks for
    // the name, which is answered with "Saved".
    QMenu* sub = frame_->FolderMenu()->actions()[3]->menu();
    sub->actions()[0]->trigger();
    EXPECT_EQ(Captions(*frame_->FolderMenu()).back(), "Saved");
    EXPECT_EQ(Captions(*frame_->TransferMenu()).back(), "-> Saved");
    EXPECT_EQ(Active(*frame_)->Caption(), "Saved");
    IniFile::ForgetAll();
    // The count is 4 for Keep, /Binaries/, Letters and Saved. Outbox and Sent appear in the menu
    // too but are not part of this number.
    EXPECT_EQ(IniFile(dir_.File("folders.ini")).ReadInteger("Folders", "count", 0), 4);
}

TEST_F(DovraFrameTest, TransferMenuFollowsTheActiveChild)
{
    Open();
    frame_->OpenGroupsWindow(*FindProfile("local"));
    frame_->TransferMenu()->aboutToShow();
    for (QAction* a : frame_->TransferMenu()->actions())
        if (!a->isSeparator() && !a->menu()) {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }
}

TEST_F(DovraFrameTest, AppendsReachTheFolderWindow)
{
    Open();
    TChildForm* keep = Active(*frame_);
    ASSERT_EQ(keep->Caption(), "Keep");
    frame_->OpenFolderWindow(*FolderList[0].second, true);
    // The message is appended through a TFolder of the test's own, not through the window. The
    // open Keep window has to hear of it all the same, even though Outbox is the active one.
    TFolder folder(*FolderList[2].second);
    TArticle message;
    ASSERT_TRUE(folder.AppendMessage(message, nullptr, 0, "local:dovra.test"));
    EXPECT_EQ(keep->AppendedCount(), 1);
    EXPECT_EQ(Active(*frame_)->AppendedCount(), 0); // the Outbox saw nothing
}

TEST_F(DovraFrameTest, ChangedScoreFileIsOfferedAgain)
{
    Copy("main");
    dir_.Write("Dovra.ini", "[Misc]\r\nScoreFileLoadOpt=1\r\n");
    dir_.Write("score.ini", "% scores\r\n");
    Open({});
    frame_->AppActivate();
    EXPECT_TRUE(boxes_.Dialogs().empty()); // unchanged
    const std::string path = dir_.File("score.ini");
    // The first entry is the access time, left alone by UTIME_OMIT; the second sets the
    // modification time to 1,000,000 seconds after the epoch. Setting it outright avoids depending
    // on the clock's resolution, and since it lies far in the past, a file that became older must
    // count as changed too.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    boxes_.Answers = {mrNo};
    frame_->AppActivate();
    EXPECT_EQ(boxes_.Dialogs(), (Strings{"Score file may have changed.  Reload?"}));
    frame_->AppActivate(); // the new age was recorded: no second question
    EXPECT_EQ(boxes_.Dialogs().size(), 1u);
}

// A secret store that answers from memory and notes how far the start was
// when it was first reached.
class TStartSecrets : public ISecretBackend {
public:
    // Takes a function rather than a number, because the store is made before the frame exists and
    // the count is wanted at the moment of the first read.
    explicit TStartSecrets(std::function<size_t()> children) : children_(std::move(children)) {}
    void Read(const std::string& key, TReadDone done) override
    {
        // The old value is compared, so the count of windows is taken on the first read alone and
        // later reads leave it as it was.
        if (Reads++ == 0)
            ChildrenAtFirstRead = children_();
        // Answers within the call itself, with a text made from the key: "server/local" gives
        // "secret-server/local". Each server's password thus shows which key was asked for.
        done(TSecretStatus::Ok, "secret-" + key);
    }
    void Write(const std::string&, const std::string&, TDone done) override { done(TSecretStatus::Ok); }
    void Remove(const std::string&, TDone done) override { done(TSecretStatus::Ok); }
    int Reads = 0;
    size_t ChildrenAtFirstRead = 0;

private:
    std::function<size_t()> children_;
};

TEST_F(DovraFrameTest, PasswordsAreFetchedOnceTheWindowIsUp)
{
    Copy("main");
    IniFile::ForgetAll();
    TStartupOptions o;
    o.Args = {"/d:" + dir_.Path()};
    InitStartup(o);
    // The frame_ member is still empty while the constructor runs, as it is assigned after
    // make_unique returns. The test for null makes a read that comes too early count 0 windows
    // instead of crashing.
    auto secrets = std::make_unique<TStartSecrets>([this] { return frame_ ? frame_->Children().size() : 0; });
    // The reference is taken before the pointer is moved away. Moving a unique_ptr hands over
    // ownership but leaves the object where it is, so the counters can still be read here.
    TStartSecrets& store = *secrets;
    TConfigEnvironment env;
    env.SecretBackend = std::move(secrets);
    frame_ = std::make_unique<TDovraFrame>(std::move(env));
    EXPECT_EQ(store.Reads, 0); // not while the window is made
    frame_->show();
    EXPECT_EQ(store.Reads, 0);
    // Asked once the windows of the last run are back, and answered before
    // anything could log in: every server has its password.
    ASSERT_TRUE(WaitUntil([&] { return store.Reads == 2; }));
    EXPECT_EQ(store.ChildrenAtFirstRead, 2u);
    for (const char* alias : {"local", "backup"}) {
        ASSERT_TRUE(FindProfile(alias));
        EXPECT_EQ(FindProfile(alias)->Password, std::string("secret-server/") + alias);
    }
}

} // namespace

namespace {

// Answers the settings dialog's calls without a window.
class TFakeSettingsDialog final : public ISettingsDialog {
public:
    // Notes the mode and server of each call in order and returns the prepared Result at once, so
    // a test can play both Cancel and OK.
    TModalResult Open(TConfigOpenMode mode, int32_t server) override
    {
        Calls.emplace_back(mode, server);
        return Result;
    }
    std::vector<std::pair<TConfigOpenMode, int32_t>> Calls;
    TModalResult Result = mrCancel;
};

TEST_F(DovraFrameTest, ShiftOnAServerEditsItInTheSettingsDialogFirst)
{
    Open();
    TFakeSettingsDialog dialog;
    frame_->SetSettingsDialog(&dialog);
    const size_t before = frame_->Children().size();
    // "backup" is the second profile; Cancel leaves it closed.
    frame_->miServerClick(2, true);
    ASSERT_EQ(dialog.Calls.size(), 1u);
    EXPECT_EQ(dialog.Calls[0].first, TConfigOpenMode::Server);
    EXPECT_EQ(dialog.Calls[0].second, 1);
    EXPECT_EQ(frame_->Children().size(), before);
    dialog.Result = mrOk;
    frame_->miServerClick(2, true);
    EXPECT_EQ(Active(*frame_)->Caption(), "backup");
    // Without Shift the dialog stays shut.
    frame_->miServerClick(1, false);
    EXPECT_EQ(dialog.Calls.size(), 2u);
    // The dialog lives on this test's stack while frame_ belongs to the fixture and outlasts the
    // test body, so the frame must let go of the pointer before the function returns.
    frame_->SetSettingsDialog(nullptr);
}

TEST_F(DovraFrameTest, SetupOpensTheSettingsDialogInItsMenuMode)
{
    Open();
    TFakeSettingsDialog dialog;
    frame_->SetSettingsDialog(&dialog);
    QAction* setup = frame_->MainActions().Find("acmConfig");
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->isEnabled());
    // Triggered through the action, so the link from the menu entry to its handler is tested along
    // with the mode.
    setup->trigger();
    ASSERT_EQ(dialog.Calls.size(), 1u);
    EXPECT_EQ(dialog.Calls[0].first, TConfigOpenMode::Normal);
    frame_->SetSettingsDialog(nullptr);
}

TEST_F(DovraFrameTest, AComposerWithTheDefaultNameOpensTheSettingsOnTheIdentities)
{
    Open();
    TFakeSettingsDialog dialog;
    frame_->SetSettingsDialog(&dialog);
    TComposeRequest request;
    request.Profile = ProfileList.front().second.get();
    request.Newsgroups = "dovra.test";
    frame_->OpenComposer(request);
    // The dialog need not have been called by the time OpenComposer returns, so the test waits for
    // the first call before reading it; indexing an empty Calls would be undefined.
    ASSERT_TRUE(WaitUntil([&] { return !dialog.Calls.empty(); }));
    EXPECT_EQ(dialog.Calls[0].first, TConfigOpenMode::Identities);
    frame_->SetSettingsDialog(nullptr);
}

} // namespace
