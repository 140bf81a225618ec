/*
 * Asks Qt for the modifier keys held at the moment of the call, and turns a virtual-key code into
 * a press and a release delivered straight to the focus object, each only after a check that a GUI
 * application exists.
 */
#include "platform/KeyState.h"

#include "platform/ShortCut.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace {

QGuiApplication* GuiApp()
{
    // The cast gives null both when there is no application object and when it is a plain
    // QCoreApplication.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

} // namespace

bool CtrlDown()
{
    return GuiApp() && (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
}

bool ShiftDown()
{
    return GuiApp() && (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
}

void PressKey(int32_t virtualKey, int32_t scanCode)
{
    if (!GuiApp())
        return;
    QObject* target = QGuiApplication::focusObject();
    int combined = ShortCutToQtKey(TShortCut(virtualKey & 0xFF));
    if (!target || combined == 0)
        return;
    auto key = Qt::Key(combined & ~int(Qt::KeyboardModifierMask));
    auto mods = Qt::KeyboardModifiers(combined & int(Qt::KeyboardModifierMask));
    // Letters and digits carry the text they type, as a real key press does.
    QString text;
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        text = QChar(char16_t(key)).toLower();
    QKeyEvent down(QEvent::KeyPress, key, mods, quint32(scanCode), quint32(virtualKey), 0, text);
    QKeyEvent up(QEvent::KeyRelease, key, mods, quint32(scanCode), quint32(virtualKey), 0, text);
    // sendEvent returns after the handlers have run and takes no ownership, so both events can
    // live on the stack.
    QCoreApplication::sendEvent(target, &down);
    QCoreApplication::sendEvent(target, &up);
}
