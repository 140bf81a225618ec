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
class TGroupsModel;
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

// The continuation of a job: runs once the connection is connected, logged
// in and in the group.
using TJobContinuation = std::function<void(TNNTP& Conn)>;

class TArticlesWindowModel {
public:
    // Most attempts of the automatic resume in a row before an error goes
    // to the error box instead.
    static constexpr int32_t kMaxResumeAttempts = 5;
    // XOVER commands kept on the way at once while overview data flows.
    static constexpr size_t kPipelineDepth = 8;
    // Runs this close (numbers not wanted between them) go as one command;
    // the lines of the numbers between are dropped.
    static constexpr int32_t kMergeGap = 16;

    explicit TArticlesWindowModel(IArticlesWindowHost* Host = nullptr);
    // Gives back the connections still held (closed); commits nothing.
    ~TArticlesWindowModel();
    TArticlesWindowModel(const TArticlesWindowModel&) = delete;
    TArticlesWindowModel& operator=(const TArticlesWindowModel&) = delete;

    IArticlesWindowHost& Host() { return *host_; }

    // ---- what the window works with (the program's by default)
    TConnectionPool* Pool;
    const TScoreSectionList* ScoreSections;
    TPlonker* Plonker;

    // ---- opening and closing
    // A newsgroup of Profile; Group is the groups window's record, which the
    // commit writes into. Starts the first load.
    void doConnect(TGroupsModel* GroupsWindow, TProfile& Profile, TGrpInfo& Group, TOpenMode Mode);
    // A folder; Info must outlive the window.
    void doOpen(const TFolderInfo& Info, TMailboxKind Kind);
    // The saving part of the close: both connections closed, the read state
    // committed (when it was loaded and a number is known), the cache index
    // saved, and the groups window told. The questions are the window's.
    void Close();
    // The storage items of a newsgroup's cache: 1 save nothing, 2 headers,
    // 3 headers and articles.
    void SetStorage(uint8_t Mode);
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
    // The statistics and download range dialog; 1 when a range was chosen.
    int ShowStatsForm(uint8_t Mode);
    // Refresh Headers (Special: the range question first).
    void acaRefreshExecute(bool Special, bool FromPatternSearch = false);

    // ---- overview lines
    // Parses the complete lines of Text into articles; returns what is left
    // behind the last complete line, or behind the "." line when Eof.
    std::string_view ParseXOVER(TNNTP* Conn, std::string_view Text, bool& Eof);
    // The run whose lines the parser takes: the download sets it for each
    // command; a caller that parses text of its own sets it first.
    void SetReceivingRun(int32_t First, int32_t Last);
    // The token of the user's identity that the References hold, if any.
    bool IsReplyToOwnPost(std::string_view References, std::string_view MessageId,
                          std::string_view& Token) const;
    bool PassesFilterBox(const TArticle& Article);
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
    bool IsNewsgroup = true;
    TMailboxKind FolderKind = mkFolder; // of a folder window

    TProfile* Profile = nullptr;          // not owned
    TGrpInfo* OrigGroup = nullptr;        // the groups window's record; not owned
    TGroupsModel* GroupsWindow = nullptr; // not owned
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
    struct TXoverRun {
        int32_t First = -1;
        int32_t Last = -1;
    };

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
    bool NextRun(int32_t From, TXoverRun& Run) const;
    bool TakeXpatRun(TXoverRun& Run);
    bool FindNextRun(TXoverRun& Run);
    void XOverRanges(TNNTP& Conn);
    void StartDownload(TNNTP& Conn);
    // Sends the first command of a burst; false when the job lost the connection.
    bool SendXover(TNNTP& Conn, const TXoverRun& Run);
    void TopUpPipeline(TNNTP& Conn);
    void XoverRunDone(const TXoverRun& Run);
    // After a run that the server answered without data.
    void ContinueDownload(TNNTP& Conn);
    void ShowXoverProgress(TNNTP& Conn, const TXoverRun& Run);
    // A number of the run being received that the download asked for.
    bool Wanted(int32_t Number) const;
    void NoNewArticles();
    void DisposeXoverState();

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

    // The download: runs sent and not finished (the first is arriving),
    // where the search for the next run goes on, and whether the next
    // data line is a status line of a pipelined reply.
    std::deque<TXoverRun> xoverQueue_;
    TXoverRun xoverPending_;
    int32_t xoverNext_ = -1;
    bool xoverStatusNext_ = false;
    bool xoverEnded_ = false; // no runs left to find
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
