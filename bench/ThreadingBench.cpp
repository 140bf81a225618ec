// Threading and sorting a header list of a million articles: discussions of
// realistic shape (replies to earlier members, now and then before their
// parent), multipart binary posts (some incomplete, some parts twice), lone
// posts, a pool of authors. Prints the time of the threading pass, of the
// sort of the top-level entries, and of ThreadArticles as a whole; the
// target for threading and sorting together is under one second.
#include "articles/ArticleLists.h"
#include "model/Settings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <new>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kArticles = 1000000;

const char* const kWords[] = {
    "linux", "kernel", "driver", "question", "help", "problem", "with", "the", "new", "release",
    "printer", "network", "setup", "why", "does", "my", "compile", "fail", "on", "amd64",
    "best", "way", "to", "backup", "files", "looking", "for", "advice", "about", "laptop",
    "wifi", "card", "sound", "not", "working", "after", "upgrade", "install", "grub", "boot"};

std::string Words(std::mt19937& rng, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        s += kWords[rng() % std::size(kWords)];
    }
    return s;
}

std::string MessageId(std::mt19937& rng, int i)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "<%08x.%d.%04x@news.example.net>", unsigned(rng()), i, unsigned(rng() & 0xffff));
    return buf;
}

struct TAuthor {
    std::string name, address;
};

// One overview line's worth of fields.
struct TFields {
    std::string subject, id, refs;
    const TAuthor* who;
    int lines;
};

// The overview data of the group, in the server's order (by number).
std::vector<TFields> GenerateFields()
{
    std::mt19937 rng(12345);
    static std::vector<TAuthor> authors;
    for (int i = 0; i < 20000; ++i)
        authors.push_back({"User " + std::to_string(i), "user" + std::to_string(i) + "@example.org"});

    struct TPending {
        std::string subject;
        std::vector<std::string> ids; // members so far, with their references
        std::vector<std::string> refs;
        int left;
    };
    std::vector<TPending> open; // discussions still getting replies
    std::vector<TFields> out;
    out.reserve(kArticles + 100);
    auto add = [&](std::string subject, std::string id, std::string refs, const TAuthor& who, int lines) {
        out.push_back(TFields{std::move(subject), std::move(id), std::move(refs), &who, lines});
    };
    while (out.size() < size_t(kArticles)) {
        const int number = int(out.size());
        const unsigned kind = rng() % 100;
        if (kind < 25 || open.empty()) {
            // A new discussion.
            TPending p;
            p.subject = Words(rng, 3 + int(rng() % 5));
            p.left = 1 + int(rng() % 15);
            p.ids.push_back(MessageId(rng, number));
            p.refs.emplace_back();
            add(p.subject, p.ids.back(), "", authors[rng() % authors.size()], 10 + int(rng() % 80));
            open.push_back(std::move(p));
        } else if (kind < 85) {
            // A reply to an earlier member of an open discussion.
            const size_t t = rng() % open.size();
            TPending& p = open[t];
            const size_t parent = rng() % p.ids.size();
            std::string refs = p.refs[parent];
            if (refs.size() > 900)
                refs.erase(0, refs.find('<', refs.size() - 900));
            refs += (refs.empty() ? "" : " ") + p.ids[parent];
            const std::string id = MessageId(rng, number);
            add((rng() % 20 ? "Re: " : "Re: Re: ") + p.subject, id, refs, authors[rng() % authors.size()],
                5 + int(rng() % 60));
            p.ids.push_back(id);
            p.refs.push_back(refs);
            if (--p.left == 0) {
                open[t] = std::move(open.back());
                open.pop_back();
            }
            // Now and then a reply arrives before its parent.
            if (rng() % 40 == 0 && out.size() >= 2)
                std::swap(out[out.size() - 1], out[out.size() - 2]);
        } else if (kind < 95) {
            // A multipart post: most complete, some with parts missing or twice.
            const int total = 5 + int(rng() % 46);
            const std::string name = Words(rng, 2) + " " + std::to_string(rng() % 1000) + ".rar";
            const TAuthor& who = authors[rng() % 200];
            const unsigned file = unsigned(rng() % 20 + 1);
            const bool gaps = rng() % 4 == 0;
            for (int part = 1; part <= total; ++part) {
                if (gaps && rng() % 10 == 0)
                    continue;
                char subject[256];
                std::snprintf(subject, sizeof subject, "[%02u/20] - \"%s\" yEnc (%02d/%d)", file, name.c_str(),
                              part, total);
                add(subject, MessageId(rng, number), "", who, 3000 + int(rng() % 100));
                if (rng() % 50 == 0)
                    add(subject, MessageId(rng, number), "", who, 3000);
            }
        } else {
            // A post of its own, now and then with a "Re:" that finds no parent.
            add((rng() % 4 ? "" : "Re: ") + Words(rng, 4), MessageId(rng, number), "",
                authors[rng() % authors.size()], 20);
        }
    }
    out.resize(size_t(kArticles));
    return out;
}

// The records as a download makes them: one after the other.
void Generate(TArticleLists& lists)
{
    const std::vector<TFields> fields = GenerateFields();
    std::mt19937 rng(777);
    double date = 45000;
    int number = 0;
    lists.Articles.reserve(fields.size());
    for (const TFields& f : fields) {
        auto a = lists.NewArticle();
        a->Number = ++number;
        a->SetSubject(f.subject);
        a->SetMessageId(f.id);
        a->SetReferences(f.refs);
        const size_t last = a->References().rfind('<');
        if (last != std::string_view::npos)
            a->SetParentId(a->References().substr(last));
        a->SetFromName(f.who->name);
        a->SetFromAddress(f.who->address);
        a->Lines = f.lines;
        a->Bytes = f.lines * 60;
        date += (rng() % 100) / 86400.0;
        a->Date = date + (rng() % 600) / 86400.0;
        if (rng() % 3 == 0)
            a->SetRead(true);
        a->SetScore(rng() % 10 == 0 ? int32_t(rng() % 200) - 100 : 0);
        lists.Articles.push_back(std::move(a));
    }
}

struct TBenchLists {
    TArticleLists lists;
    std::vector<TArticle*> order; // as generated
    TBenchLists()
    {
        Generate(lists);
        for (auto& a : lists.Articles)
            order.push_back(a.get());
        lists.SetKind(true);
        lists.MultiPartThreading = true;
        lists.AllExpanded = true;
    }
    // Back to the server's order: the pass brings parents forward in the view.
    void Restore()
    {
        for (auto& a : lists.Articles)
            static_cast<void>(a.release());
        for (size_t i = 0; i < order.size(); ++i)
            lists.Articles[i].reset(order[i]);
    }
};

TBenchLists& Shared()
{
    static TBenchLists b;
    return b;
}

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Processor time of this thread: what the work costs whatever else runs.
double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The heap in use and its peak, counted by the program's own operator new.
size_t gHeapInUse = 0;
size_t gHeapPeak = 0;

void ResetPeak()
{
    gHeapPeak = gHeapInUse;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// ThreadArticles as a whole, sorted by one column; then the pass (with the
// rows) and the sort apart. The figures printed are the medians of the runs.
void BM_ThreadArticles(benchmark::State& state)
{
    TBenchLists& b = Shared();
    Settings.ThreadScoreOpt = 0;
    const auto column = int32_t(state.range(0));
    std::vector<double> threadMs, sortMs, wholeMs, wholeCpuMs, threadCpuMs, sortCpuMs;
    size_t transient = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.Restore();
        b.lists.SortColumn = column;
        b.lists.SortDir = column == scDate ? -1 : 1;
        const size_t before = gHeapInUse;
        ResetPeak();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = CpuMs();
        b.lists.ThreadArticles(false, true, false, fkNone);
        wholeCpuMs.push_back(CpuMs() - c0);
        wholeMs.push_back(Ms(std::chrono::steady_clock::now() - t0));

        state.PauseTiming();
        transient = std::max(transient, gHeapPeak - before);
        b.Restore();
        b.lists.SortColumn = scNone;
        const auto t2 = std::chrono::steady_clock::now();
        const double c2 = CpuMs();
        b.lists.ThreadArticles(false, true, false, fkNone);
        threadCpuMs.push_back(CpuMs() - c2);
        threadMs.push_back(Ms(std::chrono::steady_clock::now() - t2));
        TNodeList top = b.lists.TopLevel;
        const TSortValues v(column, column == scDate ? -1 : 1);
        const auto t4 = std::chrono::steady_clock::now();
        const double c4 = CpuMs();
        SortNodes(top, v);
        sortCpuMs.push_back(CpuMs() - c4);
        sortMs.push_back(Ms(std::chrono::steady_clock::now() - t4));
        benchmark::DoNotOptimize(top.data());
        state.ResumeTiming();
    }
    const TListStats& s = b.lists.AllStats;
    state.counters["articles"] = double(s.Count);
    state.counters["top_level"] = double(b.lists.TopLevel.size());
    state.counters["thread_ms"] = Median(threadMs);
    state.counters["sort_ms"] = Median(sortMs);
    state.counters["thread_articles_ms"] = Median(wholeMs);
    state.counters["thread_articles_cpu_ms"] = Median(wholeCpuMs);
    state.counters["transient_bytes_per_article"] = double(transient) / double(s.Count);
    std::printf("ThreadArticles, %d articles, sort column %d: threading and rows %.0f ms (cpu %.0f), "
                "sorting %.0f ms (cpu %.0f), whole call %.0f ms (cpu %.0f); %zu top-level entries, %d sets, "
                "%d complete; heap peak during the call %.0f bytes per article above the records\n",
                s.Count, column, Median(threadMs), Median(threadCpuMs), Median(sortMs), Median(sortCpuMs),
                Median(wholeMs), Median(wholeCpuMs), b.lists.TopLevel.size(), s.SetCount, s.CompleteSets,
                double(transient) / double(s.Count));
}
BENCHMARK(BM_ThreadArticles)
    ->Arg(scDate)
    ->Arg(scSubject)
    ->Arg(scScoreOrServer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The unthreaded list: the view sorted in place.
void BM_UnthreadedSort(benchmark::State& state)
{
    TBenchLists& b = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        b.Restore();
        b.lists.SortColumn = scDate;
        b.lists.SortDir = -1;
        state.ResumeTiming();
        b.lists.ThreadArticles(false, false, false, fkNone);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kArticles);
}
BENCHMARK(BM_UnthreadedSort)->Unit(benchmark::kMillisecond)->Iterations(3);

// Hostile shapes: one chain whose replies all come before their parents,
// and References that form one ring. Either may be posted by anyone into
// any group; the pass must stay near linear on them.
enum TShape { kReversedChain, kRing };

void BM_HostileReferences(benchmark::State& state)
{
    const auto shape = TShape(state.range(0));
    const auto n = int32_t(state.range(1));
    TArticleLists lists;
    lists.SetKind(true);
    auto id = [](int32_t k) { return "<c" + std::to_string(k) + "@hostile.example>"; };
    std::vector<TArticle*> order;
    for (int32_t i = 0; i < n; ++i) {
        auto a = lists.NewArticle();
        a->Number = i + 1;
        a->SetSubject(shape == kRing ? "Re: round and round" : "Re: down the chain");
        a->SetMessageId(id(i));
        // The parent is the next article; the chain's root is the last one.
        if (shape == kRing || i + 1 < n) {
            a->SetReferences(id((i + 1) % n));
            a->SetParentId(id((i + 1) % n));
        }
        a->SetFromName("Poster");
        a->Lines = 10;
        a->Date = 45000 + i / 86400.0;
        order.push_back(a.get());
        lists.Articles.push_back(std::move(a));
    }
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& a : lists.Articles)
            static_cast<void>(a.release());
        for (size_t i = 0; i < order.size(); ++i)
            lists.Articles[i].reset(order[i]);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        lists.ThreadArticles(false, true, false, fkNone);
        ms.push_back(Ms(std::chrono::steady_clock::now() - t0));
    }
    state.counters["thread_articles_ms"] = Median(ms);
    std::printf("ThreadArticles, %s of %d articles: %.1f ms; %zu top-level entries\n",
                shape == kRing ? "a ring" : "a chain given replies first", n, Median(ms),
                lists.TopLevel.size());
}
BENCHMARK(BM_HostileReferences)
    ->ArgsProduct({{kReversedChain, kRing}, {16000, 32000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

void* operator new(size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    gHeapInUse += malloc_usable_size(p);
    gHeapPeak = std::max(gHeapPeak, gHeapInUse);
    return p;
}

void operator delete(void* p) noexcept
{
    if (p)
        gHeapInUse -= malloc_usable_size(p);
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}

BENCHMARK_MAIN();
