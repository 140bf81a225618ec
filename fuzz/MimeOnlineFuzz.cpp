// The parser online: the input as a server reply handed over in chunks. The
// events, lines, decoded parts and raw copy must not depend on the chunks.
#include "FuzzSupport.h"
#include "net/Mime.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct TRun {
    std::vector<std::pair<int, std::string>> Lines;
    std::vector<std::pair<std::string, std::string>> Parts;
    std::string Copy;
};

TRun Parse(std::string_view wire, uint32_t seed)
{
    TMime m(seed & 1);
    m.DecodeTo = dtMemory;
    TRun run;
    TMemoryStream copy;
    std::string pending, line;
    bool eof = false;
    size_t at = 0;
    uint32_t state = seed | 1;
    while (!eof && at < wire.size()) {
        size_t n = wire.size() - at;
        if (seed != 0) { // seed 0: the whole text at once
            state = state * 1103515245u + 12345u;
            n = std::min<size_t>(n, 1 + (state >> 16) % 64);
        }
        pending.append(wire.substr(at, n));
        at += n;
        std::string_view cursor = pending;
        while (!cursor.empty() && !eof) {
            m.ParseLine(cursor, line, eof, true, true, &copy);
            if (m.LastEvent == mvNeedMore)
                break;
            run.Lines.emplace_back(m.LastEvent, line);
        }
        pending.erase(0, pending.size() - cursor.size());
    }
    for (const auto& p : m.Parts)
        run.Parts.emplace_back(p.Name, std::string(p.Stream->Bytes()));
    run.Copy = std::string(copy.Bytes());
    std::string text;
    m.TakeBodyText(text, false);
    m.TakeBodyText(text, true);
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    std::string_view wire(reinterpret_cast<const char*>(data), size);
    TRun whole = Parse(wire, 0);
    TRun chunked = Parse(wire, uint32_t(size) * 2654435761u + 2);
    if (whole.Lines != chunked.Lines || whole.Parts != chunked.Parts || whole.Copy != chunked.Copy)
        std::abort(); // the result depends on where the text was split
    return 0;
}
