#pragma once
// The questions an articles window asks before it closes, without the form:
// from the window's facts to what the close does. The saving part of the
// close is the model's Close().
#include <cstdint>
#include <string_view>

class IMessageBoxes;

struct TCloseFacts {
    bool FullScreen = false;    // acvFS checked
    bool ViewerShown = false;   // the viewer pane is visible
    bool LeaveActionSet = false; // a catch-up closes the window
    bool FrameClosing = false;  // the main window is closing
    bool GroupsClosing = false; // the groups window is closing
    bool OwnsComposer = false;
    bool ConnectionHeld = false;
    bool BatchRunning = false;
};

// What was asked.
enum class TCloseQuestion : uint8_t {
    None,
    SwitchToList,        // full screen: back to the list instead
    EditorOpen,          // the error box
    OperationInProgress, // Yes, No, Cancel
};

struct TCloseVerdict {
    bool Close = false;
    TCloseQuestion Question = TCloseQuestion::None;
    bool SwitchToList = false; // run acvSwitchView
    bool KillBatch = false;    // stop the running batch, then close
    // A refused close clears the main and groups windows' closing flags and
    // the leave action.
    bool ResetClosing = false;
};

inline constexpr std::string_view kEditorOpenText = "Cannot close articles window while editor is open";
inline constexpr std::string_view kOperationInProgressText = "Operation in progress. Quit anyway?";

// The question the facts lead to (None: the window closes without one).
TCloseQuestion CloseQuestion(const TCloseFacts& Facts);
// Asks it through Boxes and gives the verdict.
TCloseVerdict FormCloseQuery(const TCloseFacts& Facts, IMessageBoxes& Boxes);
