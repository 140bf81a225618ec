// Decoding a 500-part uuencoded binary fetched from INN with the batch
// (TBatch, its steps posted to the event loop, one ARTICLE per part over a
// pool connection made ahead), beside the bare receive of the same
// articles on a plain socket that acknowledges promptly: one blocking
// ARTICLE after another, as the batch asks, and every ARTICLE sent at once,
// the fastest way to take the same bytes. The decode should need at most
// 1.3 times the bare receive's time. Each round checks the decoded file
// against the bytes posted.
//
// The group is filled once (MODE STREAM, TAKETHIS); later runs find it full.
// Needs the test servers (scripts/test-servers.sh start).
#include "articles/Batch.h"
#include "bench/InnBench.h"
#include "bench/PoolConnect.h"
#include "frame/ConnectionPool.h"
#include "model/Article.h"
#include "model/GroupRecords.h"
#include "model/Settings.h"
#include "net/NNTP.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Posted articles name this group in their Newsgroups header, and both bare receives and the batch
// select it, so all of them read the same articles.
const char* const kGroup = "dovra.bench.decode";
constexpr int32_t kParts = 500;
// A multiple of 3 bytes per line keeps padding out of the encoding: 45 bytes become 60 characters
// plus the length character and CRLF, so 150 lines take 9450 bytes for 6750 of data.
constexpr int32_t kLinesPerPart = 150; // 45 bytes each: about 9 KB per article

// The file to post, 3,375,000 bytes from a xorshift generator with a fixed seed. Each run must
// produce identical bytes, because a group filled by an earlier run is compared with them; another
// seed or part size no longer matches what the group holds.
std::string Data()
{
    std::string d(size_t(kParts) * kLinesPerPart * 45, '\0');
    uint32_t x = 2463534242u;
    for (char& c : d) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x & 0xFF);
    }
    return d;
}

// One uuencoded line without its line end: a length character, then four characters for every
// three bytes. "Cat" splits into the 6-bit values 16, 54, 5 and 52 and gives "#0V%T", where "#" is
// the length 3 plus 32.
std::string UULine(std::string_view bytes)
{
    // Zero becomes a backquote instead of the space that 0 + 32 would give, so no line contains or
    // ends in spaces.
    auto enc = [](unsigned v) { return char(v ? (v & 63) + 32 : '`'); };
    std::string l(1, enc(unsigned(bytes.size())));
    for (size_t k = 0; k < bytes.size(); k += 3) {
        // A last group of one or two bytes is filled up with zeros; the length character tells the
        // decoder how many bytes count.
        unsigned char b[3] = {0, 0, 0};
        for (size_t j = 0; j < 3 && k + j < bytes.size(); ++j)
            b[j] = static_cast<unsigned char>(bytes[k + j]);
        l += enc(b[0] >> 2);
        l += enc(((b[0] & 3) << 4) | (b[1] >> 4));
        l += enc(((b[1] & 15) << 2) | (b[2] >> 6));
        l += enc(b[2] & 63);
    }
    return l;
}

// PartNumbers reads the part number back from between " (" and "/", so the two must change
// together.
std::string Subject(int32_t part)
{
    return "bench.bin (" + std::to_string(part) + "/" + std::to_string(kParts) + ")";
}

// Depends on the part number alone, so the posted article and the TArticle built for the batch
// carry the same ID.
std::string MessageId(int32_t part)
{
    return "<decode" + std::to_string(part) + "@bench.dovra.test>";
}

// The whole TAKETHIS command for one part. The index i counts from 0 and the part number from 1: i
// = 0 posts part 1 with data bytes 0 to 6749, i = 1 posts part 2 from byte 6750.
std::string ArticleText(int32_t i, const std::string& data)
{
    const int32_t part = i + 1;
    std::string a = "Path: bench.dovra.test!not-for-mail\r\nFrom: Poster <p@bench.dovra.test>\r\n";
    a += std::string("Newsgroups: ") + kGroup + "\r\n";
    a += "Subject: " + Subject(part) + "\r\nDate: Sat, 26 Dec 2026 10:00:00 +0000\r\n";
    a += "Message-ID: " + MessageId(part) + "\r\nLines: " + std::to_string(kLinesPerPart) + "\r\n\r\n";
    // The begin line stands in the first part alone and the end line in the last, so the parts
    // form one file when joined in order.
    if (part == 1)
        a += "begin 644 bench.bin\r\n";
    const size_t from = size_t(i) * kLinesPerPart * 45;
    for (int32_t l = 0; l < kLinesPerPart; ++l) {
        std::string line = UULine(std::string_view(data).substr(from + size_t(l) * 45, 45));
        // NNTP doubles a leading dot, since a lone dot ends the article. The first character is
        // the line's length: "M" for 45 bytes, while a length of 14 would give a dot.
        if (line[0] == '.')
            line.insert(0, 1, '.');
        a += line + "\r\n";
    }
    // The backquote is a line of length zero, which closes the data before "end".
    if (part == kParts)
        a += "`\r\nend\r\n";
    return "TAKETHIS " + MessageId(part) + "\r\n" + a + ".\r\n";
}

// Makes sure the group holds at least kParts articles, going by the server's count and not by
// their content. A ready or failed count is remembered for the second benchmark run; a failure to
// create the group is not, so the next call tries again.
bool EnsureFilled(const std::string& data)
{
    static int state = 0; // 0 unknown, 1 ready, -1 failed
    if (state == 0) {
        int64_t have = GroupCount(kGroup);
        if (have < kParts) {
            if (!NewInnGroup(kGroup))
                return false;
            // The Message-IDs are fixed: what a run before put there is refused.
            StreamArticles(kParts, [&](int32_t i) { return ArticleText(i, data); });
            // Counted afresh after streaming, because this number decides whether the filling
            // worked.
            have = GroupCount(kGroup);
        }
        state = have >= kParts ? 1 : -1;
    }
    return state == 1;
}

// The article numbers of the parts, from the group's overview.
std::map<int32_t, int32_t> PartNumbers()
{
    // Maps part number to article number. It stays empty when the overview can't be read, which
    // the caller notices by the size.
    std::map<int32_t, int32_t> numbers;
    std::string overview;
    int64_t bytes = 0, lines = 0;
    double seconds = 0;
    if (!BareXover(kGroup, bytes, lines, seconds, &overview))
        return numbers;
    std::istringstream in(overview);
    std::string line;
    std::getline(in, line); // the status line
    while (std::getline(in, line)) {
        // An overview line starts with the article number and a tab, then the subject. Lines
        // without a tab, such as a closing dot, are skipped.
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        // If " (" isn't found, the second search starts at npos and fails too, so both results can
        // be tested together afterwards.
        const size_t open = line.find(" (", tab), slash = line.find('/', open);
        if (open == std::string::npos || slash == std::string::npos)
            continue;
        // atoi stops at the first character that is no digit: "12", a tab and "bench.bin (7/500)"
        // store 12 under part 7. If a part occurs twice, the later line wins.
        numbers[std::atoi(line.c_str() + open + 2)] = std::atoi(line.c_str());
    }
    return numbers;
}

// The window's side of the batch, as far as a decode over the network asks
// for it: steps posted to the event loop, the job on a pool connection.
class TBenchHost final : public IBatchHost {
public:
    // A zero timer runs the step from the event loop after the current call has returned, so steps
    // don't nest and the loop in the benchmark must keep turning.
    void PostStep(std::function<void()> F) override { QTimer::singleShot(0, qApp, std::move(F)); }
    bool NetworkWork() override { return true; }
    // Takes a connection from the pool and hands it to the batch once the group is selected. The
    // callbacks are set before SelectGroup, so they are in place for whatever answer comes.
    void StartBatchJob(TArticle&) override
    {
        TNNTP& conn = Pool.AcquireNNTP(Profile, nullptr);
        conn.Job = njBatch;
        conn.OnData = [this](TNNTP& c) { Batch->BatchData(c); };
        conn.OnError = [this](TLineSock& s, int32_t code, const std::string& msg) {
            auto& c = static_cast<TNNTP&>(s);
            // 423 and 430 mean that the server lacks this article, while the connection still
            // works. The reply is closed and the batch told; any other code stops the whole batch.
            if (code == 423 || code == 430) {
                c.EndReply();
                Batch->ArticleMissing(c);
                return;
            }
            Error = msg;
            Batch->KillBatch();
        };
        auto ready = [this](TNNTP& c) { Batch->BatchJob(c); };
        conn.OnGroup = ready;
        // A connection kept from an earlier job may still have the group selected. No GROUP reply
        // would come then to call OnGroup, so the job starts directly.
        if (conn.GroupName != kGroup)
            conn.SelectGroup(kGroup);
        else
            ready(conn);
    }
    // Marks the connection free and leaves it open for the next job; null is accepted.
    void ReleaseBatchConnection(TNNTP* C) override
    {
        if (C)
            C->SetInUse(false);
    }
    bool FetchByMessageId() override { return false; }
    bool ReadLocalText(TArticle&, std::string&) override { return false; }
    bool AppendToTarget(const TFolderInfo&, TArticle&, std::string_view) override { return false; }
    TMailboxKind FolderKind() override { return TMailboxKind(0); }
    bool StoreBody(TArticle&, std::string_view) override { return false; }
    void MarkRead(TArticle& A, bool Read) override { A.SetRead(Read); }
    void MarkDeleted(TArticle& A) override { A.SetDeleted(true); }
    void RefreshArticle(TArticle&) override {}
    void RefreshQueueFrom(int32_t) override {}
    void QueueChanged() override {}
    void ShowGauge(std::string_view, int32_t, int32_t) override {}
    // Shares Error with the connection's failures, so either kind fails the round.
    void ShowError(std::string_view Text) override { Error = std::string(Text); }
    void BatchEnded(TBatchMode, std::string_view Message) override { Ended = std::string(Message); }
    void PostNextQueued(TArticle&) override {}
    bool IsMine(const TArticle&) override { return false; }
    std::string CancelGroup() override { return kGroup; }
    void LaunchFile(const std::string&) override {}

    TConnectionPool Pool;
    TProfile Profile;
    // Not owned: set for each round and null between rounds. The callbacks look it up through the
    // host when they run, so they reach the batch of the current round.
    TBatch* Batch = nullptr;
    std::string Error, Ended;
};

// A file that can't be opened gives an empty string, which then fails the comparison with the
// posted data.
std::string ReadFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes a copy, as it sorts. An even count averages the middle two: 1, 2, 3, 4 gives 2.5; an empty
// list gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Seconds, one entry per verified round, with the same index in all three lists.
struct TTimes {
    std::vector<double> bare, pipelined, decode;
};
std::map<bool, TTimes> times; // by smart decode

// A reader connection with Nagle off, as the program's own.
bool StartReader(TRawConn& c)
{
    if (!c.Ok())
        return false;
    // The greeting must be read first, or it would be taken for the reply to MODE READER and every
    // later reply would be off by one.
    c.Line();
    c.Command("MODE READER");
    int on = 1;
    ::setsockopt(c.Fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

// The bare receive: GROUP, then ARTICLE for each part in turn, each reply
// read into one buffer kept for the run until its "." line, TCP_QUICKACK
// set again after every read.
bool BareReceive(const std::vector<int32_t>& Numbers, int64_t& Bytes, double& Seconds)
{
    TRawConn c;
    if (!StartReader(c))
        return false;
    std::vector<char> buf(1 << 20);
    QElapsedTimer clock;
    clock.start();
    if (c.Command(std::string("GROUP ") + kGroup).rfind("211 ", 0) != 0)
        return false;
    Bytes = 0;
    for (int32_t n : Numbers) {
        c.Send("ARTICLE " + std::to_string(n) + "\r\n");
        // The last five bytes received, kept across reads because the end mark can be split: after
        // a read ending in CR LF dot, the next CR LF completes it. It starts afresh for each
        // article.
        char tail[5] = {0, 0, 0, 0, 0};
        while (std::memcmp(tail, "\r\n.\r\n", 5) != 0) {
            const ssize_t got = ::recv(c.Fd, buf.data(), buf.size(), 0);
            if (got <= 0)
                return false;
            // The kernel may fall back to delayed acknowledgements by itself, so setting this once
            // per connection would not last.
            int one = 1;
            ::setsockopt(c.Fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            Bytes += got;
            // Nothing follows the end mark, since the next ARTICLE is sent after it, so the last
            // five bytes of a read are enough to look at.
            for (ssize_t i = std::max<ssize_t>(0, got - 5); i < got; ++i) {
                std::memmove(tail, tail + 1, 4);
                tail[4] = buf[size_t(i)];
            }
        }
    }
    Seconds = double(clock.nsecsElapsed()) / 1e9;
    return true;
}

// The fastest bare receive: every ARTICLE sent at once, the replies read
// as they come, counted by their "." lines.
bool BarePipelined(const std::vector<int32_t>& Numbers, int64_t& Bytes, double& Seconds)
{
    TRawConn c;
    if (!StartReader(c))
        return false;
    // Four extra bytes leave room for the carried tail in front of a full 1 MiB read.
    std::vector<char> buf((1 << 20) + 4, '\0');
    QElapsedTimer clock;
    clock.start();
    if (c.Command(std::string("GROUP ") + kGroup).rfind("211 ", 0) != 0)
        return false;
    std::string commands;
    for (int32_t n : Numbers)
        commands += "ARTICLE " + std::to_string(n) + "\r\n";
    c.Send(commands);
    Bytes = 0;
    // Four bytes are carried, one less than the end mark: enough to complete a split mark, too few
    // to count a whole one twice.
    size_t ends = 0, carry = 0; // the last bytes of the read before
    while (ends < Numbers.size()) {
        const ssize_t got = ::recv(c.Fd, buf.data() + carry, buf.size() - carry, 0);
        if (got <= 0)
            return false;
        int one = 1;
        ::setsockopt(c.Fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        // Counts new bytes without the carried ones, so the total can be compared with
        // BareReceive's.
        Bytes += got;
        const std::string_view chunk(buf.data(), carry + size_t(got));
        for (size_t at = chunk.find("\r\n.\r\n"); at != std::string_view::npos;
             at = chunk.find("\r\n.\r\n", at + 5))
            ++ends;
        carry = std::min<size_t>(4, chunk.size());
        // The chunk is a view into this same buffer, so the tail moves to the front after the
        // search is done; memmove, because a short chunk can overlap its target.
        std::memmove(buf.data(), chunk.data() + chunk.size() - carry, carry);
    }
    Seconds = double(clock.nsecsElapsed()) / 1e9;
    return true;
}

void BM_DecodeAgainstBareReceive(benchmark::State& state)
{
    const bool smart = state.range(0) != 0;
    const std::string data = Data();
    if (!EnsureFilled(data)) {
        state.SkipWithError("INN or the benchmark group is not available");
        return;
    }
    const std::map<int32_t, int32_t> numbers = PartNumbers();
    if (int32_t(numbers.size()) != kParts) {
        state.SkipWithError("the group does not hold the 500 parts");
        return;
    }
    // The map is sorted by part, so the bare receives ask for the articles in part order, whatever
    // order the server numbered them in.
    std::vector<int32_t> order;
    for (const auto& [part, number] : numbers)
        order.push_back(number);

    // The process id keeps runs at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("dovra-decode-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "temp");
    Settings = TSettings();
    Settings.XferTimeOut = 30000;

    TBenchHost host;
    host.Profile.Alias = "inn";
    host.Profile.Host = "127.0.0.1";
    host.Profile.Port = 119;
    // Done before any clock starts, so the decode time doesn't include connecting and logging on.
    if (!ConnectAhead(host.Pool, host.Profile)) {
        state.SkipWithError("no connection to INN");
        return;
    }
    TArenaPtr arena = TArenaPtr::Create();
    std::vector<std::unique_ptr<TArticle>> arts;
    for (const auto& [part, number] : numbers) {
        arts.push_back(std::make_unique<TArticle>(arena));
        TArticle& a = *arts.back();
        a.SetSubject(Subject(part));
        a.SetMessageId(MessageId(part));
        a.Number = number;
        a.PartNumber = part;
        a.MultipartState = msComplete;
        a.Lines = kLinesPerPart;
        // An estimate of 64 bytes per line, 9600 in all, close to the 9450 bytes of encoded lines.
        a.Bytes = int32_t(kLinesPerPart * 64);
    }

    int64_t bareBytes = 0;
    for (auto _ : state) {
        double bare = 0, pipelined = 0;
        int64_t pipelinedBytes = 0;
        // Both receives fetch the same articles, so unequal byte counts mean that one of them
        // misread the stream, and its time would be worthless.
        if (!BareReceive(order, bareBytes, bare) || !BarePipelined(order, pipelinedBytes, pipelined) ||
            pipelinedBytes != bareBytes) {
            state.SkipWithError("the bare receive failed");
            return;
        }
        // The file of the round before has the same content; left in place, it could pass the
        // check for a decode that wrote nothing.
        fs::remove(dir / "out" / "bench.bin");
        TBatch b(host);
        host.Batch = &b;
        host.Ended.clear();
        b.OutDir = (dir / "out").string() + "/";
        b.StateDir = (dir / "temp").string() + "/";
        b.UseSmartDecode = smart;
        b.SetMode(bmDecode);
        for (auto& a : arts) {
            // The article objects serve all rounds, so the queue position from the last batch is
            // reset before they are queued again.
            a->QueuePos = -1;
            b.Append(a.get());
        }
        QElapsedTimer clock;
        clock.start();
        // The steps run from the event loop, so it is turned here until the batch stops;
        // WaitForMoreEvents sleeps between events instead of spinning.
        b.StartBatch(true);
        while (b.Running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double decode = double(clock.nsecsElapsed()) / 1e9;
        // The batch goes out of scope at the end of this round, so the host lets go of it first.
        host.Batch = nullptr;
        // A round counts when no error was noted, the batch ended with exactly this message and
        // the file equals the posted bytes.
        if (!host.Error.empty() || host.Ended != "1 files decoded." ||
            ReadFile((dir / "out" / "bench.bin").string()) != data) {
            state.SkipWithError(("the decode failed: " + host.Error + " " + host.Ended).c_str());
            return;
        }
        times[smart].bare.push_back(bare);
        times[smart].pipelined.push_back(pipelined);
        times[smart].decode.push_back(decode);
        // An iteration also holds the two bare receives and the file check, so the decode time
        // alone is reported by hand.
        state.SetIterationTime(decode);
    }
    fs::remove_all(dir);
    state.counters["MB"] = double(bareBytes) / 1e6;
    state.counters["bare_ms"] = Median(times[smart].bare) * 1e3;
    state.counters["decode_ms"] = Median(times[smart].decode) * 1e3;
    // The ratio of two medians, not the median of the rounds' ratios, so one slow round on either
    // side has little effect.
    state.counters["ratio"] = Median(times[smart].decode) / Median(times[smart].bare);
    state.counters["pipelined_ms"] = Median(times[smart].pipelined) * 1e3;
    state.counters["ratio_pipelined"] = Median(times[smart].decode) / Median(times[smart].pipelined);
}

// Runs once with smart decode off and once on. Seven rounds, an odd number, make the median a
// measured time.
BENCHMARK(BM_DecodeAgainstBareReceive)
    ->ArgName("smart")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the benchmarks run, as the posted steps and the sockets need its event
    // loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Prints off before on. A variant with no finished round has no entry and gets no line.
    for (const auto& [smart, t] : times)
        std::printf("%d parts decoded (smart decode %s), medians: bare receive %.1f ms (all commands sent "
                    "at once %.1f ms), decode %.1f ms, ratio %.2f (%.2f against the pipelined receive; "
                    "target at most 1.30)\n",
                    kParts, smart ? "on" : "off", Median(t.bare) * 1e3, Median(t.pipelined) * 1e3,
                    Median(t.decode) * 1e3, Median(t.decode) / Median(t.bare),
                    Median(t.decode) / Median(t.pipelined));
    return 0;
}
