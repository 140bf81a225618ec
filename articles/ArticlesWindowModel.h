#pragma once
// The articles window without its widgets: the state of one open newsgroup
// or folder, the bit sets over its numbers, and the marks with the commit
// of the read state into the groups window's record. Its two borrowed
// server connections are the slots object it owns, the header download
// (with the parsing of overview lines) the download object, and the header
// lists (threads, rows, filters) the lists object. Where a routine ends in a repaint, a gauge or a window routine it
// calls the host; boxes go through Boxes(), and a question that a network
// event leads to is asked from the event loop, never from inside the event.
#include "articles/ArticleLists.h"
#include "articles/ArticlesWindowHost.h"
#include "articles/ConnectionSlots.h"
#include "articles/HeaderDownload.h"
#include "model/BitSet.h"
#include "model/GroupRecords.h"
#include "model/MailboxFormat.h"
#include "net/NNTP.h"
#include "scoring/ScoreEval.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QObject;
class TCacheBox;
class TConnectionPool;
class TFolder;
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
    TConnectionPool* Pool;
    const TScoreSectionList* ScoreSections;
    TPlonker* Plonker;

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
    bool ConnectionHeld() const { return slots_.ConnectionHeld(); }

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
    void ReconTimerTimer() { slots_.ReconTimerTimer(); }
    // The server actions of the window: newsgroups and the queue.
    void EnableServerActions(bool Enable);

    // ---- header download (the download's)
    void LoadHeaders(bool Reload) { download_.LoadHeaders(Reload); }
    bool ShowStatsForm(TStatsFormMode Mode) { return download_.ShowStatsForm(Mode); }
    void acaRefreshExecute(bool Special, bool FromPatternSearch = false)
    {
        download_.acaRefreshExecute(Special, FromPatternSearch);
    }

    // Scores every article again (the score file changed).
    void ReApplyScores();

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
    TArticleLists Lists;
    // The window's kind: the lists keep it.
    bool IsNewsgroup() const { return Lists.IsNewsgroup(); }
    TMailboxKind FolderKind() const { return Lists.FolderKind(); } // of a folder window

    TProfile* Profile = nullptr;          // not owned
    TGrpInfo* OrigGroup = nullptr;        // the groups window's record; not owned
    IServerNewsrc* Newsrc = nullptr;      // not owned; outlives the window
    std::unique_ptr<TGrpInfo> GroupCopy;
    std::unique_ptr<TGrpProp> Props;
    TID Identity;
    TSelectedSections SelectedSections;
    std::unique_ptr<TCacheBox> CacheBox;
    std::unique_ptr<TFolder> Folder;
    const TFolderInfo* FolderInfo = nullptr;
    std::string OnOpenActions, OnLoadedActions;

    TBitSet ReadSet, KeptSet, PresentSet, KilledSet;
    bool NewsrcLoaded = false; // the read ranges are in ReadSet: a commit may write them
    bool FirstLoadDone = false; // newsrc and cache loaded, Low fixed

    int32_t LastNumber = -1; // the highest number the download saw
    TArticle* ReconstructOrigin = nullptr;
    TLeaveAction LeaveAction = laNone;

    bool Fetching = false;
    TArticle* ViewedArticle = nullptr;
    std::string ViewedRefId;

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

    IArticlesWindowHost* host_;
    std::unique_ptr<QObject> guard_; // posted calls die with it
    TConnectionSlots slots_{*this};
    THeaderDownload download_{*this};

    // Cross-post batch: group name -> numbers.
    int32_t xpostDepth_ = 0;
    bool bulk_ = false; // Mark All: one repaint at the end
    std::unordered_map<std::string, std::vector<int32_t>> xpostNumbers_;

};
