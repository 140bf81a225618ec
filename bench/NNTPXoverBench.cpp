// Receiving a large group's overview from INN: the NNTP client (received and
// split into lines) beside a bare socket reader that acknowledges promptly,
// the fastest way to take the same bytes. The client should need at most
// 1.1 times the bare reader's time.
//
// The group is filled once with 200,000 articles streamed straight to innd
// (MODE STREAM, TAKETHIS); later runs find it full and skip the filling.
// Needs the test servers (scripts/test-servers.sh start).
#include "model/GroupRecords.h"
#include "net/NNTP.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* const kGroup = "dovra.bench.xover";
constexpr int32_t kArticles = 200000;

// A blocking loopback connection with a line reader, for the filler and the
// bare reader.
class TRawConn {
public:
    explicit TRawConn(uint16_t port = 119)
    {
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(Fd);
            Fd = -1;
        }
    }
    ~TRawConn()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    bool Ok() const { return Fd >= 0; }
    void Send(const std::string& s)
    {
        size_t done = 0;
        while (done < s.size()) {
            ssize_t n = ::send(Fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += size_t(n);
        }
    }
    std::string Line()
    {
        while (true) {
            size_t lf = Buf.find('\n');
            if (lf != std::string::npos) {
                std::string l = Buf.substr(0, lf);
                Buf.erase(0, lf + 1);
                if (!l.empty() && l.back() == '\r')
                    l.pop_back();
                return l;
            }
            char tmp[65536];
            ssize_t n = ::recv(Fd, tmp, sizeof tmp, 0);
            if (n <= 0)
                return {};
            Buf.append(tmp, size_t(n));
        }
    }
    std::string Command(const std::string& c)
    {
        Send(c + "\r\n");
        return Line();
    }

    int Fd = -1;
    std::string Buf;
};

// The group's article count from GROUP, -1 when there is no such group.
int64_t GroupCount()
{
    TRawConn c;
    if (!c.Ok())
        return -1;
    c.Line();
    c.Command("MODE READER");
    std::string r = c.Command(std::string("GROUP ") + kGroup);
    if (r.rfind("211 ", 0) != 0)
        return -1;
    return std::atoll(r.c_str() + 4);
}

std::string ArticleText(int32_t i, const std::string& run, const std::string& date)
{
    std::string id = "<xb" + std::to_string(i) + "." + run + "@bench.dovra.test>";
    std::string parent = "<xb" + std::to_string(i / 10) + "." + run + "@bench.dovra.test>";
    std::string a;
    a += "Path: bench.dovra.test!not-for-mail\r\n";
    a += "From: Benchmark Poster <poster" + std::to_string(i % 97) + "@bench.dovra.test>\r\n";
    a += std::string("Newsgroups: ") + kGroup + "\r\n";
    a += "Subject: Re: overview benchmark article " + std::to_string(i) + " of the big group\r\n";
    a += "Date: " + date + "\r\n";
    a += "Message-ID: " + id + "\r\n";
    a += "References: " + parent + "\r\n";
    a += "Lines: 1\r\n\r\n";
    a += "Body of article " + std::to_string(i) + ".\r\n.\r\n";
    return "TAKETHIS " + id + "\r\n" + a;
}

// Streams the missing articles to innd, reading its replies as it goes.
bool FillGroup(int64_t have)
{
    std::string script = (std::filesystem::path(__FILE__).parent_path().parent_path() /
                          "scripts" / "test-servers.sh")
                             .string();
    if (std::system(("bash '" + script + "' newgroup " + kGroup).c_str()) != 0)
        return false;
    TRawConn c;
    if (!c.Ok())
        return false;
    c.Line();
    if (c.Command("MODE STREAM").rfind("203", 0) != 0) {
        std::fprintf(stderr, "innd refused MODE STREAM\n");
        return false;
    }
    int32_t missing = int32_t(kArticles - std::max<int64_t>(have, 0));
    std::string run = std::to_string(std::time(nullptr));
    char date[64];
    std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", std::gmtime(&now));
    std::fprintf(stderr, "filling %s with %d articles...\n", kGroup, missing);
    int32_t sent = 0, replies = 0, accepted = 0;
    std::string out;
    size_t outHead = 0;
    std::string in;
    while (replies < missing) {
        while (sent < missing && out.size() - outHead < (1 << 20)) {
            out += ArticleText(sent, run, date);
            ++sent;
        }
        pollfd p{c.Fd, short(POLLIN | (outHead < out.size() ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 30000) <= 0)
            return false;
        if (p.revents & POLLOUT) {
            ssize_t n = ::send(c.Fd, out.data() + outHead, out.size() - outHead, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            outHead += size_t(n);
            if (outHead == out.size()) {
                out.clear();
                outHead = 0;
            }
        }
        if (p.revents & POLLIN) {
            char tmp[65536];
            ssize_t n = ::recv(c.Fd, tmp, sizeof tmp, 0);
            if (n <= 0)
                return false;
            in.append(tmp, size_t(n));
            size_t lf, start = 0;
            while ((lf = in.find('\n', start)) != std::string::npos) {
                ++replies;
                accepted += in.compare(start, 3, "239") == 0;
                start = lf + 1;
            }
            in.erase(0, start);
        }
    }
    std::fprintf(stderr, "innd accepted %d of %d\n", accepted, missing);
    return accepted > 0;
}

bool EnsureFilled()
{
    static int state = 0; // 0 unknown, 1 ready, -1 failed
    if (state == 0) {
        int64_t have = GroupCount();
        if (have >= kArticles)
            state = 1;
        else
            state = FillGroup(have) && GroupCount() >= kArticles ? 1 : -1;
    }
    return state == 1;
}

struct TRange {
    int32_t First = 0, Last = 0;
};

// A bare reader: one read of up to 1 MiB at a time, TCP_QUICKACK set again
// after every read, stopping at the terminating "." line.
bool BareXover(int64_t& bytes, int64_t& lines, double& seconds)
{
    TRawConn c;
    if (!c.Ok())
        return false;
    c.Line();
    c.Command("MODE READER");
    std::string g = c.Command(std::string("GROUP ") + kGroup);
    TRange r;
    if (std::sscanf(g.c_str(), "211 %*d %d %d", &r.First, &r.Last) != 2)
        return false;
    std::vector<char> buf(1 << 20);
    auto t0 = std::chrono::steady_clock::now();
    c.Send("XOVER " + std::to_string(r.First) + "-" + std::to_string(r.Last) + "\r\n");
    bytes = lines = 0;
    char tail[5] = {0, 0, 0, 0, 0};
    while (true) {
        ssize_t n = ::recv(c.Fd, buf.data(), buf.size(), 0);
        if (n <= 0)
            return false;
        int one = 1;
        ::setsockopt(c.Fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        bytes += n;
        for (const char* p = buf.data(); (p = static_cast<const char*>(
                                               std::memchr(p, '\n', size_t(buf.data() + n - p))));
             ++p)
            ++lines;
        // The last five bytes received, for the "\r\n.\r\n" ending.
        for (ssize_t i = std::max<ssize_t>(0, n - 5); i < n; ++i) {
            std::memmove(tail, tail + 1, 4);
            tail[4] = buf[size_t(i)];
        }
        if (std::memcmp(tail, "\r\n.\r\n", 5) == 0)
            break;
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    lines -= 2; // the status line and the "." line
    return true;
}

// The client: connect, GROUP, then XOVER of the whole group, every line taken
// out of the receive buffer with NextDataLine.
bool ClientXover(int64_t& bytes, int64_t& lines, double& seconds)
{
    TProfile profile;
    profile.Host = "127.0.0.1";
    profile.Port = 119;
    TNNTP conn;
    conn.Server = &profile;
    conn.SetInUse(true);
    bool done = false, failed = false;
    int64_t count = 0, lineBytes = 0;
    QElapsedTimer clock;
    conn.OnError = [&](TLineSock&, int32_t code, const std::string& msg) {
        std::fprintf(stderr, "client error %d %s\n", code, msg.c_str());
        failed = true;
    };
    conn.OnBanner = [&](TNNTP& c) { c.SelectGroup(kGroup); };
    conn.OnGroup = [&](TNNTP& c) {
        clock.start();
        c.Xover(c.First, c.Last, true);
    };
    conn.OnData = [&](TNNTP& c) {
        std::string_view line;
        TDataLine r;
        while ((r = c.NextDataLine(line)) == TDataLine::Line) {
            ++count;
            lineBytes += int64_t(line.size());
        }
        if (r == TDataLine::End) {
            c.State = nsReady;
            done = true;
        }
    };
    conn.Connect();
    while (!done && !failed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    seconds = double(clock.nsecsElapsed()) / 1e9;
    bytes = conn.BytesReceived;
    lines = count;
    benchmark::DoNotOptimize(lineBytes);
    return done;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::vector<double> bareTimes, clientTimes;

// Each round runs the bare reader and then the client, so that both meet the
// same load on the machine; the iteration time is the client's.
void BM_XoverBareThenClient(benchmark::State& state)
{
    if (!EnsureFilled()) {
        state.SkipWithError("INN or the benchmark group is not available");
        return;
    }
    int64_t bareBytes = 0, bareLines = 0, bytes = 0, lines = 0;
    for (auto _ : state) {
        double bare = 0, client = 0;
        if (!BareXover(bareBytes, bareLines, bare) || !ClientXover(bytes, lines, client)) {
            state.SkipWithError("transfer failed");
            return;
        }
        // (The client counts the bytes from the read that brought the status
        // line on; the lines must agree.)
        if (bareLines != lines) {
            state.SkipWithError("the two readers got different replies");
            return;
        }
        bareTimes.push_back(bare);
        clientTimes.push_back(client);
        state.SetIterationTime(client);
    }
    state.counters["lines"] = double(lines);
    state.counters["MB"] = double(bareBytes) / 1e6;
    state.counters["bare_s"] = Median(bareTimes);
    state.counters["client_s"] = Median(clientTimes);
    state.counters["ratio"] = Median(clientTimes) / Median(bareTimes);
}

BENCHMARK(BM_XoverBareThenClient)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!bareTimes.empty()) {
        for (size_t i = 0; i < bareTimes.size(); ++i)
            std::printf("round %zu: bare reader %.3f s, client %.3f s\n", i + 1, bareTimes[i],
                        clientTimes[i]);
        std::printf("XOVER of %d overview lines, medians: bare reader (TCP_QUICKACK) %.3f s, "
                    "client %.3f s, ratio %.2f (target at most 1.10)\n",
                    kArticles, Median(bareTimes), Median(clientTimes),
                    Median(clientTimes) / Median(bareTimes));
    }
    return 0;
}
