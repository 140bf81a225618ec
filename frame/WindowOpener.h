#pragma once
// How one window asks for another: the groups window for an articles
// window, the folders window for a folder, any window for a composer. The
// main window implements it; sibling windows never know each other's forms.
#include <cstdint>
#include <string>

struct TFolderInfo;
struct TGrpInfo;
struct TProfile;

// What a new composer is for; the composer's own request grows with it.
struct TComposeRequest {
    TProfile* Profile = nullptr;
    std::string Newsgroups; // empty: a mail
    std::string Subject;
};

class IWindowOpener {
public:
    virtual ~IWindowOpener() = default;
    // The groups window of the profile (shown when open, else made).
    virtual void OpenGroupsWindow(TProfile& Profile) = 0;
    // The articles window of a newsgroup, started in Mode (TOpenMode).
    virtual void OpenGroupWindow(TProfile& Profile, TGrpInfo& Group, uint8_t Mode) = 0;
    // The articles window of a folder; Activate false makes it when missing
    // without bringing it forward.
    virtual void OpenFolderWindow(const TFolderInfo& Info, bool Activate) = 0;
    virtual void OpenFoldersWindow() = 0;
    virtual void OpenComposer(const TComposeRequest& Request) = 0;
};
