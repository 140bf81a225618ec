// The articles window's form over its model: the header list paints the
// model's rows, the cell labels come after their delays, the actions follow
// the command state, the keypad keys are the window's before any shortcut,
// a refused close keeps the window, and a re-thread never lets the list
// paint a freed node.
#include "articles/ui/ArticlesWindow.h"

#include "articles/ui/ArticlesDialogs.h"
#include "controls/AdvSplitter.h"
#include "controls/ImageList.h"
#include "controls/MyComboBox.h"
#include "controls/MyListView.h"
#include "controls/MyRichEdit.h"
#include "controls/Progress.h"
#include "model/Bag.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "tests/frame/ui/FormTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

namespace {

// Lets the event loop run until Done holds or Ms pass.
template <class F>
bool WaitFor(F Done, int Ms)
{
    // Done is tested before the first wait, so a condition that already holds returns without
    // running the event loop. It is asked once more after the loop, so one that came true during
    // the last 10 ms wait still counts. Done is called many times and must have no side effects.
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < Ms)
        QTest::qWait(10);
    return Done();
}

// Answers at once in place of modal dialogs, which would block the test in their own event loop.
// Both answers are refusals, so the caller gets no changed criteria or statistics.
class TRecordingDialogs final : public IArticlesDialogs {
public:
    TFilterDialogResult RunFilterDialog(TFilterCriteria&, bool, bool) override
    {
        ++Filters;
        return TFilterDialogResult::Cancel;
    }
    bool RunStatsForm(TStatsFormData&) override
    {
        ++Stats;
        return false;
    }
    int Filters = 0, Stats = 0;
};

// Gives each test a fresh newsgroup window over an empty model. A test adds articles with Add,
// builds the rows with Thread and then looks at the list; articles added without a following
// Thread have no rows yet.
class ArticlesWindowForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartFormsIn(dir_);
        // Settings is a global that outlives a test, so it goes back to its defaults here.
        // Otherwise a ShowPopUp or OnOpen set by one test would change the next window.
        Settings = TSettings();
        Settings.KeptScore = 8888;
        // Colours are kept with blue in the high byte: 0x800000 paints as QColor(0, 0, 128), and
        // the red 0x0000FF of the font test as QColor(255, 0, 0).
        Settings.HighLightColor = 0x800000; // navy
        Settings.HighLightTextColor = 0xFFFFFF;
        // Flat grey pictures cannot be mistaken for the yellow, red, black or navy pixels that the
        // painting test looks for.
        for (int i = 0; i < 17; ++i) {
            QPixmap p(16, 16);
            p.fill(QColor(200, 200, 200));
            images_.Add(p);
        }
        profile_.Alias = "srv";
        profile_.Host = "127.0.0.1";
        profile_.Port = 1; // nothing listens
        group_.Name = "dovra.test.form";
        window_ = std::make_unique<TArticlesWindow>(dialogs_, nullptr, &images_);
        window_->resize(900, 600);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        // Keyboard focus and hasFocus() need an active window, so without it the focus and key
        // tests would fail for the wrong reason. The assertion stops the test here instead.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        window_->doConnect(nullptr, profile_, group_, omOffline);
    }
    // The window holds pointers or references to the dialogs and images of the fixture, so it goes
    // first. Being the last member declared, it would also be destroyed before them.
    void TearDown() override { window_.reset(); }

    TArticleLists& Lists() { return window_->Model().Lists(); }
    // Appends an article to the model and returns a plain pointer to it; the model's list stays
    // the owner. The defaults make an unread article with no parent and a zero score.
    TArticle* Add(const std::string& subject, const std::string& id, const std::string& refs = {},
                  int32_t score = 0, bool read = false)
    {
        auto a = Lists().NewArticle();
        a->SetSubject(subject);
        a->SetMessageId(id);
        // The parent is the last id in the references: "<r@x> <p@x>" gives "<p@x>". References
        // that are not empty must contain a '<', or substr throws.
        a->SetParentId(refs.empty() ? std::string() : refs.substr(refs.rfind('<')));
        a->SetReferences(refs);
        a->SetFromName("Poster");
        a->SetFromAddress("poster@example.com");
        a->Lines = 10;
        // Both values come from the count before the article is appended: the first gets 45000.0
        // and number 1, the second 45001.0 and number 2. No two articles share a date or number.
        a->Date = 45000.0 + double(Lists().Articles.size());
        a->Number = int32_t(Lists().Articles.size() + 1);
        a->SetScore(score);
        a->SetFlag(afRead, read);
        Lists().Articles.push_back(std::move(a));
        return Lists().Articles.back().get();
    }
    // Rebuilds the rows from the articles. Threaded, a thread with replies has a row of its own
    // above its members; with false each article is simply one row, in the order added.
    void Thread(bool threaded = true) { Lists().ThreadArticles(false, threaded, false, fkNone); }
    QAction* ActionNamed(const char* name) const { return window_->Action(name); }
    // Grabs the viewport without the column header, so the rectangles of GetSubItemRect can be
    // used on the image without an offset.
    QImage Grab() const { return window_->Hdrs()->viewport()->grab().toImage(); }
    // The middle of a cell in viewport coordinates.
    QPoint CellCentre(int row, int column) const
    {
        QRect r;
        EXPECT_TRUE(TMyListView::GetSubItemRect(*window_->Hdrs(), row, column, TSubItemPart::Bounds, r));
        return r.center();
    }

    TTempDir dir_;
    TRecordingDialogs dialogs_;
    TImageList images_{16, 16};
    TProfile profile_;
    TGrpInfo group_;
    std::unique_ptr<TArticlesWindow> window_;
};

TEST_F(ArticlesWindowForm, ListShowsTheModelsRowsAsPlainText)
{
    Add("<b>Road</b> & works", "<a@x>");
    Add("Re: <b>Road</b> & works", "<b@x>", "<a@x>");
    Add("Other", "<c@x>", {}, 1000);
    Thread();
    TMyListView& list = *window_->Hdrs();
    ASSERT_EQ(list.ItemCount(), 4); // the thread, its two members, the lone one
    EXPECT_EQ(list.GetItem(0).Caption.toStdString(), "<b>Road</b> & works");
    // The members' subjects differ from the thread's by no more than a "Re: ", so their rows show
    // dots instead of repeating it.
    EXPECT_EQ(list.GetItem(1).Caption.toStdString(), ". . .");
    EXPECT_EQ(list.GetItem(2).Caption.toStdString(), ". . .");
    // SubItems leaves out the caption column, so a column's text stands at its index less one.
    EXPECT_EQ(list.GetItem(0).SubItems[hcLines - 1].toStdString(), "[2]");
    EXPECT_EQ(list.GetItem(3).SubItems[hcScore - 1].toStdString(), "1000");
    // A QLabel left to detect the format itself could render markup in a subject as rich text.
    EXPECT_EQ(window_->Panel1()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window_->Panel1()->text().toStdString(), "3/3 2");
    // Column captions of a newsgroup window.
    EXPECT_EQ(list.ColumnAt(hcScore)->Caption().toStdString(), "Score");
    EXPECT_EQ(list.ColumnAt(hcNumber)->Caption().toStdString(), "No");
}

TEST_F(ArticlesWindowForm, TitlesShowAmpersandsAndTheModifiedMarkAsTheyStand)
{
    window_->ShowTitle("Tom & Jerry [*]", nullptr, nullptr);
    EXPECT_EQ(window_->TitlePanel()->text().toStdString(), "Tom & Jerry [*]");
    EXPECT_EQ(window_->TitlePanel()->textFormat(), Qt::PlainText);
    group_.Name = "alt.[*]";
    // The group's name is read when a window connects, so the new name needs a second window.
    TArticlesWindow other(dialogs_, nullptr, nullptr);
    other.doConnect(nullptr, profile_, group_, omOffline);
    // Qt reads "[*]" as the modified mark; escaped it shows as it stands.
    other.setWindowModified(false);
    // windowTitle() returns the text as it was set, still escaped. In Qt a doubled "[*]" stands
    // for one literal "[*]", so the doubled form is what has to be found here.
    EXPECT_TRUE(other.windowTitle().endsWith(QStringLiteral("alt.[*][*]")));
}

TEST_F(ArticlesWindowForm, PaintedRowsShowTheScoreBandAndTheReadFont)
{
    // The read font in red: its colour marks the read rows' text.
    TFontDesc red;
    red.Name = "DejaVu Sans";
    red.SetSize(10);
    red.Color = 0x0000FF;
    // The font has to be in the bag before ApplyFontsAndColors, and both have to come before the
    // grab, or the rows would be painted in the old font.
    DisplayBag->WriteFont("ArticleReadFont", red);
    window_->ApplyFontsAndColors();
    Add("Top scored subject", "<a@x>", {}, 9999);
    Add("Read subject here", "<b@x>", {}, 0, true);
    Add("Killed one", "<c@x>", {}, -9999);
    Thread(false);
    TMyListView& list = *window_->Hdrs();
    // With no selection, no current row and the focus in the viewer, no row is painted in
    // highlight colours, which would cover the bands and text colours under test.
    list.clearSelection();
    list.setCurrentIndex(QModelIndex());
    window_->Memo()->setFocus();
    const QImage img = Grab();

    auto pixelAt = [&](int row, int column) { return img.pixelColor(CellCentre(row, column) + QPoint(0, 0)); };
    // Looks for one pixel of exactly this colour. Smoothed text blends its edges with the
    // background, but the body of a glyph has pixels in the pure font colour.
    auto hasColour = [&](int row, int column, const QColor& c) {
        QRect r;
        TMyListView::GetSubItemRect(list, row, column, TSubItemPart::Bounds, r);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (img.pixelColor(x, y) == c)
                    return true;
        return false;
    };
    // 9999 or more: yellow behind red; -9999 or less: black behind silver.
    QRect score;
    TMyListView::GetSubItemRect(list, 0, hcScore, TSubItemPart::Bounds, score);
    // The band is sampled near the cell's corner because the digits of the score could cover its
    // centre.
    EXPECT_EQ(img.pixelColor(score.left() + 3, score.top() + 3), QColor(255, 255, 0));
    EXPECT_TRUE(hasColour(0, hcScore, QColor(255, 0, 0)));
    TMyListView::GetSubItemRect(list, 2, hcScore, TSubItemPart::Bounds, score);
    EXPECT_EQ(img.pixelColor(score.left() + 3, score.top() + 3), QColor(0, 0, 0));
    // The read row's subject in the read font's colour, the others not.
    EXPECT_TRUE(hasColour(1, hcSubject, QColor(255, 0, 0)));
    EXPECT_FALSE(hasColour(0, hcSubject, QColor(255, 0, 0)));
    // A zero score has no band.
    EXPECT_NE(pixelAt(1, hcScore), QColor(255, 255, 0));

    // A selected row in the focused list takes the highlight colours.
    list.setFocus();
    window_->Model().Lists(); // the focus moves first
    // Row 2 is the killed one. Its subject is short, so the sample near the right edge of the cell
    // hits the background and not the text.
    list.FocusItem(2);
    const QImage sel = Grab();
    QRect subject;
    TMyListView::GetSubItemRect(list, 2, hcSubject, TSubItemPart::Bounds, subject);
    EXPECT_EQ(sel.pixelColor(subject.right() - 2, subject.top() + 2), QColor(0, 0, 128));
}

TEST_F(ArticlesWindowForm, CellLabelsShowAfterTheirDelaysAndGo)
{
    Settings.ShowPopUp = true;
    Settings.DateFmtLong = "dddd, d mmmm yyyy";
    Add("Short", "<a@x>");
    Thread(false);
    QWidget* viewport = window_->Hdrs()->viewport();
    QTest::mouseMove(viewport, CellCentre(0, hcDate));
    // The clock starts just after the mouse move, so it may read a little less than the label's
    // real delay. That is why the lower bound is 950 and not 1000; the 4000 is only patience for a
    // slow machine.
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(300);
    EXPECT_FALSE(window_->CellLabel()->isVisible()); // not yet
    // The date's label always shows, after a second.
    ASSERT_TRUE(WaitFor([&] { return window_->CellLabel()->isVisible(); }, 4000));
    EXPECT_GE(clock.elapsed(), 950);
    auto* label = static_cast<QLabel*>(window_->CellLabel());
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(label->text().isEmpty());
    // Gone after three more.
    clock.restart();
    ASSERT_TRUE(WaitFor([&] { return !window_->CellLabel()->isVisible(); }, 8000));
    // The restart comes up to one polling step after the label appeared, so slightly less than
    // three seconds may be measured.
    EXPECT_GE(clock.elapsed(), 2850);

    // Off: no labels.
    Settings.ShowPopUp = false;
    QTest::mouseMove(viewport, CellCentre(0, hcSubject));
    // The detour over the subject and the shift by one pixel make this a real move into the date
    // cell. The wait of 1300 ms then outlasts the one-second delay, so a label would have had time
    // to show.
    QTest::mouseMove(viewport, CellCentre(0, hcDate) + QPoint(1, 0));
    QTest::qWait(1300);
    EXPECT_FALSE(window_->CellLabel()->isVisible());
}

TEST_F(ArticlesWindowForm, ActionsFollowTheCommandState)
{
    Add("One", "<a@x>");
    Add("Two", "<b@x>");
    Thread(false);
    TMyListView& list = *window_->Hdrs();
    list.setFocus();
    list.FocusItem(0);
    // The enabled states are worked out here, so the test calls it after each change of selection
    // instead of waiting for the window to do so.
    window_->UpdateActions();
    EXPECT_TRUE(ActionNamed("acaEditSubject")->isEnabled());
    // Row 0 stays selected, so two rows are selected now and a command for a single subject has to
    // go off.
    list.SetSelected(1, true);
    window_->UpdateActions();
    EXPECT_FALSE(ActionNamed("acaEditSubject")->isEnabled());
    // A newsgroup window takes the folder commands out.
    for (const char* name : {"acaEdit", "acaSend", "acaCompact", "acaPurge", "acaDeleteDups"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ActionNamed(name)->isVisible());
        EXPECT_FALSE(ActionNamed(name)->isEnabled());
    }
    // The menus are made of the table's actions.
    ASSERT_EQ(window_->Menus().size(), 4u);
    EXPECT_TRUE(window_->Menus()[0]->actions().contains(ActionNamed("acaRefresh")));
    EXPECT_TRUE(window_->Menus()[3]->actions().contains(ActionNamed("acvFilter")));
}

TEST_F(ArticlesWindowForm, EditSubjectRenamesAThreadAndItsMembers)
{
    TFakeBoxes boxes;
    Add("Old", "<a@x>");
    Add("Re: Old", "<b@x>", "<a@x>");
    Thread();
    TMyListView& list = *window_->Hdrs();
    list.setFocus();
    list.FocusItem(0);
    // The answer is queued before the command is triggered, because trigger() runs the command to
    // its end and the input box is answered inside it.
    boxes.Inputs.push_back("Re: New");
    window_->UpdateActions();
    ASSERT_TRUE(ActionNamed("acaEditSubject")->isEnabled());
    ActionNamed("acaEditSubject")->trigger();
    // One question serves the whole thread; the members are not asked about one by one.
    ASSERT_EQ(boxes.Shown.size(), 1u);
    // Rows 0 to 2 are the thread, its first article and the reply. All take the text exactly as
    // typed, with its "Re: ".
    EXPECT_EQ(Lists().Rows[0]->Subject(), "Re: New");
    EXPECT_EQ(Lists().Rows[1]->Subject(), "Re: New");
    EXPECT_EQ(Lists().Rows[2]->Subject(), "Re: New");
}

TEST_F(ArticlesWindowForm, KeypadKeysComeBeforeTheShortcuts)
{
    for (int i = 0; i < 30; ++i)
        Add("Article " + std::to_string(i), "<" + std::to_string(i) + "@x>");
    Thread(false);
    TMyListView& list = *window_->Hdrs();
    list.setFocus();
    list.FocusItem(10);
    window_->UpdateActions();
    // A page step keeps one row in view. With 8 rows to a page the step is 7 and the focus goes
    // from 10 to 3; with 12 it is 11, and the focus stops at row 0.
    const int page = list.RowsPerPage() - 1;
    // Keypad 9 pages up; the plain 9 is Mark as High Score.
    QTest::keyClick(&list, Qt::Key_9, Qt::KeypadModifier);
    EXPECT_EQ(list.FocusedIndex(), std::max(10 - page, 0));
    // A score still at zero shows that the shortcut on the plain 9 did not run as well.
    EXPECT_EQ(Lists().Rows[10]->EffectiveScore(), 0);
    QTest::keyClick(&list, Qt::Key_1, Qt::KeypadModifier);
    EXPECT_EQ(list.FocusedIndex(), 29);
    QTest::keyClick(&list, Qt::Key_7, Qt::KeypadModifier);
    EXPECT_EQ(list.FocusedIndex(), 0);
    QTest::keyClick(&list, Qt::Key_2, Qt::KeypadModifier);
    EXPECT_EQ(list.FocusedIndex(), 1);
    QTest::keyClick(&list, Qt::Key_0, Qt::KeypadModifier); // swallowed
    EXPECT_EQ(Lists().Rows[1]->EffectiveScore(), 0);
    EXPECT_EQ(list.FocusedIndex(), 1);
    QTest::keyClick(&list, Qt::Key_9);
    // The same key without the keypad modifier reaches the shortcut and scores the focused row,
    // which is row 1 by now.
    EXPECT_EQ(Lists().Rows[1]->EffectiveScore(), 9999);
    // A letter the keyboard map gives nothing does nothing.
    const int at = list.FocusedIndex();
    QTest::keyClick(&list, Qt::Key_Z);
    EXPECT_EQ(list.FocusedIndex(), at);
}

TEST_F(ArticlesWindowForm, FilterBoxNarrowsAndClearingRestores)
{
    Add("apple pie", "<a@x>");
    Add("banana split", "<b@x>");
    Add("apple crumble", "<c@x>");
    Thread(false);
    TMyComboBox& box = *window_->FilterBox();
    box.setEditText(QStringLiteral("apple"));
    // The count is read without running the event loop, so the filter has to work as soon as the
    // text changes.
    EXPECT_EQ(window_->Hdrs()->ItemCount(), 2);
    box.setEditText(QString());
    EXPECT_EQ(window_->Hdrs()->ItemCount(), 3);
    // Typed letters go into the box, not to the window's shortcuts.
    box.setFocus();
    QTest::keyClicks(box.lineEdit(), QStringLiteral("ban"));
    EXPECT_EQ(box.currentText().toStdString(), "ban");
    EXPECT_EQ(window_->Hdrs()->ItemCount(), 1);
}

TEST_F(ArticlesWindowForm, FullScreenCloseGoesBackToTheListAndIsRefused)
{
    Add("One", "<a@x>");
    Thread(false);
    // The focus decides which pane fills the window: from the viewer it is the second pane, from
    // the list the first.
    window_->Memo()->setFocus();
    ActionNamed("acvFS")->trigger();
    EXPECT_TRUE(ActionNamed("acvFS")->isChecked());
    EXPECT_FALSE(window_->Splitter()->Pane1Setting().Visible());
    EXPECT_TRUE(window_->Splitter()->Pane2Setting().Visible());
    int refused = 0;
    window_->OnClosingRefused = [&] { ++refused; };
    // close() returns false when the close event is ignored. The first close only leaves the
    // full-screen viewer, and the callback has to report that refusal exactly once.
    EXPECT_FALSE(window_->close());
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(window_->Splitter()->Pane1Setting().Visible()); // the list again
    EXPECT_EQ(refused, 1);
}

TEST_F(ArticlesWindowForm, RethreadingWhileTheListPaintsPaintsNoFreedRow)
{
    // Two hundred topics of five articles make a thousand, enough work for the gauge to paint
    // during a rebuild.
    for (int t = 0; t < 200; ++t) {
        const std::string root = "<r" + std::to_string(t) + "@x>";
        Add("Topic " + std::to_string(t), root);
        for (int r = 0; r < 4; ++r)
            Add("Re: Topic " + std::to_string(t), "<r" + std::to_string(t) + "." + std::to_string(r) + "@x>", root);
    }
    Thread();
    // Every gauge paint inside a rebuild paints the list as well, at once.
    int paintsWhileChanging = 0;
    // Repaints the list from inside the gauge's paint event, while the old rows may be gone and
    // the new ones not complete. It returns false so that the gauge still paints itself.
    struct TRepaintList : QObject {
        TArticlesWindow* w;
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && w->RowsChanging()) {
                ++*count;
                // repaint() paints before it returns. update() would only post a paint, which
                // could arrive after the rebuild and prove nothing.
                w->Hdrs()->viewport()->repaint();
            }
            return false;
        }
    } repaint;
    repaint.w = window_.get();
    repaint.count = &paintsWhileChanging;
    window_->Gauge()->installEventFilter(&repaint);
    for (int i = 0; i < 6; ++i) {
        QTest::qWait(110); // the gauge paints at once at most every 100 ms
        // Even rounds clear the filter and odd ones set it, and the threaded flag alternates with
        // it, so each round changes the rows by several routes.
        window_->FilterBox()->setEditText(i % 2 ? QStringLiteral("Topic 1") : QString());
        Lists().SetThreaded(i % 2 == 0, true);
        Lists().ThreadArticles(true, true, false, fkUnread);
        window_->Hdrs()->viewport()->repaint();
    }
    window_->Gauge()->removeEventFilter(&repaint);
    // Without a single paint during a change, the test would pass without having tried anything.
    EXPECT_GT(paintsWhileChanging, 0);
    EXPECT_FALSE(window_->RowsChanging());
    EXPECT_EQ(window_->Hdrs()->ItemCount(), int(Lists().Rows.size()));
}

// A large list's re-thread and column sort run beside the event loop: the
// list paints meanwhile without waiting for them (it shows no rows), and
// takes the new rows at the hand-over.
TEST_F(ArticlesWindowForm, RethreadAndSortBesideTheEventLoopKeepTheListPainting)
{
    for (int t = 0; t < 50; ++t) {
        const std::string root = "<b" + std::to_string(t) + "@x>";
        Add("Topic " + std::to_string(t), root);
        for (int r = 0; r < 3; ++r)
            Add("Re: Topic " + std::to_string(t), "<b" + std::to_string(t) + "." + std::to_string(r) + "@x>", root);
    }
    Thread();
    const size_t normal = TArticleLists::BackgroundThreadingFrom;
    // At zero a list of any size is threaded in the background, so a small one will do. The limit
    // is shared by all lists, so the old value is put back at the end.
    TArticleLists::BackgroundThreadingFrom = 0;
    window_->UpdateActions();
    ASSERT_TRUE(ActionNamed("acaThread")->isEnabled());
    // The second command emits the header's own signal, which takes the same path as a click on
    // the subject column.
    const std::function<void()> commands[] = {
        [&] { ActionNamed("acaThread")->trigger(); },
        [&] { Q_EMIT window_->Hdrs()->horizontalHeader()->sectionClicked(hcSubject); },
    };
    for (const auto& command : commands) {
        command();
        // These checks come before the event loop runs again. The hand-over needs the loop, so the
        // work still counts as running even if the thread has already finished.
        EXPECT_TRUE(Lists().ThreadingInBackground());
        EXPECT_TRUE(window_->RowsChanging());
        window_->Hdrs()->viewport()->repaint();
        EXPECT_TRUE(Lists().ThreadingInBackground()) << "a paint waited for the rows";
        // Waiting runs the event loop, which lets the new rows be handed over.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Lists().ThreadingInBackground(); }, 5000));
        EXPECT_FALSE(window_->RowsChanging());
        // Fifty topics of four articles give 200 rows, and the 50 thread rows above them make 250.
        EXPECT_EQ(Lists().Rows.size(), 250u);
        EXPECT_EQ(window_->Hdrs()->ItemCount(), int(Lists().Rows.size()));
    }
    EXPECT_EQ(Lists().SortColumn, hcSubject);
    TArticleLists::BackgroundThreadingFrom = normal;
}

TEST_F(ArticlesWindowForm, LayoutCommands)
{
    Add("A rather long subject that does not fit a narrow column at all", "<a@x>");
    Thread(false);
    TMyListView& list = *window_->Hdrs();
    TListColumn* subject = list.ColumnAt(hcSubject);
    // The width must be less than the subject needs, or the first toggle would have nothing to
    // widen.
    subject->SetWidth(80);
    // Change Subject Width twice: the column's width comes back.
    ActionNamed("acvToggleWidth")->trigger();
    EXPECT_GT(subject->Width(), 80);
    ActionNamed("acvToggleWidth")->trigger();
    EXPECT_EQ(subject->Width(), 80);
    // Full screen from the list keeps the list.
    list.setFocus();
    ActionNamed("acvFS")->trigger();
    EXPECT_TRUE(window_->Splitter()->Pane1Setting().Visible());
    EXPECT_FALSE(window_->Splitter()->Pane2Setting().Visible());
    ActionNamed("acvFS")->trigger();
    EXPECT_TRUE(window_->Splitter()->Pane2Setting().Visible());
    // Switch H/V Split: side by side and back.
    ActionNamed("acvSplitAlign")->trigger();
    EXPECT_EQ(window_->Splitter()->Orientation(), soVertical);
    ActionNamed("acvSplitAlign")->trigger();
    EXPECT_EQ(window_->Splitter()->Orientation(), soHorizontal);
    // Switch to Filter Box and back to the list.
    window_->UpdateActions();
    ActionNamed("acvFilterBox")->trigger();
    // An editable combo box may pass the focus on to its line edit, so either one counts.
    EXPECT_TRUE(window_->FilterBox()->hasFocus() || window_->FilterBox()->lineEdit()->hasFocus());
    ActionNamed("acvFilterBox")->trigger();
    EXPECT_TRUE(list.hasFocus());
}

TEST_F(ArticlesWindowForm, ViewerPopupCopiesTheText)
{
    int prepared = 0;
    window_->PrepareViewerPopup = [&](QMenu& m) {
        ++prepared;
        // value(0) gives null for an empty menu, and insertAction then appends; otherwise the
        // action goes in front of the first one.
        m.insertAction(m.actions().value(0), window_->Action("acaMarkRead"));
    };
    window_->Memo()->setPlainText(QStringLiteral("<b>line</b> & more"));
    QMenu* popup = window_->ViewerPopup();
    // The second call must not prepare the menu again, or the added action would be inserted
    // twice.
    window_->ViewerPopup();
    EXPECT_EQ(prepared, 1);
    ASSERT_EQ(popup->actions().size(), 3);
    EXPECT_EQ(popup->actions()[0], window_->Action("acaMarkRead"));
    popup->actions()[2]->trigger(); // Copy All
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "<b>line</b> & more");
}

TEST_F(ArticlesWindowForm, OpenActionsRunFromTheEventLoopOnce)
{
    // Unknown and disabled names are skipped; "!" runs the list once.
    Settings.OnOpen = "acvAllExpanded, nonsense, acaEdit, !";
    TArticlesWindow w(dialogs_, nullptr, nullptr);
    w.show();
    w.doConnect(nullptr, profile_, group_, omOffline);
    EXPECT_TRUE(w.Model().Lists().AllExpanded); // not yet: posted
    QTest::qWait(20);
    // The action toggles the flag, so a list that ran twice would have turned it back to true.
    EXPECT_FALSE(w.Model().Lists().AllExpanded);
    EXPECT_TRUE(w.Action("acvAllExpanded")->isEnabled());
}

TEST_F(ArticlesWindowForm, StoredSplitIsAppliedOnceAndSavedWhenMoved)
{
    const std::string key = "splitter-" + window_->Model().Props().ColumnLayout;
    // Written before the second window connects, since that window has to find it there.
    MetricsBag->WriteInteger(key, 500); // out of range: a little past the middle
    TArticlesWindow w(dialogs_, nullptr, nullptr);
    w.resize(600, 400);
    w.show();
    w.doConnect(nullptr, profile_, group_, omOffline);
    QTest::qWait(20);
    // The ratio counts in hundred-thousandths of the splitter's extent: 55000 is 55 percent, or
    // 165 pixels of 300.
    EXPECT_EQ(w.SplitterRatio(), 55000);
    const int extent = w.Splitter()->height();
    EXPECT_NEAR(w.Splitter()->Position(), extent * 55 / 100, 2);
    w.Splitter()->SetPosition(extent / 4);
    ASSERT_TRUE(w.FormCloseQuery());
    // The position is a whole number of pixels. With an extent of 300 one pixel is about 333
    // units, so 600 allows for less than two. The default of -1 would show that nothing was
    // stored.
    EXPECT_NEAR(MetricsBag->ReadInteger(key, -1), 25000, 600);
}

} // namespace

TEST_F(ArticlesWindowForm, TheBarsPartsNeitherOverlapNorRunPastTheWindow)
{
    // 720 is what a child gets inside the smallest main window.
    for (int width : {720, 900, 1200}) {
        window_->resize(width, 600);
        // Lets the pending layout work finish, so the parts have their places for the new width
        // before they are measured.
        QApplication::processEvents();
        // A child of the main window gets the width it is given.
        ASSERT_EQ(window_->width(), width) << "the least width is " << window_->minimumSizeHint().width();
        QWidget* bar = window_->findChild<QWidget*>(QStringLiteral("Panel0"));
        ASSERT_NE(bar, nullptr);
        std::vector<std::pair<QString, QRect>> parts;
        // findChildren goes down through all levels. Only direct children of the bar and of
        // pnFilter are kept; a line edit inside a combo box lies within its parent and would count
        // as an overlap.
        for (QWidget* w : bar->findChildren<QWidget*>()) {
            if (!w->isVisible() || (w->parentWidget() != bar && w->parentWidget()->objectName() != QLatin1String("pnFilter")))
                continue;
            if (w->objectName() == QLatin1String("pnFilter"))
                continue; // its own parts stand for it
            // The parts have two different parents, so their corners are mapped to the window to
            // make them comparable.
            parts.emplace_back(w->objectName() + QLatin1Char('/') + QLatin1String(w->metaObject()->className()),
                               QRect(w->mapTo(window_.get(), QPoint(0, 0)), w->size()));
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_TRUE(window_->rect().contains(parts[i].second))
                << width << ": " << parts[i].first.toStdString() << " runs past the window";
            // Starting at i + 1 compares each pair once and no part with itself. Parts that only
            // touch do not intersect: one covering x 0 to 9 and the next starting at 10 share no
            // pixel.
            for (size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i].second.intersects(parts[j].second))
                    << width << ": " << parts[i].first.toStdString() << " overlaps " << parts[j].first.toStdString();
        }
    }
}
