// The key-capture box: combinations as they are pressed, clearing, shifted
// symbols taken as their keys, the focus keys left alone, and no window
// shortcut firing while it has the focus.
#include "controls/KeyCaptureBox.h"

#include "tests/controls/WidgetTestUtil.h"

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(KeyCaptureBox, TakesCombinationsAsPressed)
{
    struct TCase {
        int Key;
        Qt::KeyboardModifiers Mods;
        const char* Text;
    };
    const TCase cases[] = {
        {Qt::Key_K, Qt::ControlModifier, "Ctrl+K"},
        {Qt::Key_F5, Qt::ShiftModifier | Qt::AltModifier, "Shift+Alt+F5"},
        {Qt::Key_PageDown, Qt::ShiftModifier | Qt::ControlModifier, "Shift+Ctrl+PgDn"},
        {Qt::Key_Exclam, Qt::ShiftModifier | Qt::ControlModifier, "Shift+Ctrl+1"},
        {Qt::Key_Plus, Qt::KeypadModifier, "Num +"},
        {Qt::Key_Tab, Qt::ControlModifier, "Ctrl+Tab"},
        {Qt::Key_Delete, Qt::ControlModifier, "Ctrl+Del"},
        {Qt::Key_A, Qt::NoModifier, "A"},
    };
    TKeyCaptureBox box;
    QSignalSpy pressed(&box, &TKeyCaptureBox::KeyPressed);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        SendKey(&box, c.Key, c.Mods);
        EXPECT_EQ(box.text().toStdString(), c.Text);
        EXPECT_EQ(ShortCutToText(box.Key()), c.Text);
        // What the box shows reads back as the same key.
        EXPECT_EQ(TextToShortCut(box.text().toStdString()), box.Key());
    }
    EXPECT_EQ(pressed.count(), int(std::size(cases)));
}

TEST(KeyCaptureBox, ModifiersAloneWaitAndBackspaceClears)
{
    TKeyCaptureBox box;
    box.SetKey(scCtrl | 'S');
    EXPECT_EQ(box.text().toStdString(), "Ctrl+S");
    QSignalSpy pressed(&box, &TKeyCaptureBox::KeyPressed);
    // As the system reports it: the state before the key, which Qt's
    // event adds the key's own modifier to.
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(&box, &ctrl);
    EXPECT_EQ(box.text().toStdString(), "Ctrl+");
    EXPECT_EQ(box.Key(), TShortCut(scCtrl | 'S'));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(&box, &up);
    EXPECT_EQ(box.text().toStdString(), "Ctrl+S");
    EXPECT_EQ(pressed.count(), 0);

    SendKey(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.Key(), 0);
    EXPECT_TRUE(box.text().isEmpty());
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed[0][0].value<TShortCut>(), 0);
}

TEST(KeyCaptureBox, WindowShortcutsDoNotFireAndTabMovesOn)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new TKeyCaptureBox(&window);
    auto* next = new QLineEdit(&window);
    layout->addWidget(box);
    layout->addWidget(next);
    int fired = 0;
    auto* action = new QAction(&window);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    window.addAction(action);
    QObject::connect(action, &QAction::triggered, [&] { ++fired; });
    ASSERT_TRUE(GiveFocus(box));
    QTest::keyClick(box, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(box->text().toStdString(), "Ctrl+K");
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(box->Key(), TShortCut(scCtrl | 'K'));
    EXPECT_TRUE(next->hasFocus());
    // Elsewhere the shortcut works as before.
    QTest::keyClick(next, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
}

} // namespace
