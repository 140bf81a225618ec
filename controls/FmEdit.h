#pragma once
// A borderless edit box opened over a list cell to rename an entry in
// place: Enter confirms, Escape cancels.
#include <QDialog>

#include <string>

class QLineEdit;

class TfmEdit : public QDialog {
public:
    explicit TfmEdit(QWidget* parent = nullptr);

    QLineEdit* TextBox;

    // Opens the box with its top left 6 pixels up and left of pos (screen
    // coordinates), the edit Width x Height in `font` (window-text colour),
    // holding `text` all selected. Returns 1 when confirmed with a changed
    // text (case counts), which then replaces `text`; 2 when confirmed
    // unchanged or cancelled; any other closing result as it is.
    int Execute(std::string& text, QPoint pos, int width, int height, const QFont& font);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
