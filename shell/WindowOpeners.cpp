/*
 * Builds groups, folders and articles windows as the content of child forms, and answers their
 * questions about each other through the main frame. The callbacks set here let a window reach its
 * form, the shared actions and the frame without knowing them. Making a window and connecting it
 * are separate steps: OpenNewsgroup hooks an articles window to its group and then connects it.
 * Sibling windows are looked up by identity at the time of each call and not remembered, so one
 * that has been closed is simply not found.
 */
#include "shell/WindowOpeners.h"

#include "articles/ui/ArticlesWindow.h"
#include "frame/ConnectionPool.h"
#include "frame/FolderList.h"
#include "frame/ui/FoldersWindow.h"
#include "frame/ui/GroupsWindow.h"
#include "model/Settings.h"
#include "platform/IniFile.h"
#include "shell/ActionBinder.h"
#include "shell/ChildForm.h"
#include "shell/DovraFrame.h"
#include "shell/Images.h"

#include <QAction>
#include <QMdiSubWindow>

#include <algorithm>

namespace {

// Folder windows share the Articles kind, so the kind alone is not enough; the server is told by
// its alias.
bool IsNewsgroupOf(const TChildForm& c, const TProfile& Profile)
{
    return c.Kind() == TChildKind::Articles && !c.Identity().IsFolder &&
           SameTextAscii(c.Identity().Alias, Profile.Alias);
}

} // namespace

TFrameOpeners::TFrameOpeners(TDovraFrame& frame) : frame_(frame), articlesDialogs_(&frame)
{
    articlesDialogs_.ReloadScoreFile = [this] { frame_.acmReloadScoreExecute(false); };
}

TServerNewsrcLink& TFrameOpeners::NewsrcLinkOf(const TProfile& Profile)
{
    // The key is the profile's address, so a copy of a profile would get a link of its own. The
    // first request creates an empty slot, filled below; nothing here removes one, so the returned
    // reference stays good.
    auto& link = newsrcLinks_[&Profile];
    if (!link)
        link = std::make_unique<TServerNewsrcLink>();
    return *link;
}

TChildForm* TFrameOpeners::MakeGroupsChild(TProfile& Profile, TGroupsWindow*& Window)
{
    auto* w = new TGroupsWindow(*this, *Connections, &ListImages());
    w->AttachNewsrcLink(NewsrcLinkOf(Profile));
    QAction* save = frame_.MainActions().Find("acmSaveNewsrc");
    w->SetSaveNewsrcAction(save);
    // Save Newsrc follows the newsrc's change flag.
    w->OnNewsrcDirty = [save](bool Dirty) {
        // The lookup of the action by name may have found nothing.
        if (save)
            save->setEnabled(Dirty);
    };
    TChildContent c;
    c.Widget = w;
    c.Registry = &w->Registry();
    c.Actions = w->Actions();
    c.Menus = {w->GroupMenu()};
    c.Popup = [w] { return w->Popup(); };
    c.QueryClose = [w] { return w->CloseQuery(); };
    c.SaveNewsrc = [w] { return w->SaveNewsrc(); };
    // The content is moved into the form, so it has to be complete by now. The callbacks that need
    // the form itself can only be set afterwards.
    auto* form = new TChildForm(TChildIdentity::Groups(Profile.Alias), frame_.MainActions(), std::move(c));
    // The configured popup items go in front of the window's own.
    w->PreparePopup = [form, this](QMenu& Menu) {
        BuildPopupMenu(Settings.GroupList, form->Actions(), frame_.MainActions(), Menu);
    };
    w->OnCloseRequest = [form] {
        // The parent is looked up when the request comes, because the form has not yet been placed
        // in a subwindow when this callback is set. Without such a parent the request does
        // nothing.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
            sub->close();
    };
    Window = w;
    return form;
}

TChildForm* TFrameOpeners::MakeFoldersChild()
{
    auto* w = new TFoldersWindow(FolderList, *this, &ListImages());
    TChildContent c;
    c.Widget = w;
    c.Registry = &w->Registry();
    c.Actions = w->Actions();
    c.Menus = {w->OrganizeMenu()};
    c.QueryClose = [w] { return w->CloseQuery(); };
    auto* form = new TChildForm(TChildIdentity::FoldersWindow(), frame_.MainActions(), std::move(c));
    w->OnCloseRequest = [form] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
            sub->close();
    };
    return form;
}

TChildForm* TFrameOpeners::MakeArticlesChild(const TChildIdentity& Identity, TArticlesWindow*& Window)
{
    auto* w = new TArticlesWindow(articlesDialogs_, &frame_, &ListImages());
    TChildContent c;
    c.Widget = w;
    c.Registry = &w->Registry();
    c.Actions = w->Actions();
    c.Menus = w->Menus();
    c.Popup = [w] { return w->Popup(); };
    c.QueryClose = [w] { return w->FormCloseQuery(); };
    // Of the children made here, only this kind fills in the two transfer calls; the groups and
    // folders children leave them unset.
    c.CanTransfer = [w] { return w->CanTransfer(); };
    c.ArchiveTo = [w](const TFolderInfo& Folder, bool Copy) { w->ArchiveTo(Folder, Copy); };
    auto* form = new TChildForm(Identity, frame_.MainActions(), std::move(c));
    w->PreparePopup = [form, this](QMenu& Menu) {
        BuildPopupMenu(Settings.ArticleList, form->Actions(), frame_.MainActions(), Menu);
    };
    w->PrepareViewerPopup = [form, this](QMenu& Menu) {
        BuildPopupMenu(Settings.Viewer, form->Actions(), frame_.MainActions(), Menu);
    };
    w->OnCloseRequest = [form] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
            sub->close();
    };
    // These callbacks ask the frame each time they run, so a change of its check states also
    // reaches windows that are already open.
    w->FrameClosing = [this] { return frame_.Closing; };
    w->OnNewsUrl = [this](const std::string& Url) { frame_.HandleNewsURL(Url); };
    w->OnClosingRefused = [this] { frame_.ClearClosing(); };
    w->EnableScoring = [this] { return frame_.EnableScoringChecked(); };
    w->HardKill = [this] { return frame_.HardKillChecked(); };
    w->AutoResume = [this] { return frame_.AutoResumeChecked(); };
    w->FindMainAction = [this](const std::string& Name) { return frame_.MainActions().Find(Name); };
    Window = w;
    return form;
}

void TFrameOpeners::OpenNewsgroup(TArticlesWindow& Window, TProfile& Profile, TGrpInfo& Group, uint8_t Mode)
{
    TArticlesWindow* w = &Window;
    // The callbacks outlast this call, so they keep a copy of the alias and no reference to the
    // profile or the group.
    const std::string alias = Profile.Alias;
    w->OnGroupLeft = [this, w, alias](bool OpenNext) {
        // Nothing to recount or open next while the program ends; and the
        // record must still be one of the groups window's.
        TGrpInfo* g = w->Model().OrigGroup();
        TChildForm* c = frame_.FindChild(TChildIdentity::Groups(alias));
        auto* groups = c ? qobject_cast<TGroupsWindow*>(c->Content()) : nullptr;
        if (frame_.Closing || !g || !groups)
            return;
        // Only addresses are compared, and g is not dereferenced until it is found. The groups
        // window may have been closed and opened again with new records while this articles window
        // stayed open, and then g is not among them.
        const auto& all = groups->Model().Groups().AllGroups;
        if (std::none_of(all.begin(), all.end(), [g](const auto& p) { return p.get() == g; }))
            return;
        groups->Model().GroupLeft(*g, OpenNext);
    };
    w->GroupsClosing = [this, alias] {
        TChildForm* c = frame_.FindChild(TChildIdentity::Groups(alias));
        auto* groups = c ? qobject_cast<TGroupsWindow*>(c->Content()) : nullptr;
        // With no groups window for the server the answer is false.
        return groups && groups->Model().Closing();
    };
    // Connecting comes last, so both callbacks are in place when the window starts work on the
    // group. Mode is cast without a check and must hold a value of TOpenMode.
    Window.doConnect(&NewsrcLinkOf(Profile), Profile, Group, TOpenMode(Mode));
}

TFoldersWindow* TFrameOpeners::FoldersWindow() const
{
    TChildForm* c = frame_.FindChild(TChildIdentity::FoldersWindow());
    return c ? qobject_cast<TFoldersWindow*>(c->Content()) : nullptr;
}

void TFrameOpeners::OpenGroupWindow(TProfile& Profile, TGrpInfo& Group, TGroupOpenMode Mode)
{
    frame_.OpenGroupWindow(Profile, Group, uint8_t(Mode));
}

void TFrameOpeners::NewPost(TProfile& Profile, const std::string& Groups)
{
    TComposeRequest r;
    r.Profile = &Profile;
    r.Newsgroups = Groups;
    frame_.OpenComposer(r);
}

bool TFrameOpeners::IsGroupShown(const TProfile& Profile, const TGrpInfo& Group)
{
    return frame_.FindChild(TChildIdentity::Newsgroup(Profile.Alias, Group.Name)) != nullptr;
}

bool TFrameOpeners::ArticlesWindowOpen(const TProfile& Profile)
{
    for (TChildForm* c : frame_.Children())
        if (IsNewsgroupOf(*c, Profile))
            return true;
    return false;
}

bool TFrameOpeners::CloseArticlesWindows(const TProfile& Profile)
{
    // A copy of the list is walked, from its last entry to its first, so closing a child cannot
    // upset the loop.
    const auto children = frame_.Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!IsNewsgroupOf(**it, Profile))
            continue;
        // Each window is asked and closed before the next is asked, so a refusal does not bring
        // back those already closed. With A, B and C in the list and B refusing, C is gone, A was
        // never asked and the result is false.
        if (!(*it)->QueryClose())
            return false;
        (*it)->Close();
    }
    return true;
}

bool TFrameOpeners::ProgramClosing()
{
    return frame_.Closing;
}

bool TFrameOpeners::IgnoreNewsrcChanges()
{
    return frame_.IgnoreNewsrcChanges();
}

bool TFrameOpeners::NewFolder(bool IsQueue, const std::string& Name)
{
    return frame_.NewFolder(IsQueue, Name);
}

void TFrameOpeners::UpdateFolders()
{
    frame_.UpdateFolders(true);
}

void TFrameOpeners::OpenFolderWindow(TFolderInfo& Folder)
{
    frame_.OpenFolderWindow(Folder, true);
}

bool TFrameOpeners::IsFolderOpen(const TFolderInfo& Folder)
{
    return frame_.FindChild(TChildIdentity::FolderWindow(Folder.Name, Folder.Kind)) != nullptr;
}
