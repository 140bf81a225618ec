// A server's whole group list, 100,000 groups and more, from INN to a shown,
// sorted groups window, beside a bare socket reader that takes the same LIST
// reply and acknowledges promptly (TCP_QUICKACK set again after every read).
// The window should need at most 1.2 times the bare reader's time: fetch
// (Get Entire Newsgroup List), sort by name, and the list painted. The heap
// the window's groups take is printed per group.
//
// The groups (dovra.big.000000 to dovra.big.099999) are made once by
// scripts/test-servers.sh biggroups, which this runs; later runs find them.
// Needs the test servers (scripts/test-servers.sh start).
#include "bench/BenchSupport.h"
#include "bench/InnBench.h"
#include "controls/MyListView.h"
#include "frame/ConnectionPool.h"
#include "frame/GroupsWindowOpener.h"
#include "frame/ui/GroupsWindow.h"
#include "model/GroupRecords.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/IniFile.h"
#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kBigGroups = 100000;

bool EnsureBigGroups()
{
    static int state = 0; // 0 unknown, 1 ready, -1 failed
    if (state == 0) {
        std::string script =
            (std::filesystem::path(__FILE__).parent_path().parent_path() / "scripts" / "test-servers.sh")
                .string();
        state = std::system(("bash '" + script + "' biggroups").c_str()) == 0 ? 1 : -1;
    }
    return state == 1;
}

// LIST read as BareXover reads XOVER.
bool BareList(int64_t& bytes, int64_t& lines, int64_t& reads, double& seconds)
{
    TRawConn c;
    if (!c.Ok())
        return false;
    c.Line();
    c.Command("MODE READER");
    // The same GROUP as the window's first request, so that both send LIST
    // on a connection that has already answered one.
    c.Command("GROUP dovra.test");
    return BareReply(c, "LIST", bytes, lines, reads, seconds); // as the window sends it
}

// Every question answered Yes (fetch the whole list, sort all groups).
class TYesBoxes final : public IMessageBoxes {
public:
    int MessageDlg(std::string_view, TMsgDlgType, TMsgDlgButtons, std::string_view) override { return mrYes; }
    void ShowError(std::string_view text) override
    {
        std::fprintf(stderr, "error: %.*s\n", int(text.size()), text.data());
        ++Errors;
    }
    void ShowWarning(std::string_view) override {}
    bool InputQuery(std::string_view, std::string_view, std::string&, bool) override { return false; }
    void Beep(TBeep) override {}
    int Errors = 0;
};

class TNoArticlesOpener final : public IGroupsWindowOpener {
public:
    void OpenGroupWindow(TProfile&, TGrpInfo&, TGroupOpenMode) override {}
    void NewPost(TProfile&, const std::string&) override {}
    bool IsGroupShown(const TProfile&, const TGrpInfo&) override { return false; }
    bool ArticlesWindowOpen(const TProfile&) override { return false; }
    bool CloseArticlesWindows(const TProfile&) override { return true; }
    bool ProgramClosing() override { return false; }
    bool IgnoreNewsrcChanges() override { return false; }
};

struct TWindowRound {
    double Seconds = 0;
    double FetchSeconds = 0; // to the list's end, before the sort
    double SortSeconds = 0;
    size_t Groups = 0;
    double BytesPerGroup = 0;
};

// A groups window over a fresh data folder whose newsrc knows one group,
// opened as the program opens it: the group's count is got first, which
// leaves the connection open in the pool, as the bare reader's is when it
// sends LIST. Then Get Entire Newsgroup List, a click on the name column of
// the all-groups list, and that list painted.
bool WindowList(TWindowRound& round)
{
    const std::string dir = MakeBenchDir("dovra-grouplist");
    IniFile::ForgetAll();
    TStartupOptions o;
    o.Args = {"/d:" + dir};
    o.SystemShortDateFormat = "dd/MM/yy";
    InitStartup(o);
    Settings = TSettings();
    Settings.UpdateCountInterval = 0;
    Settings.AutoGetMsgCounts = true;
    {
        std::ofstream(dir + "srv.newsrc") << "dovra.test: 1-1\r\n";
    }
    TProfile profile;
    profile.Alias = "srv";
    profile.Host = "127.0.0.1";
    profile.Port = 119;
    profile.NewsRC = dir + "srv.newsrc";
    TYesBoxes boxes;
    SetBoxes(&boxes);
    TNoArticlesOpener opener;
    TConnectionPool pool;
    bool ok = false;
    {
        TGroupsWindow window(opener, pool, nullptr);
        window.resize(800, 600);
        window.show();
        window.OpenServer(profile);
        while (window.Model().Conversation().Busy())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
        const size_t heap0 = HeapInUse();
        const size_t groups0 = window.Model().Groups().AllGroups.size();

        QElapsedTimer clock;
        clock.start();
        window.Model().Execute(TGroupsCommand::ListAll);
        while (window.Model().Conversation().Busy())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        round.FetchSeconds = double(clock.nsecsElapsed()) / 1e9;
        window.Model().ColumnClicked(TGroupsTab::All, 0, {});
        round.SortSeconds = double(clock.nsecsElapsed()) / 1e9 - round.FetchSeconds;
        window.AllList()->viewport()->repaint();
        QApplication::processEvents();
        round.Seconds = double(clock.nsecsElapsed()) / 1e9;

        round.Groups = window.Model().Groups().AllGroups.size();
        const size_t heap1 = HeapInUse();
        round.BytesPerGroup = round.Groups > groups0
                                  ? double(heap1 > heap0 ? heap1 - heap0 : 0) / double(round.Groups - groups0)
                                  : 0;
        ok = boxes.Errors == 0 && window.AllList()->ItemCount() == int(round.Groups) &&
             window.Model().SortState().Column == 0;
        window.Model().Groups().NewsrcDirty = false; // nothing to write on the way out
        window.hide();
    }
    SetBoxes(nullptr);
    std::filesystem::remove_all(dir);
    return ok;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::vector<double> bareTimes, windowTimes, fetchTimes, sortTimes, bytesPerGroup;
int64_t listLines = 0, listBytes = 0, bareReads = 0;
size_t windowGroups = 0;

// Each round runs the bare reader and then the window, so that both meet the
// same load on the machine; the iteration time is the window's.
void BM_ListBareThenWindow(benchmark::State& state)
{
    if (!EnsureBigGroups()) {
        state.SkipWithError("INN or its big groups are not available");
        return;
    }
    for (auto _ : state) {
        double bare = 0;
        TWindowRound round;
        if (!BareList(listBytes, listLines, bareReads, bare) || !WindowList(round)) {
            state.SkipWithError("transfer failed");
            return;
        }
        // The window holds every listed group (and the newsrc's one).
        if (listLines < int64_t(kBigGroups) || round.Groups < size_t(listLines)) {
            state.SkipWithError("the window did not get the whole list");
            return;
        }
        bareTimes.push_back(bare);
        windowTimes.push_back(round.Seconds);
        fetchTimes.push_back(round.FetchSeconds);
        sortTimes.push_back(round.SortSeconds);
        bytesPerGroup.push_back(round.BytesPerGroup);
        windowGroups = round.Groups;
        state.SetIterationTime(round.Seconds);
    }
    state.counters["groups"] = double(windowGroups);
    state.counters["MB"] = double(listBytes) / 1e6;
    state.counters["bare_s"] = Median(bareTimes);
    state.counters["window_s"] = Median(windowTimes);
    state.counters["ratio"] = Median(windowTimes) / Median(bareTimes);
    state.counters["bytes_per_group"] = Median(bytesPerGroup);
    state.counters["bare_reads"] = double(bareReads);
}

BENCHMARK(BM_ListBareThenWindow)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!bareTimes.empty()) {
        for (size_t i = 0; i < bareTimes.size(); ++i)
            std::printf("round %zu: bare reader %.3f s, window %.3f s (list %.3f s, sort %.3f s), "
                        "%.0f bytes per group\n",
                        i + 1, bareTimes[i], windowTimes[i], fetchTimes[i], sortTimes[i], bytesPerGroup[i]);
        std::printf("LIST of %lld groups (%.1f MB), medians: bare reader (TCP_QUICKACK) %.3f s, "
                    "shown sorted window %.3f s, ratio %.2f (target at most 1.20); "
                    "memory %.0f bytes per group\n",
                    (long long)listLines, double(listBytes) / 1e6, Median(bareTimes), Median(windowTimes),
                    Median(windowTimes) / Median(bareTimes), Median(bytesPerGroup));
        // INN writes the list in small pieces; a reader that is always
        // waiting takes each on its own, which costs it more than a later,
        // larger read would.
        std::printf("the bare reader took the last list in %lld reads (%.1f KB each)\n", (long long)bareReads,
                    bareReads ? double(listBytes) / double(bareReads) / 1e3 : 0.0);
    }
    return 0;
}
