#include "net/OverviewPipeline.h"

#include <algorithm>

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

void TOverviewPipeline::Reset()
{
    queue_.clear();
    statusNext_ = false;
    ++generation_;
}

void TOverviewPipeline::Send(TNNTP& Conn, const TOverviewRun& Run)
{
    const uint32_t generation = generation_;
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
    const uint32_t generation = generation_;
    TopUp(Conn);
    std::string_view line;
    while (!queue_.empty()) {
        const TDataLine got = Conn.NextDataLine(line);
        if (got == TDataLine::More)
            break;
        if (statusNext_) {
            const int32_t code = got == TDataLine::Line ? StatusCode(line) : 0;
            if (code == 224) {
                statusNext_ = false;
                receiver_.OverviewRunStarted(Conn, queue_.front());
                if (generation != generation_)
                    return;
                continue;
            }
            if (code == 420 || code == 423) {
                if (!EndFrontRun(Conn, code))
                    return;
                continue;
            }
            const std::string msg(line.substr(0, std::min<size_t>(line.size(), 200)));
            Reset();
            receiver_.OverviewFailed(Conn, msg.empty() ? std::string("Unexpected reply to XOVER") : msg);
            return;
        }
        if (got == TDataLine::Line) {
            receiver_.OverviewLine(Conn, line);
            continue;
        }
        if (!EndFrontRun(Conn, 224))
            return;
    }
    if (generation != generation_)
        return;
    // Every reply asked for is in: the download ends or goes on afresh.
    const bool finished = queue_.empty();
    receiver_.OverviewChunkTaken(Conn);
    if (generation != generation_ || !finished)
        return;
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
