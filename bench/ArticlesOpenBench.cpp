// Opening a group of a million articles through the articles window's
// model: GROUP, the overview download with kill list (100 posters) and
// score file (50 rules), threading with multipart sets and the date sort;
// beside a bare socket reader that acknowledges promptly (TCP_QUICKACK),
// the fastest way to take the same XOVER bytes. Also ThreadArticles alone,
// the peak memory per article with what the lists keep by structure, and
// the longest stall of the event loop during the open (a 5 ms timer).
//
// Targets: the open within 1.2 times the bare receive; no stall over 50 ms;
// at most 320 bytes of memory per article at the peak.
//
// The benchmark's own group is filled once, streamed straight to innd (MODE
// STREAM, TAKETHIS); later runs find it full and skip the filling. Needs the
// test servers (scripts/test-servers.sh start). DOVRA_BENCH_GROUP names a
// group filled elsewhere instead; DOVRA_BENCH_ROUNDS the rounds (3);
// DOVRA_BENCH_LONGEST_RUN the longest XOVER run, and DOVRA_BENCH_COMPARE_RUN
// another length opened beside it in every round.
#include "bench/BenchSupport.h"
#include "articles/ArticlesWindowModel.h"
#include "articles/ThreadingPass.h"
#include "bench/InnBench.h"
#include "bench/PoolConnect.h"
#include "frame/ConnectionPool.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "scoring/Plonker.h"
#include "scoring/ScoreFile.h"

#include <QCoreApplication>
#include <QTimer>
#include <malloc.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// DOVRA_BENCH_GROUP names a group filled elsewhere (fill_inn.py); the
// benchmark's own group is filled by the generator below.
const char* const kOwnGroup = "dovra.bench.mainroad2";
const char* const kGroup = std::getenv("DOVRA_BENCH_GROUP") ? std::getenv("DOVRA_BENCH_GROUP") : kOwnGroup;
const char* const kOtherGroup = "dovra.bench.mainroad2.x";
const int32_t kArticles = std::getenv("DOVRA_BENCH_ARTICLES") ? std::atoi(std::getenv("DOVRA_BENCH_ARTICLES")) : 1000000;
constexpr int kPosters = 3000;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// ---- the articles: posters, subjects, threads and binary sets

const char* const kFirst[] = {"Anna", "Bernd", "Carla", "David", "Elena", "Frank", "Greta", "Hans", "Ines",
                              "Jan", "Klara", "Lars", "Maria", "Nils", "Olga", "Paul", "Rosa", "Sven",
                              "Tina", "Uwe", "Vera", "Walter", "Xenia", "Yusuf", "Zoe", "Mike", "Sarah",
                              "Tom", "Linda", "George"};
const char* const kLast[] = {"Miller", "Schmidt", "Jones", "Garcia", "Novak", "Rossi", "Dubois", "Kowalski",
                             "Nielsen", "Smith", "Brown", "Wilson", "Taylor", "Meyer", "Weber", "Wagner",
                             "Becker", "Hoffmann", "Lee", "Walker", "Young", "King", "Wright", "Scott",
                             "Green", "Baker", "Adams", "Nelson", "Hill", "Campbell", "Evans", "Turner",
                             "Parker", "Collins", "Edwards", "Stewart", "Morris", "Murphy", "Cook", "Rogers"};
const char* const kProviders[] = {"example.com", "mail.example.net", "news.example.org", "isp.example.de",
                                  "uni-example.edu", "web.example.fr"};
const char* const kWords[] = {"linux", "kernel", "driver", "question", "problem", "update", "release", "bug",
                              "network", "printer", "compiler", "weekend", "meeting", "camera", "engine",
                              "garden", "recipe", "guitar", "amplifier", "telescope", "battery", "bicycle",
                              "backup", "server", "laptop", "monitor", "keyboard", "election", "football",
                              "concert", "holiday", "mountain", "river", "history", "physics", "chemistry",
                              "poetry", "novel", "film", "review"};

std::string Poster(int i)
{
    const int f = i % 30, l = (i / 30) % 40;
    return std::string(kFirst[f]) + " " + kLast[l] + " <" + kFirst[f] + "." + kLast[l] + std::to_string(i) +
           "@" + kProviders[i % 6] + ">";
}

std::string Id(int32_t i)
{
    return "<mr" + std::to_string(i) + ".two.bench@" + std::string(kProviders[i % 6]) + ">";
}

struct TGenerated {
    std::string subject, from, id, refs, groups;
};

// The articles in posting order, from a fixed seed.
class TGenerator {
public:
    TGenerator() : rng_(20240601) {}

    TGenerated Next()
    {
        TGenerated g;
        const int32_t i = count_++;
        g.id = Id(i);
        g.groups = kGroup;
        if (setLeft_ > 0) {
            const int32_t part = setTotal_ - setLeft_ + 1;
            char text[160];
            // The parts of one post name the same file; only the counter differs.
            std::snprintf(text, sizeof text, "%s - \"%s.rar\" yEnc (%d/%d)", setName_.c_str(), setName_.c_str(),
                          part, setTotal_);
            g.subject = text;
            g.from = Poster(setPoster_);
            --setLeft_;
            return g;
        }
        const int poster = int(rng_() % kPosters);
        g.from = Poster(poster);
        const uint32_t kind = rng_() % 100;
        if (kind < 4 && i > 0) {
            // A binary post of several parts.
            setTotal_ = 5 + int(rng_() % 40);
            setLeft_ = setTotal_;
            setPoster_ = poster;
            setName_ = std::string(kWords[rng_() % 40]) + "_" + kWords[rng_() % 40] + std::to_string(i);
            return Next();
        }
        if (kind < 70 && !recent_.empty()) {
            // A reply to a recent article.
            const size_t k = recent_.size() - 1 - (rng_() % std::min<size_t>(recent_.size(), 2000));
            const TRecent& parent = recent_[k];
            std::vector<std::string> refs = parent.refs;
            refs.push_back(Id(parent.number));
            if (refs.size() > 8)
                refs.erase(refs.begin() + 1, refs.begin() + long(refs.size() - 7));
            for (size_t r = 0; r < refs.size(); ++r)
                g.refs += (r ? " " : "") + refs[r];
            g.subject = "Re: " + parent.subject;
            recent_.push_back({i, parent.subject, std::move(refs)});
        } else {
            g.subject = std::string(kWords[rng_() % 40]) + " " + kWords[rng_() % 40] + " and the " +
                        kWords[rng_() % 40] + " " + std::to_string(rng_() % 1000);
            recent_.push_back({i, g.subject, {}});
        }
        if (recent_.size() > 4000)
            recent_.erase(recent_.begin(), recent_.begin() + 2000);
        if (rng_() % 100 < 3)
            g.groups += std::string(",") + kOtherGroup;
        return g;
    }

private:
    struct TRecent {
        int32_t number;
        std::string subject;
        std::vector<std::string> refs;
    };
    std::mt19937 rng_;
    int32_t count_ = 0;
    int setLeft_ = 0, setTotal_ = 0, setPoster_ = 0;
    std::string setName_;
    std::vector<TRecent> recent_;
};

std::string ArticleText(const TGenerated& g, const std::string& date)
{
    std::string a = "TAKETHIS " + g.id + "\r\n";
    a += "Path: bench.dovra.test!not-for-mail\r\n";
    a += "From: " + g.from + "\r\n";
    a += "Newsgroups: " + g.groups + "\r\n";
    a += "Subject: " + g.subject + "\r\n";
    a += "Date: " + date + "\r\n";
    a += "Message-ID: " + g.id + "\r\n";
    if (!g.refs.empty())
        a += "References: " + g.refs + "\r\n";
    a += "Lines: 2\r\n\r\nA body line.\r\nAnother one.\r\n.\r\n";
    return a;
}

bool FillGroup()
{
    for (const char* g : {kGroup, kOtherGroup})
        if (GroupCount(g) < 0 && !NewInnGroup(g))
            return false;
    char date[64];
    std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", std::gmtime(&now));
    std::fprintf(stderr, "filling %s with %d articles...\n", kGroup, kArticles);
    TGenerator gen;
    const int64_t accepted = StreamArticles(kArticles, [&](int32_t) { return ArticleText(gen.Next(), date); });
    std::fprintf(stderr, "innd accepted %lld of %d\n", (long long)accepted, kArticles);
    return accepted > 0;
}

bool EnsureFilled()
{
    static int state = 0;
    if (state == 0 && std::strcmp(kGroup, kOwnGroup) != 0) {
        // A group filled elsewhere is taken as it is.
        state = GroupCount(kGroup) > 0 ? 1 : -1;
    } else if (state == 0) {
        const int64_t have = GroupCount(kGroup);
        if (have >= kArticles)
            state = 1;
        else if (have > 0)
            state = -2; // a partial fill cannot be completed with the same Message-IDs
        else
            state = FillGroup() && GroupCount(kGroup) >= kArticles ? 1 : -1;
        // innd takes a moment to write the last overview records.
        for (int i = 0; state == 1 && i < 100 && GroupCount(kGroup) < kArticles; ++i)
            ::usleep(100000);
    }
    return state == 1;
}

// ---- memory

int64_t StatusKb(const char* key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(f, line))
        if (line.compare(0, n, key) == 0)
            return std::atoll(line.c_str() + n);
    return -1;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// ---- the window

struct TSetup {
    std::string dir;
    TScoreSectionList sections;
    std::unique_ptr<TPlonker> plonker;
    TProfile profile;
    TConnectionPool pool;
};

TSetup& Setup()
{
    static TSetup* s = [] {
        auto* t = new TSetup;
        t->dir = std::filesystem::temp_directory_path().string() + "/dovra-bench-open-" + std::to_string(::getpid()) + "/";
        std::filesystem::create_directories(t->dir + "data");
        DataDir = t->dir;
        Settings = TSettings();
        Settings.MultiPartThreading = true;
        Settings.TZFromSettings = true;
        // 50 rules of the usual kinds: subjects, authors, line counts,
        // cross-posts, watched and killed threads.
        std::string score = "[^dovra\\.bench\\.]\r\n";
        for (int i = 0; i < 20; ++i)
            score += "Score: " + std::to_string(i % 2 ? -10 - i : 10 + i) + "\r\nSubject: " + kWords[i * 2 % 40] +
                     ".*" + kWords[(i * 7 + 3) % 40] + "\r\n\r\n";
        for (int i = 0; i < 15; ++i)
            score += "Score: " + std::to_string(i % 3 ? 25 : -50) + "\r\nFrom: " + kFirst[i] + " " + kLast[i * 3 % 40] +
                     "\r\n\r\n";
        for (int i = 0; i < 5; ++i)
            score += "Score: -5\r\nLines: " + std::to_string(1000 + i * 500) + "\r\nSubject: " + kWords[i + 30] +
                     "\r\n\r\n";
        for (int i = 0; i < 5; ++i)
            score += "Score: 50\r\nReferences: " + Id(1000 + i * 20011) + "\r\n\r\n";
        for (int i = 0; i < 3; ++i)
            score += "Score: =-9999\r\nMessage-ID: " + Id(5000 + i * 7919) + "\r\n\r\n";
        score += "Score: -20\r\nXRef: " + std::string(kOtherGroup) + "\r\n\r\n";
        score += "Score: 5\r\nSubject: yEnc\r\n\r\n";
        std::ofstream(t->dir + "score.ini") << score;
        if (!LoadScoreFile(t->sections, t->dir + "score.ini"))
            std::fprintf(stderr, "the score file did not load\n");
        t->plonker = std::make_unique<TPlonker>(t->dir + "plonker.ini");
        for (int i = 0; i < 100; ++i) {
            const int p = i * 29 % kPosters;
            const std::string poster = Poster(p);
            const size_t lt = poster.find(" <");
            t->plonker->Add(poster.substr(0, lt), poster.substr(lt + 2, poster.size() - lt - 3), 0, false);
        }
        t->profile.Alias = "bench";
        t->profile.Host = "127.0.0.1";
        t->profile.Port = 119;
        return t;
    }();
    return *s;
}

struct TOpenResult {
    double seconds = 0;
    double threadSeconds = 0;
    int64_t articles = 0, received = 0, killed = 0, bytes = 0;
    double bytesPerArticle = 0; // peak
    double downloadPeakPerArticle = 0; // the peak before the threading at the end began
    double retainedPerArticle = 0, arenaPerArticle = 0, threadPeakPerArticle = 0;
    double sentSeconds = 0; // the first XOVER on its way
    double firstLineSeconds = 0, lastLineSeconds = 0; // the first article, the connection given back
    bool sameRows = false; // a plain ThreadArticles after the open shows the same rows
    double longestStallMs = 0; // the longest gap between the ticks of a 5 ms timer during the open
    // What the open keeps, by structure, in bytes per article.
    double records = 0, strings = 0, threadRecords = 0, members = 0, setKeys = 0, lists = 0, bitSets = 0;
};

// The bytes the lists keep, by structure (a heap block costs its size
// rounded up to 16 plus 8 bytes of header).
void Breakdown(const TArticlesWindowModel& model, TOpenResult& r)
{
    auto block = [](size_t n) { return n ? double((n + 8 + 15) / 16 * 16) : 0.0; };
    const TArticleLists& l = model.Lists();
    const double n = double(std::max<size_t>(l.Articles.size(), 1));
    // The records lie in blocks of their own: what the blocks take.
    r.records = double(TArticle::RecordBytes()) / n;
    r.strings = double(l.Arena->BytesReserved()) / n;
    double threads = 0, members = 0;
    const TStringArena* setArena = nullptr;
    for (const TNode* node : l.TopLevel)
        if (const TAThread* t = AsThread(node)) {
            threads += double(sizeof(TAThread));
            members += block(t->Articles.capacity() * sizeof(TArticle*));
            if (t->PartsExpected > 0 && !setArena)
                setArena = t->Arena().get();
        }
    r.threadRecords = threads / n; // in a deque: no header per record
    r.members = members / n;
    r.setKeys = setArena && setArena != l.Arena.get() ? double(setArena->BytesReserved()) / n : 0;
    r.lists = double((l.Articles.capacity() + l.TopLevel.capacity() + l.Rows.capacity() +
                      l.FilterBufferA.capacity() + l.FilterBufferB.capacity()) *
                     sizeof(void*)) /
              n;
    const TGroupState& st = model.State();
    r.bitSets = double(st.ReadSet.MemoryBytes() + st.KeptSet.MemoryBytes() + st.PresentSet.MemoryBytes() +
                       st.KilledSet.MemoryBytes()) /
                n;
}

// Ticks every 5 ms on the event loop and keeps the longest gap between two
// ticks (or since the start): how long the window would have stood still.
class TStallMeter {
public:
    TStallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        last_ = Clock::now();
        timer_.start();
    }
    double LongestMs()
    {
        Tick();
        return longest_ * 1000.0;
    }

private:
    void Tick()
    {
        const auto now = Clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
        last_ = now;
    }
    QTimer timer_;
    Clock::time_point last_;
    double longest_ = 0;
};

// What the rows show, folded into one number: each row's article number,
// level and score, or its thread's size, parts and score.
uint64_t RowsPrint(const TArticleLists& l)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](int64_t v) { h = (h ^ uint64_t(v)) * 1099511628211ull; };
    for (const TNode* n : l.Rows) {
        if (const TAThread* t = AsThread(n)) {
            mix(-1);
            mix(int64_t(t->Articles.size()));
            mix(t->PartsPresent);
            mix(t->PartsExpected);
        } else {
            const auto* a = static_cast<const TArticle*>(n);
            mix(a->Number);
            mix(a->Depth);
            mix(a->MultipartState);
        }
        mix(n->Score());
        mix(n->EffectiveScore());
        mix(n->Flags);
    }
    mix(int64_t(l.Rows.size()));
    return h;
}

bool OpenThroughModel(TOpenResult& r)
{
    TSetup& s = Setup();
    TGrpInfo group;
    group.Name = kGroup;
    if (!ConnectAhead(s.pool, s.profile))
        return false;
    const int64_t before = StatusKb("VmRSS:");
    ResetPeak();
    auto model = std::make_unique<TArticlesWindowModel>();
    model->SetPool(&s.pool);
    model->SetScoreSections(&s.sections);
    model->SetPlonker(s.plonker.get());
    const auto t0 = Clock::now();
    {
        TStallMeter stalls;
        model->doConnect(nullptr, s.profile, group, omNew);
        while (model->ConnectionHeld() || model->Busy()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (r.sentSeconds == 0 && model->Download().Expected() > 0)
                r.sentSeconds = Seconds(t0);
            if (r.firstLineSeconds == 0 && model->Download().Received() > 0)
                r.firstLineSeconds = Seconds(t0);
            if (r.lastLineSeconds == 0 && !model->ConnectionHeld())
                r.lastLineSeconds = Seconds(t0);
            if (r.downloadPeakPerArticle == 0 && model->Lists().ThreadingInBackground())
                r.downloadPeakPerArticle = double(StatusKb("VmHWM:") - before) * 1024.0 /
                                           double(std::max<size_t>(model->Lists().Articles.size(), 1));
        }
        r.longestStallMs = stalls.LongestMs();
    }
    r.seconds = Seconds(t0);
    const int64_t peak = StatusKb("VmHWM:");
    r.articles = int64_t(model->Lists().Articles.size());
    r.received = model->Download().Received();
    r.killed = model->Download().KilledCount();
    r.bytesPerArticle = r.articles ? double(peak - before) * 1024.0 / double(r.articles) : 0;
    // What the open keeps: the heap in use, and the strings' share of it.
    r.retainedPerArticle = double(HeapInUse()) / double(r.articles);
    r.arenaPerArticle = double(model->Lists().Arena->BytesReserved()) / double(r.articles);
    Breakdown(*model, r);
    const uint64_t opened = RowsPrint(model->Lists());
    ResetPeak();
    const int64_t rssBeforeThread = StatusKb("VmRSS:");
    const auto t1 = Clock::now();
    model->Lists().ThreadArticles(true, true, false, fkNone);
    r.sameRows = RowsPrint(model->Lists()) == opened;
    r.threadSeconds = Seconds(t1);
    r.threadPeakPerArticle = double(StatusKb("VmHWM:") - rssBeforeThread) * 1024.0 / double(r.articles);
    model.reset();
    return r.articles > 0;
}

// The same overview bytes parsed without the network: the work of the
// open beside the transfer, with and without the kill list and the score
// file.
double ParseOffline(const std::string& reply, bool score)
{
    TSetup& s = Setup();
    TArticlesWindowModel model;
    model.SetScoreSections(score ? &s.sections : nullptr);
    model.SetPlonker(score ? s.plonker.get() : nullptr);
    TGroupState& state = model.PrepareState();
    state.GroupCopy->Name = kGroup;
    state.GroupCopy->Low = 1;
    state.GroupCopy->High = INT32_MAX - 1;
    if (score)
        SelectSections(kGroup, s.sections, state.SelectedSections);
    model.Download().SetReceivingRun(1, INT32_MAX - 1);
    std::string_view text = reply;
    text.remove_prefix(text.find('\n') + 1); // the status line
    const auto t0 = Clock::now();
    bool eof = false;
    model.Download().ParseXOVER(text, eof, model.Download().ReadRunOptions());
    return Seconds(t0);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<double> bareTimes, openTimes, threadTimes, memories, stalls, firstLines, parsedTimes;
int64_t lastBytes = 0, lastLines = 0;
double parseScored = 0, parsePlain = 0;
TOpenResult lastOpen;
double firstDownloadPeak = 0; // of the first round, as the peak itself

void BM_OpenGroupBesideBareReceive(benchmark::State& state)
{
    if (!EnsureFilled()) {
        state.SkipWithError("INN or the benchmark group is not available (a partly filled group must be removed)");
        return;
    }
    for (auto _ : state) {
        double bare = 0;
        TOpenResult open;
        if (!BareXover(kGroup, lastBytes, lastLines, bare) || !OpenThroughModel(open)) {
            state.SkipWithError("the transfer failed");
            return;
        }
        if (const char* other = std::getenv("DOVRA_BENCH_COMPARE_RUN")) {
            // The same open with runs of another length, in the same round.
            const int32_t kept = THeaderDownload::LongestRun;
            THeaderDownload::LongestRun = std::atoi(other);
            TOpenResult o;
            if (OpenThroughModel(o))
                std::printf("round %zu: runs of %d: open %.3f s (XOVER sent %.3f s, first article %.3f s, all "
                            "parsed %.3f s); runs of %d: open %.3f s (XOVER sent %.3f s, first article %.3f s)\n",
                            bareTimes.size() + 1, THeaderDownload::LongestRun, o.seconds, o.sentSeconds,
                            o.firstLineSeconds, o.lastLineSeconds, kept, open.seconds, open.sentSeconds,
                            open.firstLineSeconds);
            THeaderDownload::LongestRun = kept;
        }
        if (bareTimes.empty())
            firstDownloadPeak = open.downloadPeakPerArticle;
        bareTimes.push_back(bare);
        openTimes.push_back(open.seconds);
        threadTimes.push_back(open.threadSeconds);
        memories.push_back(open.bytesPerArticle);
        stalls.push_back(open.longestStallMs);
        firstLines.push_back(open.firstLineSeconds);
        parsedTimes.push_back(open.lastLineSeconds);
        lastOpen = open;
        state.SetIterationTime(open.seconds);
    }
    std::string reply;
    int64_t b = 0, l = 0;
    double t = 0;
    if (BareXover(kGroup, b, l, t, &reply)) {
        parseScored = ParseOffline(reply, true);
        parsePlain = ParseOffline(reply, false);
    }
    state.counters["bare_s"] = Median(bareTimes);
    state.counters["open_s"] = Median(openTimes);
    state.counters["ratio"] = Median(openTimes) / Median(bareTimes);
    state.counters["thread_s"] = Median(threadTimes);
    state.counters["bytes_per_article"] = memories.front();
    state.counters["stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
}

BENCHMARK(BM_OpenGroupBesideBareReceive)
    ->UseManualTime()
    ->Iterations(std::getenv("DOVRA_BENCH_ROUNDS") ? std::atoi(std::getenv("DOVRA_BENCH_ROUNDS")) : 3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    InitStartup({});
    if (const char* run = std::getenv("DOVRA_BENCH_LONGEST_RUN"))
        THeaderDownload::LongestRun = std::atoi(run);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!openTimes.empty()) {
        for (size_t i = 0; i < openTimes.size(); ++i)
            std::printf("round %zu: bare receive %.3f s, open %.3f s (ratio %.2f; first article %.3f s, all "
                        "parsed %.3f s), longest event-loop stall %.1f ms, ThreadArticles %.3f s, %.0f "
                        "bytes/article\n",
                        i + 1, bareTimes[i], openTimes[i], openTimes[i] / bareTimes[i], firstLines[i],
                        parsedTimes[i], stalls[i], threadTimes[i], memories[i]);
        const double line = lastLines ? double(lastBytes) / double(lastLines) : 0;
        std::printf("%lld overview lines (%.0f bytes each on average), %lld articles kept, %lld killed; the rows "
                    "of the open and of a plain ThreadArticles after it are %s\n",
                    (long long)lastLines, line, (long long)lastOpen.articles, (long long)lastOpen.killed,
                    lastOpen.sameRows ? "the same" : "DIFFERENT");
        std::printf("memory per article: %.0f bytes peak in the first round (later rounds reuse freed memory), "
                    "%.0f bytes kept after the open (%.0f of them strings), threading adds %.0f at its peak\n",
                    memories.front(), lastOpen.retainedPerArticle, lastOpen.arenaPerArticle,
                    lastOpen.threadPeakPerArticle);
        std::printf("peak per article in the first round before the threading at the end began: %.0f bytes\n",
                    firstDownloadPeak);
        std::printf("kept per article by structure: records %.0f (TArticle %zu bytes), strings %.0f, thread "
                    "records %.0f (TAThread %zu bytes), member lists %.0f, set keys %.0f, Articles/TopLevel/Rows %.0f, "
                    "bit sets %.1f; the Message-ID table and the rest of threading's own memory is the threading "
                    "peak above\n",
                    lastOpen.records, sizeof(TArticle), lastOpen.strings, lastOpen.threadRecords, sizeof(TAThread),
                    lastOpen.members, lastOpen.setKeys, lastOpen.lists, lastOpen.bitSets);
        {
            const auto& m = TThreadingPass::LastMemory;
            const double n = double(std::max<int64_t>(lastOpen.articles, 1));
            std::printf("the threading pass's own at its largest, per article: view %.1f, state %.1f, placing order "
                        "%.1f, Message-ID table %.1f, subjects %.1f, set keys %.1f, threads and top level %.1f\n",
                        double(m.View) / n, double(m.State) / n, double(m.Placed) / n, double(m.MessageIds) / n,
                        double(m.Subjects) / n, double(m.SetKeys) / n, double(m.Threads) / n);
        }
        std::printf("medians: GROUP to a sorted, threaded list %.3f s; bare receive (TCP_QUICKACK) %.3f s; "
                    "ratio %.2f (target at most 1.20)\n",
                    Median(openTimes), Median(bareTimes), Median(openTimes) / Median(bareTimes));
        std::printf("the same bytes parsed offline: %.3f s with the kill list and the score file, %.3f s "
                    "without\n",
                    parseScored, parsePlain);
        std::printf("longest event-loop stall during an open %.1f ms (target at most 50)\n",
                    *std::max_element(stalls.begin(), stalls.end()));
        std::printf("ThreadArticles alone %.3f s (target under 1 s); peak memory %.0f bytes per article "
                    "(target at most 320)\n",
                    Median(threadTimes), memories.front());
    }
    return 0;
}
