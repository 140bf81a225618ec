#pragma once
// Every message box, error box and input box of the program goes through
// this interface, so that logic can be tested without a modal box and so
// that the box is shown from the event loop, never from inside a network
// handler. The windowed program installs the widget implementation at start.
#include <cstdint>
#include <string>
#include <string_view>

enum class TMsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Buttons, as a bit set.
enum TMsgDlgBtn : uint32_t {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
};
using TMsgDlgButtons = uint32_t;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// Modal results.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

enum class TBeep { Default, Warning, Error, Question, Information };

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // A modal question or notice; returns the button pressed.
    virtual int MessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons,
                           std::string_view caption = {}) = 0;
    // The error box with a warning beep. It may be shown later, from the event loop.
    virtual void ShowError(std::string_view text) = 0;
    // A plain notice without a beep (files found damaged, say).
    virtual void ShowWarning(std::string_view text) = 0;
    // Asks for one line of text; false when cancelled. Password fields hide their text.
    virtual bool InputQuery(std::string_view caption, std::string_view prompt, std::string& value,
                            bool password = false) = 0;
    virtual void Beep(TBeep kind) = 0;
};

// The current implementation; a plain one that writes to standard error and
// answers with the first of Cancel, No and OK when none is installed.
IMessageBoxes& Boxes();
// Installs an implementation (not owned); nullptr goes back to the plain one.
void SetBoxes(IMessageBoxes* boxes);

// The error box with a warning beep; never raises.
void ShowError(std::string_view message);

// Asks for a non-empty text: OK with an empty text asks again. The value is
// trimmed of blanks and control characters after each close and holds at most
// 255 bytes; a passwordChar other than NUL hides the typed text. True only for
// OK with a non-empty text; Cancel leaves the value as it was (trimmed).
bool InputText(std::string_view caption, std::string_view prompt, std::string& value,
               char passwordChar = '\0');
// Asks for a number in min..max (any number when min equals max) until one is
// given or the box is cancelled. Use the value only when the result is true.
bool InputInteger(std::string_view caption, std::string_view prompt, int32_t min, int32_t max,
                  int32_t& value);
