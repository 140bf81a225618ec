#pragma once
// The batch queue of an articles window and the engine that works through
// it, one article at a time: decoding attachments to files, saving each
// article to its own text file or all into one, storing bodies, moving or
// copying into a folder, sending queued messages and cancelling.
//
// The batch is itself the decoder the articles are fed through, so a file
// being decoded lives on from one article to the next. Every next step is
// posted to the event loop (the host's PostStep), never called from the
// step before: a run of any length keeps the stack flat, and a Stop that
// arrives between two articles is seen. Whatever touches the window, the
// lists, the store or a box goes through IBatchHost.
#include "articles/DecodeResume.h"
#include "model/Article.h"
#include "model/Mailbox.h"
#include "net/Mime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TNNTP;
class TBufStream;

enum TBatchMode : uint8_t {
    bmIdle = 0,
    bmDecode = 1,
    bmSaveEach = 2,
    bmSaveAll = 3,
    bmStore = 4,
    bmTransfer = 5, // move
    bmCopy = 6,
    bmSend = 7,
    bmCancel = 8,
};

enum TBatchPause : uint8_t {
    bpNone = 0,
    bpRequested = 1,     // park the run after the current part
    bpPaused = 2,        // parked
    bpStopAfterFile = 3, // end the run at the first boundary without an open output
};

// What the batch asks of its window. The window implements every call;
// tests fake it.
class IBatchHost {
public:
    virtual ~IBatchHost() = default;

    // Runs F later from the event loop (dropped when the window is gone).
    virtual void PostStep(std::function<void()> F) = 0;
    // Articles come over the network (a newsgroup window or a queue
    // folder); otherwise from the window's own folder.
    virtual bool NetworkWork() = 0;
    // Starts a batch job (njBatch) for A; the job's continuation calls
    // TBatch::BatchJob with the ready connection.
    virtual void StartBatchJob(TArticle& A) = 0;
    // Gives the batch's connection back, kept connected.
    virtual void ReleaseBatchConnection(TNNTP* Conn) = 0;
    // The article is asked for by Message-ID (override server, no group).
    virtual bool FetchByMessageId() = 0;
    // A's text held locally (group cache, the folder): false when none.
    // For the store mode only a stored body counts.
    virtual bool ReadLocalText(TArticle& A, std::string& Text) = 0;
    // Moving and copying: appends A's text to Target, the folder the run
    // was started for.
    virtual bool AppendToTarget(const TFolderInfo& Target, TArticle& A, std::string_view Text) = 0;
    // The kind of the window's own folder; 0 in a newsgroup window.
    virtual TMailboxKind FolderKind() = 0;
    // Storing: appends A's body to the group cache or the folder.
    virtual bool StoreBody(TArticle& A, std::string_view Text) = 0;

    virtual void MarkRead(TArticle& A, bool Read) = 0;
    virtual void MarkDeleted(TArticle& A) = 0;
    // The article's row and its thread's row.
    virtual void RefreshArticle(TArticle& A) = 0;
    // Rows of the queued articles from position First on.
    virtual void RefreshQueueFrom(int32_t First) = 0;
    // After every change of the queue (a queue folder marks its index
    // changed; the command states).
    virtual void QueueChanged() = 0;

    // The gauge: text with Position of Max; Max 0 leaves the bar as it is.
    virtual void ShowGauge(std::string_view Text, int32_t Max, int32_t Position) = 0;
    // Posted by the window: never a box from inside a socket handler.
    virtual void ShowError(std::string_view Text) = 0;
    // The end of a run: the sound, the command states. Message is the end
    // text; a send run's goes to the outbox sender instead of the gauge.
    virtual void BatchEnded(TBatchMode Mode, std::string_view Message) = 0;
    // Send mode: the message that the batch took; its sender reports back
    // with TBatch::MessageDone or TBatch::KillBatch.
    virtual void PostNextQueued(TArticle& M) = 0;
    // Cancel mode: A was written by one of the user's identities.
    virtual bool IsMine(const TArticle& A) = 0;
    // The group a batch cancel goes to.
    virtual std::string CancelGroup() = 0;
    // A decoded file to open (the decode dialog's launch box).
    virtual void LaunchFile(const std::string& Path) = 0;
    // The thread A belongs to, in order (A alone without one).
    virtual std::vector<TArticle*> ThreadOf(TArticle& A);
    // In decode mode a broken set is queued again whole: A's set members,
    // marked unread, back at the head of the queue.
    virtual std::vector<TArticle*> SetToRequeue(TArticle& A) { return ThreadOf(A); }
    // The milliseconds clock of the transfer statistics.
    virtual int64_t Now();
};

class TBatch : public TMime {
public:
    explicit TBatch(IBatchHost& Host);
    ~TBatch() override;

    // ---- the queue
    void SetMode(TBatchMode Value) { Mode = Value; }
    void Append(TArticle* A);
    void InsertAt(int32_t Index, TArticle* A);
    bool Remove(TArticle* A);
    bool Clear();
    // An article at Index (the end when Index is outside the queue), or a
    // thread's members one after another; with MultiPartThreading a
    // member with the same part number as the one before is left out.
    void EnqueueNode(int32_t Index, TNode* Node, bool MultiPartThreading);
    void EnqueueAt(int32_t Index, TNode* Node, bool MultiPartThreading);
    void Enqueue(TNode* Node, bool MultiPartThreading) { EnqueueAt(QueueLength(), Node, MultiPartThreading); }
    bool Dequeue(TNode* Node);
    // Clears, then appends each top-level node: a thread with its members.
    void QueueAll(const std::vector<TNode*>& TopLevel);
    // Clears, then queues every article with a stored position, in order.
    void Rebuild(const std::vector<TArticle*>& Articles);
    // One selected row: a node, and for a thread whether one of its member
    // rows is selected too (those come as rows of their own).
    struct TSelectedRow {
        TNode* Node = nullptr;
        bool MemberRowsSelected = false;
    };
    // Space, the Q column: toggles the queue state of the selected rows.
    void ToggleSelected(const std::vector<TSelectedRow>& Rows, bool MultiPartThreading);
    // The Q-column drag: the first row passed over is toggled, every later
    // row of the same drag gets that row's new state. Queued: a thread
    // counts as queued when any member is.
    static bool IsQueuedNode(const TNode* Node);
    void SetQueued(TNode* Node, bool Queued, bool MultiPartThreading);
    void Changed();
    int32_t QueueLength() const { return int32_t(Queue.size()); }
    int64_t QueueBytes() const;

    // ---- the run
    // Network work: the continuation of the batch job.
    void BatchJob(TNNTP& Conn);
    // The window's JobData for a batch job.
    void BatchData(TNNTP& Conn);
    // A batch job found its article missing (423, 430): the run goes on.
    void ArticleMissing(TNNTP& Conn);
    // The batch job's connection broke; KeepMode for the automatic resume.
    void ConnectionBroken(bool KeepMode);
    // The automatic resume's end: the run starts again (save all reopens
    // its file at its end).
    void Resume();
    // Esc during the countdown: the run ends, nothing stays pending.
    void CancelResume();

    void StartBatch(bool ResetOutput);
    // Moves (Copy false) or copies the queue into Target. Copy is read
    // from the modifiers when the command runs; the target stays the
    // run's, whatever the window's archive target becomes meanwhile.
    void StartTransfer(const TFolderInfo& Target, bool Copy);
    // Posted; never runs the next article from inside the one before.
    void NextInBatch();
    // Feeds Cursor through the parser; returns the unconsumed rest.
    std::string_view DecodeArticle(TNNTP* Conn, std::string_view Cursor, bool& Eof);
    void Batch1Done();
    void KillBatch();
    // A gauge click: a parked run goes on.
    void ContinuePaused();
    // Send mode: the outbox sender finished the current message; Sent
    // counts it.
    void MessageDone(bool Sent);
    // Cancel mode: the server took the cancel (240).
    void CancelSent(TNNTP& Conn);

    // Save all: the file every article goes into; Append keeps what it
    // holds. False (and nothing open) when it cannot be opened.
    bool OpenSaveAllFile(const std::string& Path, bool Append);
    // "2 files decoded.", "3 saved." ...: the end text of the run.
    std::string EndMessage() const;
    // "Decoding 2 of 3", with the run's verb.
    std::string ProgressText(std::string_view Verb) const;
    // The caption while the statistics run: bytes done and left, the rate
    // and the time left. Empty before the first article of the run.
    std::string ShowTransferStats(int64_t NowMs) const;
    // Purge, Compact, Refresh and Delete Duplicates free the articles the
    // queue points at: not while a run is on.
    bool Running() const { return Mode != bmIdle; }

    // The run counts as a copy (for the end message of modes 5 and 6).
    bool CopyRun() const { return Mode == bmCopy; }

    TBatchMode Mode = bmIdle;
    std::vector<TArticle*> Queue; // not owned
    int32_t Done = 0;
    int32_t Count = 0;
    int32_t Finished = 0;
    double BytesDone = 0;
    double BytesLeft = 0;
    int64_t StartTick = 0;
    TArticle* CurrentArticle = nullptr;
    TBatchPause Pause = bpNone;
    TNNTP* Connection = nullptr;
    bool LaunchDecoded = false;
    bool UseSmartDecode = false;
    bool StatsRunning = false; // the statistics timer
    std::function<void(TBatch&)> OnChange;
    TResumeData ResumeData;
    TFolderInfo Target;         // of a move or copy run
    std::string StateDir;       // the state files' folder; the data folder's temp/
    std::string SaveAllPath;    // the open save-all file
    std::vector<std::string> MissingSubjects; // send: messages with nothing to send
    std::vector<std::string> Refused;         // cancel: foreign articles, shown at the end

private:
    void EndRun();
    void TakeFirst(bool LowerCount);
    void LocalStep(TArticle& A);
    void StartNetworkArticle(TNNTP& Conn);
    void WriteOut(std::string_view Bytes);
    void CloseOutput();
    void ReleaseConnection();
    void SendCancel(TNNTP& Conn);
    // The output of a broken article is renamed or truncated; only an
    // output that was opened for it.
    void BreakArticle(TArticle& X);
    void Requeue(TArticle& X);
    void Post(void (TBatch::*Step)());
    // Multipart decode: the resume work before a part.
    bool BeforePart(TArticle& A);

    IBatchHost& host_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool stepPosted_ = false;
    std::string verb_;
    int32_t lines_ = 0;            // of the current article, for the progress
    int64_t articleStart_ = -1;    // save all: where the current article began
    std::string articleOutput_;    // the output opened for the current article
    int32_t runSerial_ = 0;        // counts runs: a posted step of an old run dies
};
