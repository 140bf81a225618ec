#pragma once
// A box that takes one key combination as it is pressed, with any of Shift,
// Ctrl and Alt, and shows it in the program's shortcut text. Backspace or
// Delete alone clears it; Tab and Shift+Tab alone still move the focus.
// While the box has the focus, no window shortcut fires for the keys typed.
#include "platform/ShortCut.h"

#include <QLineEdit>

class TKeyCaptureBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TKeyCaptureBox(QWidget* parent = nullptr);

    TShortCut Key() const { return key_; }
    // Shows the key (0: none) without telling.
    void SetKey(TShortCut key);

    // The key a Qt key event stands for: letters, digits, function, cursor,
    // keypad and punctuation keys; a shifted symbol of the US layout is
    // taken as its unshifted key with Shift. 0 for a modifier alone or a
    // key without a name.
    static TShortCut KeyOfEvent(int qtKey, Qt::KeyboardModifiers modifiers);

Q_SIGNALS:
    // A whole combination was pressed, or the box was cleared (0).
    void KeyPressed(TShortCut key);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void ShowKey();

    TShortCut key_ = 0;
};
