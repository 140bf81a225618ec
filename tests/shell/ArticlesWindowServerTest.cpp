// The articles window inside the main window against INN: a test group
// opened from the groups window shows its articles killed, scored, threaded
// and sorted; the filter box narrows the list and Undo brings it back;
// closing commits the read state into the newsrc file; reopening offline
// shows the cached headers; Esc during a download asks the Kill questions.
// With DOVRA_SCREENS_DIR set it also saves the window's picture.
#include "articles/ui/ArticlesWindow.h"
#include "controls/MyComboBox.h"
#include "controls/MyListView.h"
#include "frame/Configuration.h"
#include "frame/Profiles.h"
#include "frame/ui/GroupsWindow.h"
#include "model/Settings.h"
#include "platform/IniFile.h"
#include "scoring/Plonker.h"
#include "shell/ChildForm.h"
#include "shell/WindowOpeners.h"
#include "tests/servers/InnPoster.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServers.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

class ArticlesWindowServer : public TFrameTest {
protected:
    // Posts the test group: a discussion of three, a question with its
    // answer, a scored subject, a three-part set and a killed poster.
    bool PostGroup()
    {
        name_ = TTestServers::NewGroup("dovra.test.aw");
        if (name_.empty())
            return false;
        const std::string tag = name_.substr(name_.rfind('.') + 1);
        auto id = [&](const char* local) { return "<" + std::string(local) + "." + tag + "@aw.dovra.test>"; };
        struct {
            const char *from, *subject, *local;
            std::string refs;
        } posts[] = {
            {"Alice <alice@a.example>", "Road works", "a", ""},
            {"Bob <bob@b.example>", "Re: Road works", "b", id("a")},
            {"Carol <carol@c.example>", "Re: Road works", "c", id("a") + " " + id("b")},
            {"Dan <dan@d.example>", "A question", "q", ""},
            {"Eve <eve@e.example>", "Re: A question", "r", id("q")},
            {"Spammer <spam@s.example>", "Buy now", "s", ""},
            {"Fay <fay@f.example>", "Something important", "i", ""},
            {"Bin <bin@b.example>", "holiday.zip (1/3)", "p1", ""},
            {"Bin <bin@b.example>", "holiday.zip (2/3)", "p2", ""},
            {"Bin <bin@b.example>", "holiday.zip (3/3)", "p3", ""},
        };
        TInnPoster inn;
        for (const auto& p : posts)
            if (!inn.Post(name_, p.from, p.subject, id(p.local), p.refs))
                return false;
        return WaitUntil([&] { return inn.Count(name_) >= 10; }, 20000);
    }
    void Start()
    {
        Copy("main");
        dir_.Write("score.ini", "[^dovra\\.test\\.]\r\nScore: 100\r\nSubject: important\r\n");
        dir_.Write("plonker.ini", "");
        Open({});
        PlonkList->Add("Spammer", "spam@s.example", 0, false);
        TChildForm* child = frame_->FindChild(TChildIdentity::Groups("local"));
        ASSERT_NE(child, nullptr);
        groups_ = qobject_cast<TGroupsWindow*>(child->Content());
        ASSERT_NE(groups_, nullptr);
    }
    TArticlesWindow* Window() const
    {
        TChildForm* c = frame_->FindChild(TChildIdentity::Newsgroup("local", name_));
        return c ? qobject_cast<TArticlesWindow*>(c->Content()) : nullptr;
    }
    bool Loaded(size_t articles)
    {
        return WaitUntil(
            [&] {
                TArticlesWindow* w = Window();
                return w && !w->Model().ConnectionHeld() && w->Model().Lists().Articles.size() >= articles;
            },
            20000);
    }
    void CloseWindow()
    {
        TChildForm* c = frame_->FindChild(TChildIdentity::Newsgroup("local", name_));
        ASSERT_NE(c, nullptr);
        frame_->SubWindowOf(c)->close();
        QApplication::processEvents();
        ASSERT_EQ(frame_->FindChild(TChildIdentity::Newsgroup("local", name_)), nullptr);
    }
    std::vector<std::string> Subjects() const
    {
        std::vector<std::string> out;
        TMyListView& list = *Window()->Hdrs();
        for (int i = 0; i < list.ItemCount(); ++i)
            out.push_back(list.GetItem(i).Caption.toStdString());
        return out;
    }

    std::string name_;
    TGroupsWindow* groups_ = nullptr;
};

TEST_F(ArticlesWindowServer, OpenFilterCloseCommitAndReopenOffline)
{
    REQUIRE_NNTP();
    ASSERT_TRUE(PostGroup());
    Start();
    TGrpInfo& group = groups_->Model().AddNewGroup(name_);
    group.SetStorageMode(smHeaders);
    groups_->Model().OpenGroupByName(name_);
    ASSERT_TRUE(Loaded(9));
    TArticlesWindow& w = *Window();
    const TArticleLists& lists = w.Model().Lists();
    EXPECT_TRUE(boxes_.Errors().empty());

    // Killed, scored, threaded, sorted by date.
    EXPECT_EQ(lists.Articles.size(), 9u);
    for (const auto& a : lists.Articles)
        EXPECT_NE(a->FromName(), "Spammer");
    EXPECT_TRUE(lists.Threaded);
    EXPECT_EQ(lists.TopLevel.size(), 4u); // the discussion, the question, the scored one, the set
    EXPECT_EQ(lists.AllStats.SetCount, 1);
    EXPECT_EQ(lists.AllStats.CompleteSets, 1);
    const std::vector<std::string> rows = Subjects();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "Road works");
    bool scored = false;
    for (int i = 0; i < w.Hdrs()->ItemCount(); ++i)
        if (w.Hdrs()->GetItem(i).Caption == QStringLiteral("Something important"))
            scored = w.Hdrs()->GetItem(i).SubItems[hcScore - 1] == QStringLiteral("100");
    EXPECT_TRUE(scored);
    EXPECT_EQ(lists.SortColumn, w.Model().Props().SortOn);

    if (const char* out = std::getenv("DOVRA_SCREENS_DIR")) {
        QMdiSubWindow* sub =
            frame_->SubWindowOf(frame_->FindChild(TChildIdentity::Newsgroup("local", name_)));
        sub->resize(900, 560);
        frame_->resize(1000, 700);
        QApplication::processEvents();
        frame_->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/articles-window.png"));
    }

    // The filter box narrows (unthreaded, as it filters the articles
    // themselves); Undo brings every article back.
    w.FilterBox()->setEditText(QStringLiteral("important"));
    EXPECT_EQ(w.Hdrs()->ItemCount(), 1);
    w.UpdateActions();
    QAction* undo = w.Action("acvUndoFilter");
    ASSERT_TRUE(undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(w.Hdrs()->ItemCount(), 9);
    EXPECT_TRUE(lists.ViewIsArticles());

    // Two articles read; the close writes their numbers into the record,
    // Save Newsrc into the file.
    TArticle* first = nullptr;
    TArticle* scoredOne = nullptr;
    for (const auto& a : lists.Articles) {
        if (a->Subject() == "Road works")
            first = a.get();
        if (a->Subject() == "Something important")
            scoredOne = a.get();
    }
    ASSERT_NE(first, nullptr);
    ASSERT_NE(scoredOne, nullptr);
    const int32_t n1 = first->Number, n2 = scoredOne->Number;
    w.Model().MarkRead(first, true, true);
    w.Model().MarkRead(scoredOne, true, true);
    CloseWindow();
    const std::string expected = std::to_string(std::min(n1, n2)) + "," + std::to_string(std::max(n1, n2));
    EXPECT_EQ(group.ReadRanges.substr(0, expected.size()), expected);
    ASSERT_TRUE(groups_->SaveNewsrc());
    const std::string newsrc = ReadFile(FindProfile("local")->NewsRC);
    EXPECT_NE(newsrc.find(name_ + ": " + group.ReadRanges), std::string::npos) << newsrc;

    // Offline: the cached headers, read marks kept.
    frame_->OpenGroupWindow(*FindProfile("local"), group, 1);
    ASSERT_TRUE(Loaded(9));
    TArticlesWindow& again = *Window();
    EXPECT_EQ(again.Model().Lists().Articles.size(), 9u);
    int read = 0;
    for (const auto& a : again.Model().Lists().Articles) {
        EXPECT_TRUE(a->HasFlag(afOld));
        read += a->IsRead() ? 1 : 0;
    }
    EXPECT_EQ(read, 2);
    CloseWindow();
}

TEST_F(ArticlesWindowServer, EscDuringADownloadAsksTheKillQuestions)
{
    REQUIRE_NNTP();
    ASSERT_TRUE(PostGroup());
    Start();
    groups_->Model().AddNewGroup(name_);
    groups_->Model().OpenGroupByName(name_);
    TArticlesWindow* w = Window();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->Model().ConnectionHeld()); // connecting
    boxes_.Answers = {mrNo};
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w->Hdrs(), &esc);
    const auto dialogs = boxes_.Dialogs();
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back(), "Kill connection #1 ?");
    // Still open; the download goes on to its end.
    ASSERT_TRUE(Loaded(9));
    EXPECT_NE(Window(), nullptr);
    // Closing while nothing runs asks nothing more.
    boxes_.Shown.clear();
    CloseWindow();
    EXPECT_TRUE(boxes_.Dialogs().empty());
}

TEST_F(ArticlesWindowServer, EveryOpenModeMakesTheRealWindow)
{
    REQUIRE_NNTP();
    ASSERT_TRUE(PostGroup());
    Start();
    TGrpInfo& group = groups_->Model().AddNewGroup(name_);
    struct {
        TGroupOpenMode mode;
        size_t articles; // loaded
    } cases[] = {
        {TGroupOpenMode::New, 9},
        {TGroupOpenMode::Reload, 9},
        {TGroupOpenMode::Special, 0}, // the range form answers Cancel
        {TGroupOpenMode::Offline, 0}, // nothing cached
    };
    // The range form is the real one: Cancel, as the user would.
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    cancel.start(20);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        frame_->Openers().OpenGroupWindow(*FindProfile("local"), group, c.mode);
        TChildForm* child = frame_->FindChild(TChildIdentity::Newsgroup("local", name_));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->OpenMode, uint8_t(c.mode));
        ASSERT_NE(Window(), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return !Window()->Model().ConnectionHeld(); }, 20000));
        if (c.articles)
            ASSERT_TRUE(Loaded(c.articles));
        EXPECT_EQ(Window()->Model().Lists().Articles.size(), c.articles);
        CloseWindow();
        group.ReadRanges.clear();
    }
}

} // namespace
