// The start of the program to a usable main window, with 20 servers, 500
// subscribed groups and 10 windows in [Opened], beside a bare Qt main window
// started the same way: each a process of its own, the two taking turns,
// timed from its start until its window was shown and its first events
// handled (it says so on its output, then quits). The program's start may
// take at most 1.5 times the bare one's.
//
// The bare window is this benchmark itself, started with "--bare".
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string selfPath;
std::string dataDir;
std::string homeDir;

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// 20 servers with 25 subscribed groups each; [Opened] names 8 servers, the
// folders window and a folder.
void MakeDataFolder()
{
    homeDir = MakeBenchDir("dovra-start-home");
    ::chmod(homeDir.c_str(), 0700);
    dataDir = homeDir + "data/";
    ::mkdir(dataDir.c_str(), 0700);
    std::string servers = "[Profiles]\r\ncount=20\r\nDefault=0\r\n";
    for (int s = 1; s <= 20; ++s)
        servers += std::to_string(s) + "=srv" + std::to_string(s) + ",news" + std::to_string(s) + ".example\r\n";
    Write(dataDir + "servers.ini", servers);
    for (int s = 1; s <= 20; ++s) {
        std::string newsrc;
        for (int g = 0; g < 25; ++g)
            newsrc += "comp.group" + std::to_string(g) + ".misc: 1-" + std::to_string(1000 + g) + "\n";
        Write(dataDir + "srv" + std::to_string(s) + ".newsrc", newsrc);
    }
    Write(dataDir + "folders.ini", "[Folders]\r\ncount=2\r\n1=Keep\r\n2=Queue\r\n[Queues]\r\nQueue=1\r\n");
    std::string opened = "[Opened]\r\nCount=10\r\n";
    for (int i = 1; i <= 8; ++i)
        opened += std::to_string(i) + "=S:srv" + std::to_string(i) + "\r\n";
    opened += "9=Folders\r\n10=F:Keep\r\n";
    Write(dataDir + "Dovra.ini", opened);
}

// Milliseconds from the start of one process until it says it is ready.
double RunOnce(const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(homeDir));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(homeDir));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(homeDir + "config"));
    env.insert(QStringLiteral("DOVRA_QUIT_AFTER_MS"), QStringLiteral("0"));
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    env.insert(QStringLiteral("DOVRA_REPORT_READY"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    // Usable: shown, its start-up steps run and its first events handled;
    // the exit that follows is not timed.
    while (!p.canReadLine())
        if (!p.waitForReadyRead(30000))
            std::abort();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        std::abort();
    return ms;
}

std::vector<double> bareMs, dovraMs;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The two starts take turns, each going first every other time, so that
// both meet the same load of the machine: a busy spell does not fall on
// one side only.
void BM_StartBareQtWindowAndDovra(benchmark::State& state)
{
    const QString bare = QString::fromStdString(selfPath);
    const QStringList bareArgs{QStringLiteral("--bare")};
    const QString dovra = QStringLiteral(DOVRA_EXE);
    const QStringList dovraArgs{QString::fromStdString("/d:" + dataDir)};
    bool bareFirst = true;
    for (auto _ : state) {
        double b = 0, d = 0;
        if (bareFirst) {
            b = RunOnce(bare, bareArgs);
            d = RunOnce(dovra, dovraArgs);
        } else {
            d = RunOnce(dovra, dovraArgs);
            b = RunOnce(bare, bareArgs);
        }
        bareFirst = !bareFirst;
        bareMs.push_back(b);
        dovraMs.push_back(d);
        state.SetIterationTime(d / 1000.0);
    }
    state.counters["bare_ms"] = Median(bareMs);
    state.counters["dovra_ms"] = Median(dovraMs);
}

BENCHMARK(BM_StartBareQtWindowAndDovra)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// A main window as plain as Qt makes it: an MDI area and a menu bar.
int Bare(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setCentralWidget(new QMdiArea(&w));
    w.menuBar()->addMenu(QStringLiteral("&Server"));
    w.resize(900, 640);
    w.show();
    QTimer::singleShot(0, &w, [&w] {
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        w.close();
    });
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return Bare(argc, argv);
    selfPath = argv[0];
    QCoreApplication app(argc, argv);
    MakeDataFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Medians: the machine's other work shows in the means.
    const double bare = Median(bareMs), dovra = Median(dovraMs);
    std::printf("start to a usable window, medians: bare Qt %.1f ms, Dovra %.1f ms, %.2f times (at most 1.50)\n",
                bare, dovra, bare > 0 ? dovra / bare : 0.0);
    std::filesystem::remove_all(homeDir);
    return 0;
}
