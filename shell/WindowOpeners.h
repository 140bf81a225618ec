#pragma once
// What the groups and folders windows ask of their siblings, answered by
// the main window; and the making of those windows' children.
#include "shell/ArticlesDialogsBridge.h"
#include "frame/ChildIdentity.h"
#include "frame/FoldersWindowModel.h"
#include "frame/GroupsWindowOpener.h"
#include "frame/ServerNewsrcLink.h"

#include <map>
#include <memory>

class TArticlesWindow;
class TChildForm;
class TDovraFrame;
class TFoldersWindow;
class TGroupsWindow;

class TFrameOpeners final : public IGroupsWindowOpener, public IFoldersWindowOpener {
public:
    explicit TFrameOpeners(TDovraFrame& frame);

    // A groups window of the profile inside a new child; its server is
    // opened by the caller once the child shows.
    TChildForm* MakeGroupsChild(TProfile& Profile, TGroupsWindow*& Window);
    TChildForm* MakeFoldersChild();
    // An articles window inside a new child; the caller opens it on its
    // newsgroup (OpenNewsgroup) or folder (doOpen) once the child shows.
    TChildForm* MakeArticlesChild(const TChildIdentity& Identity, TArticlesWindow*& Window);
    // A new articles window on the group, with the server's newsrc link;
    // leaving the group tells the server's groups window.
    void OpenNewsgroup(TArticlesWindow& Window, TProfile& Profile, TGrpInfo& Group, uint8_t Mode);
    // The dialogs articles windows open: the real forms over the main window.
    TArticlesDialogsBridge& ArticlesDialogs() { return articlesDialogs_; }
    // The folders window, nullptr when none is open.
    TFoldersWindow* FoldersWindow() const;

    // The newsrc link of a server: one per profile for the whole run, so
    // an articles window may outlive its groups window.
    TServerNewsrcLink& NewsrcLinkOf(const TProfile& Profile);

    // IGroupsWindowOpener
    void OpenGroupWindow(TProfile& Profile, TGrpInfo& Group, TGroupOpenMode Mode) override;
    void NewPost(TProfile& Profile, const std::string& Groups) override;
    bool IsGroupShown(const TProfile& Profile, const TGrpInfo& Group) override;
    bool ArticlesWindowOpen(const TProfile& Profile) override;
    bool CloseArticlesWindows(const TProfile& Profile) override;
    bool ProgramClosing() override;
    bool IgnoreNewsrcChanges() override;

    // IFoldersWindowOpener
    bool NewFolder(bool IsQueue, const std::string& Name) override;
    void UpdateFolders() override;
    void OpenFolderWindow(TFolderInfo& Folder) override;
    bool IsFolderOpen(const TFolderInfo& Folder) override;

private:
    TDovraFrame& frame_;
    TArticlesDialogsBridge articlesDialogs_;
    std::map<const TProfile*, std::unique_ptr<TServerNewsrcLink>> newsrcLinks_;
};
