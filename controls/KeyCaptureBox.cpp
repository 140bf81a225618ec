/*
 * Captures a key combination in a read-only line edit whose text is set by the code rather than
 * typed. Key presses pass from event to keyPressEvent, which clears the key, shows the modifiers
 * held so far, or asks KeyOfEvent for a shortcut and stores it in key_. ShowKey rewrites the text
 * from key_, so a half-pressed combination shown in between disappears on release or loss of
 * focus. KeyPressed follows a press that sets or clears the key, not SetKey.
 */
#include "controls/KeyCaptureBox.h"

#include "platform/TextCodec.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace {

// Shifted symbols of the US layout and the keys they are on.
struct TShifted {
    int Symbol;
    int Base;
};
const TShifted kShifted[] = {
    {Qt::Key_Exclam, Qt::Key_1},        {Qt::Key_At, Qt::Key_2},
    {Qt::Key_NumberSign, Qt::Key_3},    {Qt::Key_Dollar, Qt::Key_4},
    {Qt::Key_Percent, Qt::Key_5},       {Qt::Key_AsciiCircum, Qt::Key_6},
    {Qt::Key_Ampersand, Qt::Key_7},     {Qt::Key_Asterisk, Qt::Key_8},
    {Qt::Key_ParenLeft, Qt::Key_9},     {Qt::Key_ParenRight, Qt::Key_0},
    {Qt::Key_Underscore, Qt::Key_Minus}, {Qt::Key_Plus, Qt::Key_Equal},
    {Qt::Key_BraceLeft, Qt::Key_BracketLeft}, {Qt::Key_BraceRight, Qt::Key_BracketRight},
    {Qt::Key_Bar, Qt::Key_Backslash},   {Qt::Key_Colon, Qt::Key_Semicolon},
    {Qt::Key_QuoteDbl, Qt::Key_Apostrophe}, {Qt::Key_Less, Qt::Key_Comma},
    {Qt::Key_Greater, Qt::Key_Period},  {Qt::Key_Question, Qt::Key_Slash},
    {Qt::Key_AsciiTilde, Qt::Key_QuoteLeft}, {Qt::Key_Backtab, Qt::Key_Tab},
};

// Codes 0 and Key_unknown count as modifiers here, so a key Qt cannot name gives no shortcut.
bool IsModifier(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == 0 ||
           key == Qt::Key_unknown;
}

int Combined(int key, Qt::KeyboardModifiers m)
{
    // Keeps Shift, Ctrl, Alt and the keypad bit; Meta falls away, so Meta+A gives the same result
    // as A.
    return key | int(m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier));
}

} // namespace

TKeyCaptureBox::TKeyCaptureBox(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setPlaceholderText(QStringLiteral("None"));
}

void TKeyCaptureBox::SetKey(TShortCut key)
{
    key_ = key;
    ShowKey();
}

void TKeyCaptureBox::ShowKey()
{
    setText(BytesToText(ShortCutToText(key_)));
}

TShortCut TKeyCaptureBox::KeyOfEvent(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (IsModifier(qtKey))
        return 0;
    if (const TShortCut sc = QtKeyToShortCut(Combined(qtKey, modifiers)))
        return sc;
    // Reached when the symbol itself has no shortcut: Ctrl+Shift+1 may arrive as Key_Exclam and is
    // then tried as Key_1 with Ctrl and Shift.
    for (const TShifted& s : kShifted)
        if (s.Symbol == qtKey)
            return QtKeyToShortCut(Combined(s.Base, modifiers | Qt::ShiftModifier));
    return 0;
}

bool TKeyCaptureBox::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        // The box takes the key itself; no action of the window runs.
        e->accept();
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers m = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        // Plain Tab and Shift+Tab keep moving the focus; with Ctrl or Alt
        // they are keys like any other.
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && m == Qt::NoModifier)
            return QLineEdit::event(e);
        keyPressEvent(k);
        return true;
    }
    return QLineEdit::event(e);
}

void TKeyCaptureBox::keyPressEvent(QKeyEvent* e)
{
    e->accept();
    const int key = e->key();
    const Qt::KeyboardModifiers m = e->modifiers();
    // The Meta and keypad bits are not tested, so Delete on the keypad clears the box as well.
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) &&
        !(m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        key_ = 0;
        ShowKey();
        Q_EMIT KeyPressed(0);
        return;
    }
    if (IsModifier(key)) {
        // The modifiers held so far, until the key comes.
        std::string held;
        if (m & Qt::ShiftModifier)
            held += "Shift+";
        if (m & Qt::ControlModifier)
            held += "Ctrl+";
        if (m & Qt::AltModifier)
            held += "Alt+";
        setText(BytesToText(held));
        return;
    }
    const TShortCut sc = KeyOfEvent(key, m);
    if (sc == 0) {
        // An unusable key leaves key_ as it was; only the text goes back to it.
        ShowKey();
        return;
    }
    key_ = sc;
    ShowKey();
    Q_EMIT KeyPressed(sc);
}

void TKeyCaptureBox::keyReleaseEvent(QKeyEvent* e)
{
    e->accept();
    // Letting go of any modifier brings back the stored key, even while another is still held.
    if (e->modifiers() == Qt::NoModifier || IsModifier(e->key()))
        ShowKey();
}

void TKeyCaptureBox::focusOutEvent(QFocusEvent* e)
{
    // Focus can leave with a modifier down, which would otherwise leave text such as "Alt+"
    // standing.
    ShowKey();
    QLineEdit::focusOutEvent(e);
}
