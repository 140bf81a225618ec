#pragma once
// The rich-text control of the viewer and the composer. Text from outside
// goes in as plain text (SetPlainBytes); pasted rich text arrives as plain
// text too. Lines are the lines as laid out on screen, numbered from 0.
// With NoAutoVScroll the control does not scroll by itself to follow the
// caret; the owner scrolls (page keys still page).
#include <QTextEdit>

#include <string_view>

class TMyRichEdit : public QTextEdit {
public:
    explicit TMyRichEdit(QWidget* parent = nullptr);

    bool NoAutoVScroll = false;

    // Bytes from an article or a file, through the one bytes-to-text edge.
    void SetPlainBytes(std::string_view bytes);

    int LineCount() const;
    // First character of line `line`; -1 when there is no such line.
    int LineIndex(int line) const;
    int LineFromChar(int position) const;
    int FirstVisibleLine() const;
    // Scrolls by `lines` lines (negative: up).
    void ScrollLines(int lines);
    // True when line + 1 does not exist, or the top of its first character
    // lies at or below the bottom of the client area.
    bool LineAfterIsBelowView(int line) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Top of line `line` in viewport coordinates; false when no such line.
    bool LineTop(int line, int& top) const;
};
