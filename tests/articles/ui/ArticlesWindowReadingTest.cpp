// Reading in the real articles window, from the group's cache: Enter and
// Space on a row show the body in the viewer and mark it read, Space at
// the end moves on to the next unread, the history steps back, a link opens
// through the shell while a typed attachment notice opens nothing, Find
// finds text in the viewer and the list, and freed records leave nothing
// pointing at them.
#include "articles/ui/ArticlesWindow.h"

#include "articles/ArticleView.h"
#include "articles/Navigation.h"
#include "articles/ui/ArticleViewer.h"
#include "articles/ui/ArticlesDialogs.h"
#include "controls/MyListView.h"
#include "model/CacheBox.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/AtomicFile.h"
#include "platform/Shell.h"
#include "tests/frame/ui/FormTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTextBlock>

#include <memory>
#include <string>

namespace {

// Runs the event loop in 10 ms slices until Done holds or Ms has passed. The value returned is a
// last fresh look, so Done is called again after it has succeeded and must not change anything.
template <class F>
bool WaitFor(F Done, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < Ms)
        QTest::qWait(10);
    return Done();
}

// Answers the two dialogs it overrides with Cancel and false; the interface's own defaults serve
// for the others.
class TNoDialogs final : public IArticlesDialogs {
public:
    TFilterDialogResult RunFilterDialog(TFilterCriteria&, bool, bool) override { return TFilterDialogResult::Cancel; }
    bool RunStatsForm(TStatsFormData&) override { return false; }
};

// Makes itself the program's shell for as long as it lives, so a test needs only a local object.
// URLs, files and programs go into one list, so a single count shows whether anything at all was
// opened.
class TRecordingShell final : public IShell {
public:
    TRecordingShell() { SetShell(this); }
    // Takes the pointer back, or later calls would go to a destroyed object.
    ~TRecordingShell() override { SetShell(nullptr); }
    bool OpenUrl(std::string_view url) override
    {
        Opened.emplace_back(url);
        return true;
    }
    bool OpenFile(std::string_view path) override
    {
        Opened.emplace_back(path);
        return true;
    }
    bool StartProgram(std::string_view program, const std::vector<std::string>&) override
    {
        Opened.emplace_back(program);
        return true;
    }
    std::vector<std::string> Opened;
};

// The window works offline on articles that Add() puts in the list and the cache. A test adds its
// articles, calls Show() to thread them, and then reads by key, by action or by ReadRow().
class ArticlesWindowReading : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartFormsIn(dir_);
        TSettingsEnvironment env; // the settings' defaults, the quote pattern compiled
        env.DataDir = DataDir;
        LoadSettings(env);
        profile_.Alias = "srv";
        profile_.Host = "127.0.0.1";
        profile_.Port = 1; // nothing listens: every body comes from the cache
        group_.Name = "dovra.test.reading";
        window_ = std::make_unique<TArticlesWindow>(dialogs_, nullptr, nullptr);
        window_->resize(900, 700);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        // A fatal failure in SetUp keeps the test body from running, so no test works on a window
        // that cannot take the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        window_->doConnect(nullptr, profile_, group_, omOffline);
        TGroupState& s = window_->Model().PrepareState();
        // A box is made only if connecting left none; Add() needs one to store the bodies in.
        if (!s.CacheBox)
            s.CacheBox = std::make_unique<TCacheBox>(dir_.Path() + "reading", &group_);
    }
    void TearDown() override { window_.reset(); }

    TArticleLists& Lists() { return window_->Model().Lists(); }
    // Stores the body in the cache and the record in the list. The pointer returned belongs to the
    // list: it survives further calls of Add, as the list holds owning pointers, but not the
    // freeing of the record.
    TArticle* Add(const std::string& subject, const std::string& body)
    {
        auto a = Lists().NewArticle();
        const int32_t n = int32_t(Lists().Articles.size() + 1);
        const std::string id = "<" + std::to_string(n) + "@reading.test>";
        a->SetSubject(subject);
        a->SetMessageId(id);
        a->SetFromName("Ann");
        a->SetFromAddress("ann@example.com");
        a->Number = n;
        a->Date = 45000.0 + n;
        const std::string text = "From: Ann <ann@example.com>\r\nSubject: " + subject + "\r\nMessage-ID: " + id +
                                 "\r\n\r\n" + body;
        TMemoryStream m;
        m.Write(text.data(), int64_t(text.size()));
        EXPECT_TRUE(window_->Model().State().CacheBox->AppendBody(*a, m, int32_t(text.size())));
        Lists().Articles.push_back(std::move(a));
        // Taken from the list, because the local pointer is empty after the move.
        return Lists().Articles.back().get();
    }
    // Has to be called again after a later Add, so that the new article is threaded in and gets
    // its row.
    void Show()
    {
        Lists().ThreadArticles(false, false, false, fkNone);
        window_->Hdrs()->setFocus();
    }
    void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(w, Qt::Key(key), mods);
        // Lets events that the key press has posted run before the caller looks at the result.
        QApplication::processEvents();
    }
    // Waits for the viewer to finish pending work, for two seconds at most, and then returns the
    // text it has. The callers print that text when a check fails.
    std::string ViewerText() const
    {
        TArticleViewer* v = window_->ArticleViewer();
        WaitFor([v] { return !v->Pending(); }, 2000);
        return v->toPlainText().toStdString();
    }
    // Puts the viewer's caret on the first match of Text.
    void CaretAt(const std::string& Text)
    {
        // Does not wait for the viewer, so the article must already be shown; the tests call
        // ViewerText() first.
        TArticleViewer* v = window_->ArticleViewer();
        const QString all = v->toPlainText();
        const int at = all.indexOf(QString::fromStdString(Text));
        ASSERT_GE(at, 0) << Text;
        QTextCursor c = v->textCursor();
        // One character into the match, so the caret stands inside the link or word and not on its
        // edge.
        c.setPosition(at + 1);
        v->setTextCursor(c);
        v->setFocus();
    }

    TTempDir dir_;
    TFakeBoxes boxes_;
    TNoDialogs dialogs_;
    TProfile profile_;
    TGrpInfo group_;
    std::unique_ptr<TArticlesWindow> window_;
};

TEST_F(ArticlesWindowReading, EnterReadsARowAndSpaceAtTheEndMovesOn)
{
    TArticle* first = Add("First subject", "The first body.\r\n");
    TArticle* second = Add("Second subject", "The second body.\r\n");
    Show();
    window_->Hdrs()->FocusItem(0);

    Key(window_->Hdrs(), Qt::Key_Return);
    EXPECT_NE(ViewerText().find("The first body."), std::string::npos) << ViewerText();
    EXPECT_EQ(window_->Model().ViewedArticle(), first);
    EXPECT_TRUE(first->IsRead());
    EXPECT_NE(window_->TitlePanel()->text().toStdString().find("First subject"), std::string::npos);
    // With the body in the cache there is nothing left to fetch.
    EXPECT_FALSE(window_->Model().Fetching());

    // The short body is all in view: Space in the viewer moves on to the
    // next unread (Space in the list queues the row).
    window_->ArticleViewer()->setFocus();
    Key(window_->ArticleViewer(), Qt::Key_Space);
    EXPECT_EQ(window_->Model().ViewedArticle(), second);
    EXPECT_NE(ViewerText().find("The second body."), std::string::npos) << ViewerText();
    EXPECT_TRUE(second->IsRead());

    // Back in the history shows the first again; a double click reads too.
    window_->Action("acaBack")->trigger();
    EXPECT_EQ(window_->Model().ViewedArticle(), first);
    window_->Action("acaForward")->trigger();
    EXPECT_EQ(window_->Model().ViewedArticle(), second);
    // Stepping back and forward moves within the history and adds nothing to it: two articles
    // read, two entries.
    EXPECT_EQ(window_->History().Entries.size(), 2u);

    // Move without reading: the goto only moves the focus.
    QAction* still = window_->Action("acvMoveWithoutReading");
    ASSERT_NE(still, nullptr);
    ASSERT_TRUE(still->isCheckable());
    still->setChecked(true);
    // Starts from row 1, so that the step back has row 0 to go to. The focus must move there while
    // the viewer stays on the second article.
    window_->Hdrs()->FocusItem(1);
    window_->Hdrs()->setFocus();
    window_->Action("acaPrev")->trigger();
    EXPECT_EQ(window_->Model().ViewedArticle(), second);
    EXPECT_EQ(window_->Hdrs()->FocusedIndex(), 0);
}

TEST_F(ArticlesWindowReading, OnlyRecognisedLinksOpenAndFindFindsText)
{
    TRecordingShell shell;
    std::vector<std::string> newsUrls;
    window_->OnNewsUrl = [&](const std::string& u) { newsUrls.push_back(u); };
    Add("Links", "See https://example.com/page for more.\r\nAttachment saved: /bin/sh\r\n"
                 "And news:dovra.test.other too.\r\nA needle in the text.\r\n");
    Show();
    window_->Hdrs()->FocusItem(0);
    Key(window_->Hdrs(), Qt::Key_Return);
    ASSERT_NE(ViewerText().find("needle"), std::string::npos) << ViewerText();

    // The counts are running totals over the whole table, as neither list is emptied between
    // cases. A total equal to the one before means that this case opened nothing: "/bin/sh" leaves
    // the shell at 1, and "needle" leaves both at 1.
    struct Case {
        const char* at;
        size_t shellCalls, newsCalls;
    };
    const Case cases[] = {
        {"//example.com/page", 1, 0},
        {"/bin/sh", 1, 0}, // typed in the body: not a notice the viewer wrote
        {"dovra.test.other", 1, 1},
        {"needle", 1, 1},
    };
    for (const Case& c : cases) {
        CaretAt(c.at);
        // Ctrl+Enter acts on whatever the caret stands in.
        Key(window_->ArticleViewer(), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(shell.Opened.size(), c.shellCalls) << c.at;
        EXPECT_EQ(newsUrls.size(), c.newsCalls) << c.at;
    }
    ASSERT_FALSE(shell.Opened.empty());
    EXPECT_EQ(shell.Opened[0], "https://example.com/page");
    ASSERT_FALSE(newsUrls.empty());
    EXPECT_EQ(newsUrls[0], "news:dovra.test.other");

    // Find in the viewer selects the match; in the list it focuses the row.
    window_->AskFindPattern = [](std::string& p) {
        p = "NEEDLE";
        return true;
    };
    // The last case left the caret inside "needle". Moving it to the start puts the match ahead of
    // it again, and gives the viewer the focus so that Find searches there.
    CaretAt("See");
    window_->Action("acaFind")->trigger();
    EXPECT_EQ(window_->ArticleViewer()->textCursor().selectedText().toStdString(), "needle");

    Add("Another one", "x\r\n");
    Show();
    window_->Hdrs()->FocusItem(0);
    // With the focus in the list, the same action searches the rows. It starts on row 0, so
    // reaching row 1 shows that the focus moved.
    window_->Hdrs()->setFocus();
    window_->AskFindPattern = [](std::string& p) {
        p = "another";
        return true;
    };
    window_->Action("acaFind")->trigger();
    EXPECT_EQ(window_->Hdrs()->FocusedIndex(), 1);
}

TEST_F(ArticlesWindowReading, AnAttachmentNoticeSavesThePartAndOpensNothing)
{
    TRecordingShell shell;
    // A uuencoded part: the "begin" line carries the mode and the file name that the notice
    // repeats. The backslash escapes are C++ ones, each a single character in the article.
    Add("With a file", "Here it is.\r\nbegin 644 note.txt\r\n;2&5L;&\\@9G)O;2!T:&4@871T86-H;65N=\"X*\r\n`\r\nend\r\n");
    Show();
    ASSERT_TRUE(window_->ReadRow(0));
    ASSERT_NE(ViewerText().find("Attachment decoded: note.txt"), std::string::npos) << ViewerText();
    const std::string target = dir_.Path() + "kept-note.txt";
    // Set before the key press, because the target path is asked for while the key is being
    // handled.
    boxes_.Inputs = {target};
    CaretAt("Attachment decoded");
    Key(window_->ArticleViewer(), Qt::Key_Return, Qt::ControlModifier);
    std::string saved;
    ASSERT_TRUE(ReadWholeFile(target, saved));
    // Compares the decoded content, so a file saved with the encoded lines in it would fail.
    EXPECT_EQ(saved, "Hello from the attachment.\n");
    EXPECT_TRUE(shell.Opened.empty()) << "saving opens nothing";
}

TEST_F(ArticlesWindowReading, ViewOptionsRenderTheArticleAgain)
{
    Add("Options", "Bob wrote:\r\n> quoted words\r\nPlain words.\r\n");
    Show();
    ASSERT_TRUE(window_->ReadRow(0));
    ASSERT_NE(ViewerText().find("> quoted words"), std::string::npos) << ViewerText();
    struct Case {
        const char* action;
        const char* shows;
        const char* hides;
    };
    // Every case toggles its option from the state the case before left, so the order matters:
    // each pair switches an option on or off and then back. ROT13 moves letters by 13 places and
    // leaves the rest, so "Plain words." becomes "Cynva jbeqf.".
    const Case cases[] = {
        {"acvQuoted", "> [ . . ]", "quoted words"},
        {"acvQuoted", "> quoted words", "[ . . ]"},
        {"acvRaw", "Message-ID: <1@reading.test>", "[ . . ]"},
        {"acvRaw", "Plain words.", "Message-ID:"},
        {"acvROT13", "Cynva jbeqf.", "Plain words."},
        {"acvROT13", "Plain words.", "Cynva jbeqf."},
    };
    for (const Case& c : cases) {
        QAction* a = window_->Action(c.action);
        ASSERT_NE(a, nullptr) << c.action;
        ASSERT_TRUE(a->isCheckable()) << c.action;
        a->trigger();
        // ViewerText() waits for the new rendering; reading the viewer directly could still give
        // the old text.
        const std::string text = ViewerText();

        EXPECT_NE(text.find(c.shows), std::string::npos) << c.action << ": " << text;
        EXPECT_EQ(text.find(c.hides), std::string::npos) << c.action << ": " << text;
    }
}

TEST_F(ArticlesWindowReading, SaveAsAppendsTheRawArticleAndPrintWritesAPdf)
{
    Add("Kept text", "A body worth keeping.\r\n");
    Show();
    ASSERT_TRUE(window_->ReadRow(0));
    const std::string saved = dir_.Path() + "saved.txt";
    const std::string pdf = dir_.Path() + "printed.pdf";
    window_->ArticleViewer()->setFocus(); // the viewer's commands
    boxes_.Inputs = {saved};
    window_->Action("acaSaveAs")->trigger();
    // The same path again, so the second save meets a file that already exists.
    boxes_.Inputs = {saved};
    window_->Action("acaSaveAs")->trigger();
    std::string text;
    ASSERT_TRUE(ReadWholeFile(saved, text));
    const size_t first = text.find("A body worth keeping.");
    ASSERT_NE(first, std::string::npos) << text;
    // The search resumes one character after the first match, so it cannot find the same copy
    // twice.
    EXPECT_NE(text.find("A body worth keeping.", first + 1), std::string::npos) << "the second save appends";
    EXPECT_EQ(text.find('\0'), std::string::npos);

    boxes_.Answers = {mrNo};
    boxes_.Inputs = {pdf};
    window_->Action("acaPrint")->trigger();
    EXPECT_FALSE(FileExists(pdf)) << "No to the question prints nothing";
    boxes_.Answers = {mrYes};
    window_->Action("acaPrint")->trigger();
    std::string printed;
    ASSERT_TRUE(ReadWholeFile(pdf, printed));
    // PDF files begin with these four characters, so this tells a real document from an empty or
    // plain text file.
    EXPECT_EQ(printed.substr(0, 4), "%PDF");
    EXPECT_TRUE(boxes_.Errors().empty());
}

TEST_F(ArticlesWindowReading, FreedRecordsLeaveNothingPointingAtThem)
{
    TArticle* first = Add("One", "1\r\n");
    TArticle* second = Add("Two", "2\r\n");
    Show();
    ASSERT_TRUE(window_->ReadRow(0));
    ASSERT_TRUE(window_->ReadRow(1));
    // With both rows read, the second article is now held in three places: as the viewed article,
    // in the history and as this origin.
    window_->Model().SetReconstructOrigin(second);
    ASSERT_EQ(window_->History().Entries.size(), 2u);

    // Nothing is really freed here, the window is only told so. Both records stay in the list,
    // which keeps the pointers valid to compare and row 0 there to read again.
    const std::unordered_set<const TNode*> freed = {second};
    window_->ForgetRecords(&freed);
    EXPECT_EQ(window_->Model().ViewedArticle(), nullptr);
    EXPECT_EQ(window_->Model().ReconstructOrigin(), nullptr);
    // Only the entry of the named record goes; the first article's stays.
    ASSERT_EQ(window_->History().Entries.size(), 1u);
    EXPECT_EQ(window_->History().Entries[0], first);

    // Gives the window a viewed article again, so that the check after the next call has something
    // to clear.
    ASSERT_TRUE(window_->ReadRow(0));
    // Null stands for all records, unlike the set above: the viewed article and the whole history
    // must go, including the entry that survived the first round.
    window_->Model().RecordsFreeing(nullptr); // a reload, as the model tells it
    EXPECT_EQ(window_->Model().ViewedArticle(), nullptr);
    EXPECT_TRUE(window_->History().Entries.empty());
}

} // namespace
