// The parser offline over one article, then over the same text again as the
// next article (continuing any part in progress), and its header-only pass.
#include "FuzzSupport.h"
#include "net/Mime.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TMime m(true);
    m.DecodeTo = dtMemory;
    std::string line;
    for (int article = 0; article < 2; ++article) {
        m.Reset();
        std::string_view cursor = text;
        bool eof = false;
        size_t guard = 0;
        while (!eof) {
            const size_t before = cursor.size();
            m.ParseLine(cursor, line, eof, article == 0 || (size & 1), false, nullptr);
            if (m.LastEvent == mvNeedMore || cursor.size() > before)
                break;
            if (++guard > size + 2)
                __builtin_trap(); // no progress
        }
    }
    TAttachment info;
    m.GetPart(-1, info);
    std::string body;
    m.TakeBodyText(body, (size & 2) != 0);

    std::string_view cursor = text;
    m.ParseHeaders(cursor);
    return 0;
}
