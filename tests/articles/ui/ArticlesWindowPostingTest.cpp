// The articles window's posting actions, its dialogs and the main window's
// calls, on the real window with a recording opener and recording dialogs:
// answers quote the shown message, Edit Message hands the queued message
// over and hears back only while the window lives, the score rule rescores
// on its answer, the pattern search keeps its score and range, the storage
// options reach the cache, and a search hit is shown and selected.
#include "articles/ui/ArticlesWindow.h"

#include "articles/ui/ArticlesDialogs.h"
#include "controls/AdvSplitter.h"
#include "controls/MyListView.h"
#include "controls/MyRichEdit.h"
#include "frame/WindowOpener.h"
#include "model/CacheBox.h"
#include "model/Folder.h"
#include "model/Settings.h"
#include "platform/Stream.h"
#include "scoring/ScoreFile.h"
#include "tests/frame/ui/FormTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QTest>
#include <QTextCursor>

#include <fstream>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Polls in 5 ms slices of the event loop, so work the window has posted can run between looks.
// Done is evaluated once more on return, so a condition met in the last slice still counts; it
// must therefore be free of side effects.
template <class F>
bool WaitFor(F Done, int Ms = 2000)
{
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < Ms)
        QTest::qWait(5);
    return Done();
}

// Keeps a copy of each compose request and opens nothing. The copies outlast the window, which
// lets a test call a request's callback after the window is gone.
class TRecordingOpener final : public IWindowOpener {
public:
    void OpenGroupsWindow(TProfile&) override {}
    void OpenGroupWindow(TProfile&, TGrpInfo&, uint8_t) override {}
    void OpenFolderWindow(const TFolderInfo&, bool) override {}
    void OpenFoldersWindow() override {}
    void OpenComposer(const TComposeRequest& Request) override { Requests.push_back(Request); }
    std::vector<TComposeRequest> Requests;
};

// Records what each dialog was given and answers as told; Answer runs in
// place of the user (a score file rewritten and reloaded, say).
class TRecordingDialogs final : public IArticlesDialogs {
public:
    TFilterDialogResult RunFilterDialog(TFilterCriteria&, bool, bool) override { return TFilterDialogResult::Cancel; }
    bool RunStatsForm(TStatsFormData& Data) override
    {
        // The copy keeps the pointers to the group's bit sets as they were given, so a test can
        // compare them with the window's own state.
        Stats.push_back(Data);
        return false;
    }
    TAddScoreResult RunAddScoreDialog(const TAddScoreArticle& Article, const TScoreSectionList&) override
    {
        Scores.push_back(Article);
        // Runs before the answer goes back, so by the time the window acts on ScoreAnswer the new
        // rules are already loaded.
        if (OnScore)
            OnScore();
        return ScoreAnswer;
    }
    bool RunXPatDialog(TXPatFormData& Data) override
    {
        // Recorded before Data is overwritten, so XPats holds what the window offered and not what
        // the answer put there.
        XPats.push_back(Data);
        if (!XPatAnswer)
            return false;
        Data = *XPatAnswer;
        return true;
    }
    TCacheOptionsResult RunCacheOptionsDialog(TCacheOptionsData& Data) override
    {
        Caches.push_back(Data);
        // The three answer fields are written whatever CacheResult is. A Cancel thus returns with
        // altered data, and the window has to go by the result alone.
        Data.Save = CacheAnswer.Save;
        Data.PurgeSome = CacheAnswer.PurgeSome;
        Data.Days = CacheAnswer.Days;
        return CacheResult;
    }

    std::vector<TStatsFormData> Stats;
    std::vector<TAddScoreArticle> Scores;
    TAddScoreResult ScoreAnswer = TAddScoreResult::Cancelled;
    std::function<void()> OnScore;
    std::vector<TXPatFormData> XPats;
    // Empty stands for Cancel: the dialog returns false and leaves Data as it got it.
    std::optional<TXPatFormData> XPatAnswer;
    std::vector<TCacheOptionsData> Caches;
    TCacheOptionsData CacheAnswer;
    TCacheOptionsResult CacheResult = TCacheOptionsResult::Cancel;
};

// Stored form of the test article: CRLF line ends and two letters that take two bytes each in
// UTF-8. The array ends in a NUL, so the writers below pass sizeof minus 1 to keep it out of the
// stored text.
const char kMessage[] = "From: Ann Example <ann@a.example>\r\n"
                        "Newsgroups: dovra.test.one,dovra.test.two\r\n"
                        "Subject: Caf\xC3\xA9 talk\r\n"
                        "Message-ID: <m2@a.example>\r\n"
                        "References: <m1@a.example>\r\n"
                        "\r\n"
                        "Caf\xC3\xA9 au lait, the quokka said.\r\n"
                        "Second line.\r\n";

// Each test builds its window through Newsgroup() or Folder(), then drives it with Run() and reads
// what the recorders caught. The window is given dialogs_ by reference and opener_ by pointer, so
// both have to outlive it.
class ArticlesWindowPosting : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartFormsIn(dir_);
        // Settings is shared by the whole program; starting from defaults keeps one test's options
        // out of the next.
        Settings = TSettings();
        profile_.Alias = "srv";
        profile_.Host = "127.0.0.1";
        profile_.Port = 1; // nothing listens
        group_.Name = "dovra.test.one";
        // Low and High come back later as the server range "1-40" and as the limits of the
        // statistics form.
        group_.Low = 1;
        group_.High = 40;
    }
    void TearDown() override { window_.reset(); }

    // Waits until the window is active, because a widget has the keyboard focus only in an active
    // window and the commands depend on the focused pane. It uses EXPECT, since ASSERT cannot be
    // used in a function that returns a value.
    TArticlesWindow& Make()
    {
        window_ = std::make_unique<TArticlesWindow>(dialogs_, &opener_, nullptr);
        window_->resize(900, 600);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        return *window_;
    }
    // A newsgroup window offline, with one article whose text is cached.
    TArticlesWindow& Newsgroup()
    {
        TArticlesWindow& w = Make();
        w.doConnect(nullptr, profile_, group_, omOffline);
        TArticleLists& l = w.Model().Lists();
        auto a = l.NewArticle();
        a->SetSubject("Caf\xC3\xA9 talk");
        a->SetMessageId("<m2@a.example>");
        a->SetReferences("<m1@a.example>");
        a->SetFromName("Ann Example");
        a->SetFromAddress("ann@a.example");
        // Group and article number in pairs, the form the score dialog gets as XRef. The answers
        // are expected to name the groups without numbers, separated by a comma.
        a->SetNewsgroups("dovra.test.one:7 dovra.test.two:3");
        a->Number = 7;
        a->Lines = 2;
        TMemoryStream s;
        s.WriteBuffer(kMessage, int64_t(sizeof kMessage - 1));
        // The body goes into the cache while the local pointer still owns the record; after the
        // move into the list below, that pointer is null.
        EXPECT_TRUE(w.Model().PrepareState().CacheBox->AppendBody(*a, s, int32_t(sizeof kMessage - 1)));
        l.Articles.push_back(std::move(a));
        l.ThreadArticles(false, false, false, fkNone);
        return w;
    }
    // A folder window of Kind holding the message.
    TArticlesWindow& Folder(TMailboxKind Kind)
    {
        folder_.Name = Kind == mkOutbox ? "Outbox" : "Keep";
        folder_.FileName = dir_.File(Kind == mkOutbox ? "outbox.mbx" : "keep.mbx");
        folder_.Kind = Kind;
        {
            // The inner block closes this folder object before the window opens the same file, so
            // the window reads a finished file and index.
            TFolder f(folder_);
            TArticle a;
            a.SetSubject("Caf\xC3\xA9 talk");
            a.SetMessageId("<m2@a.example>");
            a.SetFromName("Ann Example");
            a.SetFromAddress("ann@a.example");
            a.SetFlag(afMail, true);
            TMemoryStream s;
            s.WriteBuffer(kMessage, int64_t(sizeof kMessage - 1));
            // The origin is the profile's alias and the group name joined by a colon, matching the
            // alias and group set in SetUp.
            EXPECT_TRUE(f.AppendMessage(a, &s, int32_t(sizeof kMessage - 1), "srv:dovra.test.one"));
        }
        TArticlesWindow& w = Make();
        w.doOpen(folder_);
        EXPECT_EQ(w.Model().Lists().Articles.size(), 1u);
        return w;
    }
    // Looks the record up afresh on each call, so it stays right after a reload has replaced the
    // records. The list must not be empty.
    TArticle& First() { return *window_->Model().Lists().Articles.front(); }
    // The list takes the focus before the row is chosen, because the focused pane decides which
    // commands are enabled.
    void FocusRow(int row)
    {
        window_->Hdrs()->setFocus();
        window_->Hdrs()->FocusItem(row);
    }
    // Shows the message as a search hit would and gives the viewer the focus.
    void ShowInViewer()
    {
        // Start 1 and length 0 mean the first byte of the message and no match, so the message is
        // shown without a selection. That is why the answers first report NoSelection.
        window_->ShowSearchHit(First().BodyOffset, 1, 0);
        window_->Memo()->setFocus();
        QApplication::processEvents();
    }
    // Refreshes the enabled states first, since they follow the focus and the selection. An
    // unknown or disabled action gives false, so a caller's ASSERT_TRUE stops right there instead
    // of failing later on an empty record.
    bool Run(const char* name)
    {
        window_->UpdateActions();
        QAction* a = window_->Action(name);
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        return true;
    }

    TTempDir dir_;
    TRecordingDialogs dialogs_;
    TRecordingOpener opener_;
    TProfile profile_;
    TGrpInfo group_;
    TFolderInfo folder_;
    // Declared last and so destroyed first, before the dialogs, the opener and the profile it was
    // given. TearDown normally releases it even earlier.
    std::unique_ptr<TArticlesWindow> window_;
};

TEST_F(ArticlesWindowPosting, AnswersQuoteTheShownMessage)
{
    Newsgroup();
    ShowInViewer();
    struct {
        const char* action;
        bool followup, mail, forward;
    } cases[] = {
        {"acaFollowUp", true, false, false},
        {"acaFollowUpMail", true, true, false},
        {"acaMail", false, true, false},
        {"acaForw", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Emptied for each case, so the size check below counts this action's request alone.
        opener_.Requests.clear();
        ASSERT_TRUE(Run(c.action));
        ASSERT_EQ(opener_.Requests.size(), 1u);
        const TComposeRequest& r = opener_.Requests[0];
        EXPECT_EQ(r.Mode, TComposeMode::Answer);
        // Compares addresses: the request must point to the very profile the window was connected
        // with.
        EXPECT_EQ(r.Profile, &profile_);
        EXPECT_EQ(r.Followup, c.followup);
        EXPECT_EQ(r.Mail, c.mail);
        EXPECT_EQ(r.Forward, c.forward);
        EXPECT_EQ(r.Newsgroups, "dovra.test.one,dovra.test.two");
        EXPECT_EQ(r.PropGroup, "dovra.test.one");
        EXPECT_EQ(r.Subject, "Caf\xC3\xA9 talk");
        EXPECT_EQ(r.References, "<m1@a.example> <m2@a.example>");
        EXPECT_EQ(r.Address, "ann@a.example");
        EXPECT_TRUE(r.NoSelection);
        // Shown raw: the header lines are quoted with the text.
        EXPECT_EQ(r.Body, kMessage);
    }

    // A selection quotes only itself.
    QTextCursor cursor = window_->Memo()->document()->find(QStringLiteral("the quokka said."));
    // A search without a match gives a null cursor. With a match the cursor has the words
    // selected, so setting it on the viewer makes them the selection.
    ASSERT_FALSE(cursor.isNull());
    window_->Memo()->setTextCursor(cursor);
    opener_.Requests.clear();
    ASSERT_TRUE(Run("acaFollowUp"));
    ASSERT_EQ(opener_.Requests.size(), 1u);
    EXPECT_FALSE(opener_.Requests[0].NoSelection);
    // The selected words stand between line ends the selection does not hold: two CRLF pairs
    // before them and one after.
    EXPECT_EQ(opener_.Requests[0].Body, "\r\n\r\nthe quokka said.\r\n");

    // A new post goes to the window's group.
    opener_.Requests.clear();
    ASSERT_TRUE(Run("acaPost"));
    ASSERT_EQ(opener_.Requests.size(), 1u);
    EXPECT_EQ(opener_.Requests[0].Mode, TComposeMode::NewPost);
    EXPECT_EQ(opener_.Requests[0].Newsgroups, "dovra.test.one");
    // Someone else's article is not superseded.
    window_->UpdateActions();
    EXPECT_FALSE(window_->Action("acaSupersede")->isEnabled());
}

TEST_F(ArticlesWindowPosting, CommandsFollowThePaneThatLastHadTheFocus)
{
    Newsgroup();
    ShowInViewer();
    // The menu bar takes the focus while it is worked by keys; the viewer's
    // commands stay with the viewer.
    auto* bar = new QMenuBar(window_.get());
    // A hidden widget cannot take the focus, so the bar is shown first. The window is its parent
    // and deletes it.
    bar->show();
    bar->setFocus();
    QApplication::processEvents();
    // Makes sure the focus has really left the viewer; otherwise the check of LastPane would prove
    // nothing.
    ASSERT_FALSE(window_->Memo()->hasFocus());
    EXPECT_EQ(window_->LastPane(), TPane::Memo);
    opener_.Requests.clear();
    ASSERT_TRUE(Run("acaFollowUpMail"));
    ASSERT_EQ(opener_.Requests.size(), 1u);
    EXPECT_EQ(opener_.Requests[0].Body, kMessage);

    // The list, then elsewhere: the list's one-row commands, not the viewer's.
    FocusRow(0);
    // FocusRow only moves the focus; the row is also selected here so that a one-row command has
    // its row.
    window_->Hdrs()->SetSelected(0, true);
    bar->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(window_->LastPane(), TPane::Hdrs);
    window_->UpdateActions();
    EXPECT_FALSE(window_->Action("acaFollowUp")->isEnabled());
    EXPECT_TRUE(window_->Action("acaKill")->isEnabled());
}

TEST_F(ArticlesWindowPosting, SearchHitIsShownRawWithTheMatchSelected)
{
    Folder(mkFolder);
    // "quokka" in the stored text: behind a two-byte letter in the header
    // and one in the body, and the CR of every line.
    const std::string text = kMessage;
    // A byte offset, here 176, passed on as 177 because hits count from 1. In the viewer the word
    // starts at 168: six CRs and the second byte of two letters come before it and are not
    // characters there. A window that used the byte offset directly would select the wrong text.
    const size_t at = text.find("quokka");
    window_->Hdrs()->setFocus();
    window_->Splitter()->Pane2Setting().SetVisible(false); // full screen list
    window_->ShowSearchHit(First().BodyOffset, int32_t(at + 1), 6);
    EXPECT_TRUE(window_->Splitter()->Pane2Setting().Visible());
    // Compares addresses, so the viewed article must be the record in the list and not a copy of
    // it.
    EXPECT_EQ(window_->Model().ViewedArticle(), &First());
    EXPECT_EQ(window_->Memo()->textCursor().selectedText(), QStringLiteral("quokka"));
    EXPECT_TRUE(window_->Memo()->toPlainText().startsWith(QStringLiteral("From: Ann Example")));
    // An offset no message has shows nothing.
    window_->ShowSearchHit(First().BodyOffset + 1, 1, 3);
    // The earlier selection still stands, which shows that the failed lookup left the viewer as it
    // was.
    EXPECT_EQ(window_->Memo()->textCursor().selectedText(), QStringLiteral("quokka"));
}

TEST_F(ArticlesWindowPosting, EditMessageHandsTheQueuedMessageOverAndHearsBackWhileTheWindowLives)
{
    Folder(mkOutbox);
    FocusRow(0);
    ASSERT_TRUE(Run("acaEdit"));
    ASSERT_EQ(opener_.Requests.size(), 1u);
    // A copy of the whole request. Its Source is still used after the window is destroyed, so the
    // request itself has to keep that record alive.
    TComposeRequest r = opener_.Requests[0];
    EXPECT_EQ(r.Mode, TComposeMode::EditQueued);
    EXPECT_EQ(r.StoredText, kMessage);
    ASSERT_TRUE(r.Source);
    ASSERT_TRUE(r.SourceFolder);
    EXPECT_EQ(r.SourceFolder->FileName, folder_.FileName);
    ASSERT_TRUE(r.QueuedMessageSaved);

    // Sent without saving: the marks go into the window's record and its index.
    r.Source->SetFlag(afMailed, true);
    r.QueuedMessageSaved(*r.Source, false);
    // Waits, as the mark may arrive through the event loop, and looks the record up again on each
    // pass in case the list was rebuilt.
    ASSERT_TRUE(WaitFor([&] { return First().HasFlag(afMailed); }));
    {
        // A second folder object reads the index from disk, so the check fails if the mark was set
        // only in memory.
        TFolder f(folder_);
        TArticleList list;
        ASSERT_TRUE(f.LoadIndex(list));
        ASSERT_EQ(list.size(), 1u);
        EXPECT_TRUE(list[0]->HasFlag(afMailed));
    }
    // The composer outlives the window: its call then does nothing.
    window_.reset();
    // The second argument is true this time, the case that makes a living window reload its
    // folder.
    r.QueuedMessageSaved(*r.Source, true);
    // Gives anything the call may have posted a chance to run, so that a late use of the destroyed
    // window would show up inside this test.
    QTest::qWait(10);
}

TEST_F(ArticlesWindowPosting, AnEditedMessageLeavesTheQueue)
{
    TArticlesWindow& w = Folder(mkOutbox);
    FocusRow(0);
    // Space in the list queues the focused row.
    QTest::keyClick(w.Hdrs(), Qt::Key_Space);
    ASSERT_EQ(w.Batch().QueueLength(), 1);
    ASSERT_TRUE(Run("acaEdit"));
    // Opening the message for editing takes it out of the batch queue, and the record's own
    // position goes back to -1, so queue and record agree.
    EXPECT_EQ(w.Batch().QueueLength(), 0);
    EXPECT_EQ(First().QueuePos, -1);

    // Saved anew with the message queued again: the reload leaves no queue
    // entry pointing at a freed record.
    FocusRow(0);
    QTest::keyClick(w.Hdrs(), Qt::Key_Space);
    ASSERT_EQ(w.Batch().QueueLength(), 1);
    ASSERT_EQ(opener_.Requests.size(), 1u);
    TComposeRequest r = opener_.Requests[0];
    r.QueuedMessageSaved(*r.Source, true);
    // Lets the reload run before the queue is compared with the list.
    QTest::qWait(20);
    const TArticleLists& l = w.Model().Lists();
    // Each queued pointer must be one of the records now in the list. An empty queue passes as
    // well: either way nothing points at a freed record.
    for (const TArticle* q : w.Batch().Queue)
        EXPECT_TRUE(std::any_of(l.Articles.begin(), l.Articles.end(), [q](const auto& a) { return a.get() == q; }));
}

TEST_F(ArticlesWindowPosting, AddToScoreRescoresOnlyWhenAskedTo)
{
    TArticlesWindow& w = Newsgroup();
    TScoreSectionList sections;
    // The model keeps only a pointer to this local list, so it must be detached before the test
    // returns.
    w.Model().SetScoreSections(&sections);
    const std::string file = dir_.File("rules.ini");
    // The dialog's Apply: a rule for the article, and the file loaded again.
    dialogs_.OnScore = [&] {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when the next line loads it. Binary mode keeps the CRLFs as written, and the doubled
        // backslash puts an escaped dot in the section pattern.
        std::ofstream(file, std::ios::binary) << "[dovra\\.test]\r\nScore: 250\r\nSubject: talk\r\n";
        ASSERT_TRUE(LoadScoreFile(sections, file));
        w.ReselectScores();
    };
    // The rule is written and loaded in all three cases, since OnScore runs whatever the answer
    // is. A score of 0 therefore shows that the window did not rescore, not that the rule was
    // absent; only AppliedRescore brings 250.
    struct {
        TAddScoreResult answer;
        int32_t score;
    } cases[] = {
        {TAddScoreResult::Cancelled, 0},
        {TAddScoreResult::Applied, 0},
        {TAddScoreResult::AppliedRescore, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        // Back to 0 before each case, so that a score of 250 can come only from the command run in
        // this pass.
        First().SetScore(0);
        dialogs_.ScoreAnswer = c.answer;
        FocusRow(0);
        ASSERT_TRUE(Run("acaAddToScore"));
        EXPECT_EQ(First().EffectiveScore(), c.score);
    }
    ASSERT_EQ(dialogs_.Scores.size(), 3u);
    const TAddScoreArticle& a = dialogs_.Scores[0];
    EXPECT_EQ(a.GroupName, "dovra.test.one");
    EXPECT_EQ(a.Subject, "Caf\xC3\xA9 talk");
    EXPECT_EQ(a.FromAddress, "ann@a.example");
    EXPECT_EQ(a.MessageId, "<m2@a.example>");
    EXPECT_EQ(a.References, "<m1@a.example>");
    EXPECT_EQ(a.XRef, "dovra.test.one:7 dovra.test.two:3");
    EXPECT_EQ(a.Lines, 2);
    // The window lives until TearDown, after the local section list is gone, so the model must let
    // go of it here.
    w.Model().SetScoreSections(nullptr);
}

TEST_F(ArticlesWindowPosting, PatternSearchKeepsItsScoreAndRange)
{
    Newsgroup();
    TXPatFormData answer;
    answer.Pattern = "*quokka*";
    answer.Score = 42;
    answer.Range = "5-";
    dialogs_.XPatAnswer = answer;
    ASSERT_TRUE(Run("acaXPAT"));
    ASSERT_TRUE(WaitFor([&] { return dialogs_.XPats.size() == 1; })); // posted
    // Built from the group's Low 1 and High 40. The range first offered is "1-", open at the top;
    // the answer's "5-" replaces it only for later searches.
    EXPECT_EQ(dialogs_.XPats[0].ServerRange, "1-40");
    EXPECT_EQ(dialogs_.XPats[0].Range, "1-");
    // Cancel keeps what the last OK gave.
    dialogs_.XPatAnswer.reset();
    // Starts out blank, so the 42 and "5-" found below can come only from what the window kept.
    TXPatFormData data;
    EXPECT_FALSE(window_->AskXPatSearch(data));
    // Asked a second time to show that the first Cancel did not disturb the kept values either.
    EXPECT_FALSE(window_->AskXPatSearch(data));
    ASSERT_EQ(dialogs_.XPats.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(dialogs_.XPats[i].Score, 42);
        EXPECT_EQ(dialogs_.XPats[i].Range, "5-");
    }
}

TEST_F(ArticlesWindowPosting, StorageOptionsReachTheCache)
{
    TArticlesWindow& w = Newsgroup();
    // This reference is used through the whole test, so the storage command has to change the box
    // in place; replacing it would leave the reference dangling.
    const TCacheBox& box = *w.Model().State().CacheBox;
    // The first three columns are the dialog's answer, the rest what the cache must then hold.
    // Days counts only together with PurgeSome: 5 with it gives PurgeDays 5, while 9 and 7 without
    // it give 0.
    struct {
        TCacheSave save;
        bool some;
        int32_t days;
        bool nothing, bodies;
        int32_t purgeDays;
        uint8_t mode;
    } cases[] = {
        {TCacheSave::HeadersAndArticles, true, 5, false, true, 5, smBodies},
        {TCacheSave::HeadersOnly, false, 9, false, false, 0, smHeaders},
        {TCacheSave::Nothing, false, 7, true, false, 0, smNothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.save));
        dialogs_.CacheResult = TCacheOptionsResult::Ok;
        dialogs_.CacheAnswer.Save = c.save;
        dialogs_.CacheAnswer.PurgeSome = c.some;
        dialogs_.CacheAnswer.Days = c.days;
        ASSERT_TRUE(Run("acaStorage"));
        EXPECT_EQ(box.SaveNothing, c.nothing);
        EXPECT_EQ(box.BodiesStored, c.bodies);
        EXPECT_EQ(box.PurgeDays, c.purgeDays);
        EXPECT_EQ(w.Model().State().GroupCopy->GetStorageMode(), c.mode);
    }
    // The dialog saw the cache as it stood.
    ASSERT_EQ(dialogs_.Caches.size(), 3u);
    // The second dialog opens on what the first answer left behind: bodies stored and a limit of 5
    // days.
    EXPECT_TRUE(dialogs_.Caches[1].BodiesStored);
    EXPECT_EQ(dialogs_.Caches[1].PurgeDays, 5);
    // Cancel changes nothing.
    dialogs_.CacheResult = TCacheOptionsResult::Cancel;
    dialogs_.CacheAnswer.Save = TCacheSave::HeadersOnly;
    ASSERT_TRUE(Run("acaStorage"));
    // The last case left SaveNothing set. Had the cancelled HeadersOnly been applied, it would be
    // false, as in the second case.
    EXPECT_TRUE(box.SaveNothing);
}

TEST_F(ArticlesWindowPosting, StatsFormGetsTheGroupsBits)
{
    TArticlesWindow& w = Newsgroup();
    ASSERT_TRUE(Run("acvStatsForm"));
    ASSERT_EQ(dialogs_.Stats.size(), 1u);
    const TStatsFormData& d = dialogs_.Stats[0];
    // The form gets pointers to the window's own bit sets and not copies, hence the comparison of
    // addresses.
    EXPECT_EQ(d.PresentSet, &w.Model().State().PresentSet);
    EXPECT_EQ(d.ReadSet, &w.Model().State().ReadSet);
    EXPECT_EQ(d.KilledSet, &w.Model().State().KilledSet);
    EXPECT_EQ(d.Min, 1);
    EXPECT_EQ(d.Max, 40);
}

} // namespace
