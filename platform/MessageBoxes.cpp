#include "platform/MessageBoxes.h"

#include <cstdio>

namespace {

class TPlainBoxes : public IMessageBoxes {
public:
    int MessageDlg(std::string_view text, TMsgDlgType, TMsgDlgButtons buttons,
                   std::string_view) override
    {
        std::fprintf(stderr, "dovra: %.*s\n", int(text.size()), text.data());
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

} // namespace

IMessageBoxes& Boxes()
{
    return *current;
}

void SetBoxes(IMessageBoxes* boxes)
{
    current = boxes ? boxes : &plainBoxes;
}
