// Counting the unread articles of a binary group whose numbers span 2*10^9,
// with 10,000 read ranges in its newsrc line: the time to read the line into
// a bit set (which gives the count) and the memory the set takes.
#include "model/Ranges.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int32_t kFirst = 100000000;
constexpr int32_t kLast = kFirst + 2000000000 - 1;
constexpr int kRanges = 10000;

std::string ReadText()
{
    std::string s;
    const int64_t step = 2000000000ll / kRanges;
    for (int i = 0; i < kRanges; ++i) {
        int64_t a = kFirst + i * step;
        if (i)
            s += ',';
        s += std::to_string(a) + "-" + std::to_string(a + step / 2);
    }
    return s;
}

void BM_CountUnreadFromNewsrcLine(benchmark::State& state)
{
    const std::string text = ReadText();
    int64_t unread = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        TBitSet read;
        unread = ParseRanges(text, read, kFirst, kLast);
        bytes = read.MemoryBytes();
        benchmark::DoNotOptimize(unread);
    }
    state.counters["unread"] = double(unread);
    state.counters["set_bytes"] = double(bytes);
    state.counters["text_bytes"] = double(text.size());
}
BENCHMARK(BM_CountUnreadFromNewsrcLine)->Unit(benchmark::kMicrosecond);

void BM_CountUnreadOfASet(benchmark::State& state)
{
    TBitSet read;
    ParseRanges(ReadText(), read, kFirst, kLast);
    int64_t unread = 0;
    for (auto _ : state) {
        unread = read.Size() - read.Count();
        benchmark::DoNotOptimize(unread);
    }
    state.counters["unread"] = double(unread);
    state.counters["set_bytes"] = double(read.MemoryBytes());
}
BENCHMARK(BM_CountUnreadOfASet);

// The unread articles of a part of the group, say the numbers a window shows.
void BM_CountUnreadInHalfTheGroup(benchmark::State& state)
{
    TBitSet read;
    ParseRanges(ReadText(), read, kFirst, kLast);
    const int64_t from = read.Size() / 4, to = from + read.Size() / 2;
    int64_t unread = 0;
    for (auto _ : state) {
        unread = (to - from + 1) - read.CountRange(from, to);
        benchmark::DoNotOptimize(unread);
    }
    state.counters["unread"] = double(unread);
}
BENCHMARK(BM_CountUnreadInHalfTheGroup)->Unit(benchmark::kMicrosecond);

void BM_FormatNewsrcLine(benchmark::State& state)
{
    TBitSet read;
    ParseRanges(ReadText(), read, kFirst, kLast);
    size_t n = 0;
    for (auto _ : state)
        n += FormatReadRanges(read, kFirst, kLast, false).size();
    benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_FormatNewsrcLine)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
