// The Special menu's commands in the main window: Save Newsrc after the
// articles windows committed, the standard export, reloading and rescoring,
// the keyboard mapping writing keys.ini with the binding working at once,
// the kill-list editor changing plonker.ini, and the search in folders
// finding a word in Sent and opening the hit.
#include "controls/KeyCaptureBox.h"
#include "controls/MyComboBox.h"
#include "controls/MyListView.h"
#include "dialogs/KeyMapModel.h"
#include "dialogs/ToolDialogs.h"
#include "dialogs/ui/KeysForm.h"
#include "dialogs/ui/PlonkForm.h"
#include "dialogs/ui/SearchForm.h"
#include "frame/ArticlesChild.h"
#include "frame/FolderList.h"
#include "frame/GroupsModel.h"
#include "frame/Profiles.h"
#include "frame/ui/GroupsWindow.h"
#include "model/Article.h"
#include "model/Folder.h"
#include "model/Settings.h"
#include "platform/IniFile.h"
#include "platform/Stream.h"
#include "scoring/Plonker.h"
#include "shell/ActionBinder.h"
#include "shell/ChildForm.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QLabel>
#include <QMouseEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

using Strings = std::vector<std::string>;

// An articles window as the commands see it; every call goes to one log.
class TFakeArticles final : public IArticlesChild {
public:
    TFakeArticles(std::string name, Strings& log) : name_(std::move(name)), log_(log) {}
    // The call is logged before OnCommit runs, so the log order is the order in which windows were
    // asked to commit.
    void SaveReadState() override
    {
        log_.push_back("commit " + name_);
        if (OnCommit)
            OnCommit();
    }
    void ReselectScores() override { log_.push_back("reselect " + name_); }
    void ReApplyScores() override { log_.push_back("rescore " + name_); }
    // Offset, position and length are joined by spaces after the window's name; the search test
    // builds the same string to compare.
    void ShowSearchHit(int64_t Offset, int32_t Pos, int32_t Len) override
    {
        log_.push_back("hit " + name_ + " " + std::to_string(Offset) + " " + std::to_string(Pos) + " " +
                       std::to_string(Len));
    }
    // Empty unless a test sets it; it lets a test look at the disk at the moment of a commit.
    std::function<void()> OnCommit;

private:
    std::string name_;
    // A reference, so the log has to outlive the fake.
    Strings& log_;
};

// Sends only the release, to the viewport, where a scroll area gets its mouse events. No press
// goes before it, so the caller picks the row with FocusItem first.
void Release(TMyListView& lv)
{
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(lv.viewport(), &up);
}

// Replaces the articles windows' command interface with logging fakes and drives modal dialogs
// from a timer. Commands are then judged by the log, the files on disk and the live actions.
class ToolCommands : public TFrameTest {
protected:
    // Every folder window gets a fake named after its caption.
    void FakeArticles()
    {
        // The hook captures the fixture, which is sound because TearDown destroys the frame while
        // the fixture's members still exist.
        frame_->ArticlesOf = [this](TChildForm& c) -> IArticlesChild* {
            if (c.Kind() != TChildKind::Articles)
                return nullptr;
            // The first request for a caption makes the fake and later ones get the same one back.
            // Windows with equal captions would share a fake.
            auto& f = fakes_[c.Caption()];
            if (!f)
                f = std::make_unique<TFakeArticles>(c.Caption(), log_);
            return f.get();
        };
    }
    TGroupsWindow* GroupsOf(const char* alias)
    {
        TChildForm* c = frame_->FindChild(TChildIdentity::Groups(alias));
        // Null both when no such window is open and when its content is of another type, so
        // callers assert on it.
        return c ? qobject_cast<TGroupsWindow*>(c->Content()) : nullptr;
    }
    // Runs body against the modal dialog once it is up.
    template <class TForm>
    static void WhenShown(std::function<void(TForm&)> body)
    {
        // Call this before the command that opens the dialog, since that command does not return
        // until the dialog closes. The timer fires from an event loop and waits for a modal widget
        // to appear. The body has to close the dialog itself, and whatever it captures by
        // reference must still be alive then.
        QTimer::singleShot(0, [body] {
            ASSERT_TRUE(WaitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
            auto* f = dynamic_cast<TForm*>(QApplication::activeModalWidget());
            ASSERT_NE(f, nullptr);
            body(*f);
        });
    }

    // Declared before fakes_, so it is destroyed after the fakes that refer to it.
    Strings log_;
    std::map<std::string, std::unique_ptr<TFakeArticles>> fakes_;
};

TEST_F(ToolCommands, SaveNewsrcWritesEveryServerAfterTheArticlesWindowsCommitted)
{
    Open();
    frame_->OpenGroupsWindow(*FindProfile("backup"));
    frame_->OpenFolderWindow(*FolderList[0].second, true);
    std::vector<std::string> newsrcs;
    for (const char* alias : {"local", "backup"}) {
        TGroupsWindow* g = GroupsOf(alias);
        ASSERT_NE(g, nullptr) << alias;
        // Gives each server a change to save. The file is then removed, so finding it later proves
        // that the command wrote it.
        g->Model().AddNewGroup("dovra.test");
        newsrcs.push_back(FindProfile(alias)->NewsRC);
        std::filesystem::remove(newsrcs.back());
    }
    // Children: local, Keep, backup, Outbox; commits go from the last.
    int writtenAtCommit = 0;
    FakeArticles();
    // Asking the hook makes the fakes for Keep (index 1) and Outbox (index 3) now; otherwise the
    // loop below would find an empty map and set no callbacks.
    frame_->ArticlesOf(*frame_->Children()[1]);
    frame_->ArticlesOf(*frame_->Children()[3]);
    for (auto& [name, fake] : fakes_)
        fake->OnCommit = [&] {
            // Each commit adds the number of newsrc files already on disk. With two commits and
            // two files, a total of 0 means that neither was written before the last commit.
            for (const std::string& n : newsrcs)
                writtenAtCommit += std::filesystem::exists(n);
        };
    frame_->acmSaveNewsrcExecute(false);
    // From the last child backwards: Outbox at index 3, then Keep at index 1. The groups windows
    // have no fake and log nothing.
    EXPECT_EQ(log_, (Strings{"commit Outbox", "commit Keep"}));
    EXPECT_EQ(writtenAtCommit, 0);
    for (const std::string& n : newsrcs)
        EXPECT_TRUE(std::filesystem::exists(n)) << n;
    EXPECT_TRUE(boxes_.Errors().empty());
}

TEST_F(ToolCommands, ExportWritesTheStandardFileAndLeavesTheNewsrc)
{
    Open();
    TGroupsWindow* g = GroupsOf("local");
    ASSERT_NE(g, nullptr);
    g->Model().AddNewGroup("dovra.test");
    const std::string newsrc = FindProfile("local")->NewsRC;
    // Both files are removed first, so existence afterwards tells which one the export wrote.
    std::filesystem::remove(newsrc);
    const std::string standard = StandardNewsrcName(newsrc);
    // The two checks after the export would contradict each other if both names were the same
    // file.
    ASSERT_NE(standard, newsrc);
    std::filesystem::remove(standard);
    frame_->acmSaveNewsrcExecute(true);
    EXPECT_FALSE(std::filesystem::exists(newsrc));
    EXPECT_TRUE(std::filesystem::exists(standard));
    // The ordinary save still has its change to write.
    EXPECT_TRUE(g->Model().Groups().NewsrcDirty);
}

TEST_F(ToolCommands, ReloadReselectsEveryWindowAndRescoresOnlyTheActiveOneFromTheMenu)
{
    Open();
    frame_->OpenFolderWindow(*FolderList[0].second, true); // Keep, then Outbox active
    FakeArticles();
    struct TCase {
        const char* Name;
        const char* File;
        bool FromMenu;
        Strings Calls;
    };
    // Only a menu reload of a readable file rescores the active Outbox, and Keep is merely
    // reselected. From the dialog, or with the unclosed bracket in the last case, both are
    // reselected. Outbox comes first each time, as the later child.
    const TCase cases[] = {
        {"menu", "% fine\r\n", true, {"rescore Outbox", "reselect Keep"}},
        {"add-score dialog", "% fine\r\n", false, {"reselect Outbox", "reselect Keep"}},
        {"broken file", "[alt.test\r\n", true, {"reselect Outbox", "reselect Keep"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The score file's folder may not exist yet. The path is then made relative, because dir_
        // writes below its own root.
        std::filesystem::create_directories(std::filesystem::path(Settings.ScoreFileName).parent_path());
        dir_.Write(std::filesystem::relative(Settings.ScoreFileName, dir_.Path()).string(), c.File);
        // The log is cleared for each case, so each is compared with its own calls alone.
        log_.clear();
        boxes_.Shown.clear();
        frame_->acmReloadScoreExecute(c.FromMenu);
        EXPECT_EQ(log_, c.Calls);
    }
    log_.clear();
    frame_->MainActions().Find("acmRescore")->trigger();
    // The rescore command touches the active window only: Keep does not appear, not even as a
    // reselect.
    EXPECT_EQ(log_, (Strings{"rescore Outbox"}));
}

TEST_F(ToolCommands, KeyboardMappingWritesKeysIniAndTheBindingWorksAtOnce)
{
    Open();
    frame_->OpenFolderWindow(*FolderList[2].second, true);
    // Kept for later: this open window has to lose its Mark All Read key without being reopened.
    TChildForm* articles = frame_->ActiveChild();
    QAction* tabs = frame_->MainActions().Find("acmTabs");
    ASSERT_EQ(tabs->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    WhenShown<TKeysForm>([](TKeysForm& f) {
        // The articles rows come first; find Show Tabs among the main ones.
        TMyListView* lv = f.LV();
        // Stays -1 when no row carries the action's name in its third subitem, which the assertion
        // below catches before the row is used.
        int row = -1;
        for (int i = 0; i < lv->ItemCount(); ++i)
            if (lv->GetItem(i).SubItems.value(2) == QStringLiteral("acmTabs"))
                row = i;
        ASSERT_GE(row, 0);
        EXPECT_EQ(lv->GetItem(0).Caption, QStringLiteral("Articles"));
        lv->FocusItem(row);
        // FocusItem alone is followed by a mouse release here, and only then is the function label
        // checked.
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(lv->viewport(), &up);
        EXPECT_EQ(f.FuncLabel()->text(), QStringLiteral("Main | Show Tabs"));
        // Shift+F8 is the articles window's Mark All Read: it moves here.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F8, Qt::ShiftModifier);
        QApplication::sendEvent(f.HotKey(), &press);
        EXPECT_TRUE(f.UsedLabel()->text().startsWith(QStringLiteral("Articles | "))) << f.UsedLabel()->text().toStdString();
        EXPECT_EQ(f.SetButton()->text(), QStringLiteral("Change"));
        f.SetButton()->click();
        EXPECT_TRUE(f.OkButton()->isEnabled());
        f.OkButton()->click();
    });
    frame_->acmKeysExecute();
    EXPECT_EQ(tabs->shortcut(), QKeySequence(QStringLiteral("Shift+F8")));
    // A key belongs to one action at a time, so moving it leaves the old holder with no shortcut.
    EXPECT_TRUE(articles->Actions().Find("acaMarkAllRead")->shortcut().isEmpty());
    // Makes the reads below come from the file on disk.
    IniFile::ForgetAll();
    IniFile keys(dir_.File("keys.ini"));
    EXPECT_EQ(keys.ReadString("Main", "acmTabs"), "Shift+F8");
    // The default "none" tells a missing entry from one written empty: an unbound action must be
    // stored as an empty value.
    EXPECT_EQ(keys.ReadString("Article", "acaMarkAllRead", "none"), "");
    // Bindings that were not touched are expected in the file as well, in both sections.
    EXPECT_EQ(keys.ReadString("Main", "acmFolders"), "Shift+F12");
    EXPECT_EQ(keys.ReadString("Article", "acaSelectAll"), "Ctrl+A");
    // Pressed in the window, the key now runs Show Tabs.
    QApplication::setActiveWindow(frame_.get());
    ASSERT_TRUE(WaitUntil([&] { return frame_->isActiveWindow(); }));
    // Show Tabs is a toggle: it must be on beforehand for the unchecked state below to prove that
    // the key ran it.
    ASSERT_TRUE(tabs->isChecked());
    QTest::keyClick(frame_->MdiArea(), Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_FALSE(tabs->isChecked());

    // Cancel changes nothing.
    WhenShown<TKeysForm>([](TKeysForm& f) { f.reject(); });
    frame_->acmKeysExecute();
    EXPECT_EQ(tabs->shortcut(), QKeySequence(QStringLiteral("Shift+F8")));
}

TEST_F(ToolCommands, TheKillListEditorRemovesAnEntryFromPlonkerIni)
{
    Copy("main");
    Open({});
    ASSERT_NE(PlonkList, nullptr);
    PlonkList->Add("spammer", "spam@example.com", 0, false);
    PlonkList->Add("troll", "troll@example.com", 0, false);
    // Saved before the editor opens, so the file holds two entries and the single one read back is
    // the editor's work.
    ASSERT_TRUE(PlonkList->Save());
    // The reply has to be waiting before the dialog runs, as the test cannot step in while it is
    // open.
    boxes_.Answers = {mrYes};
    WhenShown<TPlonkForm>([](TPlonkForm& f) {
        EXPECT_EQ(f.LV()->ItemCount(), 2);
        // Row 0 is the spammer, so the troll is the entry that must survive.
        f.LV()->FocusItem(0);
        // The key goes where a user's would: to the dialog's focused list.
        QApplication::setActiveWindow(&f);
        f.LV()->setFocus();
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(f.LV(), &del);
        EXPECT_EQ(f.LV()->ItemCount(), 1);
        f.accept();
    });
    frame_->MainActions().Find("acmViewPlonk")->trigger();
    IniFile::ForgetAll();
    // A fresh list is read from the file, so the check does not rest on what PlonkList holds in
    // memory.
    TPlonker reread(Settings.PlonkFileName);
    ASSERT_EQ(reread.Entries().size(), 1u);
    EXPECT_EQ(reread.Entries()[0].Name, "troll");
}

TEST_F(ToolCommands, SearchInFoldersFindsAWordInSentAndOpensTheHit)
{
    Open();
    FakeArticles();
    {
        // The inner scope ends this folder object before the search opens Sent.
        TFolder sent(*FolderList[1].second);
        for (const char* body : {"nothing here", "the quokka was here"}) {
            TArticle a;
            a.SetSubject(body);
            a.SetFromName("Me");
            // The message is one header, a blank line and the body. For "nothing here" that is 14
            // + 12 = 26 bytes, and the same size goes to both the stream and AppendMessage.
            const std::string text = std::string("Subject: x\r\n\r\n") + body;
            TMemoryStream s;
            s.WriteBuffer(text.data(), int64_t(text.size()));
            ASSERT_TRUE(sent.AppendMessage(a, &s, int32_t(text.size()), ""));
        }
    }
    frame_->MainActions().Find("acmFind")->trigger();
    auto* form = dynamic_cast<TSearchForm*>(frame_->SearchWindowIfMade());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(form->Where()->count(), int(FolderList.size()));
    // Row 1 is Sent, as the rows follow FolderList; the other folders stay out of the search.
    form->Where()->item(1)->setCheckState(Qt::Checked);
    form->Pattern()->setEditText(QStringLiteral("quokka"));
    form->GoButton()->click();
    // The search goes on after the click returns, so results may be read only once it has stopped
    // running.
    ASSERT_TRUE(WaitUntil([&] { return !form->Search().Running(); }));
    // The second article has the word in its subject as well as its body, yet one hit is expected.
    ASSERT_EQ(form->Search().Hits().size(), 1u);
    EXPECT_EQ(form->Hits()->ItemCount(), 1);
    // A copy, so it does not depend on the list of hits once the window is opened and a new search
    // begins.
    const TSearchHit hit = form->Search().Hits()[0];
    EXPECT_EQ(hit.Folder, "Sent");
    form->OpenHit(0);
    EXPECT_EQ(frame_->ActiveChild()->Caption(), "Sent");
    ASSERT_FALSE(log_.empty());
    // The last log entry must carry the hit's own offset and position; 6 is the length of
    // "quokka".
    EXPECT_EQ(log_.back(), "hit Sent " + std::to_string(hit.Offset) + " " + std::to_string(hit.Pos) + " 6");

    // A pattern matching empty text ends too.
    form->Pattern()->setEditText(QStringLiteral("a*"));
    form->GoButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return !form->Search().Running(); }));
    EXPECT_TRUE(form->Search().Finished());
    EXPECT_EQ(form->GoButton()->text(), QStringLiteral("&Start"));

    // A new folder in the registry shows in the list at once.
    boxes_.Inputs = {"Fresh"};
    ASSERT_TRUE(frame_->NewFolder(false, {}));
    // Both sides have grown by one: the registry through NewFolder, and the list without the
    // search window being reopened.
    EXPECT_EQ(form->Where()->count(), int(FolderList.size()));
}

// The pictures of the three dialogs for scripts/screens.sh, taken as the
// commands show them.
TEST_F(ToolCommands, ToolDialogsCanBeSavedAsPictures)
{
    const char* dir = std::getenv("DOVRA_SCREENS_DIR");
    // With the variable unset or empty the path stays empty: the dialogs are still shown and
    // grabbed, but no file is written.
    const QString out = dir && *dir ? QString::fromLocal8Bit(dir) : QString();
    if (!out.isEmpty())
        QDir().mkpath(out);
    auto save = [&](QWidget& w, const char* name) {
        // Lets pending layout and paint work finish before the window is grabbed.
        QApplication::processEvents();
        const QPixmap shot = w.grab();
        EXPECT_FALSE(shot.isNull());
        if (!out.isEmpty())
            EXPECT_TRUE(shot.save(out + QStringLiteral("/") + QString::fromLatin1(name)));
    };
    Open();
    frame_->OpenFolderWindow(*FolderList[1].second, true);
    // The body may capture by reference because acmKeysExecute returns only after the dialog is
    // rejected, with save still in scope.
    WhenShown<TKeysForm>([&](TKeysForm& f) {
        f.LV()->FocusItem(3);
        Release(*f.LV());
        QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
        QApplication::sendEvent(f.HotKey(), &press);
        save(f, "keys.png");
        f.reject();
    });
    frame_->acmKeysExecute();

    for (const char* n : {"spammer", "troll", "flooder"})
        PlonkList->Add(n, std::string(n) + "@example.com", n[0] == 't' ? 46100 : 0, false);
    WhenShown<TPlonkForm>([&](TPlonkForm& f) {
        f.LV()->FocusItem(1);
        save(f, "plonk.png");
        f.accept();
    });
    frame_->acmViewPlonkExecute();

    {
        TFolder sent(*FolderList[1].second);
        // The first two texts contain the word and the third does not, so the picture shows a list
        // with hits.
        for (const char* body : {"a first word", "another word or two words", "no match"}) {
            TArticle a;
            a.SetSubject(body);
            a.SetFromName("Dovra User");
            const std::string text = std::string("Subject: x\r\n\r\n") + body;
            TMemoryStream st;
            st.WriteBuffer(text.data(), int64_t(text.size()));
            ASSERT_TRUE(sent.AppendMessage(a, &st, int32_t(text.size()), ""));
        }
    }
    frame_->acmFindExecute();
    auto* form = dynamic_cast<TSearchForm*>(frame_->SearchWindowIfMade());
    ASSERT_NE(form, nullptr);
    form->CheckAll(true);
    form->Pattern()->setEditText(QStringLiteral("word"));
    form->GoButton()->click();
    // The picture is taken after the search ends, so it shows the finished list.
    ASSERT_TRUE(WaitUntil([&] { return !form->Search().Running(); }));
    save(*form, "search.png");
}

} // namespace

TEST_F(ToolCommands, TestRegexAndAboutOpenTheirWindows)
{
    Copy("main");
    Open({});
    QAction* regex = frame_->MainActions().Find("acmTestRegex");
    ASSERT_TRUE(regex->isEnabled());
    regex->trigger();
    // Finds a window by its exact title among the visible top-level ones; a closed, hidden window
    // does not count.
    const auto shown = [](const QString& title) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == title)
                return w;
        // The cast gives both returns the type QWidget*, which the lambda needs to deduce its
        // result.
        return static_cast<QWidget*>(nullptr);
    };
    QWidget* tester = shown(QStringLiteral("Test Regex"));
    ASSERT_NE(tester, nullptr);
    regex->trigger(); // the same window comes forward again
    // The same pointer shows that the second trigger reused the open window. The lookup takes the
    // first match, so it does not count windows.
    EXPECT_EQ(shown(QStringLiteral("Test Regex")), tester);
    tester->close();

    // Queued before the command, so it runs from the event loop once the About window is up and
    // can close it from there.
    QTimer::singleShot(0, [&] {
        QWidget* about = shown(QStringLiteral("About Dovra"));
        ASSERT_NE(about, nullptr);
        about->close();
    });
    frame_->miAboutClick();
}
