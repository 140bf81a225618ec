/*
 * Carries out on the main frame what the configuration load and the dialogs ask for, so that they
 * need not know the window itself. The load steps copy settings and key bags into the frame's
 * actions, menus and idle shut-down. The queries answer from the frame's current children, and a
 * search hit is turned into an opened folder window with the match shown. The host keeps no copy
 * of any of this.
 */
#include "shell/DovraFrameHost.h"

#include "dialogs/FolderSearch.h"
#include "frame/ArticlesChild.h"
#include "frame/FolderList.h"
#include "frame/FolderRegistry.h"
#include "model/Bag.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/IniFile.h"
#include "shell/ActionBinder.h"
#include "shell/ChildForm.h"
#include "shell/DovraFrame.h"
#include "shell/Images.h"

#include <QAction>
#include <QGuiApplication>

void TDovraFrameHost::BindAppEvents()
{
    // States other than active and inactive, such as hidden or suspended, are ignored.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &frame_, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            frame_.AppActivate();
        else if (s == Qt::ApplicationInactive)
            frame_.AppDeactivate();
    });
}

void TDovraFrameHost::ApplyMainShortcuts()
{
    if (MainKeysBag)
        LoadActionShortCuts(*MainKeysBag, frame_.MainActions().Registry());
}

void TDovraFrameHost::ReadFolders()
{
    TFolderRegistry::Read();
    frame_.UpdateFolders(false);
}

void TDovraFrameHost::ApplyMiscActions()
{
    if (QAction* a = frame_.MainActions().Find("acmHardKill"))
        a->setChecked(Settings.HardKill);
    frame_.miAutoresume_->setChecked(Settings.AutoResume);
    // A missing bag or a false value leaves Action as it was; this step never resets it.
    if (MiscBag && MiscBag->ReadBool("IdlePowerOff", false))
        frame_.IdleShutDown().Action = TIdleAction::PowerOff;
}

void TDovraFrameHost::ApplyDisplay()
{
    if (!Settings.ShowTabs)
        frame_.acmTabsExecute();
    // ShowToolTip is applied as the hints come: the frame drops them when off.
}

void TDovraFrameHost::RegisterOverlayImages()
{
    ListImages(); // the overlays are images 12 to 14 of the same list
}

void TDovraFrameHost::UpdateServerMenu()
{
    frame_.UpdateServerMenu();
}

bool TDovraFrameHost::IsServerOpen(const TProfile& Profile) const
{
    return frame_.IsServerOpen(Profile);
}

std::vector<std::string> TDovraFrameHost::OpenedFolders()
{
    std::vector<std::string> names;
    // Newsgroup windows are of the Articles kind too, so IsFolder keeps them out; the names follow
    // task-bar order.
    for (TChildForm* c : frame_.Children())
        if (c->Kind() == TChildKind::Articles && c->Identity().IsFolder)
            names.push_back(c->Identity().Folder);
    return names;
}

bool TDovraFrameHost::OpenHit(const TSearchHit& Hit)
{
    for (const auto& f : FolderList) {
        if (!SameTextAscii(f.first, Hit.Folder))
            continue;
        // Opening with activation comes first, because the hit is then shown in whichever child is
        // active.
        frame_.OpenFolderWindow(*f.second, true);
        TChildForm* active = frame_.ActiveChild();
        if (active && frame_.ArticlesOf)
            if (IArticlesChild* a = frame_.ArticlesOf(*active))
                a->ShowSearchHit(Hit.Offset, Hit.Pos, Hit.Length);
        // True means the folder was found, even if no articles child could show the hit.
        return true;
    }
    return false;
}
