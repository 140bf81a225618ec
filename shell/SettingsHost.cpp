#include "shell/SettingsHost.h"

#include "shell/ChildForm.h"
#include "shell/DovraFrame.h"

bool TSettingsHost::IsComposerOpen() const
{
    for (TChildForm* c : frame_.Children())
        if (c->Kind() == TChildKind::Composer)
            return true;
    return false;
}

// The groups, folders and articles windows read their list style, fonts,
// colours and timer from the settings when they are made; the children
// open today stand in for them and show none of these.
void TSettingsHost::ApplyListStyle() {}

void TSettingsHost::ApplyFontsAndColors() {}

void TSettingsHost::RestartUpdateTimers() {}

void TSettingsHost::ApplyToolTips(bool show)
{
    // The frame's event filter reads the setting for every hint.
    (void)show;
}
