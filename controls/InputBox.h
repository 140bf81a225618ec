#pragma once
// The input box behind the program's text and number questions: a prompt
// shown as plain text (it may hold a group name or a server's words, never
// markup), one line of input, OK and Cancel.
#include <QDialog>

#include <string>
#include <string_view>

class QLabel;
class QLineEdit;

class TInputBox : public QDialog {
public:
    TInputBox(std::string_view caption, std::string_view prompt, bool password, QWidget* parent = nullptr);

    QLabel* Prompt;
    QLineEdit* Edit;

    // Shows the box holding `value`; true when confirmed, and `value` is then
    // what was typed.
    bool Execute(std::string& value);
};
