// Date header texts from articles and overview lines, read as GMT and shown
// the way the header list and the attribution lines show them.
#include "FuzzSupport.h"

#include "model/HeaderText.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size, 4096))
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    TDateTime d = ParseArticleDate(text);
    if (!std::isfinite(d))
        std::abort();
    FormatListDate(d, 45000.5);
    FormatDateTime("yyyy-mm-dd hh:nn:ss", d);
    ExpandAttribution("%d %D %z", "n", "a@b", "<m@b>", "g", d);
    return 0;
}
