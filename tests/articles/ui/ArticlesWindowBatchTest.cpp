// The articles window's batch on a local folder: Space and the Q-column drag
// queue rows, a queue folder's queue comes back from its index, Decode puts a three-part binary back together in the decode
// folder, Stop ends a run midway (and a new run finishes the file), the
// folder commands wait while a run is on, moving or copying the queue into
// another folder follows the modifier the command ran with, and a move of
// 10,000 messages runs one posted step at a time until Esc stops it; in a
// newsgroup window a run that gets no connection ends with an error, and a
// broken one counts down to its resume, longer after each failure, until
// the gauge click resumes it or Esc ends it.
#include "articles/ui/ArticlesWindow.h"

#include "articles/ui/ArticlesDialogs.h"
#include "articles/ui/ArticlesWindowBatch.h"
#include "controls/ImageList.h"
#include "controls/MyListView.h"
#include "controls/Progress.h"
#include "frame/ConnectionPool.h"
#include "model/CacheBox.h"
#include "model/Folder.h"
#include "model/MailboxFormat.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "tests/articles/BatchHost.h"
#include "tests/frame/ui/FormTestSupport.h"
#include "tests/support/FakeBoxes.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QElapsedTimer>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class TNoDialogs final : public IArticlesDialogs {
public:
    TFilterDialogResult RunFilterDialog(TFilterCriteria&, bool, bool) override
    {
        return TFilterDialogResult::Cancel;
    }
    bool RunStatsForm(TStatsFormData&) override { return false; }
    bool RunDecodeDirDialog(TDecodeDirData& Data) override
    {
        Asked.push_back(Data);
        if (DecodeCancel)
            return false;
        Data = DecodeAnswer.value_or(Data);
        return true;
    }
    std::vector<TDecodeDirData> Asked;
    bool DecodeCancel = false;
    std::optional<TDecodeDirData> DecodeAnswer; // else OK on what was shown
};

template <class F>
bool WaitFor(F Done, int Ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < Ms)
        QTest::qWait(5);
    return Done();
}

std::string ReadFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Binary()
{
    std::string data;
    for (int i = 0; i < 6000; ++i)
        data += char((i * 37 + i / 11) & 0xFF);
    return data;
}

class ArticlesWindowBatchForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartFormsIn(dir_);
        Settings = TSettings();
        Settings.DecodeDir = dir_.Path() + "out/";
        fs::create_directories(dir_.Path() + "out");
        fs::create_directories(TempDir);
        source_ = {"Binaries", dir_.Path() + "binaries.mbx", mkFolder};
        other_ = {"Kept", dir_.Path() + "kept.mbx", mkFolder};
    }
    void TearDown() override { window_.reset(); }

    // The folder of Texts, one message each, in order.
    void FillSource(const std::vector<std::string>& Texts, const std::vector<int32_t>& QueuePos = {})
    {
        TArenaPtr arena = TArenaPtr::Create();
        TFolder folder(source_);
        int n = 0;
        for (const std::string& t : Texts) {
            TArticle a(arena);
            const size_t s = t.find("Subject: ") + 9;
            a.SetSubject(t.substr(s, t.find("\r\n", s) - s));
            a.SetMessageId("<part" + std::to_string(++n) + "@batch.test>");
            a.SetFromName("Poster");
            a.SetFromAddress("p@example.com");
            a.Date = 45000.0 + n;
            a.Lines = 40;
            a.Bytes = int32_t(t.size());
            TMemoryStream m;
            m.WriteBuffer(t);
            ASSERT_TRUE(folder.AppendMessage(a, &m, int32_t(t.size()), "srv:dovra.test"));
        }
        if (QueuePos.empty())
            return;
        // The queue positions are written with the index.
        TArticleList list;
        ASSERT_TRUE(folder.LoadIndex(list));
        ASSERT_EQ(list.size(), QueuePos.size());
        for (size_t i = 0; i < list.size(); ++i)
            list[i]->QueuePos = QueuePos[i];
        folder.Dirty = true;
        ASSERT_TRUE(folder.SaveIndex(list, false));
    }
    void Open()
    {
        window_ = std::make_unique<TArticlesWindow>(dialogs_, nullptr, &images_);
        window_->resize(900, 600);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        window_->doOpen(source_);
        window_->Model().Lists().SetThreaded(false, true);
        window_->Hdrs()->setFocus();
        QApplication::processEvents();
    }
    void SelectAll()
    {
        window_->Hdrs()->setFocus();
        window_->Action("acaSelectAll")->trigger();
    }
    void Press(Qt::Key Key, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        QTest::keyClick(window_->Hdrs(), Key, Mods);
    }
    bool Idle() { return !window_->Batch().Running(); }
    int Rows() { return window_->Hdrs()->ItemCount(); }
    std::string Gauge() { return window_->Gauge()->Text().toStdString(); }
    QPoint QCell(int Row)
    {
        QRect r;
        EXPECT_TRUE(TMyListView::GetSubItemRect(*window_->Hdrs(), Row, hcQueue, TSubItemPart::Bounds, r));
        return r.center();
    }

    // A newsgroup window on a server where nothing listens, with one
    // article queued with Space and Decode run.
    void DecodeInDeadGroup(TConnectionPool* Pool)
    {
        profile_.Alias = "srv";
        profile_.Host = "127.0.0.1";
        profile_.Port = 1;
        group_.Name = "dovra.test.resume";
        window_ = std::make_unique<TArticlesWindow>(dialogs_, nullptr, &images_);
        window_->Model().SetPool(Pool);
        window_->resize(900, 600);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        window_->doConnect(nullptr, profile_, group_, omOffline);
        TArticleLists& l = window_->Model().Lists();
        auto a = l.NewArticle();
        a->SetSubject("wanted");
        a->SetMessageId("<wanted@resume.test>");
        a->Number = 1;
        a->Lines = 10;
        l.Articles.push_back(std::move(a));
        l.ThreadArticles(false, false, false, fkNone);
        ASSERT_EQ(Rows(), 1);
        window_->Hdrs()->setFocus();
        window_->Hdrs()->SetSelected(0, true);
        Press(Qt::Key_Space);
        ASSERT_EQ(window_->Batch().QueueLength(), 1);
        window_->Action("acaDecode")->trigger();
    }

    TTempDir dir_;
    TFakeBoxes boxes_;
    TProfile profile_;
    TGrpInfo group_;
    TNoDialogs dialogs_;
    TImageList images_{16, 16};
    TFolderInfo source_, other_;
    TConnectionPool pool_;
    std::unique_ptr<TArticlesWindow> window_;
};

TEST_F(ArticlesWindowBatchForm, SpaceAndTheQColumnDragQueueRows)
{
    FillSource({"Subject: one\r\n\r\nx\r\n", "Subject: two\r\n\r\ny\r\n", "Subject: three\r\n\r\nz\r\n"});
    Open();
    ASSERT_EQ(Rows(), 3);
    TBatch& b = window_->Batch();
    SelectAll();
    Press(Qt::Key_Space);
    EXPECT_EQ(b.QueueLength(), 3);
    Press(Qt::Key_Space);
    EXPECT_EQ(b.QueueLength(), 0);

    // A drag from the first row's Q cell over the others gives them all the
    // first row's new state.
    QWidget* vp = window_->Hdrs()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QCell(0));
    EXPECT_EQ(b.QueueLength(), 1);
    for (int r = 1; r < 3; ++r) {
        QMouseEvent move(QEvent::MouseMove, QPointF(QCell(r)), vp->mapToGlobal(QPointF(QCell(r))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QCell(2));
    EXPECT_EQ(b.QueueLength(), 3);
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QCell(1));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QCell(1));
    EXPECT_EQ(b.QueueLength(), 2);
    EXPECT_EQ(window_->Hdrs()->GetItem(0).SubItems[hcQueue - 1].toStdString(), "1");
}

// The queue of a queue folder lives in its index: it comes back when the
// folder opens and when Refresh loads the list again.
TEST_F(ArticlesWindowBatchForm, AQueueFoldersQueueComesBackFromItsIndex)
{
    source_.Kind = mkQueue;
    FillSource({"Subject: one\r\n\r\nx\r\n", "Subject: two\r\n\r\ny\r\n", "Subject: three\r\n\r\nz\r\n"},
               {1, -1, 0});
    Open();
    auto subjects = [&] {
        std::vector<std::string> out;
        for (const TArticle* a : window_->Batch().Queue)
            out.emplace_back(a->Subject());
        return out;
    };
    EXPECT_EQ(subjects(), (std::vector<std::string>{"three", "one"}));
    window_->UpdateActions();
    window_->Action("acaRefresh")->trigger();
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(subjects(), (std::vector<std::string>{"three", "one"}));
}

TEST_F(ArticlesWindowBatchForm, DecodeStopsMidwayAndANewRunFinishesTheFile)
{
    const std::string data = Binary();
    FillSource(UUEncodedSet(data, "picture.bin", 3, "picture.bin", "batch.test"));
    Open();
    ASSERT_EQ(Rows(), 3);
    SelectAll();
    Press(Qt::Key_Space);
    ASSERT_EQ(window_->Batch().QueueLength(), 3);
    window_->UpdateActions();
    EXPECT_TRUE(window_->Action("acaPurge")->isEnabled());

    // The first article goes through at once; the next ones are posted, so
    // Stop is seen between them.
    window_->Action("acaDecode")->trigger();
    ASSERT_TRUE(window_->Batch().Running());
    window_->UpdateActions();
    EXPECT_FALSE(window_->Action("acaPurge")->isEnabled());
    EXPECT_FALSE(window_->Action("acaCompact")->isEnabled());
    EXPECT_FALSE(window_->Action("acaRefresh")->isEnabled());
    EXPECT_FALSE(window_->findChild<QToolButton*>(QStringLiteral("bPurge"))->isEnabled());
    EXPECT_FALSE(window_->CanTransfer());
    auto* stop = window_->findChild<QToolButton*>(QStringLiteral("bStop"));
    ASSERT_TRUE(stop->isEnabled());
    stop->click();
    EXPECT_TRUE(Idle());
    EXPECT_EQ(Gauge(), "Stopped.");
    EXPECT_NE(ReadFile(Settings.DecodeDir + "picture.bin").size(), data.size());
    // The rest of the set waits in the queue.
    EXPECT_EQ(window_->Batch().QueueLength(), 2);

    // Queued again in order: the first part alone, then the other two.
    SelectAll();
    Press(Qt::Key_Space);
    ASSERT_EQ(window_->Batch().QueueLength(), 1);
    window_->Hdrs()->SetSelected(0, false);
    Press(Qt::Key_Space);
    ASSERT_EQ(window_->Batch().QueueLength(), 3);
    window_->Action("acaDecode")->trigger();
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    EXPECT_EQ(Gauge(), "1 files decoded.");
    bool whole = false;
    for (const auto& e : fs::directory_iterator(Settings.DecodeDir))
        whole = whole || ReadFile(e.path().string()) == data;
    EXPECT_TRUE(whole);
    EXPECT_EQ(window_->Batch().QueueLength(), 0);
    window_->UpdateActions();
    EXPECT_TRUE(window_->Action("acaPurge")->isEnabled());
    EXPECT_TRUE(boxes_.Errors().empty());
}

// With PromptDecodeDir the folder is asked first: Cancel starts nothing, OK
// decodes into the folder chosen, which the next question starts from.
TEST_F(ArticlesWindowBatchForm, DecodeAsksForItsFolder)
{
    const std::string data = Binary();
    FillSource(UUEncodedSet(data, "picture.bin", 3, "picture.bin", "batch.test"));
    Settings.PromptDecodeDir = true;
    Open();
    SelectAll();
    Press(Qt::Key_Space);
    ASSERT_EQ(window_->Batch().QueueLength(), 3);
    dialogs_.DecodeCancel = true;
    window_->Action("acaDecode")->trigger();
    ASSERT_EQ(dialogs_.Asked.size(), 1u);
    EXPECT_EQ(dialogs_.Asked[0].Dir, Settings.DecodeDir);
    EXPECT_FALSE(dialogs_.Asked[0].Launch);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(window_->Batch().QueueLength(), 3);

    const std::string chosen = dir_.Path() + "chosen/";
    fs::create_directories(chosen);
    dialogs_.DecodeCancel = false;
    dialogs_.DecodeAnswer = TDecodeDirData{chosen, false};
    window_->Action("acaDecode")->trigger();
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    EXPECT_EQ(Gauge(), "1 files decoded.");
    EXPECT_EQ(ReadFile(chosen + "picture.bin"), data);
    EXPECT_FALSE(fs::exists(Settings.DecodeDir + "picture.bin"));

    SelectAll();
    Press(Qt::Key_Space);
    dialogs_.DecodeCancel = true;
    window_->Action("acaDecode")->trigger();
    ASSERT_EQ(dialogs_.Asked.size(), 3u);
    EXPECT_EQ(dialogs_.Asked[2].Dir, chosen);
}

TEST_F(ArticlesWindowBatchForm, MoveOrCopyIntoAnotherFolder)
{
    const std::vector<std::string> texts = {"Subject: one\r\n\r\nfirst\r\n", "Subject: two\r\n\r\nsecond\r\n",
                                            "Subject: three\r\n\r\nthird\r\n"};
    struct TCase {
        bool Copy;
        int Deleted; // in the source afterwards
    };
    for (const TCase c : {TCase{true, 0}, TCase{false, 3}}) {
        SCOPED_TRACE(c.Copy ? "copy" : "move");
        const std::string tag = c.Copy ? "copy" : "move";
        source_.FileName = dir_.Path() + tag + "-from.mbx";
        other_.FileName = dir_.Path() + tag + "-to.mbx";
        FillSource(texts);
        Open();
        ASSERT_EQ(Rows(), 3);
        SelectAll();
        // The main window passes the Ctrl state it read when the command ran.
        window_->ArchiveTo(other_, c.Copy);
        ASSERT_TRUE(WaitFor([&] { return Idle(); }));
        EXPECT_EQ(Gauge(), c.Copy ? "3 copied." : "3 transferred.");
        int deleted = 0;
        for (const auto& a : window_->Model().Lists().Articles)
            deleted += a->HasFlag(afDeleted) ? 1 : 0;
        EXPECT_EQ(deleted, c.Deleted);
        window_.reset();

        TFolder kept(other_);
        TArticleList list;
        ASSERT_TRUE(kept.LoadIndex(list));
        ASSERT_EQ(list.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            TMemoryStream m;
            ASSERT_TRUE(kept.ReadBody(*list[i], m));
            EXPECT_EQ(std::string(m.Bytes().substr(0, m.Bytes().size() - 1)), texts[i]);
        }
    }
}

TEST_F(ArticlesWindowBatchForm, ALongLocalMoveRunsFromTheEventLoopAndEscStopsIt)
{
    // The mailbox written at once; the folder makes its index from it.
    {
        std::ofstream box(source_.FileName, std::ios::binary);
        for (int i = 0; i < 10000; ++i) {
            const std::string t =
                "Subject: message " + std::to_string(i) + "\r\n\r\nbody " + std::to_string(i) + "\r\n";
            box << MakeSeparatorLine(int32_t(t.size()), 45000.0 + i) << t;
        }
    }
    Open();
    ASSERT_EQ(Rows(), 10000);
    SelectAll();
    window_->ArchiveTo(other_, false);
    TBatch& b = window_->Batch();
    ASSERT_TRUE(b.Running());
    // Every article is a step of its own: the window stays responsive and
    // a Stop between two of them ends the run.
    ASSERT_TRUE(WaitFor([&] { return b.Finished >= 100; }));
    QElapsedTimer t;
    t.start();
    QApplication::processEvents();
    EXPECT_LT(t.elapsed(), 50);
    // Esc stops the run (the window stays open).
    Press(Qt::Key_Escape);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(Gauge(), "Stopped.");
    QApplication::processEvents();
    EXPECT_TRUE(window_->isVisible());
    int deleted = 0;
    for (const auto& a : window_->Model().Lists().Articles)
        deleted += a->HasFlag(afDeleted) ? 1 : 0;
    EXPECT_GE(deleted, 100);
    EXPECT_LT(deleted, 10000);
    EXPECT_EQ(b.QueueLength(), 10000 - deleted);
    window_.reset();
    TFolder kept(other_);
    TArticleList list;
    ASSERT_TRUE(kept.LoadIndex(list));
    EXPECT_EQ(int(list.size()), deleted);
}

TEST_F(ArticlesWindowBatchForm, ThePurgeButtonEmptiesTheFolderAndClosesIt)
{
    FillSource({"Subject: one\r\n\r\nfirst\r\n", "Subject: two\r\n\r\nsecond\r\n"});
    Open();
    SelectAll();
    Press(Qt::Key_Space);
    ASSERT_EQ(window_->Batch().QueueLength(), 2);
    bool closeAsked = false;
    window_->OnCloseRequest = [&closeAsked] { closeAsked = true; };
    window_->UpdateActions();
    auto* purge = window_->findChild<QToolButton*>(QStringLiteral("bPurge"));
    ASSERT_NE(purge, nullptr);
    EXPECT_TRUE(purge->isVisible());
    EXPECT_FALSE(window_->findChild<QToolButton*>(QStringLiteral("bStorage"))->isVisible());
    ASSERT_TRUE(purge->isEnabled());

    // No: nothing happens.
    boxes_.Answers = {mrNo};
    purge->click();
    QApplication::processEvents();
    EXPECT_EQ(Rows(), 2);
    EXPECT_FALSE(closeAsked);
    // Yes: the folder is emptied, the queue with it, and the window closes.
    boxes_.Answers = {mrYes};
    purge->click();
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(window_->Batch().QueueLength(), 0);
    EXPECT_TRUE(WaitFor([&] { return closeAsked; }, 2000));
    window_.reset();
    TFolder f(source_);
    TArticleList list;
    f.LoadIndex(list);
    EXPECT_TRUE(list.empty());
}

// The storage button's popup of a newsgroup's cache: the item of the cache's
// mode checked, "Compact file" only with dead space, each save item setting
// the cache and the group's storage mode.
TEST_F(ArticlesWindowBatchForm, TheStoragePopupSetsTheCache)
{
    DecodeInDeadGroup(nullptr);
    ASSERT_TRUE(WaitFor([&] { return Idle(); }, 2000));
    window_->UpdateActions();
    auto* button = window_->findChild<QToolButton*>(QStringLiteral("bStorage"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(window_->findChild<QToolButton*>(QStringLiteral("bPurge"))->isVisible());
    QMenu* popup = button->menu();
    ASSERT_NE(popup, nullptr);
    auto item = [&](TStorageItem Item) {
        for (QAction* a : popup->actions())
            if (a->data().isValid() && TStorageItem(a->data().toInt()) == Item)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    TCacheBox& box = *window_->Model().State().CacheBox;
    struct {
        TStorageItem choose;
        bool nothing, bodies;
        uint8_t mode;
        const char* hint;
    } cases[] = {
        {TStorageItem::SaveHeadersAndArticles, false, true, smBodies, "Storage: headers and articles"},
        {TStorageItem::SaveNothing, true, false, smNothing, "Storage: none"},
        {TStorageItem::SaveHeaders, false, false, smHeaders, "Storage: headers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(StorageItemCaption(c.choose));
        ASSERT_NE(item(c.choose), nullptr);
        item(c.choose)->trigger();
        EXPECT_EQ(box.SaveNothing, c.nothing);
        EXPECT_EQ(box.BodiesStored, c.bodies);
        EXPECT_EQ(window_->Model().State().GroupCopy->GetStorageMode(), c.mode);
        EXPECT_EQ(button->toolTip().toStdString(), c.hint);
        Q_EMIT popup->aboutToShow();
        for (const TStorageItem other :
             {TStorageItem::SaveNothing, TStorageItem::SaveHeadersAndArticles, TStorageItem::SaveHeaders})
            EXPECT_EQ(item(other)->isChecked(), other == c.choose);
    }
    box.HasDeadSpace = false;
    Q_EMIT popup->aboutToShow();
    EXPECT_FALSE(item(TStorageItem::CompactFile)->isEnabled());
    box.HasDeadSpace = true;
    Q_EMIT popup->aboutToShow();
    EXPECT_TRUE(item(TStorageItem::CompactFile)->isEnabled());
    // The dialog's item is there too.
    EXPECT_TRUE(popup->actions().contains(window_->Action("acaStorage")));
}

// A newsgroup window with nowhere to fetch from: no connection can be had
// for the queue, so the run ends at once with the error box instead of
// waiting for ever.
TEST_F(ArticlesWindowBatchForm, ARunWithoutAConnectionEndsWithAnError)
{
    DecodeInDeadGroup(nullptr);
    ASSERT_TRUE(WaitFor([&] { return Idle(); }, 2000));
    EXPECT_EQ(boxes_.Errors(), (std::vector<std::string>{"No connection is free for the queue; it was stopped."}));
    EXPECT_EQ(window_->Batch().QueueLength(), 1);
}

// A newsgroup window whose server never answers: the broken batch job
// counts down to its resume, the gauge click resumes at once, each further
// failure waits twice as long, and Esc ends the countdown and the run.
TEST_F(ArticlesWindowBatchForm, TheResumeCountdownBacksOffAndEscEndsIt)
{
    Settings.AutoResume = true;
    Settings.AutoResumeDelay = 2;
    DecodeInDeadGroup(&pool_);

    auto countdown = [&](const char* text) {
        return WaitFor([&] { return Gauge() == text; }, 4000);
    };
    EXPECT_TRUE(countdown("Auto resume in 1 secs.  Press Esc to cancel."));
    // The gauge click: the job starts again now, fails again, and the next
    // countdown is twice as long.
    QTest::mouseClick(window_->Gauge(), Qt::LeftButton);
    EXPECT_TRUE(countdown("Auto resume in 3 secs.  Press Esc to cancel."));
    EXPECT_EQ(window_->Batch().Mode, bmDecode) << "kept for the resume";
    Press(Qt::Key_Escape);
    EXPECT_FALSE(window_->Batch().Running());
    EXPECT_EQ(window_->Batch().QueueLength(), 1) << "the article waits in the queue";
    QTest::qWait(1200);
    EXPECT_EQ(Gauge(), "");
}

} // namespace
