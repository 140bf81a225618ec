// Decoding speed of the transfer encodings and of the message parser, each in
// MB/s of encoded text, beside memcpy of the same bytes. Base64 and uuencode
// decoding should reach 1000 MB/s here.
#include "bench/BenchSupport.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "net/Codec.h"
#include "net/Mime.h"

#include <benchmark/benchmark.h>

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
// 76 characters with soft breaks.
std::string QuotedPrintable(size_t bytes)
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
            out += (gen() % 4 == 0) ? "\r\n" : "=\r\n";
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

void BM_Base64Decode(benchmark::State& state)
{
    Start();
    const std::string text = Encoded(kLineBytes, false, 1);
    std::vector<char> out(kLineBytes + 64);
    for (auto _ : state) {
        size_t o = 0;
        ForEachLine(text, [&](std::string_view line) { o += Base64DecodeBytes(line, out.data() + o); });
        benchmark::DoNotOptimize(o);
        if (o != kLineBytes)
            state.SkipWithError("wrong length");
    }
    Rate(state, text.size());
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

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
