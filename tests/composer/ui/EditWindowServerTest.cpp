// The composer's window driven as a user does, against INN and aiosmtpd: a
// new post, a follow-up to it with a dropped attachment sent with Send Now
// (on INN with the right References, and in the maildir), Save for later
// adding one outbox entry, and that queued message edited and sent with
// Send Now posted once.
#include "composer/ComposeRequest.h"
#include "composer/ui/EditWindow.h"
#include "controls/MyRichEdit.h"
#include "frame/FolderList.h"
#include "frame/Profiles.h"
#include "model/Article.h"
#include "model/Folder.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "tests/composer/ComposerServerSupport.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

namespace {

// Drives a compose window with synthetic keystrokes, clicks and drops against live news and mail
// servers, then reads the servers back to see what arrived. Make opens a window whose close
// requests are counted in closed_, Type fills it in, and SendNow clicks and waits for that count
// to rise or an error box to appear. The test's stages build on each other: the first post is what
// the follow-up answers, and both closed_ and the number of articles in the group carry over from
// one stage to the next.
class EditWindowServer : public TComposerServerTest {
protected:
    EditWindowServer() : TComposerServerTest("Ann Window", "ann.window@dovra.test", "window") {}
    // A window as the shell makes it; Closed counts its close requests.
    std::unique_ptr<TEditWindow> Make(const TComposeRequest& request)
    {
        auto w = std::make_unique<TEditWindow>(host_);
        w->Model().Poster().SmtpPort = uint16_t(TTestServers::SmtpPort());
        // Only counts, so the window outlives its own close request and can still be questioned
        // after a send.
        w->OnCloseRequest = [this] { ++closed_; };
        w->resize(800, 600);
        w->show();
        w->Open(request);
        return w;
    }
    TComposeRequest NewPost(const std::string& group)
    {
        TComposeRequest r;
        r.Profile = profile_;
        r.Newsgroups = group;
        return r;
    }
    void Type(TEditWindow& w, const std::string& subject, const std::string& text)
    {
        // An empty subject leaves the box as Open filled it, which the follow-up and the queued
        // message rely on.
        if (!subject.empty()) {
            w.SubjectBox()->setFocus();
            QTest::keyClicks(w.SubjectBox(), QString::fromStdString(subject));
        }
        w.Memo()->setFocus();
        // Typing goes in front of any text already there, so "Edited. " before a stored "Sent
        // later." reads "Edited. Sent later."
        QTextCursor c = w.Memo()->textCursor();
        c.movePosition(QTextCursor::Start);
        w.Memo()->setTextCursor(c);
        size_t pos = 0;
        // The bound includes text.size() so that a text ending in a newline gets one last pass,
        // which types an empty rest and leaves the loop.
        while (pos <= text.size()) {
            size_t eol = text.find('\n', pos);
            QTest::keyClicks(w.Memo(), QString::fromStdString(
                                           text.substr(pos, eol == std::string::npos ? eol : eol - pos)));
            if (eol == std::string::npos)
                break;
            QTest::keyClick(w.Memo(), Qt::Key_Return);
            pos = eol + 1;
        }
    }
    void SendNow(TEditWindow& w)
    {
        // The count runs on over all windows of the test, so only a rise above this value belongs
        // to this click.
        const int before = closed_;
        ASSERT_TRUE(w.SendButton()->isEnabled());
        QTest::mouseClick(w.SendButton(), Qt::LeftButton);
        // An error box ends the wait too, so a refused send shows its message in the next check
        // instead of running out the minute.
        ASSERT_TRUE(WaitUntil([&] { return closed_ > before || !boxes_.Errors().empty(); }, 60000));
        ASSERT_EQ(boxes_.Errors(), std::vector<std::string>{});
        EXPECT_TRUE(w.SendButton()->isEnabled());
    }

    int closed_ = 0;
};

} // namespace

TEST_F(EditWindowServer, FollowUpSavedQueuedAndSentOnce)
{
    REQUIRE_NNTP();
    REQUIRE_SMTP();
    const std::string group = TTestServers::NewGroup("dovra.test.window");
    ASSERT_FALSE(group.empty());

    {
        auto w = Make(NewPost(group));
        Type(*w, "Test article " + tag_, "Please answer.");
        SendNow(*w);
    }
    std::vector<std::string> articles;
    // Each poll stores what it read, so the list that ends the wait is the one used below.
    ASSERT_TRUE(WaitUntil([&] { return !(articles = ReadGroup(group)).empty(); }, 10000));
    const std::string original = articles.at(0);
    const std::string originalId = WireHeader(original, "Message-ID");

    // The follow-up, also mailed to the author, with a dropped file.
    const std::string bytes = RandomBytes(2000, 7);
    dir_.Write("note.bin", bytes);
    // Left empty, so the subject in the window title can come only from the article text passed
    // beside it.
    TArticle record;
    {
        auto w = Make(MakeComposeRequest(TPostingAction::FollowUpMail, profile_, record, original, group));
        EXPECT_EQ(w->windowTitle(), QString::fromStdString("FollowUp to: Test article " + tag_));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir_.File("note.bin")))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &drop);
        Type(*w, "", "Answer " + tag_ + "\n");
        SendNow(*w);
    }
    ASSERT_TRUE(WaitUntil([&] { return (articles = ReadGroup(group)).size() == 2; }, 10000));
    // The original started the thread, so its ID is the whole of References.
    EXPECT_EQ(WireHeader(articles[1], "References"), originalId);
    TDecoded posted = DecodeArticles({articles[1]});
    ASSERT_EQ(posted.Parts.size(), 1u);
    EXPECT_EQ(posted.Parts[0].second, bytes);
    std::string mail;
    ASSERT_TRUE(WaitUntil([&] { return !(mail = TTestServers::FindMail("Answer " + tag_)).empty(); }, 10000));
    // The author of the original is the test's own identity, so the mailed copy comes back to it.
    EXPECT_EQ(WireHeader(WireForm(mail), "To"), "Ann Window <ann.window@dovra.test>");

    // Save for later: one outbox entry.
    {
        auto w = Make(NewPost(group));
        Type(*w, "Queued " + tag_, "Sent later.");
        QTest::mouseClick(w->QueueButton(), Qt::LeftButton);
        // Two sends and this save make three close requests.
        EXPECT_TRUE(WaitUntil([&] { return closed_ == 3; }, 2000));
    }
    TArticleList box = Outbox();
    ASSERT_EQ(box.size(), 1u);
    TFolder folder(*FolderList[0].second);
    TMemoryStream text;
    ASSERT_TRUE(folder.ReadBody(*box[0], text));
    {
        auto w = Make(MakeEditQueuedRequest(*box[0], text.Bytes(), *FolderList[0].second));
        Type(*w, "", "Edited. ");
        SendNow(*w);
        EXPECT_TRUE(w->CloseQuery());
    }
    ASSERT_TRUE(WaitUntil([&] { return (articles = ReadGroup(group)).size() == 3; }, 10000));
    // The wait above stops at the third article; the pause and second reading give a duplicate
    // time to show up.
    QTest::qWait(500);
    articles = ReadGroup(group);
    ASSERT_EQ(articles.size(), 3u); // posted once
    EXPECT_NE(articles[2].find("Edited. Sent later."), std::string::npos);
    box = Outbox();
    ASSERT_EQ(box.size(), 1u);
    // The sent entry stays in the outbox and is marked, neither removed nor joined by a second
    // one.
    EXPECT_TRUE(box[0]->HasFlag(afPosted));
}
