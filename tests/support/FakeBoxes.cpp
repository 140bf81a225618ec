/*
 * Each box call appends an entry to Shown and returns at once, so a test never waits for a user.
 * Questions and inputs then take their reply from the front of Answers or Inputs, which a test
 * fills before the action that asks. The object is the installed box implementation from
 * construction to destruction, so it must outlive the code that shows boxes. Errors, Warnings and
 * Dialogs are filtered copies of Shown, and clearing Shown starts a new count.
 */
#include "tests/support/FakeBoxes.h"

TFakeBoxes::TFakeBoxes()
{
    SetBoxes(this);
}

TFakeBoxes::~TFakeBoxes()
{
    SetBoxes(nullptr);
}

int TFakeBoxes::MessageDlg(std::string_view text, TMsgDlgType, TMsgDlgButtons buttons, std::string_view)
{
    Shown.push_back({"dialog", std::string(text)});
    // A queued answer is returned as it is, without checking that the dialog offers such a button.
    if (!Answers.empty()) {
        int a = Answers.front();
        Answers.pop_front();
        return a;
    }
    // The order makes the most cautious button win: Yes, No and Cancel together give mrCancel,
    // while Yes and No give mrNo.
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbNo)
        return mrNo;
    return mrOk;
}

void TFakeBoxes::ShowError(std::string_view text)
{
    Shown.push_back({"error", std::string(text)});
}

void TFakeBoxes::ShowWarning(std::string_view text)
{
    Shown.push_back({"warning", std::string(text)});
}

bool TFakeBoxes::InputQuery(std::string_view, std::string_view prompt, std::string& value, bool)
{
    Shown.push_back({"input", std::string(prompt)});
    // On cancel the caller's value stays untouched.
    if (Inputs.empty())
        return false;
    value = Inputs.front();
    Inputs.pop_front();
    return true;
}

void TFakeBoxes::Beep(TBeep)
{
    Shown.push_back({"beep", {}});
}

namespace {
std::vector<std::string> OfKind(const std::vector<TFakeBoxes::TShown>& shown, const char* kind)
{
    std::vector<std::string> out;
    for (const auto& s : shown)
        if (s.Kind == kind)
            out.push_back(s.Text);
    return out;
}
} // namespace

std::vector<std::string> TFakeBoxes::Errors() const { return OfKind(Shown, "error"); }
std::vector<std::string> TFakeBoxes::Warnings() const { return OfKind(Shown, "warning"); }
std::vector<std::string> TFakeBoxes::Dialogs() const { return OfKind(Shown, "dialog"); }
