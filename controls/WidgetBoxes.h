#pragma once
// The message boxes of the windowed program. Errors are shown from the event
// loop, so that a network handler never opens a modal box. Every text is
// shown as plain text.
#include "platform/MessageBoxes.h"

// Each button of a message box holds the result it answers under this
// property, so tests can find the button for a result.
inline constexpr const char* kModalResultProperty = "modalResult";

class TWidgetBoxes : public IMessageBoxes {
public:
    int MessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons,
                   std::string_view caption) override;
    void ShowError(std::string_view text) override;
    void ShowWarning(std::string_view text) override;
    bool InputQuery(std::string_view caption, std::string_view prompt, std::string& value,
                    bool password) override;
    void Beep(TBeep kind) override;
};
