// Decoding speed of the transfer encodings and of the message parser, each in
// MB/s of encoded text, beside memcpy of the same bytes. Base64 and uuencode
// decoding should reach 1000 MB/s here, base64 in lines of any length.
#include "bench/BenchSupport.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "net/Codec.h"
#include "net/Mime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

void Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    const std::string dir = MakeBenchDir("dovra-bench");
    TStartupOptions options;
    options.Args = {"/d:" + dir};
    options.SystemShortDateFormat = "dd/MM/yyyy";
    InitStartup(options);
    TSettingsEnvironment env;
    env.DataDir = DataDir;
    LoadSettings(env);
}

std::string RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(gen());
    return s;
}

// Encoded lines of 45 bytes each, CR LF ended, as they come in an article.
std::string Encoded(size_t bytes, bool uu, uint32_t seed)
{
    const std::string data = RandomBytes(bytes, seed);
    std::string out, line;
    out.reserve(bytes / 45 * 64);
    for (size_t i = 0; i < data.size(); i += 45) {
        if (uu)
            UUEncodeBytes(std::string_view(data).substr(i, 45), line);
        else
            Base64EncodeBytes(std::string_view(data).substr(i, 45), line);
        out += line;
        out += "\r\n";
    }
    return out;
}

// Text with the usual share of escapes, in quoted-printable lines of at most
// 76 characters with soft breaks (every line break soft with AllSoft).
std::string QuotedPrintable(size_t bytes, bool AllSoft = false)
{
    std::mt19937 gen(5);
    std::string out;
    size_t column = 0;
    while (out.size() < bytes) {
        unsigned r = gen() % 100;
        std::string piece;
        if (r < 6) {
            static const char hex[] = "0123456789ABCDEF";
            unsigned v = 128 + gen() % 128;
            piece = {'=', hex[v >> 4], hex[v & 15]};
        } else if (r < 20) {
            piece = " ";
        } else {
            piece = std::string(1, char('a' + gen() % 26));
        }
        if (column + piece.size() > 75) {
            out += (!AllSoft && gen() % 4 == 0) ? "\r\n" : "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    }
    return out + "\r\n";
}

template <class F>
void ForEachLine(const std::string& text, F f)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lf)
            lf = end;
        size_t len = size_t(lf - p);
        if (len > 0 && p[len - 1] == '\r')
            --len;
        f(std::string_view(p, len));
        p = lf + 1;
    }
}

void Rate(benchmark::State& state, size_t bytes)
{
    state.counters["MB/s"] =
        benchmark::Counter(double(bytes) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

const size_t kLineBytes = 64 << 20; // decoded bytes of the line benchmarks

size_t DecodeBase64Text(const std::string& text, std::vector<char>& out)
{
    TBase64Carry carry;
    size_t o = 0;
    ForEachLine(text, [&](std::string_view line) { o += Base64DecodeBytes(line, out.data() + o, carry); });
    return o + Base64FlushBytes(carry, out.data() + o);
}

void BM_Base64Decode(benchmark::State& state)
{
    Start();
    const std::string text = Encoded(kLineBytes, false, 1);
    std::vector<char> out(kLineBytes + 64);
    for (auto _ : state) {
        size_t o = DecodeBase64Text(text, out);
        benchmark::DoNotOptimize(o);
        if (o != kLineBytes)
            state.SkipWithError("wrong length");
    }
    Rate(state, text.size());
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

// The same data in lines of 63 characters, as one mailer writes them: every
// line ends inside a group that the next one finishes.
void BM_Base64DecodeOddLines(benchmark::State& state)
{
    Start();
    const std::string encoded = Encoded(kLineBytes, false, 1);
    std::string joined, text;
    ForEachLine(encoded, [&](std::string_view line) { joined += line; });
    text.reserve(joined.size() / 63 * 65 + 65);
    for (size_t i = 0; i < joined.size(); i += 63) {
        text.append(joined, i, 63);
        text += "\r\n";
    }
    std::vector<char> out(kLineBytes + 64);
    for (auto _ : state) {
        size_t o = DecodeBase64Text(text, out);
        benchmark::DoNotOptimize(o);
        if (o != kLineBytes)
            state.SkipWithError("wrong length");
    }
    Rate(state, text.size());
}
BENCHMARK(BM_Base64DecodeOddLines)->Unit(benchmark::kMillisecond);

void BM_UUDecode(benchmark::State& state)
{
    Start();
    const std::string text = Encoded(kLineBytes, true, 2);
    std::vector<char> out(kLineBytes + 64);
    for (auto _ : state) {
        size_t o = 0;
        ForEachLine(text, [&](std::string_view line) {
            o += UUDecodeBytes(line.substr(1), UULineLengthOf(line), out.data() + o);
        });
        benchmark::DoNotOptimize(o);
        if (o != kLineBytes)
            state.SkipWithError("wrong length");
    }
    Rate(state, text.size());
}
BENCHMARK(BM_UUDecode)->Unit(benchmark::kMillisecond);

void BM_QuotedPrintableDecode(benchmark::State& state)
{
    Start();
    const std::string text = QuotedPrintable(kLineBytes);
    std::string line;
    for (auto _ : state) {
        size_t o = 0;
        ForEachLine(text, [&](std::string_view l) {
            line.assign(l);
            QPDecodeLine(line, false);
            o += line.size();
        });
        benchmark::DoNotOptimize(o);
    }
    Rate(state, text.size());
}
BENCHMARK(BM_QuotedPrintableDecode)->Unit(benchmark::kMillisecond);

void BM_MemcpyLineText(benchmark::State& state)
{
    const std::string text = Encoded(kLineBytes, false, 1);
    std::vector<char> out(text.size());
    for (auto _ : state) {
        std::memcpy(out.data(), text.data(), text.size());
        benchmark::ClobberMemory();
    }
    Rate(state, text.size());
}
BENCHMARK(BM_MemcpyLineText)->Unit(benchmark::kMillisecond);

// A multipart article of ten text parts, each carrying a uuencoded file,
// 100 MB in all.
const std::string& MultipartUU()
{
    static const std::string text = [] {
        std::string t = "From: bench@example.com\r\nSubject: files\r\nMIME-Version: 1.0\r\n"
                        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\npreamble\r\n";
        for (int i = 0; i < 10; ++i) {
            t += "--b\r\nContent-Type: text/plain\r\n\r\nfile " + std::to_string(i) + "\r\nbegin 644 f" +
                 std::to_string(i) + ".bin\r\n";
            t += Encoded(7400000, true, uint32_t(10 + i));
            t += "`\r\nend\r\n";
        }
        return t + "--b--\r\n";
    }();
    return text;
}

void BM_MimeParseMultipartUU(benchmark::State& state)
{
    Start();
    const std::string& text = MultipartUU();
    const bool online = state.range(0) != 0;
    TMime m(false);
    m.DecodeTo = dtMemory;
    std::string line, pending;
    for (auto _ : state) {
        m.Reset();
        bool eof = false;
        if (!online) {
            std::string_view cursor = text;
            while (!eof)
                m.ParseLine(cursor, line, eof, true, false, nullptr);
        } else {
            // As a client reads it: 64 KiB at a time, the unparsed tail kept.
            for (size_t at = 0; at < text.size() && !eof; at += 65536) {
                pending.append(text, at, 65536);
                std::string_view cursor = pending;
                while (!eof) {
                    m.ParseLine(cursor, line, eof, true, true, nullptr);
                    if (m.LastEvent == mvNeedMore)
                        break;
                }
                pending.erase(0, pending.size() - cursor.size());
            }
            pending.clear();
        }
        if (m.Parts.size() != 10)
            state.SkipWithError("parts missing");
    }
    Rate(state, text.size());
}
BENCHMARK(BM_MimeParseMultipartUU)->Arg(0)->Arg(1)->ArgNames({"online"})->Unit(benchmark::kMillisecond);

// A quoted-printable body of 1 MiB whose every line ends in a soft break, as
// a server sends it: whole, in pieces of 1460 bytes (one TCP segment), or one
// line per piece. Each byte should be decoded once however the text arrives,
// so "x whole" (the time of a run against the time of the whole text at once)
// stays near 1.
const std::string& SoftBrokenWire()
{
    static const std::string wire =
        "Subject: soft\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" + QuotedPrintable(1 << 20, true) +
        "end\r\n.\r\n";
    return wire;
}

// The joined text's length; Piece 0 hands over the whole text, -1 one line
// at a time.
size_t ParseSoftBroken(TMime& m, int64_t Piece)
{
    const std::string& wire = SoftBrokenWire();
    std::string pending, line;
    size_t joined = 0;
    bool eof = false;
    m.Reset();
    for (size_t at = 0; at < wire.size() && !eof;) {
        size_t n = wire.size() - at;
        if (Piece > 0)
            n = std::min(n, size_t(Piece));
        else if (Piece < 0)
            n = wire.find('\n', at) + 1 - at;
        pending.append(wire, at, n);
        at += n;
        std::string_view cursor = pending;
        while (!eof) {
            m.ParseLine(cursor, line, eof, true, true, nullptr);
            if (m.LastEvent == mvNeedMore)
                break;
            joined = std::max(joined, line.size());
        }
        pending.erase(0, pending.size() - cursor.size());
    }
    return joined;
}

void BM_MimeQuotedPrintableJoin(benchmark::State& state)
{
    Start();
    const int64_t piece = state.range(0);
    TMime m(false);
    using Clock = std::chrono::steady_clock;
    double whole = 1e30;
    for (int i = 0; i < 3; ++i) {
        auto t0 = Clock::now();
        ParseSoftBroken(m, 0);
        whole = std::min(whole, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    double spent = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        size_t joined = ParseSoftBroken(m, piece);
        spent += std::chrono::duration<double>(Clock::now() - t0).count();
        if (joined < (1 << 19))
            state.SkipWithError("the lines were not joined");
    }
    state.counters["x whole"] = spent / double(state.iterations()) / whole;
    Rate(state, SoftBrokenWire().size());
}
BENCHMARK(BM_MimeQuotedPrintableJoin)->Arg(0)->Arg(1460)->Arg(-1)->ArgNames({"piece"})->Unit(benchmark::kMillisecond);

void BM_MemcpyMultipartUU(benchmark::State& state)
{
    const std::string& text = MultipartUU();
    std::vector<char> out(text.size());
    for (auto _ : state) {
        std::memcpy(out.data(), text.data(), text.size());
        benchmark::ClobberMemory();
    }
    Rate(state, text.size());
}
BENCHMARK(BM_MemcpyMultipartUU)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
