// Reading in the real articles window against INN: news:GROUP opens the
// group through the main window's URL handler, Enter on a row shows its
// body and marks it read, Ctrl+Enter on a "<message-id>" in the body
// fetches that article, XPAT on a subject finds the posts, and a
// Message-ID the server lacks asks whether to search the archive. With DOVRA_SCREENS_DIR set it saves the viewer
// showing a quoted reply with a signature and an attachment notice.
#include "articles/ArticleReader.h"
#include "articles/ui/ArticleViewer.h"
#include "articles/ui/ArticlesWindow.h"
#include "controls/MyListView.h"
#include "frame/Profiles.h"
#include "frame/ui/GroupsWindow.h"
#include "model/Settings.h"
#include "shell/ChildForm.h"
#include "tests/servers/LineClient.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestServers.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>

#include <cstdlib>

namespace {

class ArticlesWindowReadingServer : public TFrameTest {
protected:
    std::string Id(const std::string& local) const { return "<" + local + "." + tag_ + "@read.dovra.test>"; }
    bool Post(TLineClient& c, const std::string& subject, const std::string& id, const std::string& refs,
              const std::string& body)
    {
        if (c.Command("POST") != 340)
            return false;
        std::string a = "From: Ann <ann@example.com>\r\nNewsgroups: " + name_ + "\r\nSubject: " + subject +
                        "\r\nMessage-ID: " + id + "\r\n";
        if (!refs.empty())
            a += "References: " + refs + "\r\n";
        c.Send(a + "\r\n" + body + ".\r\n");
        return c.Command({}) == 240;
    }
    bool PostGroup()
    {
        name_ = TTestServers::NewGroup("dovra.test.read");
        if (name_.empty())
            return false;
        tag_ = name_.substr(name_.rfind('.') + 1);
        TLineClient inn;
        inn.Connect(TTestServers::NntpHost(), TTestServers::NntpPort());
        inn.ReadLine();
        inn.Command("MODE READER");
        return Post(inn, "Road works " + tag_, Id("r"), "",
                    "The road is closed.\r\nThe answer is in " + Id("q") + " below.\r\n") &&
               Post(inn, "Re: Road works " + tag_, Id("q"), Id("r"),
                    "Ann wrote:\r\n> The road is closed.\r\n\r\nUntil Friday, they say.\r\n"
                    "begin 644 note.txt\r\n;2&5L;&\\@9G)O;2!T:&4@871T86-H;65N=\"X*\r\n`\r\nend\r\n"
                    "-- \r\nAnn, at the corner\r\n");
    }
    TArticlesWindow* Window() const
    {
        TChildForm* c = frame_->FindChild(TChildIdentity::Newsgroup("local", name_));
        return c ? qobject_cast<TArticlesWindow*>(c->Content()) : nullptr;
    }
    std::string ViewerText() const
    {
        TArticleViewer* v = Window()->ArticleViewer();
        WaitUntil([v] { return !v->Pending(); }, 2000);
        return v->toPlainText().toStdString();
    }
    bool Shows(const std::string& text)
    {
        return WaitUntil(
            [&] {
                TArticlesWindow* w = Window();
                return w && !w->Model().Fetching() &&
                       w->ArticleViewer()->toPlainText().toStdString().find(text) != std::string::npos;
            },
            20000);
    }

    std::string name_, tag_;
};

TEST_F(ArticlesWindowReadingServer, EnterReadsAMessageIdFetchesAndAMissingOneAsks)
{
    REQUIRE_NNTP();
    ASSERT_TRUE(PostGroup());
    Copy("main");
    Open({});
    TChildForm* child = frame_->FindChild(TChildIdentity::Groups("local"));
    ASSERT_NE(child, nullptr);
    auto* groups = qobject_cast<TGroupsWindow*>(child->Content());
    ASSERT_NE(groups, nullptr);
    frame_->TaskClick(child);
    QApplication::processEvents();

    frame_->HandleNewsURL("news:" + name_);
    ASSERT_TRUE(WaitUntil(
        [&] {
            TArticlesWindow* w = Window();
            return w && !w->Model().ConnectionHeld() && w->Model().Lists().Articles.size() >= 2;
        },
        20000));
    TArticlesWindow& w = *Window();
    const TArticleLists& lists = w.Model().Lists();
    int root = -1;
    for (size_t i = 0; i < lists.Rows.size(); ++i)
        if (!AsThread(lists.Rows[i]) && static_cast<TArticle*>(lists.Rows[i])->MessageId() == Id("r"))
            root = int(i);
    if (root < 0) { // threaded: the thread's row opens first
        w.Hdrs()->FocusItem(0);
        w.Hdrs()->setFocus();
        QTest::keyClick(w.Hdrs(), Qt::Key_Return);
        for (size_t i = 0; i < lists.Rows.size(); ++i)
            if (!AsThread(lists.Rows[i]) && static_cast<TArticle*>(lists.Rows[i])->MessageId() == Id("r"))
                root = int(i);
    }
    ASSERT_GE(root, 0);

    // Enter on the row: the body from the server, marked read.
    w.Hdrs()->FocusItem(root);
    w.Hdrs()->setFocus();
    QTest::keyClick(w.Hdrs(), Qt::Key_Return);
    ASSERT_TRUE(Shows("The road is closed.")) << ViewerText();
    TArticle* viewed = w.Model().ViewedArticle();
    ASSERT_NE(viewed, nullptr);
    EXPECT_EQ(viewed->MessageId(), Id("r"));
    EXPECT_TRUE(viewed->IsRead());

    // Ctrl+Enter on the Message-ID in the body fetches that article.
    TArticleViewer* v = w.ArticleViewer();
    const int at = v->toPlainText().indexOf(QString::fromStdString(Id("q")));
    ASSERT_GE(at, 0);
    QTextCursor c = v->textCursor();
    c.setPosition(at + 2);
    v->setTextCursor(c);
    v->setFocus();
    QTest::keyClick(v, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(Shows("Until Friday, they say.")) << ViewerText();
    const std::string reply = ViewerText();
    EXPECT_NE(reply.find("> The road is closed."), std::string::npos) << reply;
    EXPECT_NE(reply.find("note.txt"), std::string::npos) << reply;

    if (const char* out = std::getenv("DOVRA_SCREENS_DIR")) {
        QMdiSubWindow* sub = frame_->SubWindowOf(frame_->FindChild(TChildIdentity::Newsgroup("local", name_)));
        sub->showMaximized();
        frame_->resize(1000, 700);
        QApplication::processEvents();
        frame_->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/articles-viewer.png"));
    }

    // XPAT on the posted subject through the window: both are present, so
    // they take the search's score; a pattern with a line break never goes out.
    ASSERT_TRUE(w.StartPatternSearch("Subject", "1-", "*road works " + tag_ + "*", false, 555));
    ASSERT_TRUE(WaitUntil([&] { return !w.Model().Fetching(); }, 20000));
    EXPECT_TRUE(w.Reader().Xpat().HitsFound);
    for (const auto& a : lists.Articles)
        EXPECT_EQ(a->Score(), 555) << a->Subject();
    EXPECT_FALSE(w.StartPatternSearch("Subject", "1-", "x\r\nQUIT", false, 1));
    EXPECT_FALSE(boxes_.Errors().empty());

    // A Message-ID the server lacks: the question, answered No, opens nothing.
    boxes_.Answers.push_back(mrNo);
    const size_t shown = boxes_.Dialogs().size();
    ASSERT_TRUE(w.Reader().GetArtByMsgID(Id("nothere")));
    ASSERT_TRUE(WaitUntil([&] { return boxes_.Dialogs().size() > shown; }, 20000));
    EXPECT_EQ(boxes_.Dialogs().back(), TArticleReader::MissingQuestion(Id("nothere")));
    EXPECT_FALSE(w.Model().Fetching());
}

} // namespace
