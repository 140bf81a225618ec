// Date and address parsing as the overview parser uses them, once per line:
// ParseArticleDate against glibc's strptime + timegm on the same dates, and
// ParseAddress over the usual From forms.
#include "model/HeaderText.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Builds 1000 date strings, each field cycling with its own modulus so that the combinations vary.
// For i = 31 the result is "Wed, 4 Aug 1996 07:37:43 -0800". The weekday comes from i alone and
// need not fit the date.
std::vector<std::string> Dates()
{
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* zones[] = {"+0000", "-0800", "+0530", "+0100", "-0500", "+1200"};
    std::vector<std::string> out;
    for (int i = 0; i < 1000; ++i) {
        char buf[64];
        // The day runs from 1 to 28, so it exists in February too.
        std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d %s", days[i % 7], 1 + i % 28,
                      months[i % 12], 1995 + i % 30, i % 24, (i * 7) % 60, (i * 13) % 60, zones[i % 6]);
        out.push_back(buf);
    }
    return out;
}

// A string strptime rejects gives -1, which no date from Dates can yield, as they start in 1995.
int64_t GlibcSeconds(const std::string& s)
{
    std::tm tm{};
    if (!strptime(s.c_str(), "%a, %d %b %Y %H:%M:%S %z", &tm))
        return -1;
    // The offset is read first because timegm takes the fields as UTC and resets tm_gmtoff. For
    // 07:37:43 -0800 it is -28800, and subtracting it gives 15:37:43 UTC.
    long offset = tm.tm_gmtoff;
    return int64_t(timegm(&tm)) - offset;
}

// Both parsers must read every date alike, or the race means nothing.
bool SameResults(const std::vector<std::string>& dates)
{
    for (const auto& d : dates)
        if (DateTimeToUnix(ParseArticleDate(d)) != GlibcSeconds(d)) {
            std::fprintf(stderr, "parsers disagree on %s\n", d.c_str());
            return false;
        }
    return true;
}

void BM_ParseArticleDate(benchmark::State& state)
{
    auto dates = Dates();
    // Checked once before the timed loop, so the comparison costs the measurement nothing.
    if (!SameResults(dates)) {
        state.SkipWithError("parsers disagree");
        return;
    }
    double sum = 0;
    for (auto _ : state)
        for (const auto& d : dates)
            sum += ParseArticleDate(d);
    // Using the sum keeps the compiler from dropping the parse calls as dead code.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(dates.size()));
}
BENCHMARK(BM_ParseArticleDate);

void BM_GlibcStrptimeTimegm(benchmark::State& state)
{
    auto dates = Dates();
    int64_t sum = 0;
    for (auto _ : state)
        for (const auto& d : dates)
            sum += GlibcSeconds(d);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(dates.size()));
}
BENCHMARK(BM_GlibcStrptimeTimegm);

void BM_ParseAddress(benchmark::State& state)
{
    std::vector<std::string> from;
    for (int i = 0; i < 1000; ++i) {
        std::string n = std::to_string(i);
        // Each form gets 250 of the 1000 lines: quoted name, bare name, name in a comment with
        // escaped parentheses, and address alone.
        switch (i % 4) {
        case 0: from.push_back("\"Jane Q. Poster " + n + "\" <jane" + n + "@news.example.org>"); break;
        case 1: from.push_back("Jane Poster <jane" + n + "@news.example.org>"); break;
        case 2: from.push_back("jane" + n + "@news.example.org (Jane \\(the\\) Poster)"); break;
        default: from.push_back("jane" + n + "@news.example.org"); break;
        }
    }
    // Both strings outlive the loop, so each call after the first is handed the previous result to
    // replace.
    std::string name, address;
    size_t total = 0;
    for (auto _ : state)
        for (const auto& f : from) {
            ParseAddress(f, name, address);
            total += name.size() + address.size();
        }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(from.size()));
}
BENCHMARK(BM_ParseAddress);

} // namespace

BENCHMARK_MAIN();
