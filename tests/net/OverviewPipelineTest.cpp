// The pipelined overview download: what goes on the wire, how the replies
// of the pipelined commands are judged, and what the owner is told.
#include "net/OverviewPipeline.h"

#include "NntpDriver.h"
#include "ScriptedServer.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

// Hands out its runs and writes down every report as a line of text.
class TRecorder : public IOverviewReceiver {
public:
    // Taken from the front; once it is empty, NextOverviewRun returns false and leaves Run
    // untouched.
    std::deque<TOverviewRun> Runs;
    // Lines, starts and ends share one list, so comparing it also checks their order across runs.
    std::vector<std::string> Log;
    bool Finished = false;

    bool NextOverviewRun(TOverviewRun& Run) override
    {
        if (Runs.empty())
            return false;
        Run = Runs.front();
        Runs.pop_front();
        return true;
    }
    void OverviewRunStarted(TNNTP&, const TOverviewRun& Run) override { Log.push_back("start " + Text(Run)); }
    void OverviewLine(TNNTP&, std::string_view Line) override { Log.push_back("line " + std::string(Line)); }
    void OverviewRunDone(TNNTP&, const TOverviewRun& Run, int32_t Code) override
    {
        Log.push_back("done " + Text(Run) + " " + std::to_string(Code));
    }
    // Kept out of the Log, so the expected lists hold run and line reports only.
    void OverviewChunkTaken(TNNTP&) override {}
    void OverviewFinished(TNNTP& Conn) override
    {
        Finished = true;
        // The state is read inside the callback, so "finished ready" proves that the connection
        // was free by the time the owner heard of the end.
        Log.push_back(Conn.State == nsReady ? "finished ready" : "finished busy");
    }
    void OverviewFailed(TNNTP&, const std::string& Message) override
    {
        // A failure is an end as well; without this the wait in Start would run to its time limit.
        Finished = true;
        Log.push_back("failed " + Message);
    }

private:
    static std::string Text(const TOverviewRun& Run)
    {
        // Both ends are written even when equal: the run {5, 5} reads "5-5" here, while its
        // command on the wire is "XOVER 5".
        return std::to_string(Run.First) + "-" + std::to_string(Run.Last);
    }
};

// A server that answers each XOVER command from a table, in order.
struct TOverviewServer {
    TScriptedServer Peer;
    // The key is the whole command line, the value the raw reply with its status line, doubled
    // dots and "." line. A command that is not in the table gets no answer.
    std::map<std::string, std::string> Replies;
    TOverviewServer()
    {
        Peer.Greeting = "200 news.example ready\r\n";
        Peer.OnLine = [this](const std::string& line) {
            if (line == "MODE READER")
                Peer.Send("200 reader\r\n");
            else if (auto it = Replies.find(line); it != Replies.end())
                Peer.Send(it->second);
        };
    }
};

// The order of the members matters: Driver needs the port of a Server that already exists, and
// Pipeline holds on to Owner. Destruction runs the other way, so the connection goes before its
// server.
struct TPipelineRig {
    TOverviewServer Server;
    TNntpDriver Driver{"127.0.0.1", Server.Peer.Port()};
    TRecorder Owner;
    TOverviewPipeline Pipeline{Owner};
    std::vector<std::string> Errors;

    // True means only that the download came to an end, be it finished, failed or with an error in
    // Errors. The tests look at Log and Errors to tell which.
    bool Start()
    {
        if (!Driver.Open())
            return false;
        TNNTP& conn = Driver.Conn;
        // Replaces the driver's own handlers after Open, so Driver.Lines and Driver.Errors take in
        // nothing more. This has to come before SendNext, or the driver would eat the replies
        // meant for the pipeline.
        conn.OnData = [this](TNNTP& c) { Pipeline.DataArrived(c); };
        conn.OnError = [this](TLineSock& s, int32_t code, const std::string& msg) {
            // The pipeline has the first say on an error code, and only what it does not claim
            // counts as an error. The cast holds because this handler is set on a TNNTP.
            if (!Pipeline.TakeRefusal(static_cast<TNNTP&>(s), code))
                Errors.push_back(msg);
        };
        Pipeline.SendNext(conn);
        return WaitUntil([this] { return Owner.Finished || !Errors.empty(); }, 5000);
    }
    std::vector<std::string> Xovers() const
    {
        std::vector<std::string> out;
        // The peer also notes other commands, such as MODE READER; the prefix test leaves those
        // out and keeps the sending order.
        for (const auto& l : Server.Peer.Lines)
            if (l.rfind("XOVER", 0) == 0)
                out.push_back(l);
        return out;
    }
};

} // namespace

TEST(OverviewPipeline, RunsGoPipelinedAndEveryReplyIsJudged)
{
    TPipelineRig rig;
    rig.Owner.Runs = {{1, 3}, {5, 5}, {7, 9}, {11, 11}};
    // The first reply is in wire form: "..2" stands for a line that starts with a single dot, so
    // the log must show ".2".
    rig.Server.Replies = {
        {"XOVER 1-3", "224 ok\r\n1\tone\r\n..2\tstuffed\r\n.\r\n"},
        {"XOVER 5", "423 none\r\n"},
        {"XOVER 7-9", "224 ok\r\n7\tseven\r\n.\r\n"},
        {"XOVER 11", "420 none\r\n"},
    };
    ASSERT_TRUE(rig.Start());
    EXPECT_TRUE(rig.Errors.empty());
    EXPECT_EQ(rig.Xovers(), (std::vector<std::string>{"XOVER 1-3", "XOVER 5", "XOVER 7-9", "XOVER 11"}));
    // The refused runs 5-5 and 11-11 have an end but no start, since no data came for them.
    EXPECT_EQ(rig.Owner.Log, (std::vector<std::string>{
                                 "start 1-3", "line 1\tone", "line .2\tstuffed", "done 1-3 224",
                                 "done 5-5 423", "start 7-9", "line 7\tseven", "done 7-9 224",
                                 "done 11-11 420", "finished ready"}));
    EXPECT_EQ(rig.Driver.Conn.State, nsReady);
}

TEST(OverviewPipeline, TheFirstCommandRefusedEndsItsRunAndTheNextGoesOut)
{
    TPipelineRig rig;
    rig.Owner.Runs = {{1, 4}, {6, 6}};
    rig.Server.Replies = {
        {"XOVER 1-4", "423 none\r\n"},
        {"XOVER 6", "224 ok\r\n6\tsix\r\n.\r\n"},
    };
    ASSERT_TRUE(rig.Start());
    EXPECT_TRUE(rig.Errors.empty());
    // Unlike a refused run further down the pipeline, the first one has its start in the log
    // although its reply was 423.
    EXPECT_EQ(rig.Owner.Log, (std::vector<std::string>{"start 1-4", "done 1-4 423", "start 6-6", "line 6\tsix",
                                                       "done 6-6 224", "finished ready"}));
}

TEST(OverviewPipeline, AnUnexpectedPipelinedReplyFailsTheDownload)
{
    // XOVER 1 succeeds in each case, so the bad reply meets the second, pipelined command. The
    // server's text becomes the report; an empty line has none, so a fixed message stands in. "22
    // short" begins like a success but lacks a three-digit code.
    struct TCase {
        const char* Reply;
        const char* Report;
    } cases[] = {
        {"500 what?\r\n", "failed 500 what?"},
        {"\r\n", "failed Unexpected reply to XOVER"},
        {"22 short\r\n", "failed 22 short"},
    };
    for (const auto& c : cases) {
        TPipelineRig rig;
        rig.Owner.Runs = {{1, 1}, {3, 3}};
        rig.Server.Replies = {{"XOVER 1", "224 ok\r\n1\tone\r\n.\r\n"}, {"XOVER 3", c.Reply}};
        ASSERT_TRUE(rig.Start()) << c.Reply;
        EXPECT_EQ(rig.Owner.Log, (std::vector<std::string>{"start 1-1", "line 1\tone", "done 1-1 224", c.Report}))
            << c.Reply;
    }
}

namespace {

// Slices of a few lines: the event loop runs between them.
struct TSliceLines {
    explicit TSliceLines(size_t n) { TOverviewPipeline::SliceLines = n; }
    // SliceLines is shared by all pipelines, so it goes back to 0 even when an ASSERT leaves the
    // test early.
    ~TSliceLines() { TOverviewPipeline::SliceLines = 0; }
};

} // namespace

TEST(OverviewPipeline, LinesHandedOnInSlicesGiveTheSameReportsInOrder)
{
    std::vector<std::string> whole;
    // 0 has to come first, as its log is what the others are compared with. The longest reply has
    // three lines: 1 and 2 are below that, 3 matches it and 5 is above.
    for (size_t slice : {0, 1, 2, 3, 5}) {
        TSliceLines lines(slice);
        TPipelineRig rig;
        rig.Owner.Runs = {{1, 3}, {5, 5}, {7, 9}, {11, 11}, {13, 14}};
        rig.Server.Replies = {
            {"XOVER 1-3", "224 ok\r\n1\tone\r\n..2\tstuffed\r\n3\tthree\r\n.\r\n"},
            {"XOVER 5", "423 none\r\n"},
            {"XOVER 7-9", "224 ok\r\n7\tseven\r\n8\teight\r\n.\r\n"},
            {"XOVER 11", "420 none\r\n"},
            {"XOVER 13-14", "224 ok\r\n13\tthirteen\r\n.\r\n"},
        };
        // Counts the turns of the event loop while the lines are handed on.
        int turns = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
        // An interval of 0 fires whenever the event loop gets round to it, so turns stays 0 only
        // if the loop never ran.
        ticker.start(0);
        ASSERT_TRUE(rig.Start()) << slice;
        EXPECT_TRUE(rig.Errors.empty()) << slice;
        EXPECT_EQ(rig.Driver.Conn.State, nsReady) << slice;
        if (slice == 0)
            whole = rig.Owner.Log;
        else
            EXPECT_EQ(rig.Owner.Log, whole) << slice;
        EXPECT_GT(turns, 0) << slice;
    }
    EXPECT_EQ(whole.back(), "finished ready");
}

TEST(OverviewPipeline, AResetBetweenSlicesEndsTheReports)
{
    TSliceLines lines(1);
    TPipelineRig rig;
    rig.Owner.Runs = {{1, 4}};
    rig.Server.Replies = {{"XOVER 1-4", "224 ok\r\n1\tone\r\n2\ttwo\r\n3\tthree\r\n4\tfour\r\n.\r\n"}};
    ASSERT_TRUE(rig.Driver.Open());
    TNNTP& conn = rig.Driver.Conn;
    // Start is not used here because it would install its own OnData, without the Reset.
    conn.OnData = [&](TNNTP& c) {
        rig.Pipeline.DataArrived(c);
        // The user stops after the first slice.
        rig.Pipeline.Reset();
    };
    rig.Pipeline.SendNext(conn);
    // Two entries are the start and the first line, all that one slice of one line can report.
    ASSERT_TRUE(WaitUntil([&] { return rig.Owner.Log.size() >= 2; }, 5000));
    // The condition never holds, so this just runs the event loop for 100 ms and gives a leftover
    // slice the chance to report.
    WaitUntil([] { return false; }, 100);
    EXPECT_EQ(rig.Owner.Log, (std::vector<std::string>{"start 1-4", "line 1\tone"}));
    EXPECT_FALSE(rig.Pipeline.Backlogged());
}

TEST(OverviewPipeline, MegabytesWaitingForTheirSlicesLeaveTheConnection)
{
    // More than a line's length arrives while slices wait: the connection
    // keeps only the partial line, so the reply is no "line too long".
    TSliceLines lines(200);
    TPipelineRig rig;
    rig.Owner.Runs = {{1, 40000}};
    std::string reply = "224 ok\r\n";
    for (int n = 1; n <= 40000; ++n)
        reply += std::to_string(n) + "\tA subject long enough to make megabytes of overview\r\n";
    reply += ".\r\n";
    // Each line has 54 bytes besides its number, so 40000 of them with their digits come to about
    // 2.35 million bytes, above the 2097152 asked for.
    ASSERT_GT(reply.size(), size_t(2) << 20);
    rig.Server.Replies = {{"XOVER 1-40000", reply}};
    ASSERT_TRUE(rig.Start());
    EXPECT_TRUE(rig.Errors.empty());
    // One start, 40000 lines, one done and one finished. The start sits at index 0, so line n is
    // found at Log[n].
    ASSERT_EQ(rig.Owner.Log.size(), 40003u);
    EXPECT_EQ(rig.Owner.Log[1], "line 1\tA subject long enough to make megabytes of overview");
    EXPECT_EQ(rig.Owner.Log[40000], "line 40000\tA subject long enough to make megabytes of overview");
    EXPECT_EQ(rig.Owner.Log.back(), "finished ready");
    EXPECT_FALSE(rig.Pipeline.Backlogged());
}
