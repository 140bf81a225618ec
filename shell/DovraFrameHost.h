#pragma once
// What the configuration and the profiles ask of the main window while they
// load and change: its events, shortcuts, folders, check states, display
// switches and images, and its Server menu; and what the search in
// folders asks of it.
#include "dialogs/ToolDialogs.h"
#include "frame/Configuration.h"
#include "frame/Profiles.h"

#include <memory>

class TDovraFrame;

class TDovraFrameHost final : public IConfigHost, public IProfilesHost, public ISearchHost {
public:
    explicit TDovraFrameHost(TDovraFrame& frame) : frame_(frame) {}

    // The loader's steps.
    void BindAppEvents() override;
    void ApplyMainShortcuts() override;
    void ReadFolders() override;
    void ApplyMiscActions() override;
    void ApplyDisplay() override;
    void RegisterOverlayImages() override;
    // The profiles' calls.
    void UpdateServerMenu() override;
    bool IsServerOpen(const TProfile& Profile) const override;
    // The search's calls.
    std::vector<std::string> OpenedFolders() override;
    bool OpenHit(const TSearchHit& Hit) override;

private:
    TDovraFrame& frame_;
};
