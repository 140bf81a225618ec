#pragma once
// The overview download on one connection: XOVER commands for runs of
// article numbers, sent pipelined (RFC 3977 allows it). While overview
// data arrives, up to Depth commands are on the way; the status line of each
// reply after the first is read here, from the data stream, and judged:
// 224 starts the run's data, 420 and 423 end a run without any. The owner
// picks the runs and parses the lines; the pipeline owns the queue of runs
// sent, the connection's state while it works, and the line splitting.
//
// The lines are taken from the connection as they come, but handed on in
// slices of a few milliseconds: a burst of megabytes that arrives at once
// would otherwise hold the event loop for as long as its parse takes. What
// is left waits in the pipeline's own buffer and goes on from the event
// loop, in the order it came.
#include "net/NNTP.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

class QObject;

// A run of article numbers asked for with one XOVER command.
struct TOverviewRun {
    int32_t First = -1;
    int32_t Last = -1;
};

// What the pipeline reports to the one that downloads.
class IOverviewReceiver {
public:
    virtual ~IOverviewReceiver() = default;
    // The next run to ask for; false when there is none.
    virtual bool NextOverviewRun(TOverviewRun& Run) = 0;
    // The reports below name the connection the pipeline works on.
    // The lines that come next are Run's (its command was sent first of a
    // burst, or its 224 arrived).
    virtual void OverviewRunStarted(TNNTP& Conn, const TOverviewRun& Run) = 0;
    // One overview line of the current run, dot-stuffing undone.
    virtual void OverviewLine(TNNTP& Conn, std::string_view Line) = 0;
    // Run is over: its "." line came (Code 224), or the server had no
    // article in it (420, 423).
    virtual void OverviewRunDone(TNNTP& Conn, const TOverviewRun& Run, int32_t Code) = 0;
    // The lines of one arriving chunk are all taken.
    virtual void OverviewChunkTaken(TNNTP& Conn) = 0;
    // No run is left: the connection is ready for a command again.
    virtual void OverviewFinished(TNNTP& Conn) = 0;
    // A pipelined reply was neither 224 nor 420/423: replies to commands
    // behind it are still on the way, so the connection cannot be used
    // again. Message is the status line (cut), or a text of its own.
    virtual void OverviewFailed(TNNTP& Conn, const std::string& Message) = 0;
};

class TOverviewPipeline {
public:
    // XOVER commands kept on the way at once while overview data flows.
    static constexpr size_t kDepth = 8;
    // The time one slice of lines may take before the rest waits for the
    // event loop; and, for tests, a count of lines after which a slice ends
    // (0: no count).
    static inline int64_t SliceMicroseconds = 8000;
    static inline size_t SliceLines = 0;

    explicit TOverviewPipeline(IOverviewReceiver& Receiver);
    ~TOverviewPipeline();
    TOverviewPipeline(const TOverviewPipeline&) = delete;
    TOverviewPipeline& operator=(const TOverviewPipeline&) = delete;

    // Sends Run as the first command of a burst (the transfer timer armed).
    void Send(TNNTP& Conn, const TOverviewRun& Run);
    // Asks the receiver for the next run and sends it; reports the end
    // when there is none.
    void SendNext(TNNTP& Conn);
    // The connection's OnData for the download.
    void DataArrived(TNNTP& Conn);
    // The status line of a burst's first command was no "2xx" (the
    // connection's OnError): true when the pipeline took it as a run
    // without articles and went on.
    bool TakeRefusal(TNNTP& Conn, int32_t Code);
    // Forgets every run sent; nothing more is reported of them.
    void Reset();

    bool Active() const { return !queue_.empty(); }
    // Lines taken from the connection are still waiting for their slice.
    bool Backlogged() const
    {
        return backlog_.size() > 1 || (!backlog_.empty() && backlogPos_ < backlog_.front().size());
    }

private:
    void TopUp(TNNTP& Conn);
    // Hands on the waiting lines until the slice's time is up; the rest
    // goes on from the event loop.
    void Drain(TNNTP& Conn);
    // Moves the complete lines waiting in the connection to the backlog.
    void TakeLines(TNNTP& Conn);
    void ScheduleDrain();
    void DropBacklog();
    // Pops the front run and reports it done; false when the report ended
    // the download's hold on the pipeline.
    bool EndFrontRun(TNNTP& Conn, int32_t Code);

    IOverviewReceiver& receiver_;
    // Runs sent and not finished; the first is arriving.
    std::deque<TOverviewRun> queue_;
    // The next line of the stream is the status line of the front run.
    bool statusNext_ = false;
    // Counts resets: a report that reset the pipeline ends the caller's loop.
    uint32_t generation_ = 0;
    // Complete lines taken from the connection and not yet handed on, in
    // the chunks they came in; the first is read from backlogPos_ on.
    std::deque<std::string> backlog_;
    size_t backlogPos_ = 0;
    TNNTP* conn_ = nullptr;    // the connection the backlog came from
    bool drainPosted_ = false; // a slice waits on the event loop
    bool draining_ = false;    // a slice is handing lines on
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::unique_ptr<QObject> guard_; // the context of the slices posted
};
