#pragma once
// What the configuration and the profiles ask of the main window while they
// load and change: its events, shortcuts, folders, check states, display
// switches and images, and its Server menu.
#include <memory>

class TDovraFrame;
struct TProfile;

class TDovraFrameHost final {
public:
    explicit TDovraFrameHost(TDovraFrame& frame) : frame_(frame) {}

    // The loader's steps.
    void BindAppEvents();
    void ApplyMainShortcuts();
    void ReadFolders();
    void ApplyMiscActions();
    void ApplyDisplay();
    void RegisterOverlayImages();
    // The profiles' calls.
    void UpdateServerMenu();
    bool IsServerOpen(const TProfile& Profile) const;

private:
    TDovraFrame& frame_;
};
