#include "net/OverviewPipeline.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <exception>

namespace {

// The three-digit code of a status line; 0 when it has none.
int32_t StatusCode(std::string_view line)
{
    if (line.size() < 3)
        return 0;
    int32_t code = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
        code = code * 10 + (line[i] - '0');
    }
    return line.size() == 3 || line[3] == ' ' || line[3] == '\r' ? code : 0;
}

} // namespace

TOverviewPipeline::TOverviewPipeline(IOverviewReceiver& Receiver) : receiver_(Receiver) {}

TOverviewPipeline::~TOverviewPipeline() = default;

void TOverviewPipeline::Reset()
{
    queue_.clear();
    statusNext_ = false;
    ++generation_;
    DropBacklog();
    conn_ = nullptr;
    drainPosted_ = false;
}

void TOverviewPipeline::DropBacklog()
{
    backlog_.clear();
    backlogPos_ = 0;
}

void TOverviewPipeline::Send(TNNTP& Conn, const TOverviewRun& Run)
{
    const uint32_t generation = generation_;
    conn_ = &Conn;
    queue_.push_back(Run);
    statusNext_ = false;
    receiver_.OverviewRunStarted(Conn, Run);
    if (generation != generation_)
        return;
    Conn.Xover(Run.First, Run.Last, true);
}

void TOverviewPipeline::SendNext(TNNTP& Conn)
{
    TOverviewRun run;
    if (!receiver_.NextOverviewRun(run)) {
        Conn.State = nsReady;
        receiver_.OverviewFinished(Conn);
        return;
    }
    Send(Conn, run);
}

void TOverviewPipeline::TopUp(TNNTP& Conn)
{
    // Only while the data stream is ours: the replies to these commands are
    // read from it.
    if (Conn.State != nsData)
        return;
    TOverviewRun run;
    while (queue_.size() < kDepth && receiver_.NextOverviewRun(run)) {
        queue_.push_back(run);
        Conn.QueueXover(run.First, run.Last);
    }
}

bool TOverviewPipeline::EndFrontRun(TNNTP& Conn, int32_t Code)
{
    const uint32_t generation = generation_;
    const TOverviewRun run = queue_.front();
    queue_.pop_front();
    receiver_.OverviewRunDone(Conn, run, Code);
    if (generation != generation_)
        return false;
    TopUp(Conn);
    statusNext_ = !queue_.empty();
    return true;
}

void TOverviewPipeline::DataArrived(TNNTP& Conn)
{
    TopUp(Conn);
    conn_ = &Conn;
    // The complete lines always leave the connection (it holds at most a
    // line's length); they are handed on in order, by the slice that waits
    // or by this one.
    TakeLines(Conn);
    if (draining_ || drainPosted_) {
        ScheduleDrain();
        return;
    }
    Drain(Conn);
}

void TOverviewPipeline::TakeLines(TNNTP& Conn)
{
    const std::string_view rest = Conn.GetBuffer();
    const size_t lf = rest.rfind('\n');
    if (lf == std::string_view::npos)
        return;
    // A chunk of its own: the bytes of the chunks before it never move, so
    // the lines a slice hands on stay where they are.
    backlog_.emplace_back(rest.data(), lf + 1);
    Conn.SetBuffer(rest.substr(lf + 1));
}

void TOverviewPipeline::ScheduleDrain()
{
    if (drainPosted_)
        return;
    drainPosted_ = true;
    const uint32_t generation = generation_;
    if (!guard_)
        guard_ = std::make_unique<QObject>();
    // Dropped with the guard when the pipeline goes.
    QTimer::singleShot(0, guard_.get(), [this, generation] {
        drainPosted_ = false;
        if (generation != generation_ || !conn_ || draining_)
            return;
        TNNTP& conn = *conn_;
        // Not inside the socket's handler: nothing may leave for the event
        // loop.
        try {
            TakeLines(conn);
            Drain(conn);
        } catch (const std::exception& e) {
            if (generation == generation_) {
                Reset();
                receiver_.OverviewFailed(conn, e.what());
            }
        } catch (...) {
            if (generation == generation_) {
                Reset();
                receiver_.OverviewFailed(conn, "Unexpected error in the overview download");
            }
        }
    });
}

void TOverviewPipeline::Drain(TNNTP& Conn)
{
    using Clock = std::chrono::steady_clock;
    const uint32_t generation = generation_;
    const auto until = Clock::now() + std::chrono::microseconds(SliceMicroseconds);
    // Expired when a report freed the pipeline: nothing of it is touched then.
    const std::weak_ptr<int> life = alive_;
    auto over = [&] { return life.expired() || generation != generation_; };
    bool sliceOver = false, stopped = false;
    draining_ = true;
    size_t lines = 0;
    std::string_view line;
    while (!queue_.empty()) {
        if ((SliceLines && lines >= SliceLines) || ((lines & 63) == 63 && Clock::now() >= until)) {
            sliceOver = Backlogged();
            break;
        }
        if (backlog_.empty())
            break;
        std::string_view text = std::string_view(backlog_.front()).substr(backlogPos_);
        const TDataLine got = NextDataLine(text, line);
        if (got == TDataLine::More) {
            // Each chunk ends with a line: this one is done.
            backlog_.pop_front();
            backlogPos_ = 0;
            continue;
        }
        backlogPos_ = backlog_.front().size() - text.size();
        ++lines;
        if (statusNext_) {
            const int32_t code = got == TDataLine::Line ? StatusCode(line) : 0;
            if (code == 224) {
                statusNext_ = false;
                receiver_.OverviewRunStarted(Conn, queue_.front());
            } else if (code == 420 || code == 423) {
                stopped = !EndFrontRun(Conn, code);
            } else {
                const std::string msg(line.substr(0, std::min<size_t>(line.size(), 200)));
                Reset();
                draining_ = false;
                receiver_.OverviewFailed(Conn, msg.empty() ? std::string("Unexpected reply to XOVER") : msg);
                return;
            }
        } else if (got == TDataLine::Line) {
            receiver_.OverviewLine(Conn, line);
        } else {
            stopped = !EndFrontRun(Conn, 224);
        }
        if (stopped || over()) {
            stopped = true;
            break;
        }
    }
    if (life.expired())
        return;
    draining_ = false;
    if (stopped)
        return;
    const bool finished = queue_.empty();
    receiver_.OverviewChunkTaken(Conn);
    if (over())
        return;
    if (sliceOver) {
        ScheduleDrain();
        return;
    }
    // Every reply asked for is in: the download ends or goes on afresh.
    if (!finished)
        return;
    DropBacklog();
    Conn.State = nsReady;
    SendNext(Conn);
}

bool TOverviewPipeline::TakeRefusal(TNNTP& Conn, int32_t Code)
{
    if ((Code != 420 && Code != 423) || queue_.empty())
        return false;
    // The status line was the whole reply.
    Conn.State = nsReady;
    const uint32_t generation = generation_;
    const TOverviewRun run = queue_.front();
    queue_.pop_front();
    receiver_.OverviewRunDone(Conn, run, Code);
    if (generation == generation_ && queue_.empty())
        SendNext(Conn);
    return true;
}
