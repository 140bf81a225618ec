#pragma once
// The header download of a newsgroup window: loading the cache or a folder,
// the bit sets over the group's numbers, the open modes, the runs of missing
// numbers (the overview pipeline sends and judges their commands), the
// parsing of overview lines with kill and score, and the end of a download.
//
// It works on its window's state (the lists, the group copy, the bit sets)
// and runs on a connection of the window's slots.
#include "articles/ArticlesWindowHost.h"
#include "articles/NumberRuns.h"
#include "net/NNTP.h"
#include "net/OverviewPipeline.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class TArticle;
class TArticleLists;
class TArticlesWindowModel;
struct TGroupState;
struct TID;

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
    Statistics,     // the counts only; a range chosen loads it at once
    AskRange,       // the range of a special open, preset to the first unread
    AskRangeRecent, // the same, preset to the last 9999 numbers
};

// What a header download asks of the window and the settings once, when
// it starts, for every line it parses.
struct TRunOptions {
    bool Scoring = true;   // the main window's Enable Scoring check
    bool HardKill = false; // killed lines leave no record
    int32_t ReplyNotify = 0;
    int32_t MaxXPostKill = 0;
};

// The strings that came lately in one download, by their bytes: a poster's
// name and address or a thread's subject that comes again is kept in the
// arena once and shared by the records. A table of fixed size, so it costs
// the same however large the group is; a string it has lost is stored anew.
class TSharedStrings {
public:
    // Bytes of S as they lie in Arena: those stored lately when they are
    // the same, else a copy made now.
    std::string_view Share(const TArenaPtr& Arena, std::string_view S);
    // The bytes of S stored lately in Arena; empty when there are none.
    std::string_view Find(const TArenaPtr& Arena, std::string_view S);
    // Bytes that lie in the arena Find and Share were last given, for the
    // strings that come next.
    void Remember(std::string_view Stored);
    // Lets go of the arena.
    void Reset();

private:
    static constexpr size_t kSlots = size_t(1) << 16;
    struct TSlot {
        const char* Data = nullptr;
        uint32_t Len = 0;
    };
    std::vector<TSlot> slots_;
    TArenaPtr arena_;
};

class THeaderDownload : private IOverviewReceiver {
public:
    // Runs this close (numbers not wanted between them) go as one command;
    // the lines of the numbers between are dropped.
    static constexpr int32_t kMergeGap = 16;
    // A longer run goes as several commands: the server sends each reply
    // as soon as it has it, so the lines of one are parsed while it reads
    // the next (one long command arrives only when all of it is ready).
    static inline int32_t LongestRun = 25000;

    explicit THeaderDownload(TArticlesWindowModel& Window);
    ~THeaderDownload() override;
    THeaderDownload(const THeaderDownload&) = delete;
    THeaderDownload& operator=(const THeaderDownload&) = delete;

    // ---- reads
    TOpenMode OpenMode() const { return openMode_; }
    TRangeMode RangeMode() const { return rangeMode_; }
    int32_t RangeStart() const { return rangeStart_; }
    int32_t RunFirst() const { return runFirst_; }
    int32_t RunLast() const { return runLast_; }
    int32_t Expected() const { return expected_; }
    int32_t Received() const { return received_; }
    int32_t KilledCount() const { return killedCount_; }
    bool ReplyToMeSeen() const { return replyToMeSeen_; }
    const std::deque<int32_t>& XpatHits() const { return xpatHits_; }
    // Lines taken from the connection wait for their slice, or what
    // arrived is being threaded.
    bool Busy() const;

    // ---- commands
    // How the next load runs (the open, Refresh and the pattern search set it).
    void SetOpenMode(TOpenMode Mode) { openMode_ = Mode; }
    // The hits of a pattern search, ascending, for omXpatHits.
    void SetXpatHits(std::deque<int32_t> Hits) { xpatHits_ = std::move(Hits); }
    void LoadHeaders(bool Reload);
    // The continuation of the header job: the group's numbers, the cache on
    // the first load, the first run.
    void XOverBegin(TNNTP& Conn);
    // The next run of missing numbers at or after First, up to the group's
    // High; Last -1 when there is none.
    void AdvanceXover(int32_t& First, int32_t& Last) const;
    // Overview data arrived on the download's connection.
    void DataArrived(TNNTP& Conn);
    // The status of a burst's first command was refused (OnError): true
    // when that was a run without articles and the download went on.
    bool TakeRefusal(TNNTP& Conn, int32_t Code) { return overview_.TakeRefusal(Conn, Code); }
    void RequestNextXover(TNNTP& Conn);
    void FinishHeaderDownload(TNNTP& Conn);
    void CancelHeaderDownload(TNNTP& Conn);
    // The download's connection went back: its runs are forgotten.
    void Dispose();
    // The group copy's newsrc texts into the bit sets; false when the read
    // field cannot be read (the sets then stay empty and nothing commits).
    bool LoadNewsrcRanges();
    // The statistics and download range dialog; true when a range was chosen.
    bool ShowStatsForm(TStatsFormMode Mode);
    // Refresh Headers (Special: the range question first).
    void acaRefreshExecute(bool Special, bool FromPatternSearch = false);

    // ---- overview lines
    // The options a download started now runs with.
    TRunOptions ReadRunOptions() const;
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

private:
    // A new record's Message-ID, References and parent, sharing earlier bytes.
    void StoreIds(TArticle& A, const TArenaPtr& Arena, std::string_view MessageId, std::string_view References);

    TArticlesWindowModel& window_;
    TGroupState& state_;  // the window's
    TArticleLists& lists_; // the window's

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

    TOpenMode openMode_ = omNew;
    TRangeMode rangeMode_ = TRangeMode::MarkAndLoad;
    int32_t rangeStart_ = 0;
    int32_t runFirst_ = -1, runLast_ = -1;
    int32_t expected_ = 0, received_ = 0;
    int32_t killedCount_ = 0;
    bool replyToMeSeen_ = false;
    std::deque<int32_t> xpatHits_; // ascending

    // The commands on the way, the run whose lines arrive (First -1: none),
    // the first run found, and where the search for the next run goes on.
    TOverviewPipeline overview_{*this};
    TOverviewRun receiving_;
    TOverviewRun xoverPending_;
    int32_t xoverNext_ = -1;
    bool xoverEnded_ = false; // no runs left to find
    size_t rowsBefore_ = 0;   // rows when the chunk arrived
    TRunOptions runOptions_;  // of the download under way
    int32_t receivedTotal_ = 0;

    TSharedStrings shared_;
    // Parser scratch, reused for every line.
    std::string subject_, from_, fromName_, fromAddress_, others_;
    std::string refsAndId_; // References, a blank and the Message-ID, stored as one
    int64_t offsetHour_ = INT64_MIN;
    double offsetDays_ = 0;
};
