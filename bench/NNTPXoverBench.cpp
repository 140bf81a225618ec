// Receiving a large group's overview from INN: the NNTP client (received and
// split into lines) beside a bare socket reader that acknowledges promptly,
// the fastest way to take the same bytes. The client should need at most
// 1.1 times the bare reader's time.
//
// The group is filled once with 200,000 articles streamed straight to innd
// (MODE STREAM, TAKETHIS); later runs find it full and skip the filling.
// Needs the test servers (scripts/test-servers.sh start).
#include "bench/InnBench.h"
#include "model/GroupRecords.h"
#include "net/NNTP.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

const char* const kGroup = "dovra.bench.xover";
constexpr int32_t kArticles = 200000;

std::string ArticleText(int32_t i, const std::string& run, const std::string& date)
{
    std::string id = "<xb" + std::to_string(i) + "." + run + "@bench.dovra.test>";
    std::string parent = "<xb" + std::to_string(i / 10) + "." + run + "@bench.dovra.test>";
    std::string a;
    a += "Path: bench.dovra.test!not-for-mail\r\n";
    a += "From: Benchmark Poster <poster" + std::to_string(i % 97) + "@bench.dovra.test>\r\n";
    a += std::string("Newsgroups: ") + kGroup + "\r\n";
    a += "Subject: Re: overview benchmark article " + std::to_string(i) + " of the big group\r\n";
    a += "Date: " + date + "\r\n";
    a += "Message-ID: " + id + "\r\n";
    a += "References: " + parent + "\r\n";
    a += "Lines: 1\r\n\r\n";
    a += "Body of article " + std::to_string(i) + ".\r\n.\r\n";
    return "TAKETHIS " + id + "\r\n" + a;
}

// Streams the missing articles to innd.
bool FillGroup(int64_t have)
{
    if (!NewInnGroup(kGroup))
        return false;
    int32_t missing = int32_t(kArticles - std::max<int64_t>(have, 0));
    std::string run = std::to_string(std::time(nullptr));
    char date[64];
    std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", std::gmtime(&now));
    std::fprintf(stderr, "filling %s with %d articles...\n", kGroup, missing);
    const int64_t accepted = StreamArticles(missing, [&](int32_t i) { return ArticleText(i, run, date); });
    std::fprintf(stderr, "innd accepted %lld of %d\n", (long long)accepted, missing);
    return accepted > 0;
}

bool EnsureFilled()
{
    static int state = 0; // 0 unknown, 1 ready, -1 failed
    if (state == 0) {
        int64_t have = GroupCount(kGroup);
        if (have >= kArticles)
            state = 1;
        else
            state = FillGroup(have) && GroupCount(kGroup) >= kArticles ? 1 : -1;
    }
    return state == 1;
}

// The client: connect, GROUP, then XOVER of the whole group, every line taken
// out of the receive buffer with NextDataLine.
bool ClientXover(int64_t& bytes, int64_t& lines, double& seconds)
{
    TProfile profile;
    profile.Host = "127.0.0.1";
    profile.Port = 119;
    TNNTP conn;
    conn.Server = &profile;
    conn.SetInUse(true);
    bool done = false, failed = false;
    int64_t count = 0, lineBytes = 0;
    QElapsedTimer clock;
    conn.OnError = [&](TLineSock&, int32_t code, const std::string& msg) {
        std::fprintf(stderr, "client error %d %s\n", code, msg.c_str());
        failed = true;
    };
    conn.OnBanner = [&](TNNTP& c) { c.SelectGroup(kGroup); };
    conn.OnGroup = [&](TNNTP& c) {
        clock.start();
        c.Xover(c.First, c.Last, true);
    };
    conn.OnData = [&](TNNTP& c) {
        std::string_view line;
        TDataLine r;
        while ((r = c.NextDataLine(line)) == TDataLine::Line) {
            ++count;
            lineBytes += int64_t(line.size());
        }
        if (r == TDataLine::End) {
            c.State = nsReady;
            done = true;
        }
    };
    conn.Connect();
    while (!done && !failed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    seconds = double(clock.nsecsElapsed()) / 1e9;
    bytes = conn.BytesReceived;
    lines = count;
    benchmark::DoNotOptimize(lineBytes);
    return done;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::vector<double> bareTimes, clientTimes;

// Each round runs the bare reader and then the client, so that both meet the
// same load on the machine; the iteration time is the client's.
void BM_XoverBareThenClient(benchmark::State& state)
{
    if (!EnsureFilled()) {
        state.SkipWithError("INN or the benchmark group is not available");
        return;
    }
    int64_t bareBytes = 0, bareLines = 0, bytes = 0, lines = 0;
    for (auto _ : state) {
        double bare = 0, client = 0;
        if (!BareXover(kGroup, bareBytes, bareLines, bare) || !ClientXover(bytes, lines, client)) {
            state.SkipWithError("transfer failed");
            return;
        }
        // (The client counts the bytes from the read that brought the status
        // line on; the lines must agree.)
        if (bareLines != lines) {
            state.SkipWithError("the two readers got different replies");
            return;
        }
        bareTimes.push_back(bare);
        clientTimes.push_back(client);
        state.SetIterationTime(client);
    }
    state.counters["lines"] = double(lines);
    state.counters["MB"] = double(bareBytes) / 1e6;
    state.counters["bare_s"] = Median(bareTimes);
    state.counters["client_s"] = Median(clientTimes);
    state.counters["ratio"] = Median(clientTimes) / Median(bareTimes);
}

BENCHMARK(BM_XoverBareThenClient)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!bareTimes.empty()) {
        for (size_t i = 0; i < bareTimes.size(); ++i)
            std::printf("round %zu: bare reader %.3f s, client %.3f s\n", i + 1, bareTimes[i],
                        clientTimes[i]);
        std::printf("XOVER of %d overview lines, medians: bare reader (TCP_QUICKACK) %.3f s, "
                    "client %.3f s, ratio %.2f (target at most 1.10)\n",
                    kArticles, Median(bareTimes), Median(clientTimes),
                    Median(clientTimes) / Median(bareTimes));
    }
    return 0;
}
