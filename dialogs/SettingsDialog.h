#pragma once
// How the main window opens the settings dialog. It creates one on first use
// and keeps it; tests give an implementation that answers without a window.
#include "platform/MessageBoxes.h"

#include <cstdint>

enum class TConfigOpenMode : uint8_t {
    Normal,     // the main window's settings action: the tab last shown
    Identities, // any other caller (the composer asking for a name)
    NewServer,  // after the Server menu's "New..." made a profile: its row;
                // servers.ini is rewritten even on Cancel
    Server,     // a Server menu item chosen with Shift: that profile's row;
                // the main window opens the server only on OK
};

class ISettingsDialog {
public:
    virtual ~ISettingsDialog() = default;
    // Shows the dialog modally; server is the profile's row in
    // TConfigOpenMode::Server. Answers mrOk or mrCancel.
    virtual TModalResult Open(TConfigOpenMode mode, int32_t server = -1) = 0;
};
