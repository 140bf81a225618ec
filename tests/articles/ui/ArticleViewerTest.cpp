/*
 * Drives the article viewer widget through a real Qt event loop: a raw article is loaded into a
 * view, shown, and then checked through the document's blocks, the cursor and the scroll bar. The
 * fixture's callbacks record links opened and requests for the next unread article, so keys,
 * clicks and menu items can be checked by their effect. Tests address lines by block number,
 * counting the header lines and the blank line after them. The global Settings are changed for
 * each test and put back afterwards.
 */
#include "articles/ui/ArticleViewer.h"

#include "model/Perlre.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "tests/controls/WidgetTestUtil.h"
#include "tests/net/CodecTestSupport.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

class ArticleViewerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartCodec(); }
    void SetUp() override
    {
        // Settings is global, so it is saved before the header list changes, and TearDown restores
        // it for later tests.
        saved_ = Settings;
        Settings.VisibleHeaderList = {"subject", "from"};
        viewer.resize(500, 240);
        // Without wrapping, a text line takes one row on screen, so the scroll and hover checks
        // don't depend on the line's width.
        viewer.setLineWrapMode(QTextEdit::NoWrap);
        viewer.show();
        viewer.OnNextUnread = [this] { ++nextUnread; };
        viewer.OnLink = [this](const TLink& l) { links.push_back(l); };
        QApplication::processEvents();
    }
    void TearDown() override { Settings = saved_; }

    // One pass of the event loop is enough for the short articles here; the slice test loads its
    // article itself because this pass would already let slices run.
    void Show(const std::string& article)
    {
        view.LoadStored(article);
        viewer.ShowView(view);
        QApplication::processEvents();
    }
    // Two headers and a blank line fill blocks 0 to 2, so "line i" is block 3 + i, and text
    // appended to Body(100) starts at block 103.
    static std::string Body(int lines)
    {
        std::string s = "From: Ann <ann@example.com>\r\nSubject: Test\r\n\r\n";
        for (int i = 0; i < lines; ++i)
            s += "line " + std::to_string(i) + "\r\n";
        return s;
    }
    // The viewport point just right of the end of text in line n.
    QPoint EndOfLine(int n, int dx)
    {
        // The rectangle is in viewport coordinates, as the mouse checks need. A negative dx lands
        // on the last letters, a positive one in the space beyond them.
        QTextCursor c(viewer.document()->findBlockByNumber(n));
        c.movePosition(QTextCursor::EndOfBlock);
        QRect r = viewer.cursorRect(c);
        return {r.right() + dx, r.center().y()};
    }

    TArticleViewer viewer;
    TArticleView view;
    TSettings saved_;
    int nextUnread = 0;
    std::vector<TLink> links;
};

TEST_F(ArticleViewerTest, OpensBelowTheHeadersAndShowsPlainText)
{
    Show(Body(100) + "<b>not bold</b>\r\n");
    EXPECT_EQ(viewer.textCursor().blockNumber(), 3);
    EXPECT_GT(viewer.verticalScrollBar()->value(), 0) << "scrolled past the header lines";
    EXPECT_EQ(viewer.LineBytes(0), "From: Ann <ann@example.com>");
    EXPECT_EQ(viewer.LineBytes(103), "<b>not bold</b>") << "markup in an article is text";
    QTextCursor header(viewer.document()->findBlockByNumber(0));
    // charFormat() describes the character before the cursor, so one step right reads the first
    // header letter.
    header.movePosition(QTextCursor::Right);
    EXPECT_EQ(header.charFormat().fontWeight(), QFont::Bold) << "headers in their own format";
}

TEST_F(ArticleViewerTest, ALongArticleGoesInSliceBySlice)
{
    view.LoadStored(Body(20000));
    viewer.ShowView(view);
    EXPECT_TRUE(viewer.Pending()) << "the event loop runs between the slices";
    EXPECT_LT(viewer.document()->blockCount(), 20000);
    // The turn limit makes a viewer that never finishes fail the test instead of hanging it.
    for (int turns = 0; viewer.Pending() && turns < 10000; ++turns)
        QApplication::processEvents();
    EXPECT_FALSE(viewer.Pending());
    // Three header blocks, 20000 body lines and the empty block after the final line break make
    // 20004.
    EXPECT_EQ(viewer.document()->blockCount(), 20004);
    EXPECT_EQ(viewer.LineBytes(20002), "line 19999");
    EXPECT_EQ(viewer.textCursor().blockNumber(), 3) << "still below the headers";
}

TEST_F(ArticleViewerTest, FindAgainGoesOnAfterTheHit)
{
    Show(Body(200) + "needle one\r\nneedle two\r\n");
    // PCRE_CASELESS lets the upper-case pattern match the lower-case text, and \w+ ends each hit
    // at the end of its second word.
    TPerlre re(false, PCRE_CASELESS);
    re.Compile("NEEDLE \\w+");
    ASSERT_TRUE(viewer.FindNext(re));
    EXPECT_EQ(viewer.textCursor().selectedText(), QStringLiteral("needle one"));
    EXPECT_FALSE(viewer.BelowView(viewer.textCursor().blockNumber())) << "the hit is brought into view";
    ASSERT_TRUE(viewer.FindNext(re));
    EXPECT_EQ(viewer.textCursor().selectedText(), QStringLiteral("needle two"));
    // The search doesn't wrap round to the first hit.
    EXPECT_FALSE(viewer.FindNext(re));
}

TEST_F(ArticleViewerTest, SpacePagesDownThenMovesOn)
{
    Show(Body(60));
    int pages = 0;
    // Each Space must move the scroll bar while text remains below; the limit of 50 ends the loop
    // if MoreToRead() never turns false.
    while (viewer.MoreToRead() && pages < 50) {
        int before = viewer.verticalScrollBar()->value();
        SendKey(&viewer, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        EXPECT_GT(viewer.verticalScrollBar()->value(), before);
        ++pages;
    }
    EXPECT_GT(pages, 0);
    EXPECT_EQ(nextUnread, 0);
    SendKey(&viewer, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(nextUnread, 1) << "Space at the end moves to the next unread article";

    // Two lines fit in the view, so the first Space already moves on. The counter isn't reset,
    // hence 2.
    Show(Body(2));
    SendKey(&viewer, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(nextUnread, 2);
}

TEST_F(ArticleViewerTest, HoverToleranceBesideAWordAndANoticeLine)
{
    // Block 2 holds the link, block 3 plain words and block 4 a line that only reads like a
    // notice.
    Show("Subject: t\r\n\r\nhttp://example.com/x\r\nplain words\r\nAttachment saved: /bin/sh\r\n");
    int linkLine = 2;
    ASSERT_EQ(viewer.LineBytes(linkLine), "http://example.com/x");
    EXPECT_TRUE(viewer.LinkUnderMouse(EndOfLine(linkLine, -3)));
    // Two pixels inside the tolerance still counts as on the link; six pixels past it doesn't.
    EXPECT_TRUE(viewer.LinkUnderMouse(EndOfLine(linkLine, TArticleViewer::kHoverTolerance - 2)));
    EXPECT_FALSE(viewer.LinkUnderMouse(EndOfLine(linkLine, TArticleViewer::kHoverTolerance + 6)));
    EXPECT_FALSE(viewer.LinkUnderMouse(EndOfLine(linkLine + 1, -3)));
    EXPECT_FALSE(viewer.LinkUnderMouse(EndOfLine(linkLine + 2, -3))) << "a typed notice is no link";
}

TEST_F(ArticleViewerTest, DoubleClickOpensRecognisedLinksOnly)
{
    Show("Subject: t\r\n\r\nsee <abc.123@example.com> here\r\nAttachment saved: "
         "/bin/sh\r\nfile:///etc/passwd\r\n");
    auto clickOn = [&](int line, const char* word) {
        QTextBlock b = viewer.document()->findBlockByNumber(line);
        int at = b.text().indexOf(QString::fromLatin1(word));
        QTextCursor c(b);
        // Two characters into the word: "<abc" starts at 4, so the click lands at position 6,
        // inside the Message-ID.
        c.setPosition(b.position() + at + 2);
        QPoint p = viewer.cursorRect(c).center();
        // The full event sequence of a real double click, so the widget's handling of the single
        // click runs too.
        SendMouse(viewer.viewport(), QEvent::MouseButtonPress, p);
        SendMouse(viewer.viewport(), QEvent::MouseButtonRelease, p);
        SendMouse(viewer.viewport(), QEvent::MouseButtonDblClick, p);
        SendMouse(viewer.viewport(), QEvent::MouseButtonRelease, p);
    };
    clickOn(2, "<abc");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].Kind, TLinkKind::MessageId);
    EXPECT_EQ(links[0].Link, "<abc.123@example.com>");

    clickOn(3, "/bin/sh");
    clickOn(3, "saved");
    clickOn(4, "file");
    // links is never cleared, so a count still at 1 shows that the three later double clicks
    // reported none.
    EXPECT_EQ(links.size(), 1u) << "nothing else opened";
    EXPECT_TRUE(viewer.textCursor().hasSelection()) << "the word is selected as in any text";
}

TEST_F(ArticleViewerTest, PopupAndPrint)
{
    Show("Subject: t\r\n\r\nmail ann@example.com\r\n");
    QTextBlock b = viewer.document()->findBlockByNumber(2);
    QTextCursor c(b);
    // Position 7 falls inside "ann", so the menu is built for the address under the cursor.
    c.setPosition(b.position() + 7);
    viewer.setTextCursor(c);
    // The caller owns the menu that BuildPopup returns.
    std::unique_ptr<QMenu> menu(viewer.BuildPopup());
    QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_FALSE(items[0]->isEnabled()) << "Copy needs a selection";
    EXPECT_TRUE(items[2]->isEnabled());
    items[2]->trigger();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].Link, "mailto:ann@example.com");

    // The cursor set above has no selection, so there is nothing to convert.
    EXPECT_FALSE(viewer.Rot13Selection()) << "nothing selected";
    QTextCursor sel(b);
    sel.setPosition(b.position());
    // Characters 0 to 4 select "mail", which ROT13 turns into "znvy"; the address outside the
    // selection must stay as it was.
    sel.setPosition(b.position() + 4, QTextCursor::KeepAnchor);
    viewer.setTextCursor(sel);
    EXPECT_TRUE(viewer.Rot13Selection());
    EXPECT_EQ(viewer.LineBytes(2), "znvy ann@example.com");

    TTempDir dir;
    QString pdf = QString::fromStdString(dir.File("viewer.pdf"));
    ASSERT_TRUE(viewer.PrintToPdf(pdf));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A PDF file begins with this signature, which shows that a document was written and not just
    // an empty file.
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
}

} // namespace
