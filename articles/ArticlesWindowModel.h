#pragma once
// The articles window without its widgets: the state of one open newsgroup
// or folder (the group state), and the marks with the commit of the read
// state into the groups window's record. Its two borrowed server
// connections are the slots object it owns, the header download (with the
// parsing of overview lines) the download object, and the header lists
// (threads, rows, filters) the lists object.
//
// The form reads it through const reads and changes it through commands.
// While a large group is threaded beside the event loop (Busy), the lists
// show no rows; every command first waits for the threading and takes its
// result (TArticleLists::Settle), and so must a form that reads articles
// other than through Rows.
// Where a routine ends in a repaint, a gauge or a window routine it calls
// the host; boxes go through Boxes(), and a question that a network
// event leads to is asked from the event loop, never from inside the event.
#include "articles/ArticleLists.h"
#include "articles/ArticlesWindowHost.h"
#include "articles/ConnectionSlots.h"
#include "articles/GroupState.h"
#include "articles/HeaderDownload.h"
#include "model/GroupRecords.h"
#include "model/MailboxFormat.h"
#include "net/NNTP.h"

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QObject;
class TConnectionPool;
class IServerNewsrc;
class TPlonker;
class TScoreSectionList;
struct TFolderInfo;

// The catch-up command that closes the window; laNone for a plain close.
enum TLeaveAction : uint8_t {
    laNone = 0,
    laCatchUp,
    laCatchUpNoKeep,
    laCatchUpKillXPost,
    laCatchUpPurge,
};

// The mark commands of one article, a selection or the viewed article.
enum class TMarkCommand : uint8_t {
    Read,
    Unread,
    Keep,
    Unkeep,
    Delete,
    Undelete,
    HiScore,
    ZeroScore,
    ToggleScore,
};

enum class TMarkAllCommand : uint8_t { Read, Unread, Delete, Undelete };

class TArticlesWindowModel {
public:
    explicit TArticlesWindowModel(IArticlesWindowHost* Host = nullptr);
    // Gives back the connections still held (closed); commits nothing.
    ~TArticlesWindowModel();
    TArticlesWindowModel(const TArticlesWindowModel&) = delete;
    TArticlesWindowModel& operator=(const TArticlesWindowModel&) = delete;

    IArticlesWindowHost& Host() { return *host_; }
    THeaderDownload& Download() { return download_; }
    const THeaderDownload& Download() const { return download_; }
    TConnectionSlots& Slots() { return slots_; }
    const TConnectionSlots& Slots() const { return slots_; }

    // ---- what the window works with (the program's by default)
    TConnectionPool* Pool() const { return pool_; }
    const TScoreSectionList* ScoreSections() const { return scoreSections_; }
    TPlonker* Plonker() const { return plonker_; }
    void SetPool(TConnectionPool* Pool) { pool_ = Pool; }
    void SetScoreSections(const TScoreSectionList* Sections) { scoreSections_ = Sections; }
    void SetPlonker(TPlonker* Plonker) { plonker_ = Plonker; }

    // ---- opening and closing
    // A newsgroup of Profile; Group is the groups window's record, which the
    // commit writes into, and Newsrc the server's newsrc (nil: none) that
    // cross-posts and the dirty marks go to. Starts the first load.
    void doConnect(IServerNewsrc* Newsrc, TProfile& Profile, TGrpInfo& Group, TOpenMode Mode);
    // A folder; Info must outlive the window.
    void doOpen(const TFolderInfo& Info, TMailboxKind Kind);
    // The saving part of the close: both connections closed, the read state
    // committed (when it was loaded and a number is known), the cache index
    // saved, and the groups window told. The questions are the window's.
    void Close();
    // The storage items of a newsgroup's cache (smDefault does nothing).
    void SetStorage(TStorageMode Mode);
    // The cache's purge age in days (0: when expired on the server).
    void SetPurgeDays(int32_t Days);
    // "Compact file": the cache's mailbox compacted with every article.
    bool CompactCache();
    bool ConnectionHeld() const { return slots_.ConnectionHeld(); }
    // Work of a download still going on from the event loop: lines waiting
    // for their slice, or the threading of what arrived.
    bool Busy() const { return download_.Busy(); }

    // ---- connections and jobs (the slots')
    bool GetFreeSocket(TNNTPJob Job, TNode* Node, const std::string& Text, TJobContinuation OnReady)
    {
        return slots_.GetFreeSocket(Job, Node, Text, std::move(OnReady));
    }
    void ReleaseSocket(TNNTP* Conn, bool Error, bool AllowResume, bool Dropped)
    {
        slots_.ReleaseSocket(Conn, Error, AllowResume, Dropped);
    }
    void KillConnections() { slots_.KillConnections(); }
    void ReconTimerTimer()
    {
        lists_.Settle();
        slots_.ReconTimerTimer();
    }
    // The server actions of the window: newsgroups and the queue.
    void EnableServerActions(bool Enable);

    // ---- header download (the download's)
    void LoadHeaders(bool Reload)
    {
        lists_.Settle();
        download_.LoadHeaders(Reload);
    }
    bool ShowStatsForm(TStatsFormMode Mode)
    {
        lists_.Settle();
        return download_.ShowStatsForm(Mode);
    }
    void acaRefreshExecute(bool Special, bool FromPatternSearch = false)
    {
        lists_.Settle();
        download_.acaRefreshExecute(Special, FromPatternSearch);
    }

    // Scores every article again (the score file changed).
    void ReApplyScores();
    // The score file was loaded again: the sections of the old list go,
    // those of the new one are taken; no article is scored again.
    void ReselectScores();

    // ---- marks
    void MarkRead(TArticle* Article, bool Value, bool Update);
    void MarkXPostRead(const TArticle* Article);
    void MarkDelete(TArticle* Article, bool Value, bool Update);
    void MarkKeep(TArticle* Article, bool Value, bool Update);
    void MarkScore(TArticle* Article, TMarkCommand Sender);
    void acaMarkExecute(TMarkCommand Command);
    void acaMarkAllExecute(TMarkAllCommand Command);
    void acaCatchUpExecute(TLeaveAction Action);
    void CommitNewsrc();
    void SaveReadState();

    // ---- state
    TArticleLists& Lists() { return lists_; }
    const TArticleLists& Lists() const { return lists_; }
    // The window's kind: the lists keep it.
    bool IsNewsgroup() const { return lists_.IsNewsgroup(); }
    TMailboxKind FolderKind() const { return lists_.FolderKind(); } // of a folder window
    const TGroupState& State() const { return state_; }
    // A window set up without a server or a file (the tests, the benchmarks
    // and the fuzzers): its state written directly.
    TGroupState& PrepareState() { return state_; }

    TProfile* Profile() const { return profile_; }
    // The groups window's record, which the commit writes into; not owned.
    TGrpInfo* OrigGroup() const { return origGroup_; }
    IServerNewsrc* Newsrc() const { return newsrc_; }
    const TGrpProp& Props() const { return *props_; }
    const TFolderInfo* FolderInfo() const { return folderInfo_; }
    TLeaveAction LeaveAction() const { return leaveAction_; }
    bool Fetching() const { return fetching_; }
    TArticle* ViewedArticle() const { return viewedArticle_; }
    const std::string& ViewedRefId() const { return viewedRefId_; }
    // The article whose thread a reconstruction brings in; nil otherwise.
    TArticle* ReconstructOrigin() const { return reconstructOrigin_; }

    // The group's record and the server's newsrc that a commit writes into,
    // for a window whose group was not opened by doConnect.
    void SetGroupRecord(TGrpInfo* Group, IServerNewsrc* Newsrc)
    {
        origGroup_ = Group;
        newsrc_ = Newsrc;
    }
    // How the close commits (a catch-up, or laNone).
    void SetLeaveAction(TLeaveAction Action) { leaveAction_ = Action; }
    // The article the viewer shows (nil: none), and its Message-ID.
    void SetViewedArticle(TArticle* Article, std::string RefId = {})
    {
        viewedArticle_ = Article;
        viewedRefId_ = std::move(RefId);
    }
    void SetFetching(bool Value) { fetching_ = Value; }
    void SetReconstructOrigin(TArticle* Article) { reconstructOrigin_ = Article; }
    // Records about to be freed (null: every record): the window forgets
    // them first (its history), then the model drops the viewed article and
    // the reconstruction's origin when they are among them.
    std::function<void(const std::unordered_set<const TNode*>*)> OnRecordsFreed;
    void RecordsFreeing(const std::unordered_set<const TNode*>* Freed)
    {
        if (OnRecordsFreed)
            OnRecordsFreed(Freed);
        ForgetViewed(Freed);
    }
    void ForgetViewed(const std::unordered_set<const TNode*>* Freed)
    {
        if (viewedArticle_ && (!Freed || Freed->count(viewedArticle_)))
            SetViewedArticle(nullptr);
        if (reconstructOrigin_ && (!Freed || Freed->count(reconstructOrigin_)))
            reconstructOrigin_ = nullptr;
    }

private:
    friend class THeaderDownload;
    friend class TConnectionSlots;

    // Posts F to the event loop; dropped when the model is gone.
    void Post(std::function<void()> F);

    // Marks. A cross-post batch collects the numbers that a run of marks
    // kills in other groups, so that each group's field grows once.
    void BeginXPostBatch();
    void EndXPostBatch();
    void MarkThreadsBegin();
    void MarkThreadsEnd();
    void ApplyMark(TArticle* Article, TMarkCommand Command);

    TConnectionPool* pool_;
    const TScoreSectionList* scoreSections_;
    TPlonker* plonker_;
    TArticleLists lists_;
    TGroupState state_;
    TProfile* profile_ = nullptr;     // not owned
    TGrpInfo* origGroup_ = nullptr;   // not owned
    IServerNewsrc* newsrc_ = nullptr; // not owned; outlives the window
    std::unique_ptr<TGrpProp> props_;
    const TFolderInfo* folderInfo_ = nullptr;
    std::string onOpenActions_, onLoadedActions_;
    TArticle* reconstructOrigin_ = nullptr;
    TLeaveAction leaveAction_ = laNone;
    bool fetching_ = false;
    TArticle* viewedArticle_ = nullptr;
    std::string viewedRefId_;

    IArticlesWindowHost* host_;
    std::unique_ptr<QObject> guard_; // posted calls die with it
    TConnectionSlots slots_{*this};
    THeaderDownload download_{*this};

    // Cross-post batch: group name -> numbers.
    int32_t xpostDepth_ = 0;
    bool bulk_ = false; // Mark All: one repaint at the end
    std::unordered_map<std::string, std::vector<int32_t>> xpostNumbers_;
};
