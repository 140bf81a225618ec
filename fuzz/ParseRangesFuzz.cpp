// Newsrc range texts over a group's range (near 1, or near the top of the
// numbers): parsed, written back and parsed again to the same set, and
// their bounds taken.
#include "FuzzSupport.h"

#include "model/Ranges.h"
#include "platform/Exceptions.h"

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    TFuzzInput in(data, size);
    uint8_t flags = in.Byte();
    int32_t span = int32_t(in.U32() % (1u << 20));
    int32_t first = int32_t(in.U32() % 100000) - 10;
    if (flags & 1)
        first = std::numeric_limits<int32_t>::max() - span; // the top of the numbers
    if (flags & 2)
        first = std::numeric_limits<int32_t>::min() + int32_t(in.U32() % 64);
    int32_t last = int32_t(int64_t(first) + span);
    std::string_view text = in.Rest();
    TBitSet bits;
    int64_t unread = 0;
    try {
        unread = ParseRanges(text, bits, first, last);
    } catch (const EConvertError&) {
        return 0;
    }
    if (unread < 0 || unread > bits.Size() || bits.Count() + unread != bits.Size())
        std::abort(); // the unread count does not match the bits
    std::string written = FormatReadRanges(bits, first, last, true);
    TBitSet again;
    ParseRanges(written, again, first, last);
    if (!(again == bits))
        std::abort(); // the written text names other numbers
    int32_t low = 0, high = 0;
    bool oneIsRead = true;
    GetReadRangeBounds(text, low, high, oneIsRead);
    if (low > high)
        std::abort();
    return 0;
}
