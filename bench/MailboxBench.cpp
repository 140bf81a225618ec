// A group cache index of a million records: LoadIndex and SaveIndex beside a
// plain read and a plain write (with the same flush to disk) of as many
// bytes, and the memory a loaded record takes. Loading must take at most
// twice the plain read.
#include "bench/BenchSupport.h"
#include "model/CacheBox.h"
#include "platform/DurableFile.h"
#include "platform/Stream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRecords = 1000000;

// Keeps the shortest time seen, as other load on the machine can only lengthen a pass. The huge
// starting value lets the first Take win and tells main that a benchmark never ran.
struct TBest {
    double seconds = std::numeric_limits<double>::max();
    void Take(double s) { seconds = std::min(seconds, s); }
};
TBest loadTime, readTime, streamTime, saveTime, writeTime;
// Holds the figure of the latest LoadIndex pass, not a best or a mean.
double bytesPerRecord = 0;
int64_t indexBytes = 0;

// A cache index written once for all the benchmarks.
struct TStore {
    // Paths are made by plain appending, so this must end with a slash.
    std::string dir;
    std::string box;
    std::string index;
    TGrpInfo group;
    TArticleList list;

    // Fills a million records whose fields repeat at different periods, saves them, and only then
    // measures the index file, whose size every throughput figure uses.
    TStore()
    {
        dir = MakeBenchDir("dovra-bench");
        box = dir + "[bench] alt.binaries.test.mbx";
        group.Low = 1;
        group.High = kRecords;
        // One arena serves every article of the list.
        TArenaPtr arena = TArenaPtr::Create();
        list.reserve(kRecords);
        for (int i = 1; i <= kRecords; ++i) {
            auto a = std::make_unique<TArticle>(arena);
            a->Number = i;
            a->SetSubject("Re: [ANN] release " + std::to_string(i % 5000) + " of the widget toolkit");
            a->SetMessageId("<" + std::to_string(i) + ".a1b2c3d4@news.example.net>");
            a->SetFromName("Poster " + std::to_string(i % 997));
            a->SetFromAddress("poster" + std::to_string(i % 997) + "@example.org");
            // Gives 0 to 3 references, nearest number first: i = 7 yields the ids of 6, 5 and 4,
            // separated by spaces.
            std::string refs;
            for (int r = 0; r < i % 4; ++r)
                refs += (r ? " <" : "<") + std::to_string(i - r - 1) + ".a1b2c3d4@news.example.net>";
            a->SetReferences(refs);
            if (i % 3 == 0)
                a->SetNewsgroups("comp.misc:" + std::to_string(i) + " alt.test:" + std::to_string(i));
            // Odd numbers carry the afRead bit, even ones no flags.
            a->SetFlagWord(i % 2 ? 1 << afRead : 0);
            a->Lines = i % 400;
            a->Bytes = 2000 + i % 1000;
            // Each record is 1/86400 later than the one before, a second when a day counts as 1,
            // so the million span about 11.6 days.
            a->Date = 45000.0 + i / 86400.0;
            list.push_back(std::move(a));
        }
        Save();
        index = dir + "[bench] alt.binaries.test.hdr";
        indexBytes = int64_t(std::filesystem::file_size(index));
    }
    ~TStore()
    {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Writes through a fresh TCacheBox each time, marked Dirty by hand since no change was made
    // through it. A failed save aborts the run, because the other benchmarks need this index and
    // its size.
    void Save()
    {
        TCacheBox cache(box, &group);
        cache.SetNoIndex(false);
        cache.Dirty = true;
        if (!cache.SaveIndex(list, false))
            std::abort();
    }
};

// Built on the first call, which each benchmark makes before its timed loop, so the setup is not
// measured. The static lives until the program exits, and its destructor then removes the folder.
TStore& Store()
{
    static TStore store;
    return store;
}

void BM_LoadIndex(benchmark::State& state)
{
    TStore& s = Store();
    for (auto _ : state) {
        // A copy for each pass, so that loading starts from the same group and leaves the store's
        // own untouched.
        TGrpInfo group = s.group;
        TCacheBox cache(s.box, &group);
        TArticleList list;
        TBitSet present, read, kept, killed;
        int32_t maxNumber = 0;
        // Taken before the clock starts, and the second reading comes after it stops, so measuring
        // the heap is not part of loadTime.
        const size_t before = HeapInUse();
        const auto t0 = std::chrono::steady_clock::now();
        if (!cache.LoadIndex(list, group, present, read, kept, killed, false, nullptr, maxNumber))
            state.SkipWithError("LoadIndex failed");
        const auto t1 = std::chrono::steady_clock::now();
        loadTime.Take(std::chrono::duration<double>(t1 - t0).count());
        // Heap growth over the whole load divided by the records loaded, so memory held by the bit
        // sets and the cache counts as well.
        bytesPerRecord = double(HeapInUse() - before) / double(list.size());
        benchmark::DoNotOptimize(list.data());
        // Freeing a million articles would otherwise count in the benchmark's own time.
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
    }
    state.counters["records"] = kRecords;
    state.counters["heap_bytes_per_record"] = bytesPerRecord;
    state.SetBytesProcessed(int64_t(state.iterations()) * indexBytes);
}
BENCHMARK(BM_LoadIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same bytes read into memory that holds them, as loading does with its
// records.
void BM_PlainRead(benchmark::State& state)
{
    TStore& s = Store();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int fd = ::open(s.index.c_str(), O_RDONLY | O_CLOEXEC);
        // The memory is left uninitialized, so no time goes into zeroing it before read fills it.
        auto buf = std::make_unique_for_overwrite<char[]>(size_t(indexBytes));
        int64_t total = 0;
        // read may return less than asked, so it continues at the offset reached until all bytes
        // are in, or stops at end of file or an error.
        for (ssize_t n; total < indexBytes && (n = ::read(fd, buf.get() + total, size_t(indexBytes - total))) > 0;)
            total += n;
        ::close(fd);
        readTime.Take(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        benchmark::DoNotOptimize(buf.get());
        state.PauseTiming();
        buf.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * indexBytes);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same bytes streamed through one small buffer: the file system alone.
void BM_PlainStream(benchmark::State& state)
{
    TStore& s = Store();
    // Allocated once and reused by every pass, so unlike BM_PlainRead no fresh memory is touched
    // for each megabyte.
    std::vector<char> buf(size_t(1) << 20);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int fd = ::open(s.index.c_str(), O_RDONLY | O_CLOEXEC);
        int64_t total = 0;
        for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;)
            total += n;
        ::close(fd);
        streamTime.Take(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * indexBytes);
}
BENCHMARK(BM_PlainStream)->Unit(benchmark::kMillisecond)->Iterations(5);

// Rewrites the shared index from the same list. The time includes setting up the TCacheBox as well
// as SaveIndex itself.
void BM_SaveIndex(benchmark::State& state)
{
    TStore& s = Store();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        s.Save();
        saveTime.Take(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * indexBytes);
}
BENCHMARK(BM_SaveIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainWrite(benchmark::State& state)
{
    TStore& s = Store();
    // Lies in the store's folder and so goes away with it.
    const std::string path = s.dir + "plain.bin";
    std::vector<char> buf(size_t(1) << 20, 'x');
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (int64_t left = indexBytes; left > 0;) {
            // The last piece is cut to what remains: 2.5 MiB would go out as 1, 1 and 0.5 MiB. A
            // short write just leaves more for the next turn.
            const auto n = ::write(fd, buf.data(), size_t(std::min<int64_t>(left, int64_t(buf.size()))));
            if (n <= 0)
                break;
            left -= n;
        }
        ::fsync(fd);
        ::close(fd);
        // The clock is read after fsync and close, so the flush to disk is included.
        writeTime.Take(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * indexBytes);
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A time still at its starting value, about 1.8e308, means that benchmark was filtered out, so
    // a ratio is printed only when both sides ran. Best times of 300 ms and 200 ms would print
    // 1.50.
    if (loadTime.seconds < 1e300 && readTime.seconds < 1e300) {
        std::printf("Index of %d cache records, %.1f MB\n", kRecords, double(indexBytes) / 1e6);
        std::printf("LoadIndex %.1f ms, plain read into memory %.1f ms: %.2f times (at most 2)\n",
                    loadTime.seconds * 1e3, readTime.seconds * 1e3, loadTime.seconds / readTime.seconds);
        std::printf("Plain read streamed through a 1 MB buffer: %.1f ms\n", streamTime.seconds * 1e3);
        std::printf("Memory per loaded record: %.0f bytes\n", bytesPerRecord);
    }
    if (saveTime.seconds < 1e300 && writeTime.seconds < 1e300)
        std::printf("SaveIndex %.1f ms, plain write and flush %.1f ms: %.2f times\n", saveTime.seconds * 1e3,
                    writeTime.seconds * 1e3, saveTime.seconds / writeTime.seconds);
    return 0;
}
