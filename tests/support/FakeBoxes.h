#pragma once
// A message-box implementation for tests: it records every box and answers
// questions from a queue (mrCancel-like defaults when the queue is empty).
#include "platform/MessageBoxes.h"

#include <deque>
#include <string>
#include <vector>

class TFakeBoxes : public IMessageBoxes {
public:
    struct TShown {
        std::string Kind; // "dialog", "error", "warning", "input", "beep"
        std::string Text;
    };

    TFakeBoxes();  // installs itself
    ~TFakeBoxes() override; // puts the plain boxes back

    int MessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons,
                   std::string_view caption) override;
    void ShowError(std::string_view text) override;
    void ShowWarning(std::string_view text) override;
    bool InputQuery(std::string_view caption, std::string_view prompt, std::string& value,
                    bool password) override;
    void Beep(TBeep kind) override;

    std::vector<TShown> Shown;
    std::deque<int> Answers;            // for MessageDlg
    std::deque<std::string> Inputs;     // for InputQuery; empty queue cancels

    std::vector<std::string> Errors() const;
    std::vector<std::string> Warnings() const;
    std::vector<std::string> Dialogs() const;
};
