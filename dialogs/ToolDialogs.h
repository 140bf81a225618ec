#pragma once
// How the main window opens its tool dialogs: the keyboard mapping, the
// kill-list editor and the search in folders. It makes each on first use
// and keeps it; tests give implementations that answer without a window.
#include "platform/MessageBoxes.h"

#include <string>
#include <vector>

class TKeyMapModel;
class TPlonkEditor;
struct TSearchHit;

class IKeysDialog {
public:
    virtual ~IKeysDialog() = default;
    // Shows the rows modally; mrOk when closed with "Okay", after which
    // the caller writes the rows into the key sections.
    virtual TModalResult Execute(TKeyMapModel& Model) = 0;
};

class IPlonkDialog {
public:
    virtual ~IPlonkDialog() = default;
    // Shows the kill list modally; the editor changes it.
    virtual void Execute(TPlonkEditor& Editor) = 0;
};

// What the search window asks of the main window.
class ISearchHost {
public:
    virtual ~ISearchHost() = default;
    // The names of the folders shown in open articles windows.
    virtual std::vector<std::string> OpenedFolders() = 0;
    // Opens or activates the hit's folder window and shows the message
    // with the hit selected; false when the folder is not registered.
    virtual bool OpenHit(const TSearchHit& Hit) = 0;
};

class ISearchWindow {
public:
    virtual ~ISearchWindow() = default;
    // Shows the window, not modally, in front when already shown.
    virtual void ShowSearch() = 0;
    // The folder registry changed: the folder list is made anew.
    virtual void RefreshFolders() = 0;
};
