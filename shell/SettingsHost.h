#pragma once
// What the settings dialog asks of the open windows when it closes with OK.
#include "dialogs/ConfigEdit.h"

class TDovraFrame;

class TSettingsHost final : public IConfigEditHost {
public:
    explicit TSettingsHost(TDovraFrame& frame) : frame_(frame) {}

    bool IsComposerOpen() const override;
    void ApplyListStyle() override;
    void ApplyFontsAndColors() override;
    void RestartUpdateTimers() override;
    void ApplyToolTips(bool show) override;

private:
    TDovraFrame& frame_;
};
