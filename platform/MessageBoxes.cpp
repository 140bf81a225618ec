/*
 * Holds the pointer to the box implementation in use, at first one that prints to standard error
 * and waits for nobody. The free functions send their requests through that pointer, and the two
 * input helpers repeat a query until the answer is acceptable or the box is cancelled. The plain
 * implementation reports each query as cancelled, so those loops end at once while it is in use.
 */
#include "platform/MessageBoxes.h"

#include "platform/Convert.h"

#include <cstdio>

namespace {

class TPlainBoxes : public IMessageBoxes {
public:
    int MessageDlg(std::string_view text, TMsgDlgType, TMsgDlgButtons buttons,
                   std::string_view) override
    {
        std::fprintf(stderr, "dovra: %.*s\n", int(text.size()), text.data());
        // mbYesNo gives mrNo, and a set with neither Cancel nor No gives mrOk even when it lacks
        // mbOK.
        if (buttons & mbCancel)
            return mrCancel;
        if (buttons & mbNo)
            return mrNo;
        return mrOk;
    }
    void ShowError(std::string_view text) override
    {
        std::fprintf(stderr, "dovra: error: %.*s\n", int(text.size()), text.data());
    }
    void ShowWarning(std::string_view text) override
    {
        std::fprintf(stderr, "dovra: %.*s\n", int(text.size()), text.data());
    }
    bool InputQuery(std::string_view, std::string_view, std::string&, bool) override { return false; }
    void Beep(TBeep) override {}
};

TPlainBoxes plainBoxes;
IMessageBoxes* current = &plainBoxes;

// Without blanks and control characters (bytes 0..32) at either end.
std::string TrimmedInput(std::string_view s)
{
    // Without the unsigned cast, bytes above 127 could compare as negative and be trimmed as
    // blanks.
    while (!s.empty() && uint8_t(s.front()) <= 32)
        s.remove_prefix(1);
    while (!s.empty() && uint8_t(s.back()) <= 32)
        s.remove_suffix(1);
    return std::string(s);
}

} // namespace

IMessageBoxes& Boxes()
{
    return *current;
}

void SetBoxes(IMessageBoxes* boxes)
{
    current = boxes ? boxes : &plainBoxes;
}

void ShowError(std::string_view message)
{
    try {
        Boxes().ShowError(message);
    } catch (...) {
        // The error box is the last resort; nothing is left to report to.
    }
}

bool InputText(std::string_view caption, std::string_view prompt, std::string& value, char passwordChar)
{
    constexpr size_t kMaxInput = 255;
    for (;;) {
        std::string edit = value;
        bool ok = Boxes().InputQuery(caption, prompt, edit, passwordChar != '\0');
        if (ok)
            value = edit.substr(0, kMaxInput);
        value = TrimmedInput(value);
        if (!ok)
            return false;
        if (!value.empty())
            return true;
    }
}

bool InputInteger(std::string_view caption, std::string_view prompt, int32_t min, int32_t max, int32_t& value)
{
    for (;;) {
        // The text is rebuilt from value on each round, so a rejected number is shown again, while
        // text that is no number gives way to the last one.
        std::string edit = IntToStr(value);
        if (!Boxes().InputQuery(caption, prompt, edit, false))
            return false;
        auto n = TryStrToInt(edit);
        if (!n)
            continue;
        // Stored before the range test: with 1..10, entering 50 and then cancelling returns false
        // and leaves 50 in value.
        value = *n;
        if (min == max || (min <= value && value <= max))
            return true;
    }
}
