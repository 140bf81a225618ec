#pragma once
// The articles window without its widgets: the state of one open newsgroup
// or folder, its two borrowed server connections and the jobs on them, the
// header download with its bit sets and open modes, the parsing of overview
// lines with kill and score, and the marks with the commit of the read
// state into the groups window's record.
//
// The header lists themselves (threads, rows, filters) are the lists object
// it owns. Where a routine ends in a repaint, a gauge or a window routine it
// calls the host; boxes go through Boxes(), and a question that a network
// event leads to is asked from the event loop, never from inside the event.
#include "articles/ArticleLists.h"
#include "articles/ArticlesWindowHost.h"
#include "articles/NumberRuns.h"
#include "model/BitSet.h"
#include "model/GroupRecords.h"
#include "model/MailboxFormat.h"
#include "net/NNTP.h"
#include "net/OverviewPipeline.h"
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

// How the next header load runs.
enum TOpenMode : uint8_t {
    omNew = 0,        // the new headers: neither read nor present
    omOffline = 1,    // the cache only
    omRange = 2,      // from RangeStart
    omSpecial = 3,    // ask for the range first
    omSpecialAll = 4, // ask, preset to the last 9999 numbers
    omReload = 5,     // everything not present, read or not
    omXpatHits = 6,   // the headers of pattern-search hits
    omXpat = 7,       // run a pattern search once connected
};

// What the statistics dialog is shown for.
enum class TStatsFormMode : uint8_t {
    Statistics,    // the counts only; a range chosen loads it at once
    AskRange,      // the range of a special open, preset to the first unread
    AskRangeRecent, // the same, preset to the last 9999 numbers
};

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

// What a header download asks of the window and the settings once, when
// it starts, for every line it parses.
struct TRunOptions {
    bool Scoring = true;   // the main window's Enable Scoring check
    bool HardKill = false; // killed lines leave no record
    int32_t ReplyNotify = 0;
    int32_t MaxXPostKill = 0;
};

// The continuation of a job: runs once the connection is connected, logged
// in and in the group.
using TJobContinuation = std::function<void(TNNTP& Conn)>;

class TArticlesWindowModel : private IOverviewReceiver {
public:
    // Most attempts of the automatic resume in a row before an error goes
    // to the error box instead.
    static constexpr int32_t kMaxResumeAttempts = 5;
    // Runs this close (numbers not wanted between them) go as one command;
    // the lines of the numbers between are dropped.
    static constexpr int32_t kMergeGap = 16;

    explicit TArticlesWindowModel(IArticlesWindowHost* Host = nullptr);
    // Gives back the connections still held (closed); commits nothing.
    ~TArticlesWindowModel() override;
    TArticlesWindowModel(const TArticlesWindowModel&) = delete;
    TArticlesWindowModel& operator=(const TArticlesWindowModel&) = delete;

    IArticlesWindowHost& Host() { return *host_; }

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
    bool ConnectionHeld() const { return PrimaryConn || SecondaryConn; }

    // ---- connections and jobs
    // Starts Job on a free slot; false when refused or when the continuation
    // did not run yet (it runs from a connection event).
    bool GetFreeSocket(TNNTPJob Job, TNode* Node, const std::string& Text, TJobContinuation OnReady);
    void ReleaseSocket(TNNTP* Conn, bool Error, bool AllowResume, bool Dropped);
    void EnableServerActions(bool Enable);
    void ShowProgress(TNNTP& Conn);
    void NNTPConnected(TNNTP& Conn);
    void NNTPBanner(TNNTP& Conn);
    void NNTPGroup(TNNTP& Conn);
    void NNTPDisconnected(TNNTP& Conn);
    void NNTPError(TNNTP& Conn, int32_t Code, const std::string& Msg);
    // The automatic resume's one-second tick.
    void ReconTimerTimer();
    // The "Kill connection" questions of the Stop button, for the
    // secondary, then the primary connection.
    void KillConnections();

    // ---- header download
    void LoadHeaders(bool Reload);
    void XOverBegin(TNNTP& Conn);
    // The next run of missing numbers at or after First, up to the group's
    // High; Last -1 when there is none.
    void AdvanceXover(int32_t& First, int32_t& Last) const;
    void NNTPData(TNNTP& Conn);
    void RequestNextXover(TNNTP& Conn);
    void FinishHeaderDownload(TNNTP& Conn);
    void CancelHeaderDownload(TNNTP& Conn);
    // The group copy's newsrc texts into the bit sets; false when the read
    // field cannot be read (the sets then stay empty and nothing commits).
    bool LoadNewsrcRanges();
    // The statistics and download range dialog; true when a range was chosen.
    bool ShowStatsForm(TStatsFormMode Mode);
    // Refresh Headers (Special: the range question first).
    void acaRefreshExecute(bool Special, bool FromPatternSearch = false);

    // ---- overview lines
    // The options a download started now runs with.
    TRunOptions ReadRunOptions();
    // Parses the complete lines of Text (overview data of the receiving
    // run, read elsewhere) into articles; returns what is left behind the
    // last complete line, or behind the "." line when Eof.
    std::string_view ParseXOVER(std::string_view Text, bool& Eof, const TRunOptions& Options);
    // The run whose lines the parser takes: the download sets it for each
    // command; a caller that parses text of its own sets it first.
    void SetReceivingRun(int32_t First, int32_t Last);
    // The token of the user's identity that the References hold, if any.
    bool IsReplyToOwnPost(std::string_view References, std::string_view MessageId,
                          std::string_view& Token) const;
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

    int32_t LastNumber = -1;
    int32_t RunFirst = -1, RunLast = -1;
    int32_t Expected = 0, Received = 0;
    int32_t KilledCount = 0;
    bool ReplyToMeSeen = false;
    TOpenMode OpenMode = omNew;
    uint8_t RangeMode = 0;
    int32_t RangeStart = 0;
    std::deque<int32_t> XpatHits; // ascending
    TArticle* ReconstructOrigin = nullptr;
    TLeaveAction LeaveAction = laNone;

    TNNTP* PrimaryConn = nullptr;   // lent by the pool
    TNNTP* SecondaryConn = nullptr;
    TProfile* OverrideServer = nullptr;
    int32_t OverrideIndex = 0; // 1-based in the profile list; 0 none
    uint16_t PendingJobs = 0;  // job kinds to redo on the automatic resume
    TNode* ResumeNode = nullptr;
    std::string ResumeRefId;
    int32_t ReconTag = 0;       // the countdown: minus the seconds left
    bool ReconRunning = false;
    int32_t ResumeAttempts = 0; // automatic resumes since a job last ended well

    bool Fetching = false;
    TArticle* ViewedArticle = nullptr;
    std::string ViewedRefId;

private:
    // The connection is still in one of the slots, for the same job start.
    bool Holds(const TNNTP* Conn, uint32_t Serial) const;
    uint32_t SerialOf(const TNNTP* Conn) const;
    void WireEvents(TNNTP& Conn);
    // Selects the group on a connected connection; false when the job lost it.
    bool SelectGroupOn(TNNTP& Conn);
    void ArmResume(bool AtOnce, TNNTPJob Job);
    // Posts F to the event loop; dropped when the model is gone.
    void Post(std::function<void()> F);

    // Header download.
    bool LoadFromCache();
    void NormalizeSets();
    void SyncFlagsFromSets();
    bool CheckGroupRange(const TNNTP& Conn) const;
    void ShiftSets(int64_t By);
    void GrowSets();
    TMissingNumbers Missing() const;
    bool NextRun(int32_t From, TOverviewRun& Run) const;
    bool TakeXpatRun(TOverviewRun& Run);
    bool FindNextRun(TOverviewRun& Run);
    void XOverRanges(TNNTP& Conn);
    void StartDownload(TNNTP& Conn);
    void XoverRunDone(const TOverviewRun& Run);
    void ShowXoverProgress(TNNTP& Conn, const TOverviewRun& Run);
    // A number of the run being received that the download asked for.
    bool Wanted(int32_t Number) const;
    void NoNewArticles();
    void DisposeXoverState();

    // What the overview pipeline reports.
    bool NextOverviewRun(TOverviewRun& Run) override;
    void OverviewRunStarted(TNNTP& Conn, const TOverviewRun& Run) override;
    void OverviewLine(TNNTP& Conn, std::string_view Line) override;
    void OverviewRunDone(TNNTP& Conn, const TOverviewRun& Run, int32_t Code) override;
    void OverviewChunkTaken(TNNTP& Conn) override;
    void OverviewFinished(TNNTP& Conn) override;
    void OverviewFailed(TNNTP& Conn, const std::string& Message) override;

    // Overview lines.
    bool ParseOverviewLine(std::string_view Line);
    void ShowReceived(TNNTP* Conn);

    // Marks. A cross-post batch collects the numbers that a run of marks
    // kills in other groups, so that each group's field grows once.
    void BeginXPostBatch();
    void EndXPostBatch();
    void MarkThreadsBegin();
    void MarkThreadsEnd();
    void ApplyMark(TArticle* Article, TMarkCommand Command);

    IArticlesWindowHost* host_;
    std::unique_ptr<QObject> guard_; // posted calls die with it
    uint32_t serial_[2] = {0, 0};    // per slot: counts job starts
    uint32_t nextSerial_ = 0;

    // The download: the commands on the way, the run whose lines arrive
    // (First -1: none), the first run found, and where the search for the
    // next run goes on.
    TOverviewPipeline overview_{*this};
    TOverviewRun receiving_;
    TOverviewRun xoverPending_;
    int32_t xoverNext_ = -1;
    bool xoverEnded_ = false; // no runs left to find
    size_t rowsBefore_ = 0;   // rows when the chunk arrived
    TRunOptions runOptions_;  // of the download under way
    int32_t receivedTotal_ = 0;

    // Cross-post batch: group name -> numbers.
    int32_t xpostDepth_ = 0;
    bool bulk_ = false; // Mark All: one repaint at the end
    std::unordered_map<std::string, std::vector<int32_t>> xpostNumbers_;

    // Parser scratch, reused for every line.
    std::string subject_, from_, fromName_, fromAddress_, others_;
    int64_t offsetHour_ = INT64_MIN;
    double offsetDays_ = 0;
};
