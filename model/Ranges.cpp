/*
 * Converts between range texts and bit sets, and finds the bounds of a text without building a
 * set. Parsing clips each item to the window first..last and counts newly set bits; formatting
 * collects runs in order and writes each once no later run can join it. Sums are done in 64 bits,
 * so windows up to the int32_t limits do not overflow.
 */
#include "model/Ranges.h"

#include "model/TextUtils.h"

#include <algorithm>
#include <charconv>

namespace {

void AppendNumber(std::string& out, int64_t n)
{
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, end);
}

} // namespace

int64_t ParseRanges(std::string_view ranges, TBitSet& bits, int32_t first, int32_t last)
{
    const int64_t lo = first;
    const int64_t hi = last;
    const int64_t size = std::max<int64_t>(0, hi - lo + 1);
    bits.SetSize(size);
    // 0 marks the killed part of a read text and is never a member.
    const int64_t lowest = std::max<int64_t>(lo, 1);
    // For "3,5-9" with first 4 and last 8 the size is 5: 3 is dropped, 5-9 is cut to 5-8 and sets
    // bits 1 to 4, and the result is 1.
    int64_t added = 0;
    TCursor c(ranges);
    for (;;) {
        c.SkipBlanks();
        if (c.AtEnd())
            break;
        int64_t a = NextInt(c);
        if (c.AtEnd() || c.Peek() == ',') {
            if (a >= lowest && a <= hi)
                added += bits.SetRange(a - lo, a - lo);
            c.Skip();
        } else if (c.Peek() == '-') {
            c.Skip();
            c.SkipBlanks();
            int64_t b = NextInt(c);
            // Steps over the separator after the second number, so the next round starts at a new
            // item.
            c.Skip();
            a = std::max(a, lowest);
            b = std::min(b, hi);
            if (a <= b)
                added += bits.SetRange(a - lo, b - lo);
        } else {
            c.Skip(); // a number followed by anything else is dropped
        }
    }
    return size - added;
}

std::string FormatReadRanges(const TBitSet& bits, int32_t first, int32_t last, bool startAtFirst)
{
    std::string out;
    const int64_t lo = first;
    const int64_t size = std::max<int64_t>(0, int64_t(last) - lo + 1);
    int64_t runA = -1, runB = -1;
    auto flush = [&] {
        if (runA < 0)
            return;
        if (!out.empty())
            out += ',';
        AppendNumber(out, runA);
        if (runB > runA) {
            out += '-';
            AppendNumber(out, runB);
        }
    };
    auto add = [&](int64_t a, int64_t b) {
        a = std::max<int64_t>(a, 1); // article numbers start at 1
        if (a > b)
            return;
        // Overlapping and adjacent runs are joined: 1-3 followed by 4-6 becomes 1-6. This relies
        // on runs arriving in increasing order.
        if (runA >= 0 && a <= runB + 1) {
            runB = std::max(runB, b);
            return;
        }
        flush();
        runA = a;
        runB = b;
    };
    if (!startAtFirst && lo > 1)
        add(1, lo - 1);
    bits.ForEachRun([&](int64_t s, int64_t e) {
        // The set may be larger than the window; bits beyond last are cut off.
        if (s < size)
            add(lo + s, lo + std::min(e, size - 1));
    });
    flush();
    return out;
}

void GetReadRangeBounds(std::string_view ranges, int32_t& low, int32_t& high, bool& oneIsRead)
{
    oneIsRead = true;
    size_t i = 0;
    while (i < ranges.size()) {
        if (ranges[i] < '0' || ranges[i] > '9') {
            ++i;
            continue;
        }
        uint64_t n = 0;
        while (i < ranges.size() && ranges[i] >= '0' && ranges[i] <= '9') {
            // Once n exceeds 32 bits further digits are only skipped, so n cannot overflow and
            // stays too large for the test below.
            if (n <= 0xFFFFFFFFull)
                n = n * 10 + uint64_t(ranges[i] - '0');
            ++i;
        }
        if (n == 0 || n > 2147483647ull)
            continue; // no article number
        auto v = int32_t(n);
        if (v > high)
            high = v;
        if (v == 1) {
            // From "1-120,125" with low and high at -1, the 1 leaves low alone, 120 sets it, and
            // the result is low 120, high 125.
            oneIsRead = !(i < ranges.size() && ranges[i] == '-');
            if (oneIsRead)
                low = 1;
        } else if (low < 0 || v < low) {
            low = v;
        }
    }
    if (low > high)
        low = high;
}
