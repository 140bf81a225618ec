// Appending 1,000 messages to the outbox one at a time, as the composer and
// the poster do, with the syncs that keep each text on disk before its
// record and each record before its count, and without them (as appends
// were before). The same for a cache taking 1,000 texts and then writing its
// index, where the texts are synced once. Prints both figures of each.
#include "bench/BenchSupport.h"
#include "model/CacheBox.h"
#include "model/Folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

namespace {

// Also the top of the cache group's number range and the divisor of the per-message figure; the
// labels in main spell the number out, so a change here needs them changed too.
constexpr int kMessages = 1000;

// Shortest run in seconds, as best[benchmark][sync]: row 0 is the outbox, row 1 the cache; column
// 0 is without syncs, column 1 with them. The huge start value loses to any real time and marks a
// pair that never ran.
double best[2][2] = {{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
                     {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()}};

// The text depends on i alone, so the runs with and without syncs write the same bytes.
std::string Message(int i)
{
    std::string m = "Newsgroups: alt.test\r\nSubject: queued message " + std::to_string(i) +
                    "\r\nFrom: Poster <p@example.org>\r\nX-ID: id" + std::to_string(i) + "\r\n\r\n";
    for (int line = 0; line < 30; ++line)
        m += "A line of the body of a message waiting in the outbox, number " + std::to_string(line) + ".\r\n";
    return m;
}

void BM_OutboxAppend(benchmark::State& state)
{
    const bool sync = state.range(0) != 0;
    // The switch outlives this function, so it is turned back on after the loop.
    SetMailboxAppendSync(sync);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string dir = MakeBenchDir("dovra-append");
        TFolderInfo info{"Outbox", dir + "Outbox.mbx", mkOutbox};
        TArenaPtr arena = TArenaPtr::Create();
        state.ResumeTiming();
        // A clock of its own, since main wants the fastest single run and not the library's
        // average.
        const auto t0 = std::chrono::steady_clock::now();
        {
            // The inner scope destroys the folder object before the clock is read, so its closing
            // work is timed and is over before the directory is removed.
            TFolder outbox(info);
            for (int i = 0; i < kMessages; ++i) {
                TArticle a(arena);
                a.SetSubject("queued message " + std::to_string(i));
                a.SetFlag(afPost, true);
                TMemoryStream text;
                text.WriteBuffer(Message(i));
                if (!outbox.AppendMessage(a, &text, int32_t(text.Size()), "srv:alt.test"))
                    state.SkipWithError("AppendMessage failed");
            }
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The bool picks the column: false is 0, true is 1.
        best[0][sync] = std::min(best[0][sync], s);
        state.PauseTiming();
        std::filesystem::remove_all(dir);
        state.ResumeTiming();
    }
    SetMailboxAppendSync(true);
    state.counters["messages"] = kMessages;
}
BENCHMARK(BM_OutboxAppend)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CacheAppendAndSave(benchmark::State& state)
{
    const bool sync = state.range(0) != 0;
    SetMailboxAppendSync(sync);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string dir = MakeBenchDir("dovra-append");
        TGrpInfo group;
        // Low and High span the numbers 1 to kMessages that the articles below are given.
        group.Low = 1;
        group.High = kMessages;
        TArenaPtr arena = TArenaPtr::Create();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        {
            TCacheBox cache(dir + "[bench] alt.test.mbx", &group);
            cache.SetNoIndex(false);
            cache.BodiesStored = true;
            TArticleList list;
            for (int i = 1; i <= kMessages; ++i) {
                auto a = std::make_unique<TArticle>(arena);
                a->Number = i;
                TMemoryStream text;
                text.WriteBuffer(Message(i));
                if (!cache.AppendBody(*a, text, int32_t(text.Size())))
                    state.SkipWithError("AppendBody failed");
                // Moved only after AppendBody has used the article; the list then keeps all of
                // them alive for SaveIndex.
                list.push_back(std::move(a));
            }
            // Inside the timed scope, so the cost of writing the index counts in both variants.
            if (!cache.SaveIndex(list, false))
                state.SkipWithError("SaveIndex failed");
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best[1][sync] = std::min(best[1][sync], s);
        state.PauseTiming();
        std::filesystem::remove_all(dir);
        state.ResumeTiming();
    }
    SetMailboxAppendSync(true);
    state.counters["messages"] = kMessages;
}
BENCHMARK(BM_CacheAppendAndSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// Written out in place of BENCHMARK_MAIN because the summary has to be printed after the
// benchmarks have run.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const char* what[2] = {"Outbox, 1,000 appends", "Cache, 1,000 texts and the index"};
    for (int k = 0; k < 2; ++k) {
        // A command-line filter can leave a variant unrun, its entry still near 1.8e308; such a
        // pair has no difference to print.
        if (best[k][0] > 1e300 || best[k][1] > 1e300)
            continue;
        // Seconds become milliseconds, then the difference is shared out: 0.050 s and 0.250 s
        // print as 50.0 ms, 250.0 ms and 0.20 ms more per message.
        std::printf("%s: before (no syncs) %.1f ms, after (synced in order) %.1f ms: %.2f ms more per message\n",
                    what[k], best[k][0] * 1e3, best[k][1] * 1e3, (best[k][1] - best[k][0]) * 1e3 / kMessages);
    }
    return 0;
}
