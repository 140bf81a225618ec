// A newsrc of 200,000 groups (a full server's list) read and written by the
// groups window's model, beside reading and writing the same bytes plainly.
// Both writers go through a temporary file, fsync and rename.
#include "bench/BenchSupport.h"
#include "frame/GroupsModel.h"
#include "model/Settings.h"
#include "platform/AtomicFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr int kGroups = 200000;

const char* const kHierarchies[] = {"alt.binaries.", "comp.lang.", "de.comp.", "fr.rec.", "microsoft.public.",
                                    "rec.arts.", "sci.physics.", "soc.culture.", "uk.local.", "news.groups."};

// Group names of typical length, and read fields as a newsreader leaves
// them: most groups untouched, read ones a long run with a few gaps, some
// with killed numbers or kept articles.
std::string MakeNewsrc()
{
    // The seed is fixed, so each run builds the same groups with the same read fields and timings
    // can be compared between runs.
    std::mt19937 rng(42);
    std::string text;
    text.reserve(size_t(kGroups) * 48);
    for (int i = 0; i < kGroups; ++i) {
        text += kHierarchies[i % 10];
        text += "group" + std::to_string(i) + (i % 3 ? ".discussion" : ".misc");
        const bool subscribed = i % 100 == 0;
        text += subscribed ? ':' : '!';
        // Multiples of 100 are also multiples of 4, so a quarter of the groups, 50,000, get a read
        // field; the others end right after the '!'.
        if (subscribed || i % 4 == 0) {
            uint32_t high = 1000 + rng() % 900000;
            text += " 1-" + std::to_string(high);
            // The bound is drawn again at each test: the first gap comes with chance 3/4, a second
            // then with 1/2 and a third with 1/4, so no line has more than three.
            for (int gap = 0; gap < int(rng() % 4); ++gap) {
                high += 2 + rng() % 50;
                text += "," + std::to_string(high) + "-" + std::to_string(high + rng() % 100);
                // Moves past the longest range just written, so that ranges stay ascending and
                // apart. With high at 5000 the range ends at 5099 at the latest, high becomes
                // 5100, and the next range starts at 5102 or later.
                high += 100;
            }
            if (i % 20 == 0)
                text += ",0," + std::to_string(high + 5) + "," + std::to_string(high + 9);
            // Inside this branch i is a multiple of 4, so i % 50 == 0 holds just for multiples of
            // 100: these are the 2,000 subscribed groups.
            if (i % 50 == 0)
                text += "/" + std::to_string(high - 3);
        }
        text += "\r\n";
    }
    return text;
}

// The files and the profile shared by the benchmarks. The constructor writes the newsrc before any
// model opens it, and the destructor clears the directory away.
struct TBenchFiles {
    std::string dir;
    std::string newsrc;
    std::string text;
    TProfile profile;

    TBenchFiles()
    {
        // File names are appended to dir without a separator, so dir has to end in one.
        dir = MakeBenchDir("dovra-newsrc-bench");
        newsrc = dir + "srv.newsrc";
        text = MakeNewsrc();
        WriteFileAtomic(newsrc, text);
        profile.Alias = "srv";
        profile.NewsRC = newsrc;
        Settings.BackUpNewsRC = false;
    }
    // rmdir removes only an empty directory, so a benchmark that leaves another file behind must
    // add its name to this list. Removing a file that was not made fails without harm.
    ~TBenchFiles()
    {
        for (const char* f : {"srv.newsrc", "srv.nrc", "plain.newsrc", "srv.Dovrarc"})
            std::remove((dir + f).c_str());
        ::rmdir(dir.c_str());
    }
};

// Built on the first call and kept until exit. Each benchmark calls it before its loop, so
// generating and writing the text is not timed.
TBenchFiles& Files()
{
    static TBenchFiles files;
    return files;
}

void Bytes(benchmark::State& state)
{
    // Counts the generated text once per iteration, for reads and writes alike, so the rates of
    // all the benchmarks share one base even where the output differs from that text.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Files().text.size()));
    state.counters["groups"] = kGroups;
}

void BM_ReadNewsrc(benchmark::State& state)
{
    auto& f = Files();
    for (auto _ : state) {
        // The model is made and destroyed inside the loop, so the time includes building and
        // freeing its group list as well as the parsing.
        TGroupsModel model(nullptr);
        model.OpenServer(f.profile);
        benchmark::DoNotOptimize(model.AllGroups.size());
    }
    Bytes(state);
}
BENCHMARK(BM_ReadNewsrc)->Unit(benchmark::kMillisecond);

void BM_ReadPlain(benchmark::State& state)
{
    auto& f = Files();
    std::string data;
    for (auto _ : state) {
        ReadWholeFile(f.newsrc, data);
        benchmark::DoNotOptimize(data.data());
    }
    Bytes(state);
}
BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond);

void BM_WriteNewsrc(benchmark::State& state)
{
    auto& f = Files();
    TGroupsModel model(nullptr);
    model.OpenServer(f.profile);
    for (auto _ : state) {
        // Marked before each save, so that every iteration starts from a changed model whatever
        // the previous save did to the flag.
        model.NewsrcDirty = true;
        model.SaveNewsRC(false);
    }
    Bytes(state);
}
BENCHMARK(BM_WriteNewsrc)->Unit(benchmark::kMillisecond);

void BM_WritePlain(benchmark::State& state)
{
    auto& f = Files();
    // A file of its own, so that the newsrc opened by the other benchmarks is not replaced.
    const std::string path = f.dir + "plain.newsrc";
    for (auto _ : state)
        WriteFileAtomic(path, f.text);
    Bytes(state);
}
BENCHMARK(BM_WritePlain)->Unit(benchmark::kMillisecond);

// The export parses and formats every read field.
void BM_ExportStandard(benchmark::State& state)
{
    auto& f = Files();
    TGroupsModel model(nullptr);
    model.OpenServer(f.profile);
    for (auto _ : state)
        model.SaveNewsRC(true);
    Bytes(state);
}
BENCHMARK(BM_ExportStandard)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
