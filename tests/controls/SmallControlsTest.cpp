// The small shared controls: the track bar's range rule and user-only
// events, the check box's user-only clicks and button look, the rich edit's
// line tests and plain text, the in-place editor's results and the save
// dialog's launch box.
#include "controls/FmEdit.h"
#include "controls/InvalidOperation.h"
#include "controls/MyCheckBox.h"
#include "controls/MyRichEdit.h"
#include "controls/SaveDialogEx.h"
#include "controls/TrackBarNoSel.h"

#include "tests/controls/WidgetTestUtil.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTextBlock>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(TrackBar, Defaults)
{
    TTrackBarNoSel t;
    EXPECT_EQ(t.size(), QSize(150, 45));
    EXPECT_EQ(t.Min(), 0);
    EXPECT_EQ(t.Max(), 10);
    EXPECT_EQ(t.Position(), 0);
    EXPECT_EQ(t.LineSize(), 1);
    EXPECT_EQ(t.PageSize(), 2);
    EXPECT_EQ(t.Frequency(), 1);
    EXPECT_EQ(t.TickStyle(), tsAuto);
    // The track bar holds a QSlider as a child. The tests reach it this way to check that the
    // control's own values are passed on to it.
    EXPECT_EQ(t.findChild<QSlider*>()->tickPosition(), QSlider::TicksBelow);
}

TEST(TrackBar, RangeRule)
{
    TTrackBarNoSel t;
    t.SetPosition(5);
    try {
        // 11 is above the maximum of 10. The range is checked before anything changes, so the
        // minimum and the position keep their values.
        t.SetMin(11);
        FAIL() << "no exception";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "TTrackBarNoSel.(Min > Max)");
    }
    EXPECT_EQ(t.Min(), 0);
    EXPECT_EQ(t.Position(), 5);
    t.SetMax(3); // below the position: the position follows
    EXPECT_EQ(t.Position(), 3);
    EXPECT_EQ(t.findChild<QSlider*>()->value(), 3);
    // A position outside the range is moved to the nearest limit and raises no exception, unlike a
    // reversed range.
    t.SetPosition(-4);
    EXPECT_EQ(t.Position(), 0);
    // The order is position, minimum, maximum.
    t.SetParams(7, -10, 10);
    EXPECT_EQ(t.Position(), 7);
    EXPECT_EQ(t.findChild<QSlider*>()->minimum(), -10);
}

TEST(TrackBar, OnChangeOnlyForTheUsersMoves)
{
    TTrackBarNoSel t;
    int changes = 0;
    t.OnChange = [&](TTrackBarNoSel& bar) {
        ++changes;
        // The position must already be up to date when the handler runs, since a handler reads it
        // from the bar.
        EXPECT_EQ(bar.Position(), bar.findChild<QSlider*>()->value());
    };
    t.SetPosition(4);
    // This call even moves the position, from 4 down to 2, and still must not raise the event.
    t.SetMax(2);
    t.SetParams(1, -10, 10);
    t.SetFrequency(2);
    EXPECT_EQ(changes, 0);
    auto* slider = t.findChild<QSlider*>();
    // Qt handles this action like a step made by the user: 1 + 1 = 2.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(t.Position(), 2);
    // One page is 2 by default, so 2 becomes 4. The tick frequency set above does not affect the
    // steps.
    SendKey(slider, Qt::Key_PageUp);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(t.Position(), 4);
}

TEST(TrackBar, OrientationAndTicks)
{
    TTrackBarNoSel t;
    // Turning the bar swaps its width and height, from 150 x 45 to 45 x 150.
    t.SetOrientation(trVertical);
    EXPECT_EQ(t.size(), QSize(45, 150));
    EXPECT_EQ(t.findChild<QSlider*>()->orientation(), Qt::Vertical);
    t.SetTickMarks(tmTopLeft);
    EXPECT_EQ(t.findChild<QSlider*>()->tickPosition(), QSlider::TicksAbove);
    t.SetTickMarks(tmBoth);
    EXPECT_EQ(t.findChild<QSlider*>()->tickPosition(), QSlider::TicksBothSides);
    // The marks are still set to both sides, but the style comes first: with tsNone or tsManual
    // the slider shows no ticks.
    t.SetTickStyle(tsNone);
    EXPECT_EQ(t.findChild<QSlider*>()->tickPosition(), QSlider::NoTicks);
    t.SetTickStyle(tsManual);
    EXPECT_EQ(t.findChild<QSlider*>()->tickPosition(), QSlider::NoTicks);
}

TEST(CheckBox, OnClickOnlyForTheUsersMoves)
{
    TMyCheckBox box(QStringLiteral("["));
    box.resize(139, 22);
    box.show();
    int clicks = 0;
    box.OnClick = [&](TMyCheckBox&) { ++clicks; };
    // Changes made by the program flip the state twice and raise no event.
    box.SetChecked(true);
    box.SetChecked(false);
    EXPECT_EQ(clicks, 0);
    // The click lands far to the right of the one-character caption, so the full width of the box
    // reacts and not just the mark and its text. It takes the release as well as the press to
    // complete a click.
    SendMouse(&box, QEvent::MouseButtonPress, QPoint(120, 11));
    SendMouse(&box, QEvent::MouseButtonRelease, QPoint(120, 11));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(box.Checked());
    // The space key counts as a move by the user, like the mouse, and unchecks the box.
    SendKey(&box, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(box.Checked());
}

TEST(CheckBox, ButtonLookStaysDownWhileChecked)
{
    TMyCheckBox box(QStringLiteral("Subject"));
    box.resize(139, 22);
    box.SetLikeButton(true);
    box.SetHorAlignment(haCenter);
    box.show();
    QImage up = box.grab().toImage();
    box.SetChecked(true);
    QImage down = box.grab().toImage();
    EXPECT_NE(up, down);
    // The box is still checked, so the difference from the earlier picture comes from the look
    // alone.
    box.SetLikeButton(false);
    QImage plain = box.grab().toImage();
    EXPECT_NE(plain, down);
    EXPECT_EQ(box.VerAlignment(), vaCenter);
    EXPECT_FALSE(box.WordWrap());
}

TEST(RichEdit, LineAfterIsBelowView)
{
    TMyRichEdit edit;
    edit.resize(300, 120);
    // Without wrapping each line of text is one line on screen, so the 40 numbered lines and
    // "last" make 41.
    edit.setLineWrapMode(QTextEdit::NoWrap);
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line " + std::to_string(i) + "\n";
    text += "last";
    edit.SetPlainBytes(text);
    edit.show();
    QApplication::processEvents();
    EXPECT_EQ(edit.LineCount(), 41);
    EXPECT_TRUE(edit.LineAfterIsBelowView(40)); // the last line
    EXPECT_FALSE(edit.LineAfterIsBelowView(0));
    EXPECT_TRUE(edit.LineAfterIsBelowView(20));
    EXPECT_EQ(edit.LineIndex(1), 7);
    EXPECT_EQ(edit.LineIndex(41), -1);
    EXPECT_EQ(edit.LineFromChar(8), 1);
    EXPECT_EQ(edit.FirstVisibleLine(), 0);
    edit.ScrollLines(10);
    EXPECT_EQ(edit.FirstVisibleLine(), 10);
    EXPECT_FALSE(edit.LineAfterIsBelowView(12));
}

TEST(RichEdit, NoAutoVScrollKeepsTheView)
{
    TMyRichEdit edit;
    edit.resize(300, 120);
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line " + std::to_string(i) + "\n";
    edit.SetPlainBytes(text);
    edit.show();
    QApplication::processEvents();
    edit.NoAutoVScroll = true;
    for (int i = 0; i < 20; ++i)
        SendKey(&edit, Qt::Key_Down);
    // The caret has gone down 20 lines and out of sight while the view stayed where it was.
    EXPECT_EQ(edit.verticalScrollBar()->value(), 0);
    EXPECT_EQ(edit.textCursor().blockNumber(), 20);
    SendKey(&edit, Qt::Key_PageDown); // page keys still page
    EXPECT_GT(edit.verticalScrollBar()->value(), 0);

    // The same text and keys without the flag. This editor scrolls, which proves that 20 lines are
    // enough to leave the view.
    TMyRichEdit follows;
    follows.resize(300, 120);
    follows.SetPlainBytes(text);
    follows.show();
    QApplication::processEvents();
    for (int i = 0; i < 20; ++i)
        SendKey(&follows, Qt::Key_Down);
    EXPECT_GT(follows.verticalScrollBar()->value(), 0);
}

TEST(RichEdit, OutsideTextStaysPlain)
{
    TMyRichEdit edit;
    edit.SetPlainBytes("<b>bold?</b> caf\xe9"); // not UTF-8: read as Windows-1252
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("<b>bold?</b> caf\u00e9"));
    // The tags are kept as characters and do not make the text bold.
    EXPECT_FALSE(edit.document()->begin().begin().fragment().charFormat().font().bold());
    EXPECT_FALSE(edit.acceptRichText());
}

// Runs `act` on the dialog once it is shown modally.
template <class F>
void WhenShown(F act)
{
    // Execute blocks until its dialog closes, so the action has to be queued before that call and
    // runs from the dialog's own event loop. Whatever the action captures by reference must live
    // until then.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            // No modal window is up yet, so the action is queued again for the next round of the
            // event loop.
            WhenShown(act);
            return;
        }
        act(modal);
    });
}

struct TEditCase {
    const char* before;
    const char* typed; // nullptr: leave the text
    int key;
    // 1 when a new text was accepted, 2 when it was cancelled or accepted without a change.
    int result;
    const char* after;
};

TEST(InPlaceEdit, Results)
{
    const TEditCase cases[] = {
        {"1-100", nullptr, Qt::Key_Return, 2, "1-100"},
        {"1-100", "1-200", Qt::Key_Return, 1, "1-200"},
        {"Poster", "poster", Qt::Key_Enter, 1, "poster"}, // letter case counts
        {"1-100", "1-200", Qt::Key_Escape, 2, "1-100"},
        {"caf\xe9", nullptr, Qt::Key_Return, 2, "caf\xe9"}, // untouched bytes stay as they were
    };
    for (const auto& c : cases) {
        // Each case gets a new form, so nothing typed in one carries over to the next.
        TfmEdit form;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(15);
        std::string text = c.before;
        bool allSelected = false;
        QRect geometry;
        WhenShown([&](QWidget*) {
            // Has to be read before setText, which replaces the text and with it the selection.
            allSelected = form.TextBox->selectedText() == form.TextBox->text();
            geometry = form.geometry();
            if (c.typed)
                form.TextBox->setText(QString::fromUtf8(c.typed));
            SendKey(form.TextBox, c.key);
        });
        // The text goes in and comes out through the same string. It is replaced only with result
        // 1, so the single byte 0xE9 survives instead of being written back in another encoding.
        int result = form.Execute(text, QPoint(100, 50), 120, 20, font);
        EXPECT_EQ(result, c.result) << c.before << " " << (c.typed ? c.typed : "");
        EXPECT_EQ(text, c.after);
        EXPECT_TRUE(allSelected);
        // The form leaves 6 pixels around the edit box on each side: 100 - 6 = 94, 50 - 6 = 44,
        // and the size grows by 12 each way to 132 x 32.
        EXPECT_EQ(geometry.topLeft(), QPoint(94, 44));
        EXPECT_EQ(geometry.size(), QSize(132, 32));
        EXPECT_EQ(form.TextBox->size(), QSize(120, 20));
        EXPECT_EQ(form.TextBox->font().pixelSize(), 15);
    }
}

TEST(SaveDialog, LaunchBoxIsShownAndRead)
{
    TSaveDialogEx dlg;
    dlg.InitialDir = "/tmp";
    dlg.FileName = "part1.jpg";
    dlg.SetLaunch(true);
    QString caption;
    bool wasChecked = false, visible = false;
    WhenShown([&](QWidget* modal) {
        auto* box = modal->findChild<QCheckBox*>();
        ASSERT_NE(box, nullptr);
        caption = box->text();
        wasChecked = box->isChecked();
        visible = box->isVisible();
        // Clears the box after its first state was noted, so that GetLaunch has a change to report
        // once the dialog is accepted.
        box->setChecked(false);
        static_cast<QDialog*>(modal)->accept();
    });
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(caption, QStringLiteral("&Launch file after saving"));
    EXPECT_TRUE(wasChecked);
    EXPECT_TRUE(visible);
    EXPECT_FALSE(dlg.GetLaunch());
    // After a successful run FileName holds the full path, the name joined to the initial folder.
    EXPECT_EQ(dlg.FileName, "/tmp/part1.jpg");
}

TEST(SaveDialog, OldStyleRunsWithoutTheBox)
{
    TSaveDialogEx dlg;
    dlg.OldStyleDialog = true;
    dlg.SetLaunch(true);
    // Starts as true, so the false expected below can only come from the action having run.
    bool visible = true;
    WhenShown([&](QWidget* modal) {
        auto* box = modal->findChild<QCheckBox*>();
        // A dialog without the box and one with a hidden box both count as not visible.
        visible = box && box->isVisible();
        static_cast<QDialog*>(modal)->reject();
    });
    EXPECT_FALSE(dlg.Execute());
    EXPECT_FALSE(visible);
    // With no box to read, cancelling leaves the value from SetLaunch in place.
    EXPECT_TRUE(dlg.GetLaunch()); // the state last set
}

TEST(SaveDialog, FilterPairs)
{
    // Captions and patterns alternate between the bars, and each pair becomes one filter with the
    // pattern in brackets.
    EXPECT_EQ(NameFiltersFromPairs("Mbx files|*.mbx|All files|*.*"),
              (QStringList{QStringLiteral("Mbx files (*.mbx)"), QStringLiteral("All files (*.*)")}));
    // Several patterns are separated by semicolons in the input and by spaces in a Qt filter.
    EXPECT_EQ(NameFiltersFromPairs("Pictures|*.jpg;*.gif"), (QStringList{QStringLiteral("Pictures (*.jpg *.gif)")}));
    EXPECT_TRUE(NameFiltersFromPairs("").isEmpty());
    // A caption without a pattern makes no pair and gives no filter.
    EXPECT_TRUE(NameFiltersFromPairs("odd").isEmpty());
}

} // namespace
