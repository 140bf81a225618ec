/*
 * Finds the numbers absent from all the given bit sets by jumping over runs of set bits; Next
 * gives the start of a gap and RunEnd its end.
 */
#include "articles/NumberRuns.h"

#include <algorithm>

TMissingNumbers::TMissingNumbers(int32_t Low, std::initializer_list<const TBitSet*> Sets)
    : low_(Low)
{
    for (const TBitSet* s : Sets)
        if (count_ < 3)
            sets_[count_++] = s;
}

bool TMissingNumbers::IsMissing(int64_t Number) const
{
    for (const TBitSet* s : Sets())
        if (s->Get(Number - low_))
            return false;
    return true;
}

int64_t TMissingNumbers::Next(int64_t From, int64_t To) const
{
    int64_t p = std::max(From, low_);
    bool moved = true;
    // Passing one set's run can land in another's, so passes repeat until none moves p. With Low
    // 100, one set holding 100-102 and another 103, p goes 100, 103, 104.
    while (moved && p <= To) {
        moved = false;
        for (const TBitSet* s : Sets()) {
            const int64_t i = p - low_;
            if (!s->Get(i))
                continue;
            const int64_t clear = s->NextClear(i);
            // Bits past the set's size are clear.
            p = (clear < 0 ? s->Size() : clear) + low_;
            moved = true;
        }
    }
    return p <= To ? p : -1;
}

int64_t TMissingNumbers::RunEnd(int64_t From, int64_t To) const
{
    int64_t end = To;
    for (const TBitSet* s : Sets()) {
        // A next set bit of 7 with Low 100 ends the run at 106.
        const int64_t set = s->NextSet(From - low_);
        if (set >= 0)
            end = std::min(end, set + low_ - 1);
    }
    return end;
}

int64_t TMissingNumbers::Count(int64_t From, int64_t To) const
{
    int64_t n = 0;
    ForEachRun(From, To, [&](int64_t a, int64_t b) { n += b - a + 1; });
    return n;
}
