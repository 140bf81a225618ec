// The real groups and folders windows inside the main window: a newsrc that
// cannot be written keeps the groups window open, and the folders window's
// commands reach folders.ini through the main window.
#include "articles/ui/ArticlesWindow.h"
#include "controls/MyListView.h"
#include "frame/FolderList.h"
#include "frame/FolderRegistry.h"
#include "frame/Profiles.h"
#include "frame/ui/FoldersWindow.h"
#include "frame/ui/GroupsWindow.h"
#include "model/Folder.h"
#include "platform/IniFile.h"
#include "platform/Stream.h"
#include "shell/ChildForm.h"
#include "shell/WindowOpeners.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Strings = std::vector<std::string>;
using WindowChildren = TFrameTest;

// The close is tried twice. The first attempt must fail to save and leave the same child in place,
// and the second must save and remove it once the path is free again.
TEST_F(WindowChildren, AnUnwritableNewsrcKeepsTheGroupsWindowOpen)
{
    Open(); // the fixture opens the groups window of "local"
    TChildForm* child = frame_->FindChild(TChildIdentity::Groups("local"));
    ASSERT_NE(child, nullptr);
    auto* groups = qobject_cast<TGroupsWindow*>(child->Content());
    ASSERT_NE(groups, nullptr);
    // The server without groups asked for the whole list; the fake boxes said no.
    EXPECT_EQ(boxes_.Dialogs().size(), 1u);

    groups->Model().AddNewGroup("dovra.test");
    const std::string newsrc = FindProfile("local")->NewsRC;
    // The plain file goes first because create_directories can't make a folder beneath a regular
    // file. The non-empty folder left at that path then can't be opened for writing, nor replaced
    // by renaming a file onto it.
    std::filesystem::remove(newsrc);
    std::filesystem::create_directories(newsrc + "/held"); // a folder where the file goes
    // The dialog from opening the window is still recorded, so clearing here makes the later count
    // cover this close alone.
    boxes_.Shown.clear();
    frame_->SubWindowOf(child)->close();
    QApplication::processEvents();
    // The pointer is compared, not just tested for null, so a window closed and opened again would
    // not pass.
    EXPECT_EQ(frame_->FindChild(TChildIdentity::Groups("local")), child);
    EXPECT_EQ(TaskCaptions().front(), "local");
    EXPECT_EQ(boxes_.Errors().size(), 1u);

    // remove_all is needed because the folder holds "held", and a plain remove refuses a folder
    // that isn't empty.
    std::filesystem::remove_all(newsrc);
    frame_->SubWindowOf(child)->close();
    QApplication::processEvents();
    EXPECT_EQ(frame_->FindChild(TChildIdentity::Groups("local")), nullptr);
    // rfind with position 0 can match only at the start, so it gives 0 when the file begins with
    // "dovra.test:" and npos otherwise.
    EXPECT_EQ(ReadFile(newsrc).rfind("dovra.test:", 0), 0u);
}

// The flag is first set by hand both ways, then through a real change and a real save. No event
// loop turn lies between a change and its check, so the action has to follow at once.
TEST_F(WindowChildren, SaveNewsrcFollowsTheNewsrcChangeFlag)
{
    Open();
    TChildForm* child = frame_->FindChild(TChildIdentity::Groups("local"));
    ASSERT_NE(child, nullptr);
    auto* groups = qobject_cast<TGroupsWindow*>(child->Content());
    ASSERT_NE(groups, nullptr);
    QAction* save = frame_->MainActions().Find("acmSaveNewsrc");
    ASSERT_NE(save, nullptr);
    groups->Model().Groups().SetNewsrcDirty(true);
    EXPECT_TRUE(save->isEnabled());
    groups->Model().Groups().SetNewsrcDirty(false);
    EXPECT_FALSE(save->isEnabled());
    groups->Model().AddNewGroup("dovra.test");
    EXPECT_TRUE(save->isEnabled());
    // ASSERT matters here: after a failed save the flag could still be set, and the last check
    // would say nothing about the action.
    ASSERT_TRUE(groups->SaveNewsrc());
    EXPECT_FALSE(save->isEnabled());
}

// The link is held by reference across the closing of the window, so it must stay at the same
// address while the groups model it points to goes away.
TEST_F(WindowChildren, TheServersNewsrcLinkOutlivesItsGroupsWindow)
{
    Open();
    TChildForm* child = frame_->FindChild(TChildIdentity::Groups("local"));
    ASSERT_NE(child, nullptr);
    auto* groups = qobject_cast<TGroupsWindow*>(child->Content());
    ASSERT_NE(groups, nullptr);
    TServerNewsrcLink& link = frame_->Openers().NewsrcLinkOf(*FindProfile("local"));
    EXPECT_EQ(link.Attached(), &groups->Model().Groups());
    link.NewsrcChanged();
    EXPECT_TRUE(groups->Model().Groups().NewsrcDirty);
    // NewsrcChanged has just marked the newsrc as changed. Saving it first means the close below
    // starts with nothing left to write.
    ASSERT_TRUE(groups->SaveNewsrc());
    frame_->SubWindowOf(child)->close();
    QApplication::processEvents();
    // processEvents does not by itself deliver deleteLater requests made outside a running event
    // loop. Sending them by hand destroys the closed window before the link is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(frame_->FindChild(TChildIdentity::Groups("local")), nullptr);
    // The same link, now without a groups model: its calls change nothing.
    EXPECT_EQ(&frame_->Openers().NewsrcLinkOf(*FindProfile("local")), &link);
    EXPECT_EQ(link.Attached(), nullptr);
    // No expectation follows these two calls. With Attached() null they have to return without
    // reaching for the destroyed groups model.
    link.AddKilledRanges("dovra.test", "1-3");
    link.NewsrcChanged();
}

// One folder is created, renamed and deleted in turn, each step starting from the row the one
// before it left focused. After each command the file is read again and compared with the list.
TEST_F(WindowChildren, FoldersWindowCommandsReachFoldersIni)
{
    Open();
    frame_->OpenFoldersWindow();
    TChildForm* child = frame_->ActiveChild();
    ASSERT_EQ(child->Kind(), TChildKind::Folders);
    auto* folders = qobject_cast<TFoldersWindow*>(child->Content());
    ASSERT_NE(folders, nullptr);
    EXPECT_EQ(child->Menus().front()->title(), QStringLiteral("&Organize"));
    TMyListView& lv = *folders->List();
    // The list holds two rows more than folders.ini has entries: 5 against 3 here, and 6 against 4
    // once a folder has been added.
    ASSERT_EQ(lv.ItemCount(), 5);
    // Reads the folder names in file order. Keys run from "1" to count, and a missing count reads
    // as 0 and gives an empty list. Each name is the text before the first comma; an entry without
    // a comma is taken whole.
    auto folderIni = [&] {
        IniFile::ForgetAll();
        IniFile ini(dir_.File("folders.ini"));
        Strings out;
        for (int i = 1; i <= ini.ReadInteger("Folders", "count", 0); ++i) {
            const std::string entry = ini.ReadString("Folders", std::to_string(i));
            out.push_back(entry.substr(0, entry.find(',')));
        }
        return out;
    };
    // UpdateActions comes first so that the enabled state matches the row focused now. A failed
    // ASSERT returns from this lambda only, so the test itself goes on to the next check.
    auto run = [&](TFoldersCommand c) {
        folders->UpdateActions();
        ASSERT_TRUE(folders->Action(c)->isEnabled()) << int(c);
        folders->Action(c)->trigger();
    };

    lv.FocusItem(2);
    // The command asks for a name through InputQuery, which takes this one. With an empty queue
    // the fake box would cancel and no folder would be made.
    boxes_.Inputs = {"Saved"};
    run(TFoldersCommand::NewArchive);
    EXPECT_EQ(folderIni(), (Strings{"Keep", "Binaries", "Letters", "Saved"}));
    EXPECT_EQ(lv.ItemCount(), 6);
    // Rows count from 0, so 5 is the new sixth row. Rename and Delete below rely on this focus and
    // choose no row themselves.
    EXPECT_EQ(lv.FocusedIndex(), 5);

    boxes_.Inputs = {"Kept"};
    run(TFoldersCommand::Rename);
    EXPECT_EQ(folderIni(), (Strings{"Keep", "Binaries", "Letters", "Kept"}));
    EXPECT_EQ(lv.GetItem(5).Caption, QStringLiteral("Kept"));
    // The main window's folder menu has to show the new name too, not only the list and the file.
    EXPECT_EQ(Captions(*frame_->FolderMenu()).back(), "Kept");

    // A queued yes is needed because the fake box never answers yes by itself.
    boxes_.Answers = {mrYes};
    run(TFoldersCommand::Delete);
    EXPECT_EQ(folderIni(), (Strings{"Keep", "Binaries", "Letters"}));
    EXPECT_EQ(lv.ItemCount(), 5);
}

} // namespace

namespace {

// The folder windows are the real articles window: a folder's columns, the
// folder commands, and the outbox without the newsgroup ones.
TEST_F(WindowChildren, FolderWindowsAreArticlesWindows)
{
    Open(); // the fixture opens the folder Keep
    TChildForm* keep = frame_->FindChild(TChildIdentity::FolderWindow("Keep", mkFolder));
    ASSERT_NE(keep, nullptr);
    auto* w = qobject_cast<TArticlesWindow*>(keep->Content());
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->Model().IsNewsgroup());
    // The column ids are shared by all articles windows, while the captions depend on what is
    // shown: hcScore reads "Server" in a folder.
    EXPECT_EQ(w->Hdrs()->ColumnAt(hcScore)->Caption().toStdString(), "Server");
    EXPECT_EQ(w->Hdrs()->ColumnAt(hcNumber)->Caption().toStdString(), "Newsgroup");
    EXPECT_EQ(keep->Menus().size(), 4u);
    EXPECT_FALSE(w->Action("acaPost")->isVisible());
    EXPECT_FALSE(w->Action("acaCatchUp")->isVisible());

    frame_->OpenFolderWindow(*FolderList[0].second, true); // the outbox
    auto* outbox = qobject_cast<TArticlesWindow*>(frame_->ActiveChild()->Content());
    ASSERT_NE(outbox, nullptr);
    // The same column that names a sender elsewhere names the recipient here, so the caption also
    // shows that the outbox was recognised.
    EXPECT_EQ(outbox->Hdrs()->ColumnAt(hcFrom)->Caption().toStdString(), "Recipient");
    EXPECT_TRUE(outbox->Action("acaSend")->isVisible());
    EXPECT_FALSE(outbox->Action("acaFollowUp")->isVisible());
    // Closed like any child, asking nothing.
    boxes_.Shown.clear();
    frame_->SubWindowOf(frame_->ActiveChild())->close();
    QApplication::processEvents();
    EXPECT_TRUE(boxes_.Dialogs().empty());
}

// The Transfer menu moves the articles window's selection into the folder
// chosen, through the child.
TEST_F(WindowChildren, TheTransferMenuMovesTheSelectionIntoAFolder)
{
    Open();
    TChildForm* keep = frame_->FindChild(TChildIdentity::FolderWindow("Keep", mkFolder));
    ASSERT_NE(keep, nullptr);
    auto* w = qobject_cast<TArticlesWindow*>(keep->Content());
    ASSERT_NE(w, nullptr);
    // One message stored in Keep, shown after a refresh.
    {
        // The message is stored through a separate TFolder, in a block of its own so that this
        // object is gone before the window reads the folder again.
        TArenaPtr arena = TArenaPtr::Create();
        TArticle a(arena);
        a.SetSubject("moved along");
        a.SetMessageId("<moved@transfer.test>");
        a.SetFromName("Poster");
        a.SetFromAddress("p@example.com");
        a.Date = 45000.0;
        const std::string text = "Subject: moved along\r\n\r\nbody\r\n";
        TMemoryStream m;
        m.WriteBuffer(text);
        TFolder folder(*FolderList[size_t(TFolderRegistry::IndexOf("Keep"))].second);
        // The length passed is that of the whole text, headers and line ends included: 30 bytes
        // here.
        ASSERT_TRUE(folder.AppendMessage(a, &m, int32_t(text.size()), "srv:dovra.test"));
    }
    // The window was opened before the message was stored, so it has to load the folder again
    // before there is a row to select.
    w->Action("acaRefresh")->trigger();
    // The rows may arrive only while events are being processed, so the count is polled instead of
    // checked once.
    ASSERT_TRUE(WaitUntil([&] { return w->Hdrs()->ItemCount() == 1; }));
    w->Hdrs()->setFocus();
    w->Action("acaSelectAll")->trigger();
    frame_->miTransferClick(TFolderRegistry::IndexOf("Letters"));
    // The move runs as a batch, and Letters can be checked only after it has ended.
    ASSERT_TRUE(WaitUntil([&] { return !w->Batch().Running(); }));
    // Letters is opened through a TFolder of its own, so the check covers what was stored and not
    // what a window shows.
    TFolder letters(*FolderList[size_t(TFolderRegistry::IndexOf("Letters"))].second);
    TArticleList list;
    ASSERT_TRUE(letters.LoadIndex(list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->Subject(), "moved along");
}

} // namespace
