// Header lines one by one, as the parser gives them, and parameter texts.
#include "FuzzSupport.h"
#include "net/Mime.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    TMime m(true);
    m.DecodeTo = dtMemory;
    while (!text.empty()) {
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        m.ParseHeaderLine(line);
        m.ParseParams(line);
        if (lf == std::string_view::npos)
            break;
        text.remove_prefix(lf + 1);
    }
    return 0;
}
