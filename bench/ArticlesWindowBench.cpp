// Opening the million-article group in the real articles window (offscreen,
// shown, painting as it goes): the time from GROUP to a shown, threaded and
// sorted list beside the bare receive of the same XOVER bytes, the longest
// gap between the ticks of a 1 ms timer while it happens (the longest
// event-loop stall), the time to paint a page after a jump to the end, the
// peak memory per article, and the time and longest stall of the commands
// that rebuild every row (re-thread, column sort, Threaded View, collapse
// and expand all).
//
// Targets: at most 1.2 times the bare receive; no stall of 50 ms or more,
// during the open or a command; a page in under 16 ms.
//
// Uses DOVRA_BENCH_GROUP, else the group ArticlesOpenBench fills
// (dovra.bench.mainroad2) when it is full; otherwise it streams a group of
// its own (dovra.bench.awindow) of
// DOVRA_BENCH_ARTICLES articles once. Needs the test servers.
#include "articles/ui/ArticlesDialogs.h"
#include "articles/ui/ArticlesWindow.h"
#include "bench/BenchSupport.h"
#include "bench/InnBench.h"
#include "bench/PoolConnect.h"
#include "controls/MyListView.h"
#include "frame/ConnectionPool.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "net/NNTP.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int32_t kArticles =
    std::getenv("DOVRA_BENCH_ARTICLES") ? std::atoi(std::getenv("DOVRA_BENCH_ARTICLES")) : 1000000;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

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

// Threads of one to eight articles, a binary set of twelve parts every 200
// articles, from a few hundred posters.
std::string Article(int32_t i, const std::string& group, const std::string& date)
{
    const int32_t root = i - i % 8;
    const bool set = i % 200 >= 188;
    std::string subject, refs;
    if (set) {
        subject = "pictures" + std::to_string(i / 200) + ".rar (" + std::to_string(i % 200 - 187) + "/12)";
    } else if (i == root) {
        subject = "Topic number " + std::to_string(i / 8) + " about the window";
    } else {
        subject = "Re: Topic number " + std::to_string(i / 8) + " about the window";
        refs = "<aw" + std::to_string(root) + ".bench@example.com>";
        if (i - 1 > root)
            refs += " <aw" + std::to_string(i - 1) + ".bench@example.com>";
    }
    const std::string id = "<aw" + std::to_string(i) + ".bench@example.com>";
    std::string a = "TAKETHIS " + id + "\r\nPath: bench.dovra.test!not-for-mail\r\n";
    a += "From: Poster " + std::to_string(i % 300) + " <p" + std::to_string(i % 300) + "@example.com>\r\n";
    a += "Newsgroups: " + group + "\r\nSubject: " + subject + "\r\nDate: " + date + "\r\nMessage-ID: " + id + "\r\n";
    if (!refs.empty())
        a += "References: " + refs + "\r\n";
    a += "Lines: 2\r\n\r\nA body line.\r\nAnother one.\r\n.\r\n";
    return a;
}

std::string ChooseGroup()
{
    if (const char* named = std::getenv("DOVRA_BENCH_GROUP"))
        return named;
    for (const char* filled : {"dovra.bench.mainroad2", "dovra.bench.mainroad"})
        if (GroupCount(filled) >= kArticles)
            return filled;
    const std::string own = "dovra.bench.awindow";
    const int64_t have = GroupCount(own);
    if (have >= kArticles)
        return own;
    if (have > 0) {
        std::fprintf(stderr, "%s holds %lld articles, fewer than %d: remove it to fill it again\n", own.c_str(),
                     (long long)have, kArticles);
        return {};
    }
    if (!NewInnGroup(own))
        return {};
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", std::gmtime(&now));
    std::fprintf(stderr, "filling %s with %d articles...\n", own.c_str(), kArticles);
    StreamArticles(kArticles, [&](int32_t i) { return Article(i, own, date); });
    for (int i = 0; i < 200 && GroupCount(own) < kArticles; ++i)
        ::usleep(100000);
    return GroupCount(own) >= kArticles ? own : std::string();
}

// The longest gap between the ticks of a 1 ms timer.
class TStallMeter {
public:
    TStallMeter()
    {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void Start()
    {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        timer_.start();
    }
    // The longest gap so far, without stopping.
    double SoFarMs() const { return double(longest_) / 1e6; }
    double LongestMs()
    {
        timer_.stop();
        return double(std::max(longest_, clock_.nsecsElapsed() - last_)) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longest_ = 0;
};

struct TRound {
    double bare = 0, shown = 0, stallMs = 0, receiveStallMs = 0, pageMs = 0, bytesPerArticle = 0;
    // The window's commands: time and the longest stall meanwhile.
    double rethread = 0, rethreadStallMs = 0, sort = 0, sortStallMs = 0, toggle = 0, toggleStallMs = 0;
    double collapse = 0, collapseStallMs = 0, expand = 0, expandStallMs = 0;
    int64_t articles = 0, rows = 0;
};

bool RunRound(const std::string& name, TConnectionPool& pool, TProfile& profile, TRound& r)
{
    int64_t bytes = 0, lines = 0;
    if (!BareXover(name, bytes, lines, r.bare))
        return false;
    if (!ConnectAhead(pool, profile))
        return false;
    TCancelArticlesDialogs dialogs;
    TGrpInfo group;
    group.Name = name;
    const int64_t before = StatusKb("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";
    auto window = std::make_unique<TArticlesWindow>(dialogs, nullptr, nullptr);
    window->Model().SetPool(&pool);
    window->Model().SetScoreSections(nullptr);
    window->Model().SetPlonker(nullptr);
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    TStallMeter stalls;
    stalls.Start();
    const auto t0 = Clock::now();
    window->doConnect(nullptr, profile, group, omNew);
    TMyListView& list = *window->Hdrs();
    while (window->Model().ConnectionHeld() || !window->Model().State().FirstLoadDone) {
        // Up to the end of the receive; the threading pass that ends it is
        // counted in the longest stall below.
        r.receiveStallMs = stalls.SoFarMs();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // The threading beside the event loop hands its rows over.
    while (window->Model().Lists().ThreadingInBackground())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Shown: the rows painted once after the last of them came.
    QCoreApplication::processEvents();
    list.viewport()->repaint();
    r.shown = Seconds(t0);
    r.stallMs = stalls.LongestMs();
    r.articles = int64_t(window->Model().Lists().Articles.size());
    r.rows = list.ItemCount();
    r.bytesPerArticle = r.articles ? double(StatusKb("VmHWM:") - before) * 1024.0 / double(r.articles) : 0;

    // A jump to the end, then one page painted.
    list.setFocus();
    list.FocusItem(list.ItemCount() - 1);
    QCoreApplication::processEvents();
    std::vector<double> pages;
    for (int i = 0; i < 5; ++i) {
        list.FocusItem(i % 2 ? list.ItemCount() - 1 - list.RowsPerPage() : list.ItemCount() - 1);
        const auto p0 = Clock::now();
        list.viewport()->repaint();
        pages.push_back(Seconds(p0) * 1000);
    }
    std::sort(pages.begin(), pages.end());
    r.pageMs = pages[pages.size() / 2];
    // The window's commands that rebuild every row: each runs beside the
    // event loop on a large view; the time is to the first page painted
    // after the hand-over, the stall the longest gap of the timer meanwhile.
    TArticleLists& lists = window->Model().Lists();
    auto timed = [&](const std::function<void()>& command, double& seconds, double& stallMs) {
        stalls.Start();
        const auto t = Clock::now();
        command();
        while (lists.ThreadingInBackground())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        list.viewport()->repaint();
        seconds = Seconds(t);
        stallMs = stalls.LongestMs();
    };
    // (Re)Thread articles, as the Group menu gives it.
    timed([&] { lists.SetThreaded(true, true); }, r.rethread, r.rethreadStallMs);
    // A click on the Subject column header, then on the Date column's.
    timed([&] { lists.HdrsColumnClick(scSubject, false); }, r.sort, r.sortStallMs);
    double dateSort = 0, dateStall = 0;
    timed([&] { lists.HdrsColumnClick(scDate, false); }, dateSort, dateStall);
    r.sort = std::max(r.sort, dateSort);
    r.sortStallMs = std::max(r.sortStallMs, dateStall);
    // Threaded View off and on again.
    double off = 0, offStall = 0;
    timed([&] { lists.SetThreaded(false, true); }, off, offStall);
    timed([&] { lists.SetThreaded(true, true); }, r.toggle, r.toggleStallMs);
    r.toggle = std::max(r.toggle, off);
    r.toggleStallMs = std::max(r.toggleStallMs, offStall);
    // Collapsing and expanding every thread: the list's count shrinks and
    // grows by the members.
    timed([&] { lists.SetAllExpanded(false); }, r.collapse, r.collapseStallMs);
    timed([&] { lists.SetAllExpanded(true); }, r.expand, r.expandStallMs);
    window.reset();
    return r.articles > 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    InitStartup({});
    const std::string dir = MakeBenchDir("dovra-bench-window");
    std::filesystem::create_directories(dir + "data");
    DataDir = dir;
    Settings = TSettings();
    Settings.MultiPartThreading = true;
    Settings.TZFromSettings = true;

    const std::string name = ChooseGroup();
    if (name.empty()) {
        std::fprintf(stderr, "INN or the benchmark group is not available\n");
        return 1;
    }
    TConnectionPool pool;
    TProfile profile;
    profile.Alias = "bench";
    profile.Host = "127.0.0.1";
    profile.Port = 119;
    const int rounds = std::getenv("DOVRA_BENCH_ROUNDS") ? std::atoi(std::getenv("DOVRA_BENCH_ROUNDS")) : 3;
    std::vector<TRound> all;
    for (int i = 0; i < rounds; ++i) {
        TRound r;
        if (!RunRound(name, pool, profile, r)) {
            std::fprintf(stderr, "round %d failed\n", i + 1);
            return 1;
        }
        std::printf("round %d: %lld articles (%lld rows): bare receive %.3f s, shown list %.3f s (ratio %.2f), "
                    "longest stall %.1f ms (%.1f ms during the receive), page after a jump to the end %.2f ms, "
                    "peak %.0f bytes/article\n"
                    "  commands (time, longest stall): re-thread %.3f s %.1f ms, column sort %.3f s %.1f ms, "
                    "threaded view off/on %.3f s %.1f ms, collapse all %.3f s %.1f ms, expand all %.3f s %.1f ms\n",
                    i + 1, (long long)r.articles, (long long)r.rows, r.bare, r.shown, r.shown / r.bare, r.stallMs,
                    r.receiveStallMs, r.pageMs, r.bytesPerArticle, r.rethread, r.rethreadStallMs, r.sort,
                    r.sortStallMs, r.toggle, r.toggleStallMs, r.collapse, r.collapseStallMs, r.expand,
                    r.expandStallMs);
        std::fflush(stdout);
        all.push_back(r);
    }
    auto median = [&](auto field) {
        std::vector<double> v;
        for (const TRound& r : all)
            v.push_back(field(r));
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double bare = median([](const TRound& r) { return r.bare; });
    const double shown = median([](const TRound& r) { return r.shown; });
    std::printf("group %s; medians: shown list %.3f s, bare receive %.3f s, ratio %.2f (target at most 1.20); "
                "longest stall %.1f ms (target under 50); page %.2f ms (target under 16); "
                "peak memory %.0f bytes per article (first round); longest stall of a command: re-thread %.1f ms, "
                "sort %.1f ms, threaded view %.1f ms, collapse/expand all %.1f ms (target under 50)\n",
                name.c_str(), shown, bare, shown / bare, median([](const TRound& r) { return r.stallMs; }),
                median([](const TRound& r) { return r.pageMs; }), all.front().bytesPerArticle,
                median([](const TRound& r) { return r.rethreadStallMs; }),
                median([](const TRound& r) { return r.sortStallMs; }),
                median([](const TRound& r) { return r.toggleStallMs; }),
                median([](const TRound& r) { return std::max(r.collapseStallMs, r.expandStallMs); }));
    std::filesystem::remove_all(dir);
    return 0;
}
