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
    : pool_(Connections), scoreSections_(ScoreSectionList), plonker_(PlonkList),
      host_(Host ? Host : &NoHost()), guard_(std::make_unique<QObject>())
{
    lists_.SetHost(host_);
    lists_.Threaded = true;
    props_ = std::make_unique<TGrpProp>();
}

TArticlesWindowModel::~TArticlesWindowModel()
{
    // The window is going: no host calls, just the connections back.
    slots_.GiveBackAll();
    // Before the lists: the cache holds no article, but its owner's last
    // save has run (Close).
    state_.CacheBox.reset();
    state_.Folder.reset();
}

void TArticlesWindowModel::Post(std::function<void()> F)
{
    QTimer::singleShot(0, guard_.get(), std::move(F));
}

void TArticlesWindowModel::doConnect(IServerNewsrc* ServerNewsrc, TProfile& Prof, TGrpInfo& Group, TOpenMode Mode)
{
    lists_.SetKind(true);
    newsrc_ = ServerNewsrc;
    profile_ = &Prof;
    origGroup_ = &Group;
    state_.GroupCopy->Assign(Group);
    GetGroupProps(state_.GroupCopy->Name, *props_);
    GetGroupID(Prof, state_.GroupCopy->Name, state_.Identity);

    if (props_->Archive == "*")
        props_->Archive = state_.GroupCopy->Name;
    if (props_->Queue == "*")
        props_->Queue = "_" + state_.GroupCopy->Name;
    if (state_.GroupCopy->GetStorageMode() == smDefault)
        state_.GroupCopy->SetStorageMode(uint8_t(props_->StorageOpt));

    onOpenActions_ = props_->OnOpen;
    onLoadedActions_ = props_->OnLoaded;
    lists_.SortColumn = props_->SortOn;
    lists_.SortDir = props_->SortOrder;
    lists_.AllExpanded = props_->ExpandAllThreads;
    lists_.MultiPartThreading = props_->MultiPartThreading;
    Host().ApplyGroupProperties(*props_);

    if (scoreSections_)
        SelectSections(state_.GroupCopy->Name, *scoreSections_, state_.SelectedSections);
    state_.CacheBox = std::make_unique<TCacheBox>(CacheFileName(Prof.Host, state_.GroupCopy->Name), state_.GroupCopy.get());

    download_.SetOpenMode(Mode);
    Host().UpdateMenu();
    if (!onOpenActions_.empty())
        Host().RunAutoexecList(onOpenActions_);
    LoadHeaders(true);
}

void TArticlesWindowModel::doOpen(const TFolderInfo& Info, TMailboxKind Kind)
{
    lists_.SetKind(false, Kind);
    folderInfo_ = &Info;
    if (Kind == mkQueue)
        state_.GroupCopy = std::make_unique<TGrpInfo>();
    GetGroupProps(Info.Name, *props_);
    if (Kind == mkQueue)
        props_->MultiPartThreading = true;
    onOpenActions_ = props_->OnOpen;
    onLoadedActions_ = props_->OnLoaded;
    lists_.SortColumn = Kind == mkOutbox || Kind == mkSent ? -1 : props_->SortOn;
    lists_.SortDir = props_->SortOrder;
    lists_.AllExpanded = props_->ExpandAllThreads;
    lists_.MultiPartThreading = props_->MultiPartThreading;
    Host().ApplyGroupProperties(*props_);
    state_.Folder = std::make_unique<TFolder>(Info);
    Host().UpdateMenu();
    if (!onOpenActions_.empty())
        Host().RunAutoexecList(onOpenActions_);
    LoadHeaders(true);
}

void TArticlesWindowModel::SetStorage(TStorageMode Mode)
{
    if (!state_.CacheBox || Mode < smNothing || Mode > smBodies)
        return;
    state_.CacheBox->BodiesStored = Mode == smBodies;
    state_.CacheBox->Dirty = true;
    state_.GroupCopy->SetStorageMode(Mode);
    if (Mode == smNothing) {
        state_.CacheBox->SetNoIndex(true);
    } else {
        state_.CacheBox->SetNoIndex(false);
        if (!state_.CacheBox->HasIndex()) {
            Host().SetGauge("Saving headers...");
            state_.CacheBox->SaveIndex(lists_.Articles, true);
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
        if (state_.LastNumber > 0)
            CommitNewsrc();
        if (state_.CacheBox && !state_.CacheBox->SaveNothing) {
            Host().SetGauge("Saving headers...");
            state_.CacheBox->SaveIndex(lists_.Articles, true);
        }
        Host().GroupLeft(Settings.OpenNextGroup && leaveAction_ != laNone);
    } else if (state_.Folder && state_.Folder->Dirty) {
        Host().SetGauge("Saving folder file..");
        state_.Folder->SaveIndex(lists_.Articles, true);
        Host().ClearGauge();
    }
}

void TArticlesWindowModel::ReApplyScores()
{
    if (!IsNewsgroup())
        return;
    if (scoreSections_)
        SelectSections(state_.GroupCopy->Name, *scoreSections_, state_.SelectedSections);
    Host().SetGauge("Re-scoring...");
    const int32_t maxXPost = Settings.MaxXPostKill;
    MarkThreadsBegin();
    for (auto& a : lists_.Articles) {
        int32_t score = GetScore(state_.SelectedSections, *a);
        // A rescore does not bring back what the kill list or the
        // cross-post limit killed.
        if (plonker_ && plonker_->IsPlonked(a->FromName(), a->FromAddress())) {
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
    lists_.ThreadArticles(true, lists_.Threaded, true, lists_.FilterKind);
}

void TArticlesWindowModel::EnableServerActions(bool Enable)
{
    if (IsNewsgroup() || FolderKind() == mkQueue)
        Host().EnableServerActions(Enable);
    if (!IsNewsgroup() && FolderKind() == mkQueue)
        Host().UpdateMenu();
}
