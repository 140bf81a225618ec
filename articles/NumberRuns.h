#pragma once
// Runs of article numbers that none of a few bit sets holds: the numbers a
// header download asks the server for. Bit i of each set stands for number
// Low + i. Every step skips whole runs of the sets, so a group whose numbers
// span millions costs what its runs cost, not what its span costs.
#include "model/BitSet.h"

#include <cstdint>
#include <initializer_list>
#include <span>

class TMissingNumbers {
public:
    // Up to three sets.
    TMissingNumbers(int32_t Low, std::initializer_list<const TBitSet*> Sets);

    // The first missing number in From..To; -1 when there is none.
    int64_t Next(int64_t From, int64_t To) const;
    // The last number of the missing run that starts at From (a missing
    // number), at most To.
    int64_t RunEnd(int64_t From, int64_t To) const;
    bool IsMissing(int64_t Number) const;
    int64_t Count(int64_t From, int64_t To) const;

    // Calls F(first, last) for every missing run in From..To, in order.
    template <class F>
    void ForEachRun(int64_t From, int64_t To, F&& f) const
    {
        for (int64_t a = Next(From, To); a >= 0; a = Next(a, To)) {
            const int64_t b = RunEnd(a, To);
            f(a, b);
            a = b + 1;
            if (a > To)
                break;
        }
    }

private:
    std::span<const TBitSet* const> Sets() const { return {sets_, count_}; }

    int64_t low_;
    const TBitSet* sets_[3] = {};
    size_t count_ = 0;
};
