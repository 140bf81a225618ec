// The articles window's batch inside the main window against INN: a
// three-part uuencoded binary posted to a test group is queued with Space
// and decoded by Decode to the original bytes, the run's transfer figures
// standing in the caption while it fetches; Send Messages in the Outbox
// window mails one message through aiosmtpd, posts the other to INN, and the
// Outbox window closes after the run. With DOVRA_SCREENS_DIR set it also
// saves the window with the batch gauge running. A batch cancel asks with
// the count of the user's own articles, removes the own one from INN and
// names the foreign one in a single box after the run. While a run of
// another kind is parked, Cancel Message in the viewer removes the viewed
// own article alone.
#include "articles/CancelMessage.h"
#include "articles/DecodeResume.h"
#include "articles/ui/ArticlesWindow.h"
#include "articles/ui/ArticleViewer.h"
#include "articles/ui/ArticlesWindowBatch.h"
#include "controls/MyListView.h"
#include "controls/Progress.h"
#include "frame/FolderList.h"
#include "frame/Profiles.h"
#include "frame/ui/GroupsWindow.h"
#include "model/Folder.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "model/StoredMessage.h"
#include "shell/ChildForm.h"
#include "shell/DovraFrame.h"
#include "tests/articles/BatchHost.h"
#include "tests/articles/OutboxMessages.h"
#include "tests/servers/InnPoster.h"
#include "tests/servers/LineClient.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServers.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Fixture for one group on the real server and its window in the program. PostSet creates and
// fills the group and leaves its name in name_; after Open, OpenGroup subscribes to that name and
// waits for the headers. Window and OpenGroup depend on name_, so PostSet comes first.
class ArticlesWindowBatchServer : public TFrameTest {
protected:
    // Posts Texts (headers, blank line, body) to a new test group.
    bool PostSet(const std::vector<std::string>& Texts)
    {
        name_ = TTestServers::NewGroup("dovra.test.wb");
        if (name_.empty())
            return false;
        TInnPoster reader;
        // The connection belongs to reader, which has to live as long as the reference is used,
        // here to the end of the wait below.
        TLineClient& inn = reader.Connection();
        for (const std::string& t : Texts) {
            if (inn.Command("POST") != 340)
                return false;
            // The Newsgroups header is added here, since the group's name is not known to the
            // caller beforehand; Texts come without one.
            std::string a = "Newsgroups: " + name_ + "\r\n" + t;
            // Dot-stuffed, as on the wire.
            std::string wire;
            size_t at = 0;
            // Takes one line at a time with its CR LF and doubles a leading dot: "a", ".b" goes
            // out as "a", "..b". The closing dot is appended straight after the last line, so a
            // text has to end in CR LF.
            while (at < a.size()) {
                size_t end = a.find("\r\n", at);
                end = end == std::string::npos ? a.size() : end + 2;
                if (a[at] == '.')
                    wire += '.';
                wire.append(a, at, end - at);
                at = end;
            }
            inn.Send(wire + ".\r\n");
            if (inn.Command({}) != 240)
                return false;
        }
        // Waits until the group's count covers the posted articles, because opening the group
        // sooner could list too few. In "211 3 1 3 name" the number read from offset 4 is 3.
        return WaitUntil(
            [&] {
                std::string reply;
                return inn.Command("GROUP " + name_, &reply) == 211 &&
                       std::atoll(reply.c_str() + 4) >= int64_t(Texts.size());
            },
            20000);
    }
    // Looks the window up anew at each call; null while the group has no window or the child holds
    // something else.
    TArticlesWindow* Window() const
    {
        TChildForm* c = frame_->FindChild(TChildIdentity::Newsgroup("local", name_));
        return c ? qobject_cast<TArticlesWindow*>(c->Content()) : nullptr;
    }
    // Adds the group through the groups window of the "local" profile and opens it. Null means
    // that there was no groups window or the headers did not come within 20 seconds.
    TArticlesWindow* OpenGroup(size_t Articles, TStorageMode Storage = smHeaders)
    {
        TChildForm* child = frame_->FindChild(TChildIdentity::Groups("local"));
        auto* groups = child ? qobject_cast<TGroupsWindow*>(child->Content()) : nullptr;
        if (!groups)
            return nullptr;
        // The storage mode is set before the group is opened, so the window starts with it.
        groups->Model().AddNewGroup(name_).SetStorageMode(Storage);
        groups->Model().OpenGroupByName(name_);
        const bool loaded = WaitUntil(
            [&] {
                TArticlesWindow* w = Window();
                // Enough headers alone do not do: the connection must also be given back, so that
                // the load is over before a test starts its own work.
                return w && !w->Model().ConnectionHeld() && w->Model().Lists().Articles.size() >= Articles;
            },
            20000);
        return loaded ? Window() : nullptr;
    }

    std::string name_;
};

TEST_F(ArticlesWindowBatchServer, AThreePartBinaryDecodesToTheOriginalBytes)
{
    REQUIRE_NNTP();
    std::string data;
    // Runs through many byte values, so the encoding is tried on binary data: byte 7 is (917 + 1)
    // & 0xFF = 150. The i / 7 part keeps the pattern from repeating every 256 bytes.
    for (int i = 0; i < 60000; ++i)
        data += char((i * 131 + i / 7) & 0xFF);
    // The process id tells runs apart and the random number the tests within one run, so
    // Message-IDs do not meet again on a server that remembers them.
    const std::string tag = std::to_string(::getpid()) + "." + std::to_string(std::rand());
    ASSERT_TRUE(PostSet(UUEncodedSet(data, "holiday.bin", 3, "holiday.bin", tag + ".wb.dovra.test")));
    Open("main");
    Settings.DecodeDir = dir_.Path() + "decoded/";
    Settings.PromptDecodeDir = false; // the setting's folder, not asked
    fs::create_directories(Settings.DecodeDir);
    TArticlesWindow* w = OpenGroup(3);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(boxes_.Errors().empty());

    const char* screens = std::getenv("DOVRA_SCREENS_DIR");
    if (screens) {
        frame_->SubWindowOf(frame_->FindChild(TChildIdentity::Newsgroup("local", name_)))->resize(900, 560);
        frame_->resize(1000, 700);
        QApplication::processEvents();
    }
    // Taken before the run changes it, to compare with the caption at the end.
    const QString caption = w->Caption();
    w->Hdrs()->setFocus();
    w->Action("acaSelectAll")->trigger();
    // Space queues the selected rows, one entry for each of the three parts.
    QTest::keyClick(w->Hdrs(), Qt::Key_Space);
    ASSERT_EQ(w->Batch().QueueLength(), 3);
    w->Action("acaDecode")->trigger();
    ASSERT_TRUE(w->Batch().Running());

    // While it fetches: the gauge counts, and once data arrived the
    // caption shows the run's figures.
    bool figures = false, gauge = false, saved = false;
    // The caption is followed by its signal, since figures that come and go between two polls
    // would be missed; once seen, the flag stays set.
    QObject::connect(w, &QWidget::windowTitleChanged, w, [&figures](const QString& title) {
        figures = figures || title.contains(QStringLiteral(" of 3: "));
    });
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The gauge text is sampled at each poll and remembered, as the final text replaces
            // it. The picture is taken once, at the first poll that finds the gauge scanning.
            gauge = gauge || w->Gauge()->Text().startsWith(QStringLiteral("Scanning"));
            if (gauge && screens && !saved) {
                saved = true;
                frame_->grab().save(QString::fromLocal8Bit(screens) +
                                    QStringLiteral("/articles-window-batch.png"));
            }
            return !w->Batch().Running();
        },
        30000));
    EXPECT_TRUE(gauge);
    EXPECT_TRUE(figures);
    EXPECT_EQ(w->Gauge()->Text().toStdString(), "1 files decoded.");
    EXPECT_EQ(w->Caption(), caption); // back when the run ended
    const std::string decoded = ReadFile(Settings.DecodeDir + "holiday.bin");
    EXPECT_EQ(decoded.size(), data.size());
    // Compared inside EXPECT_TRUE, so a mismatch does not print 60000 bytes of binary.
    EXPECT_TRUE(decoded == data);
    EXPECT_EQ(w->Batch().QueueLength(), 0);
    // Decoding marks the articles it used as read.
    for (const auto& a : w->Model().Lists().Articles)
        EXPECT_TRUE(a->HasFlag(afRead));
    EXPECT_TRUE(boxes_.Errors().empty());
}

// Part 2 of a set cancelled on the server: Decode leaves the error file and
// the resume state; the poster sends part 2 again, and after a restart the
// set queued again resumes at part 2 and completes the file.
TEST_F(ArticlesWindowBatchServer, ACancelledPartIsResumedAfterARestart)
{
    REQUIRE_NNTP();
    std::string data;
    for (int i = 0; i < 60000; ++i)
        data += char((i * 71 + i / 5) & 0xFF);
    const std::string tag = std::to_string(::getpid()) + "." + std::to_string(std::rand());
    const std::vector<std::string> set = UUEncodedSet(data, "trip.bin", 3, "trip.bin", tag + ".wr.dovra.test");
    // Has to be the very id that UUEncodedSet gave the second part: the cancel, the state file and
    // the replacement below go by it.
    const std::string part2 = "<part2@" + tag + ".wr.dovra.test>";
    ASSERT_TRUE(PostSet(set));
    // Used before and after the restart, so both starts decode with the same settings into the
    // same folder.
    auto open = [&](size_t articles) {
        Settings.DecodeDir = dir_.Path() + "decoded/";
        Settings.PromptDecodeDir = false;
        Settings.UseSmartDecode = true;
        fs::create_directories(Settings.DecodeDir);
        // Nothing kept: the list comes from the server each time.
        return OpenGroup(articles, smNothing);
    };
    // Queues the whole list and decodes it; false when the run is not over after 30 seconds. The
    // actions are updated after queueing, because triggering a disabled QAction does nothing.
    auto decodeAll = [&](TArticlesWindow* w) {
        w->Hdrs()->setFocus();
        w->Action("acaSelectAll")->trigger();
        QTest::keyClick(w->Hdrs(), Qt::Key_Space);
        w->UpdateActions();
        w->Action("acaDecode")->trigger();
        return WaitUntil([&] { return !w->Batch().Running(); }, 30000);
    };
    // The headers are in before part 2 is cancelled.
    Open("main");
    // With the three headers listed, the window still believes in part 2 and meets its absence
    // while decoding.
    TArticlesWindow* w = open(3);
    ASSERT_NE(w, nullptr);
    TInnPoster reader;
    TLineClient& inn = reader.Connection();
    ASSERT_EQ(inn.Command("POST"), 340);
    // Sent over the raw connection because the message needs a Control header, which
    // TInnPoster::Post does not write.
    inn.Send("From: Poster <p@example.com>\r\nNewsgroups: " + name_ + "\r\nSubject: cmsg cancel " + part2 +
             "\r\nControl: cancel " + part2 + "\r\n\r\ncancel\r\n.\r\n");
    ASSERT_EQ(inn.Command({}), 240);
    // STAT answers 223 while the article exists; the decode must not start before the server has
    // dropped it.
    ASSERT_TRUE(WaitUntil([&] { return inn.Command("STAT " + part2) != 223; }, 10000));

    ASSERT_TRUE(decodeAll(w));
    // The incomplete file carries the number of the part that failed in its name.
    const std::string decoded = Settings.DecodeDir + "trip.bin", broken = Settings.DecodeDir + "trip__error_part_2.bin";
    EXPECT_FALSE(fs::exists(decoded));
    EXPECT_TRUE(fs::exists(broken));
    EXPECT_TRUE(fs::exists(DecodeStateFile(TempDir, part2)));
    int32_t part = 0;
    std::string id;
    // The state filed under part 1 names the part to go on with: number 2 and its id.
    ASSERT_TRUE(ReadResumeMark(DecodeStateFile(TempDir, "<part1@" + tag + ".wr.dovra.test>"), part, id));
    EXPECT_EQ(part, 2);
    EXPECT_EQ(id, part2);

    // Posted again under a new Message-ID (the server keeps the cancelled one).
    std::string again = set[1];
    // The set counts from zero, so set[1] is part 2. The text has to contain part2, or replace
    // would throw on the position that find returns.
    again.replace(again.find(part2), part2.size(), "<part2.again@" + tag + ".wr.dovra.test>");
    ASSERT_EQ(inn.Command("POST"), 340);
    inn.Send("Newsgroups: " + name_ + "\r\n" + again + ".\r\n");
    ASSERT_EQ(inn.Command({}), 240);

    // Part 1 was read: marked unread, the next start lists it again.
    w->Hdrs()->setFocus();
    // Brings the action states up to date with the focus just set, so that the trigger takes
    // effect.
    w->UpdateActions();
    w->Action("acaMarkAllUnread")->trigger();
    Restart();
    // The old pointer belonged to the window before the restart. Parts 1 and 3 and the new part 2
    // make three articles again.
    w = open(3);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(decodeAll(w));
    EXPECT_EQ(Window()->Gauge()->Text().toStdString(), "1 files decoded.");
    EXPECT_TRUE(ReadFile(decoded) == data);
    // Completing the file also clears away the error file and the state kept for part 2.
    EXPECT_FALSE(fs::exists(broken));
    EXPECT_FALSE(fs::exists(DecodeStateFile(TempDir, part2)));
    EXPECT_TRUE(boxes_.Errors().empty()) << boxes_.Errors().front();
}

TEST_F(ArticlesWindowBatchServer, ABatchCancelSendsTheOwnAndRefusesTheForeign)
{
    REQUIRE_NNTP();
    const std::string tag = std::to_string(::getpid()) + "." + std::to_string(std::rand());
    const std::string own = "<own." + tag + "@wb.dovra.test>",
                      foreign = "<foreign." + tag + "@wb.dovra.test>";
    ASSERT_TRUE(PostSet(
        {"From: Ann Example <ann@dovra.test>\r\nSubject: mine\r\nMessage-ID: " + own + "\r\n\r\nMine.\r\n",
         "From: Bob <bob@dovra.test>\r\nSubject: his\r\nMessage-ID: " + foreign + "\r\n\r\nHis.\r\n"}));
    Open("main");
    TArticlesWindow* w = OpenGroup(2);
    ASSERT_NE(w, nullptr);
    TProfile* p = w->Model().Profile();
    ASSERT_NE(p, nullptr);
    // Name and address are set to match the From line of the first article and not Bob's, which
    // makes one article own and the other foreign.
    p->ID.Name = "Ann Example";
    p->ID.PublicEmail = "ann@dovra.test";

    w->Hdrs()->setFocus();
    w->Action("acaSelectAll")->trigger();
    // The answer is laid ready first, since the question comes up while the action is being
    // triggered.
    boxes_.Answers = {mrYes};
    w->UpdateActions();
    ASSERT_TRUE(w->Action("acaCancel")->isEnabled());
    const size_t asked = boxes_.Dialogs().size();
    w->Action("acaCancel")->trigger();
    ASSERT_EQ(boxes_.Dialogs().size(), asked + 1);
    // One own article out of the two selected.
    EXPECT_EQ(boxes_.Dialogs().back(), BatchCancelQuestion(1, 2));
    // Waits for the box as well as the end of the run, because the refusal is shown after the run
    // is over.
    ASSERT_TRUE(WaitUntil([&] { return !w->Batch().Running() && !boxes_.Errors().empty(); }, 20000));
    EXPECT_EQ(w->Gauge()->Text().toStdString(), "1 cancel requests sent.");
    // The whole list is compared, so a second box or one for the own article would fail here.
    EXPECT_EQ(boxes_.Errors(),
              (std::vector<std::string>{"Cannot cancel his\r\nAuthor and email do not match"}));

    TInnPoster reader;
    TLineClient& inn = reader.Connection();
    const std::string cancelOwn = "<cancel." + own.substr(1), cancelForeign = "<cancel." + foreign.substr(1);
    EXPECT_TRUE(WaitUntil([&] { return inn.Command("STAT " + cancelOwn) == 223; }, 10000)) << cancelOwn;
    // The own article is gone from the server; the foreign one stays.
    EXPECT_TRUE(WaitUntil([&] { return inn.Command("STAT " + own) != 223; }, 10000)) << own;
    // By now the own cancel has been seen on the server, so these two are checked once, without a
    // wait.
    EXPECT_NE(inn.Command("STAT " + cancelForeign), 223);
    EXPECT_EQ(inn.Command("STAT " + foreign), 223);
}

TEST_F(ArticlesWindowBatchServer, ASingleCancelDuringARunRemovesTheViewedOwnArticle)
{
    REQUIRE_NNTP();
    const std::string tag = std::to_string(::getpid()) + "." + std::to_string(std::rand());
    const std::string own = "<single." + tag + "@wb.dovra.test>";
    ASSERT_TRUE(PostSet(
        {"From: Ann Example <ann@dovra.test>\r\nSubject: mine\r\nMessage-ID: " + own + "\r\n\r\nMine.\r\n",
         "From: Bob <bob@dovra.test>\r\nSubject: first\r\nMessage-ID: <b1." + tag + "@wb.dovra.test>\r\n\r\nB1.\r\n",
         "From: Bob <bob@dovra.test>\r\nSubject: second\r\nMessage-ID: <b2." + tag +
             "@wb.dovra.test>\r\n\r\nB2.\r\n"}));
    Open("main");
    TProfile* p = nullptr;
    // No articles window is open yet, so the profile is found by its alias in the list; its
    // identity is in place before the group is opened.
    for (size_t i = 0; i < ProfileList.size(); ++i)
        if (ProfileList[i].second->Alias == "local")
            p = ProfileList[i].second.get();
    ASSERT_NE(p, nullptr);
    p->ID.Name = "Ann Example";
    p->ID.PublicEmail = "ann@dovra.test";
    TArticlesWindow* w = OpenGroup(3);
    ASSERT_NE(w, nullptr);
    const TArticleLists& l = w->Model().Lists();
    // Row of the article with that subject, or -1. Rows hold threads as well as articles, so the
    // cast is made after AsThread has ruled a thread out.
    auto rowOf = [&](std::string_view subject) {
        for (size_t i = 0; i < l.Rows.size(); ++i)
            if (!AsThread(l.Rows[i]) && static_cast<TArticle*>(l.Rows[i])->Subject() == subject)
                return int(i);
        return -1;
    };
    // Opens the article with Return and waits until its text stands in the viewer, as the previous
    // article's text may still be there. The focus then goes to the viewer and the actions are
    // updated, so that Cancel is judged for the viewed article.
    auto view = [&](std::string_view subject, const char* text) {
        const int row = rowOf(subject);
        EXPECT_GE(row, 0) << subject;
        w->Hdrs()->setFocus();
        w->Hdrs()->FocusItem(row);
        QTest::keyClick(w->Hdrs(), Qt::Key_Return);
        const bool shown = WaitUntil(
            [&] {
                return !w->Model().Fetching() &&
                       w->ArticleViewer()->toPlainText().toStdString().find(text) != std::string::npos;
            },
            20000);
        w->ArticleViewer()->setFocus();
        QApplication::processEvents();
        w->UpdateActions();
        return shown;
    };

    // A decode of Bob's two articles, parked after its start.
    Settings.DecodeDir = dir_.Path();
    Settings.PromptDecodeDir = false;
    // Queued directly rather than by selection, which keeps the own article out of the run.
    for (const char* subject : {"first", "second"})
        w->Batch().Append(static_cast<TArticle*>(l.Rows[size_t(rowOf(subject))]));
    w->Hdrs()->setFocus();
    w->UpdateActions();
    w->Action("acaDecode")->trigger();
    // The pause is asked for right after the start and takes hold later. Waiting for the free
    // connection too lets the viewer and the cancel job fetch while the run is parked.
    w->Batch().Pause = bpRequested;
    ASSERT_TRUE(WaitUntil([&] { return w->Batch().Pause == bpPaused && !w->Model().ConnectionHeld(); }, 20000));
    ASSERT_TRUE(w->Batch().Running());
    // Kept to show afterwards that the single cancel took nothing from the queue and added
    // nothing.
    const int32_t queued = w->Batch().QueueLength();

    // Someone else's article in the viewer cannot be cancelled.
    ASSERT_TRUE(view("first", "B1."));
    EXPECT_FALSE(w->Action("acaCancel")->isEnabled());

    // The own one is cancelled by itself: one cancel job, the run untouched.
    ASSERT_TRUE(view("mine", "Mine."));
    ASSERT_TRUE(w->Action("acaCancel")->isEnabled());
    // Counting the boxes beforehand tells the new message from earlier ones.
    const size_t shown = boxes_.Dialogs().size();
    w->Action("acaCancel")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return boxes_.Dialogs().size() > shown; }, 20000));
    EXPECT_EQ(boxes_.Dialogs().back(), "Cancel request sent.");
    EXPECT_TRUE(boxes_.Errors().empty()) << boxes_.Errors().front();
    EXPECT_FALSE(w->Model().ConnectionHeld());
    // The parked run is still a decode, so the cancel did not turn it into a batch cancel.
    EXPECT_EQ(w->Batch().Mode, bmDecode);
    EXPECT_EQ(w->Batch().QueueLength(), queued);

    TInnPoster reader;
    TLineClient& inn = reader.Connection();
    EXPECT_EQ(inn.Command("STAT <cancel." + own.substr(1)), 223);
    EXPECT_TRUE(WaitUntil([&] { return inn.Command("STAT " + own) != 223; }, 10000)) << own;
    // Bob's article, viewed just before, is still on the server.
    EXPECT_EQ(inn.Command("STAT <b1." + tag + "@wb.dovra.test>"), 223);

    // Ends the parked run, which would otherwise still be open when the fixture closes down.
    w->Batch().KillBatch();
}

TEST_F(ArticlesWindowBatchServer, ArchivingTheViewedArticleTakesTheViewersText)
{
    REQUIRE_NNTP();
    const std::string tag = std::to_string(::getpid()) + "." + std::to_string(std::rand());
    ASSERT_TRUE(PostSet({"From: Bob <bob@dovra.test>\r\nSubject: keep me\r\nMessage-ID: <keep." + tag +
                         "@wb.dovra.test>\r\n\r\nWorth keeping.\r\n"}));
    Open("main");
    TArticlesWindow* w = OpenGroup(1);
    ASSERT_NE(w, nullptr);
    w->Hdrs()->setFocus();
    w->Hdrs()->FocusItem(0);
    QTest::keyClick(w->Hdrs(), Qt::Key_Return);
    // The text has to be in the viewer before the stored body is let go, as it cannot be taken
    // from the cache afterwards.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !w->Model().Fetching() &&
                   w->ArticleViewer()->toPlainText().contains(QStringLiteral("Worth keeping."));
        },
        20000));
    // The cache lets the body go (as a purge of old bodies does): the text
    // to archive is the viewer's alone.
    w->Model().Lists().Articles.front()->BodyOffset = -1;

    // A folder described by hand, with its file in the test's own directory; it is not entered in
    // FolderList.
    TFolderInfo keep;
    keep.Name = "Keep";
    keep.FileName = dir_.Path() + "keep.mbx";
    keep.Kind = mkFolder;
    w->ArticleViewer()->setFocus();
    QApplication::processEvents();
    w->ArchiveTo(keep, true);
    EXPECT_EQ(w->Gauge()->Text().toStdString(), "1 copied to Keep");
    // Reads the archive back through a second folder object, so index and body are checked as they
    // were stored.
    TFolder f(keep);
    TArticleList list;
    ASSERT_TRUE(f.LoadIndex(list));
    ASSERT_EQ(list.size(), 1u);
    TMemoryStream text;
    ASSERT_TRUE(f.ReadBody(*list[0], text));
    EXPECT_NE(std::string(text.Bytes()).find("Worth keeping."), std::string::npos);
    EXPECT_EQ(list[0]->MessageId(), "<keep." + tag + "@wb.dovra.test>");
}

TEST_F(ArticlesWindowBatchServer, TheOutboxSendsItsMessagesAndCloses)
{
    REQUIRE_NNTP();
    REQUIRE_SMTP();
    name_ = TTestServers::NewGroup("dovra.test.wbout");
    ASSERT_FALSE(name_.empty());
    // The last part of the group's name serves as the tag: a name ending in ".17" gives "17". It
    // marks both messages and is looked for in the mailbox below.
    const std::string tag = name_.substr(name_.rfind('.') + 1);
    Open("main");
    Settings.SMTPHost = TTestServers::SmtpHost();
    Settings.FQDN = "dovra.test";
    ASSERT_GE(FolderList.size(), 2u);
    const TFolderInfo& outbox = *FolderList[0].second;
    {
        auto [mail, post] = OutboxPair(tag, "local", name_);
        // The folder object ends with this block, before the window opens the same folder.
        TFolder box(outbox);
        for (TOutgoingMessage* m : {&mail, &post}) {
            TStoredMessage stored;
            // Turns the message into its stored form: the text goes into the folder file, and
            // stored.Outgoing is the article that describes it in the index.
            WriteStoredMessage(*m, -1, stored);
            TMemoryStream text;
            text.WriteBuffer(stored.Text());
            ASSERT_TRUE(box.AppendMessage(*stored.Outgoing, &text, int32_t(text.Size()),
                                          stored.Outgoing->Newsgroups()));
        }
    }
    frame_->OpenFolderWindow(outbox, true);
    // The identity is kept by value, since child and w are no longer valid once the window has
    // closed; the wait below looks it up again.
    const TChildIdentity id = TChildIdentity::FolderWindow(outbox.Name, outbox.Kind);
    TChildForm* child = frame_->FindChild(id);
    ASSERT_NE(child, nullptr);
    auto* w = qobject_cast<TArticlesWindow*>(child->Content());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return w->Hdrs()->ItemCount() == 2; }, 5000));
    // Set before the run starts, as the test mail server has its own port; the host comes from
    // Settings.
    w->BatchSide().SmtpPort = uint16_t(TTestServers::SmtpPort());

    boxes_.Answers = {mrYes}; // "Ready to send messages?"
    w->Hdrs()->setFocus();
    w->UpdateActions();
    QAction* send = w->Action("acaSend");
    ASSERT_TRUE(send->isEnabled());
    send->trigger();
    // The window closes itself from the event loop once the run is over.
    ASSERT_TRUE(WaitUntil([&] { return frame_->FindChild(id) == nullptr; }, 30000))
        << (boxes_.Errors().empty() ? "" : boxes_.Errors().front());
    EXPECT_TRUE(boxes_.Errors().empty());

    // The window closing shows that the run ended, while the mail may reach the mailbox a little
    // later.
    EXPECT_TRUE(WaitUntil([&] { return !TTestServers::FindMail("Mail " + tag).empty(); }, 10000));
    TInnPoster inn;
    // The group is new, so a count of exactly one means that the post arrived once.
    ASSERT_TRUE(WaitUntil([&] { return inn.Count(name_) == 1; }, 10000)) << inn.Count(name_);
}

} // namespace
