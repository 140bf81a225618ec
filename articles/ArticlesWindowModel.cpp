// The articles window's model: construction, opening a newsgroup or a
// folder, the saving part of the close, the server actions and the rescore.
#include "articles/ArticlesWindowModel.h"

#include "frame/Configuration.h"
#include "frame/ConnectionPool.h"
#include "frame/GroupRules.h"
#include "frame/ServerNewsrc.h"
#include "model/CacheBox.h"
#include "model/Folder.h"
#include "model/Settings.h"
#include "scoring/Plonker.h"

#include <QObject>
#include <QTimer>

namespace {

IArticlesWindowHost& NoHost()
{
    static IArticlesWindowHost host;
    return host;
}

} // namespace

bool IArticlesWindowHost::AutoResumeChecked()
{
    return Settings.AutoResume;
}

bool IArticlesWindowHost::HardKillChecked()
{
    return Settings.HardKill;
}

TArticlesWindowModel::TArticlesWindowModel(IArticlesWindowHost* Host)
    : Pool(Connections), ScoreSections(ScoreSectionList), Plonker(PlonkList),
      host_(Host ? Host : &NoHost()), guard_(std::make_unique<QObject>())
{
    Lists.SetHost(host_);
    Lists.Threaded = true;
    GroupCopy = std::make_unique<TGrpInfo>();
    Props = std::make_unique<TGrpProp>();
}

TArticlesWindowModel::~TArticlesWindowModel()
{
    // The window is going: no host calls, just the connections back.
    slots_.GiveBackAll();
    // Before the lists: the cache holds no article, but its owner's last
    // save has run (Close).
    CacheBox.reset();
    Folder.reset();
}

void TArticlesWindowModel::Post(std::function<void()> F)
{
    QTimer::singleShot(0, guard_.get(), std::move(F));
}

void TArticlesWindowModel::doConnect(IServerNewsrc* ServerNewsrc, TProfile& Prof, TGrpInfo& Group, TOpenMode Mode)
{
    Lists.SetKind(true);
    Newsrc = ServerNewsrc;
    Profile = &Prof;
    OrigGroup = &Group;
    GroupCopy->Assign(Group);
    GetGroupProps(GroupCopy->Name, *Props);
    GetGroupID(Prof, GroupCopy->Name, Identity);

    if (Props->Archive == "*")
        Props->Archive = GroupCopy->Name;
    if (Props->Queue == "*")
        Props->Queue = "_" + GroupCopy->Name;
    if (GroupCopy->GetStorageMode() == smDefault)
        GroupCopy->SetStorageMode(uint8_t(Props->StorageOpt));

    OnOpenActions = Props->OnOpen;
    OnLoadedActions = Props->OnLoaded;
    Lists.SortColumn = Props->SortOn;
    Lists.SortDir = Props->SortOrder;
    Lists.AllExpanded = Props->ExpandAllThreads;
    Lists.MultiPartThreading = Props->MultiPartThreading;
    Host().ApplyGroupProperties(*Props);

    if (ScoreSections)
        SelectSections(GroupCopy->Name, *ScoreSections, SelectedSections);
    CacheBox = std::make_unique<TCacheBox>(CacheFileName(Prof.Host, GroupCopy->Name), GroupCopy.get());

    download_.SetOpenMode(Mode);
    Host().UpdateMenu();
    if (!OnOpenActions.empty())
        Host().RunAutoexecList(OnOpenActions);
    LoadHeaders(true);
}

void TArticlesWindowModel::doOpen(const TFolderInfo& Info, TMailboxKind Kind)
{
    Lists.SetKind(false, Kind);
    FolderInfo = &Info;
    if (Kind == mkQueue)
        GroupCopy = std::make_unique<TGrpInfo>();
    GetGroupProps(Info.Name, *Props);
    if (Kind == mkQueue)
        Props->MultiPartThreading = true;
    OnOpenActions = Props->OnOpen;
    OnLoadedActions = Props->OnLoaded;
    Lists.SortColumn = Kind == mkOutbox || Kind == mkSent ? -1 : Props->SortOn;
    Lists.SortDir = Props->SortOrder;
    Lists.AllExpanded = Props->ExpandAllThreads;
    Lists.MultiPartThreading = Props->MultiPartThreading;
    Host().ApplyGroupProperties(*Props);
    Folder = std::make_unique<TFolder>(Info);
    Host().UpdateMenu();
    if (!OnOpenActions.empty())
        Host().RunAutoexecList(OnOpenActions);
    LoadHeaders(true);
}

void TArticlesWindowModel::SetStorage(TStorageMode Mode)
{
    if (!CacheBox || Mode < smNothing || Mode > smBodies)
        return;
    CacheBox->BodiesStored = Mode == smBodies;
    CacheBox->Dirty = true;
    GroupCopy->SetStorageMode(Mode);
    if (Mode == smNothing) {
        CacheBox->SetNoIndex(true);
    } else {
        CacheBox->SetNoIndex(false);
        if (!CacheBox->HasIndex()) {
            Host().SetGauge("Saving headers...");
            CacheBox->SaveIndex(Lists.Articles, true);
        }
    }
    Host().UpdateMenu();
}

void TArticlesWindowModel::Close()
{
    if (IsNewsgroup() || FolderKind() == mkQueue) {
        slots_.ReleaseSocket(slots_.SecondaryConn(), true, false, false);
        slots_.ReleaseSocket(slots_.PrimaryConn(), true, false, false);
    }
    if (IsNewsgroup()) {
        if (LastNumber > 0)
            CommitNewsrc();
        if (CacheBox && !CacheBox->SaveNothing) {
            Host().SetGauge("Saving headers...");
            CacheBox->SaveIndex(Lists.Articles, true);
        }
        Host().GroupLeft(Settings.OpenNextGroup && LeaveAction != laNone);
    } else if (Folder && Folder->Dirty) {
        Host().SetGauge("Saving folder file..");
        Folder->SaveIndex(Lists.Articles, true);
        Host().ClearGauge();
    }
}

void TArticlesWindowModel::ReApplyScores()
{
    if (!IsNewsgroup())
        return;
    if (ScoreSections)
        SelectSections(GroupCopy->Name, *ScoreSections, SelectedSections);
    Host().SetGauge("Re-scoring...");
    const int32_t maxXPost = Settings.MaxXPostKill;
    MarkThreadsBegin();
    for (auto& a : Lists.Articles) {
        int32_t score = GetScore(SelectedSections, *a);
        // A rescore does not bring back what the kill list or the
        // cross-post limit killed.
        if (Plonker && Plonker->IsPlonked(a->FromName(), a->FromAddress())) {
            score = kKilledScore;
        } else if (maxXPost > 0 && !a->Newsgroups().empty()) {
            int64_t groups = 1; // this group
            for (char c : a->Newsgroups())
                groups += c == ':';
            if (groups >= maxXPost)
                score = kKilledScore;
        }
        a->SetScore(score);
    }
    MarkThreadsEnd();
    Lists.ThreadArticles(true, Lists.Threaded, true, Lists.FilterKind);
}

void TArticlesWindowModel::EnableServerActions(bool Enable)
{
    if (IsNewsgroup() || FolderKind() == mkQueue)
        Host().EnableServerActions(Enable);
    if (!IsNewsgroup() && FolderKind() == mkQueue)
        Host().UpdateMenu();
}
