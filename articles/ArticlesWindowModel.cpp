// The articles window's model: construction, opening a newsgroup or a
// folder, the saving part of the close, the server actions and the rescore;
// the marks on its articles (read, kept, deleted, forced score), the
// cross-posts that reading kills in the other groups, the Mark and Mark All
// commands, the catch-ups and the commit of the read state into the groups
// window's record.
#include "articles/ArticlesWindowModel.h"

#include "articles/NoListCalls.h"
#include "frame/Configuration.h"
#include "frame/ConnectionPool.h"
#include "frame/GroupRules.h"
#include "frame/ServerNewsrc.h"
#include "model/CacheBox.h"
#include "model/Folder.h"
#include "model/Ranges.h"
#include "model/Settings.h"
#include "scoring/Plonker.h"

#include <QObject>
#include <QTimer>

#include <algorithm>

namespace {

// The host of a model that has no window (benchmarks, fuzzing): nothing is
// shown and no dialog is answered. The main window's checks stand as the
// settings start them.
class TNoWindowHost final : public TNoListCalls<IArticlesWindowHost> {
public:
    void ShowProgressBar(std::string_view, int32_t, int32_t) override {}
    void ClearGauge() override {}
    void EnableServerActions(bool) override {}
    void SetStopEnabled(bool) override {}
    void RefreshNode(TNode*) override {}
    bool AutoResumeChecked() override { return Settings.AutoResume; }
    // The one check with no setting behind it: scoring counts as switched on when there is no
    // window.
    bool EnableScoringChecked() override { return true; }
    bool HardKillChecked() override { return Settings.HardKill; }
    void StartReconTimer() override {}
    void StopReconTimer() override {}
    void ResumeRead(TNode*) override {}
    void ResumeReference(const std::string&) override {}
    void ResumeBatch() override {}
    void ApplyGroupProperties(const TGrpProp&) override {}
    void RunAutoexecList(std::string&) override {}
    // Without a window nothing calls Close in answer to this, so after acaCatchUpExecute the owner
    // of the model has to call Close itself for the catch-up to be committed.
    void CloseWindow() override {}
    void ExecutePatternSearch() override {}
    // False is the answer of a dialog that was not confirmed, so Data stays as the caller filled
    // it.
    bool RunStatsForm(TStatsFormData&) override { return false; }
    void GroupLeft(bool) override {}
    void ShowBanner(std::string_view) override {}
    void StartArticle() override {}
    bool ViewerFocused() override { return false; }
    void GotoNextUnread() override {}
    // With no focused viewer and no selected rows, acaMarkExecute marks nothing here;
    // acaMarkAllExecute still works, as it goes through the articles and not the rows.
    std::vector<int32_t> SelectedRows() override { return {}; }
    bool Dragging() override { return false; }
    void JobData(TNNTP&) override {}
    void ArticleMissing(TNNTPJob, int32_t) override {}
    void BatchArticleMissing(TNNTP&) override {}
    void ReadJobBroken() override {}
    void BatchBroken(bool) override {}
    void FetchingDone() override {}
};

// One host serves all models without a window. It holds no state, so sharing it is harmless, and
// it is built at the first call.
IArticlesWindowHost& NoHost()
{
    static TNoWindowHost host;
    return host;
}

// Appends one run, with a comma before it unless the text is still empty. Equal ends give a single
// number: after "3-4", the run 9 to 9 makes "3-4,9".
void AppendRange(std::string& out, int64_t a, int64_t b)
{
    if (!out.empty())
        out += ',';
    out += std::to_string(a);
    if (b > a) {
        out += '-';
        out += std::to_string(b);
    }
}

// Sorted numbers as a range text.
std::string RangesOf(std::vector<int32_t>& numbers)
{
    std::sort(numbers.begin(), numbers.end());
    std::string out;
    // A negative start means no open run, so the numbers themselves must not be negative. The ends
    // are 64 bits wide so that b + 1 holds even for INT32_MAX.
    int64_t a = -1, b = -1;
    for (int32_t n : numbers) {
        // Sorted input makes this one test enough for duplicates and neighbours: 10, 11, 11, 12
        // stays one run, "10-12", while 14 would start another.
        if (a >= 0 && n <= b + 1) {
            b = std::max<int64_t>(b, n);
            continue;
        }
        if (a >= 0)
            AppendRange(out, a, b);
        a = b = n;
    }
    if (a >= 0)
        AppendRange(out, a, b);
    return out;
}


} // namespace

// A null Host is replaced by the silent one, so host_ is set in either case and the methods call
// it without a check. props_ is created here because doConnect and doOpen fill it in place.
TArticlesWindowModel::TArticlesWindowModel(IArticlesWindowHost* Host)
    : pool_(Connections), scoreSections_(ScoreSectionList), plonker_(PlonkList),
      host_(Host ? Host : &NoHost()), guard_(std::make_unique<QObject>())
{
    lists_.SetHost(host_);
    lists_.Threaded = true;
    props_ = std::make_unique<TGrpProp>();
}

// Saves nothing: read marks and headers are kept only if Close ran before. A threading still under
// way is given up and not handed over, since its result would have no use.
TArticlesWindowModel::~TArticlesWindowModel()
{
    lists_.AbandonThreading();
    // The window is going: no host calls, just the connections back.
    slots_.GiveBackAll();
    // Before the lists: the cache holds no article, but its owner's last
    // save has run (Close).
    state_.CacheBox.reset();
    state_.Folder.reset();
}

// Runs F later from the event loop, not inside this call. guard_ is the timer's context object, so
// once the model and its guard are destroyed a waiting F is dropped and cannot reach a dead model.
void TArticlesWindowModel::Post(std::function<void()> F)
{
    QTimer::singleShot(0, guard_.get(), std::move(F));
}

// Opens a newsgroup: copies its record, resolves the properties, builds the cache box, then loads
// the headers. Prof and Group are kept by pointer and must outlive their use here; CommitNewsrc
// writes back into Group.
void TArticlesWindowModel::doConnect(IServerNewsrc* ServerNewsrc, TProfile& Prof, TGrpInfo& Group, TOpenMode Mode)
{
    // A threading in the background is handed over first.
    lists_.Settle();
    lists_.SetKind(true);
    newsrc_ = ServerNewsrc;
    profile_ = &Prof;
    origGroup_ = &Group;
    state_.GroupCopy->Assign(Group);
    GetGroupProps(state_.GroupCopy->Name, *props_);
    GetGroupID(Prof, state_.GroupCopy->Name, state_.Identity);

    // A "*" stands for the group's own name; the queue's gets a leading underscore, so for
    // alt.test the archive is "alt.test" and the queue "_alt.test".
    if (props_->Archive == "*")
        props_->Archive = state_.GroupCopy->Name;
    if (props_->Queue == "*")
        props_->Queue = "_" + state_.GroupCopy->Name;
    // The default mode is resolved on the copy, before the cache box is given a pointer to it. The
    // original record is not touched until CommitNewsrc.
    if (state_.GroupCopy->GetStorageMode() == smDefault)
        state_.GroupCopy->SetStorageMode(uint8_t(props_->StorageOpt));

    // The lists are copied because RunAutoexecList takes its string by non-const reference and may
    // change it; props_ keeps the text as it was loaded.
    onOpenActions_ = props_->OnOpen;
    onLoadedActions_ = props_->OnLoaded;
    lists_.SortColumn = props_->SortOn;
    lists_.SortDir = props_->SortOrder;
    lists_.AllExpanded = props_->ExpandAllThreads;
    lists_.MultiPartThreading = props_->MultiPartThreading;
    Host().ApplyGroupProperties(*props_);

    if (scoreSections_)
        SelectSections(state_.GroupCopy->Name, *scoreSections_, state_.SelectedSections);
    state_.CacheBox =
        std::make_unique<TCacheBox>(CacheFileName(Prof.Host, state_.GroupCopy->Name), state_.GroupCopy.get());

    // The open mode must be in place before LoadHeaders starts, and the open actions run before
    // any header is asked for.
    download_.SetOpenMode(Mode);
    Host().UpdateMenu();
    if (!onOpenActions_.empty())
        Host().RunAutoexecList(onOpenActions_);
    LoadHeaders(true);
}

// The folder counterpart of doConnect: no cache box and no score sections, but a TFolder for the
// articles. Info is kept by pointer as well, so it must stay alive while the window uses it.
void TArticlesWindowModel::doOpen(const TFolderInfo& Info, TMailboxKind Kind)
{
    lists_.Settle();
    lists_.SetKind(false, Kind);
    folderInfo_ = &Info;
    if (Kind == mkQueue)
        state_.GroupCopy = std::make_unique<TGrpInfo>();
    GetGroupProps(Info.Name, *props_);
    // The queue threads multipart articles whatever its stored properties say; this has to come
    // before the value is copied to lists_.
    if (Kind == mkQueue)
        props_->MultiPartThreading = true;
    onOpenActions_ = props_->OnOpen;
    onLoadedActions_ = props_->OnLoaded;
    // Outbox and Sent ignore the stored sort column and get -1 in its place.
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

// Changes how the open group is cached. The mode is set on the copy, and CommitNewsrc carries it
// to the groups window's record. Without a cache box, or with a mode outside smNothing to
// smBodies, nothing happens.
void TArticlesWindowModel::SetStorage(TStorageMode Mode)
{
    lists_.Settle();
    if (!state_.CacheBox || Mode < smNothing || Mode > smBodies)
        return;
    state_.CacheBox->BodiesStored = Mode == smBodies;
    state_.CacheBox->Dirty = true;
    state_.GroupCopy->SetStorageMode(Mode);
    if (Mode == smNothing) {
        state_.CacheBox->SetNoIndex(true);
    } else {
        state_.CacheBox->SetNoIndex(false);
        // A cache that had no index so far gets one at once from the loaded articles; one that has
        // an index is only marked dirty above.
        if (!state_.CacheBox->HasIndex()) {
            Host().SetGauge("Saving headers...");
            state_.CacheBox->SaveIndex(lists_.Articles, true);
        }
    }
    Host().UpdateMenu();
}

void TArticlesWindowModel::SetPurgeDays(int32_t Days)
{
    if (!state_.CacheBox)
        return;
    // Negative day counts are stored as 0.
    state_.CacheBox->PurgeDays = std::max(Days, 0);
    state_.CacheBox->Dirty = true;
}

bool TArticlesWindowModel::CompactCache()
{
    if (!state_.CacheBox)
        return false;
    Host().SetGauge("Compacting file...");
    const bool done = state_.CacheBox->Compact(lists_.Articles);
    Host().ClearGauge();
    Host().UpdateMenu();
    return done;
}

// The order matters: the connections go back first, then the read state is committed, then the
// headers are saved. A catch-up may mark or delete every article during the commit, and the saved
// index has to contain those marks.
void TArticlesWindowModel::Close()
{
    lists_.Settle();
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
        // The next group is asked for only after a catch-up and with the setting on; a plain close
        // passes false.
        Host().GroupLeft(Settings.OpenNextGroup && leaveAction_ != laNone);
    } else if (state_.Folder && state_.Folder->Dirty) {
        Host().SetGauge("Saving folder file..");
        state_.Folder->SaveIndex(lists_.Articles, true);
        Host().ClearGauge();
    }
}

// Scores all articles again with freshly selected sections, then rebuilds the threads. The kill
// list is tested first and the cross-post limit after it; either one replaces the computed score
// with kKilledScore.
void TArticlesWindowModel::ReApplyScores()
{
    lists_.Settle();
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
            // Counts one colon for each listed entry: "a:1 b:2 c:3" gives 4 with this group, so a
            // limit of 4 kills the article and a limit of 5 does not. A limit of 0 switches the
            // test off.
            int64_t groups = 1; // this group
            for (char c : a->Newsgroups())
                groups += c == ':';
            if (groups >= maxXPost)
                score = kKilledScore;
        }
        a->SetScore(score);
    }
    // The updates end before the rethreading, so that this walks the same TopLevel as
    // MarkThreadsBegin did.
    MarkThreadsEnd();
    lists_.ThreadArticles(true, lists_.Threaded, true, lists_.FilterKind);
}

void TArticlesWindowModel::ReselectScores()
{
    // Starts from an empty selection, so a folder, or a model without a section list, ends up with
    // none. The articles' scores stay as they are until ReApplyScores.
    state_.SelectedSections = TSelectedSections();
    if (IsNewsgroup() && scoreSections_ && state_.GroupCopy)
        SelectSections(state_.GroupCopy->Name, *scoreSections_, state_.SelectedSections);
}

// Only newsgroups and the queue work with a server, so for other folders the call has no effect.
void TArticlesWindowModel::EnableServerActions(bool Enable)
{
    if (IsNewsgroup() || FolderKind() == mkQueue)
        Host().EnableServerActions(Enable);
    if (!IsNewsgroup() && FolderKind() == mkQueue)
        Host().UpdateMenu();
}

// ---- the four marks

void TArticlesWindowModel::MarkRead(TArticle* Article, bool Value, bool Update)
{
    lists_.Settle();
    // Nothing below may run for an unchanged mark: the counts move by one on each pass, and a
    // second pass would count the same article twice.
    if (!Article || Article->IsRead() == Value)
        return;
    Article->SetRead(Value);
    if (IsNewsgroup())
        state_.ReadSet.Set(int64_t(Article->Number) - state_.GroupCopy->Low, Value);
    else if (state_.Folder)
        state_.Folder->SaveFlags(*Article);
    const int32_t step = Value ? -1 : 1;
    lists_.AllStats.UnreadCount += step;
    // The filtered view has a count of its own only when it is not simply the full article list.
    if (!lists_.ViewIsArticles())
        lists_.FilterStats.UnreadCount += step;
    if (Value)
        MarkXPostRead(Article);
    if (Update) {
        Host().ShowStats();
        Host().RefreshNode(Article);
    }
}

// Splits the article's cross-post list into names and numbers. In "alt.a:12 alt.b:7", read in
// alt.a, only 7 in alt.b is killed. An entry without a colon, a name or digits is passed over.
void TArticlesWindowModel::MarkXPostRead(const TArticle* Article)
{
    lists_.Settle();
    if (!IsNewsgroup() || !Article || !newsrc_)
        return;
    const std::string_view s = Article->Newsgroups();
    size_t pos = 0;
    while (pos < s.size()) {
        while (pos < s.size() && s[pos] == ' ')
            ++pos;
        const size_t start = pos;
        while (pos < s.size() && s[pos] != ':' && s[pos] != ' ')
            ++pos;
        if (pos >= s.size() || s[pos] != ':')
            continue; // no entry of a group and a number
        const std::string_view name = s.substr(start, pos - start);
        ++pos;
        while (pos < s.size() && s[pos] == ' ')
            ++pos;
        const size_t digits = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
            ++pos;
        const std::string_view number = s.substr(digits, pos - digits);
        while (pos < s.size() && s[pos] != ' ')
            ++pos;
        // The length limit keeps the number within 64 bits for std::stoll; 9999999999 passes here
        // but is dropped in a batch as larger than INT32_MAX.
        if (name.empty() || name == state_.GroupCopy->Name || number.empty() || number.size() > 10)
            continue;
        if (xpostDepth_ > 0) {
            const int64_t n = std::stoll(std::string(number));
            if (n >= 1 && n <= INT32_MAX)
                xpostNumbers_[std::string(name)].push_back(int32_t(n));
        } else {
            newsrc_->AddKilledRanges(name, number);
        }
    }
}

void TArticlesWindowModel::BeginXPostBatch()
{
    ++xpostDepth_;
}

// Only the end that brings the depth back to 0 sends the collected numbers, so a group hit by many
// articles gets one call with joined ranges, not one for each article.
void TArticlesWindowModel::EndXPostBatch()
{
    if (xpostDepth_ == 0 || --xpostDepth_ > 0)
        return;
    auto numbers = std::move(xpostNumbers_);
    // A moved-from map is valid but its content is unspecified, so it is cleared before the next
    // batch.
    xpostNumbers_.clear();
    if (!newsrc_)
        return;
    for (auto& [group, list] : numbers)
        newsrc_->AddKilledRanges(group, RangesOf(list));
}

void TArticlesWindowModel::MarkThreadsBegin()
{
    for (TNode* n : lists_.TopLevel)
        if (TAThread* t = AsThread(n))
            t->BeginUpdate();
}

void TArticlesWindowModel::MarkThreadsEnd()
{
    for (TNode* n : lists_.TopLevel)
        if (TAThread* t = AsThread(n))
            t->EndUpdate();
}

void TArticlesWindowModel::MarkDelete(TArticle* Article, bool Value, bool Update)
{
    lists_.Settle();
    if (!Article)
        return;
    // Deleting also reads the article, except when it is kept: then only its copies in other
    // groups are killed and its own unread mark and the counts stay.
    if (Value && !Article->IsRead()) {
        if (Article->IsKept())
            MarkXPostRead(Article);
        else
            MarkRead(Article, true, !bulk_);
    }
    if (Article->IsDeleted() == Value)
        return;
    Article->SetDeleted(Value);
    if (!IsNewsgroup()) {
        if (state_.Folder) {
            if (Value)
                state_.Folder->HasDeadSpace = true;
            state_.Folder->SaveFlags(*Article);
            state_.Folder->Dirty = true;
        }
    } else if (state_.CacheBox) {
        // Either way the cache's record changes: undeleting keeps it.
        state_.CacheBox->Dirty = true;
        if (Value && Update && !state_.CacheBox->SaveNothing && state_.CacheBox->BodiesStored &&
            Article->BodyOffset >= 0)
            state_.CacheBox->HasDeadSpace = true;
    }
    if (Update)
        Host().RefreshNode(Article);
}

void TArticlesWindowModel::MarkKeep(TArticle* Article, bool Value, bool Update)
{
    lists_.Settle();
    if (!Article || Article->IsKept() == Value)
        return;
    Article->SetKept(Value);
    // Uses the same numbering as ReadSet, with the offset from Low as the bit; CommitNewsrc writes
    // the set out as KeptRanges.
    state_.KeptSet.Set(int64_t(Article->Number) - state_.GroupCopy->Low, Value);
    if (Update) {
        Host().ShowStats();
        Host().RefreshNode(Article);
    }
}

void TArticlesWindowModel::MarkScore(TArticle* Article, TMarkCommand Sender)
{
    lists_.Settle();
    if (!Article)
        return;
    // A toggle looks at the effective score: -5 or 0 becomes kTopScore with afForceTop set, 20
    // becomes 0 with the flag cleared.
    const bool high =
        Sender == TMarkCommand::HiScore || (Sender != TMarkCommand::ZeroScore && Article->EffectiveScore() <= 0);
    const int32_t s = high ? kTopScore : 0;
    Article->SetFlag(afForceTop, high);
    Article->SetScore(s);
    if (state_.CacheBox)
        state_.CacheBox->Dirty = true;
    Host().RefreshNode(Article);
}

// ---- commands

void TArticlesWindowModel::ApplyMark(TArticle* Article, TMarkCommand Command)
{
    switch (Command) {
    case TMarkCommand::Read:
    case TMarkCommand::Unread:
        MarkRead(Article, Command == TMarkCommand::Read, true);
        break;
    case TMarkCommand::Keep:
    case TMarkCommand::Unkeep:
        MarkKeep(Article, Command == TMarkCommand::Keep, true);
        break;
    case TMarkCommand::Delete:
    case TMarkCommand::Undelete:
        MarkDelete(Article, Command == TMarkCommand::Delete, true);
        break;
    default:
        MarkScore(Article, Command);
        break;
    }
}

void TArticlesWindowModel::acaMarkExecute(TMarkCommand Command)
{
    // Settled before any row is read, so the marks made in the loops, which settle too, find
    // nothing left to hand over while Rows and the threads' article lists are being walked.
    lists_.Settle();
    BeginXPostBatch();
    auto markThread = [&](TAThread* t, TMarkCommand c) {
        t->BeginUpdate();
        for (TArticle* m : t->Articles)
            ApplyMark(m, c);
        t->EndUpdate();
        Host().RefreshNode(t);
    };
    if (Host().ViewerFocused()) {
        if (viewedArticle_) {
            if (Command == TMarkCommand::Read && viewedArticle_->Thread)
                markThread(viewedArticle_->Thread, TMarkCommand::Read);
            else
                ApplyMark(viewedArticle_, Command);
        }
        EndXPostBatch();
        // Comes after the batch has ended, so the cross-posts are already killed when the viewer
        // moves on.
        if (viewedArticle_ && Command == TMarkCommand::Read)
            Host().GotoNextUnread();
        return;
    }
    const std::vector<int32_t> selected = Host().SelectedRows();
    const int32_t rowCount = int32_t(std::min<size_t>(lists_.Rows.size(), INT32_MAX));
    int32_t next = -1;
    int32_t skipUntil = -1; // member rows of a handled expanded thread
    for (int32_t row : selected) {
        if (row < 0 || row >= rowCount || row < skipUntil)
            continue;
        TNode* node = lists_.Rows[size_t(row)];
        if (TAThread* t = AsThread(node)) {
            // Command itself is changed, so in a mixed selection the first thread's score decides
            // for the following rows too; single articles above it have each toggled by their own
            // score.
            if (Command == TMarkCommand::ToggleScore)
                Command = t->EffectiveScore() < 1 ? TMarkCommand::HiScore : TMarkCommand::ZeroScore;
            markThread(t, Command);
            next = row + 1;
            // Skips the rows of the thread's visible members, already marked through the thread;
            // the clamp keeps the sum within 32 bits.
            if (t->Expanded)
                next += int32_t(std::min<size_t>(t->Articles.size(), INT32_MAX - row - 1));
            skipUntil = next;
        } else {
            ApplyMark(static_cast<TArticle*>(node), Command);
            next = row + 1;
        }
    }
    EndXPostBatch();
    if (selected.size() == 1 && next >= 0 && !Host().Dragging() && rowCount > 0)
        Host().FocusRow(std::min(next, rowCount - 1));
}

void TArticlesWindowModel::acaMarkAllExecute(TMarkAllCommand Command)
{
    lists_.Settle();
    Host().SetGauge("Marking...");
    const bool value = Command == TMarkAllCommand::Read || Command == TMarkAllCommand::Delete;
    const bool deleting = Command == TMarkAllCommand::Delete || Command == TMarkAllCommand::Undelete;
    BeginXPostBatch();
    MarkThreadsBegin();
    bulk_ = true;
    for (auto& a : lists_.Articles) {
        if (deleting)
            MarkDelete(a.get(), value, false);
        else
            MarkRead(a.get(), value, false);
    }
    bulk_ = false;
    MarkThreadsEnd();
    EndXPostBatch();
    if (IsNewsgroup() && state_.CacheBox) {
        state_.CacheBox->Dirty = true;
        // The loop called MarkDelete without an update, which leaves the dead-space flag alone, so
        // it is set here for the run as a whole.
        if (Command == TMarkAllCommand::Delete)
            state_.CacheBox->HasDeadSpace = true;
    } else if (state_.Folder && Command == TMarkAllCommand::Delete) {
        state_.Folder->HasDeadSpace = true;
    }
    Host().ShowStats();
    Host().UpdateMenu();
    Host().SetItemCount(int32_t(std::min<size_t>(lists_.Rows.size(), INT32_MAX)), true);
    if (IsNewsgroup() && value && newsrc_) {
        Host().SetGauge("Consolidating rc...");
        newsrc_->NormalizeKilledRanges();
    }
    Host().SetGauge({});
}

void TArticlesWindowModel::acaCatchUpExecute(TLeaveAction Action)
{
    lists_.Settle();
    leaveAction_ = Action;
    Host().CloseWindow();
}

// ---- the read state

void TArticlesWindowModel::CommitNewsrc()
{
    lists_.Settle();
    // Marks that were never loaded are never written over: a window still
    // connecting, whose connection failed, or opened offline without a
    // cache leaves the group's read field as it is.
    if (!IsNewsgroup() || !state_.NewsrcLoaded)
        return;
    const int32_t low = state_.GroupCopy->Low, high = state_.GroupCopy->High;
    int64_t top = state_.LastNumber;
    // top is worked out from the read bits as they stand before the marking below adds to them.
    if (leaveAction_ != laNone) {
        int64_t last = -1;
        state_.ReadSet.ForEachRun([&](int64_t, int64_t b) { last = b; });
        if (last >= 0)
            top = std::max<int64_t>(top, int64_t(low) + last);
    }
    // Of the catch-ups, only these two go through the articles, which is what kills the
    // cross-posts elsewhere; the others just write the range "1-top".
    if (leaveAction_ == laCatchUpKillXPost)
        acaMarkAllExecute(TMarkAllCommand::Read);
    else if (leaveAction_ == laCatchUpPurge)
        acaMarkAllExecute(TMarkAllCommand::Delete);

    if (leaveAction_ != laNone) {
        // With no number known, the copy's read field is left as it was.
        if (top >= 1)
            state_.GroupCopy->ReadRanges = "1-" + std::to_string(top);
        state_.GroupCopy->KeptRanges =
            leaveAction_ == laCatchUpNoKeep ? std::string() : FormatReadRanges(state_.KeptSet, low, high, true);
    } else {
        const std::string read = FormatReadRanges(state_.ReadSet, low, high, false);
        // Read wins over killed: with bits 0 to 9 read and 5 to 14 killed, only 10 to 14 remain
        // killed and are written after the dividing 0.
        state_.ReadSet.ForEachRun([&](int64_t a, int64_t b) { state_.KilledSet.ClearRange(a, b); });
        const std::string killed = FormatReadRanges(state_.KilledSet, low, high, true);
        if (killed.empty())
            state_.GroupCopy->ReadRanges = read;
        else if (read.empty())
            state_.GroupCopy->ReadRanges = "0," + killed;
        else
            state_.GroupCopy->ReadRanges = read + ",0," + killed;
        state_.GroupCopy->KeptRanges = FormatReadRanges(state_.KeptSet, low, high, true);
    }

    if (!origGroup_)
        return;
    if (origGroup_->ReadRanges != state_.GroupCopy->ReadRanges ||
        origGroup_->KeptRanges != state_.GroupCopy->KeptRanges) {
        origGroup_->ReadRanges = state_.GroupCopy->ReadRanges;
        origGroup_->KeptRanges = state_.GroupCopy->KeptRanges;
        origGroup_->SetNormalizePending(false);
        if (newsrc_)
            newsrc_->NewsrcChanged();
        if (state_.CacheBox)
            state_.CacheBox->Dirty = true;
    }
    // Also true after SetStorage, or when doConnect resolved a default mode to another one. The
    // newsrc hears of folder changes only for a subscribed group.
    if (origGroup_->GetStorageMode() != state_.GroupCopy->GetStorageMode()) {
        origGroup_->SetStorageMode(state_.GroupCopy->GetStorageMode());
        if (state_.GroupCopy->GetSubState() == gsSubscribed && newsrc_)
            newsrc_->FoldersChanged();
    }
}

void TArticlesWindowModel::SaveReadState()
{
    lists_.Settle();
    // Saves without closing: connections stay open and a newsgroup's header index is not written,
    // unlike in Close.
    if (IsNewsgroup())
        CommitNewsrc();
    else if (state_.Folder)
        state_.Folder->SaveIndex(lists_.Articles, true);
}
