#pragma once
// Running the message parser over a text, offline or online in chunks of
// any size, and recording what it reported: every line's event and text,
// the decoded parts and the copy of the raw article.
#include "net/Mime.h"
#include "tests/net/CodecTestSupport.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>

struct TLineSeen {
    TMimeEvent Event;
    std::string Line;
    bool operator==(const TLineSeen&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TLineSeen& l)
{
    return os << int(l.Event) << ":" << l.Line;
}

struct TParseRun {
    std::vector<TLineSeen> Lines;
    std::vector<std::pair<std::string, std::string>> Parts; // name, bytes
    std::string Copy;
    bool Eof = false;
    size_t MaxTail = 0; // online: the most unparsed text the client had to keep
};

inline std::string ReadFixture(const std::string& name)
{
    std::ifstream f(SourceDir() + "/tests/net/fixtures/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The text with CR LF line ends, as the copy of a received article holds it.
inline std::string CrLfForm(std::string_view text)
{
    std::string out;
    for (std::string_view line : SplitLines(text)) {
        out.append(line);
        out += "\r\n";
    }
    return out;
}

// The text as a server sends it: CR LF line ends, dot-stuffed, "." at the end.
inline std::string WireForm(std::string_view text)
{
    std::string out;
    for (std::string_view line : SplitLines(text)) {
        if (!line.empty() && line[0] == '.')
            out += '.';
        out.append(line);
        out += "\r\n";
    }
    return out + ".\r\n";
}

inline void CollectParts(const TMime& m, TParseRun& run)
{
    for (const auto& p : m.Parts)
        run.Parts.emplace_back(p.Name, std::string(p.Stream->Bytes()));
}

// Offline: the whole text at once.
inline TParseRun ParseOffline(TMime& m, std::string_view text, bool decode = true)
{
    TParseRun run;
    std::string_view cursor = text;
    std::string line;
    bool eof = false;
    for (int guard = 0; !eof && guard < 1000000; ++guard) {
        m.ParseLine(cursor, line, eof, decode, false, nullptr);
        if (m.LastEvent == mvNeedMore)
            break;
        run.Lines.push_back({m.LastEvent, line});
    }
    run.Eof = eof;
    CollectParts(m, run);
    return run;
}

// Online: the wire text handed over in chunks whose sizes `next` chooses
// (0: all that is left); the unparsed tail is kept as a client keeps it.
inline TParseRun ParseOnline(TMime& m, std::string_view wire, const std::function<size_t(size_t at)>& next,
                             bool decode = true)
{
    TParseRun run;
    TMemoryStream copy;
    std::string pending, line;
    bool eof = false;
    size_t at = 0;
    while (!eof && at < wire.size()) {
        size_t n = next(at);
        if (n == 0 || n > wire.size() - at)
            n = wire.size() - at;
        pending.append(wire.substr(at, n));
        at += n;
        std::string_view cursor = pending;
        while (!cursor.empty()) {
            m.ParseLine(cursor, line, eof, decode, true, &copy);
            if (m.LastEvent == mvNeedMore)
                break;
            run.Lines.push_back({m.LastEvent, line});
            if (eof)
                break;
        }
        pending.erase(0, pending.size() - cursor.size());
        run.MaxTail = std::max(run.MaxTail, pending.size());
    }
    run.Eof = eof;
    run.Copy = std::string(copy.Bytes());
    CollectParts(m, run);
    return run;
}

inline size_t WholeText(size_t)
{
    return 0;
}

// Chunks that end after each line feed of the wire text.
inline std::function<size_t(size_t)> LineByLine(std::string_view wire)
{
    return [wire](size_t at) {
        size_t lf = wire.find('\n', at);
        return lf == std::string_view::npos ? 0 : lf + 1 - at;
    };
}

inline std::function<size_t(size_t)> RandomChunks(uint32_t seed, size_t maxSize)
{
    auto gen = std::make_shared<std::mt19937>(seed);
    return [gen, maxSize](size_t) { return size_t(1 + (*gen)() % maxSize); };
}
