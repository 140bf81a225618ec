/*
 * Checks a set of bits kept as runs, and the functions that turn range texts such as 1-120,125
 * into it and back. Bit i stands for the number first + i, so the conversions take a span
 * first..last along with the set. ParseRanges clips a text to the span and adds its bits,
 * FormatReadRanges writes the runs out sorted and merged, and GetReadRangeBounds takes a low and a
 * high bound from the text alone. The set itself is compared with a plain vector of flags over
 * random operations.
 */
#include "model/Ranges.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::vector<int64_t> SetBits(const TBitSet& b)
{
    std::vector<int64_t> out;
    // NextSet includes the index it is given and returns -1 when no set bit is left, so going on
    // from i + 1 visits each set bit once.
    for (int64_t i = b.NextSet(0); i >= 0; i = b.NextSet(i + 1))
        out.push_back(i);
    return out;
}

// Every operation against a plain vector of flags, on sets fragmented enough
// to spread over many chunks.
TEST(BitSet, AgreesWithAPlainBitVector)
{
    std::mt19937 rng(12345);
    for (int round = 0; round < 6; ++round) {
        const int64_t size = round < 3 ? 300 : 20000;
        TBitSet bits(size);
        std::vector<bool> model(size_t(size), false);
        auto pick = [&](int64_t n) { return int64_t(rng() % uint64_t(n)); };
        for (int op = 0; op < 6000; ++op) {
            int kind = int(rng() % 10);
            // Even rounds use ranges of 1 to 3 bits and odd rounds up to 40, cut off at the last
            // index. The fixed seed repeats the same operations in each run.
            int64_t a = pick(size), b = std::min(size - 1, a + pick(round % 2 ? 40 : 3));
            if (kind < 4) {
                // SetRange returns how many bits were newly set, so the model is counted before it
                // is updated. ClearRange below mirrors this with the bits it cleared.
                int64_t before = 0;
                for (int64_t i = a; i <= b; ++i)
                    before += !model[size_t(i)];
                ASSERT_EQ(bits.SetRange(a, b), before);
                for (int64_t i = a; i <= b; ++i)
                    model[size_t(i)] = true;
            } else if (kind < 7) {
                int64_t before = 0;
                for (int64_t i = a; i <= b; ++i)
                    before += model[size_t(i)];
                ASSERT_EQ(bits.ClearRange(a, b), before);
                for (int64_t i = a; i <= b; ++i)
                    model[size_t(i)] = false;
            } else if (kind < 9) {
                bool v = rng() % 2;
                bits.Set(a, v);
                model[size_t(a)] = v;
            } else {
                int64_t n = 0;
                for (int64_t i = a; i <= b; ++i)
                    n += model[size_t(i)];
                ASSERT_EQ(bits.CountRange(a, b), n);
                int64_t next = -1, nextClear = -1;
                for (int64_t i = a; i < size && (next < 0 || nextClear < 0); ++i) {
                    if (next < 0 && model[size_t(i)])
                        next = i;
                    if (nextClear < 0 && !model[size_t(i)])
                        nextClear = i;
                }
                ASSERT_EQ(bits.NextSet(a), next);
                ASSERT_EQ(bits.NextClear(a), nextClear);
            }
        }
        int64_t count = 0;
        for (int64_t i = 0; i < size; ++i) {
            ASSERT_EQ(bits.Get(i), bool(model[size_t(i)])) << i;
            count += model[size_t(i)];
        }
        EXPECT_EQ(bits.Count(), count);
        EXPECT_EQ(bits.CountRange(0, size - 1), count);
        if (size > 1000) {
            EXPECT_GT(bits.RunCount(), 300u); // spread over several chunks
        }
    }
}

TEST(BitSet, SizeGrowthAndShift)
{
    TBitSet b;
    EXPECT_EQ(b.Size(), 0);
    EXPECT_FALSE(b.Get(0));
    b.Clear(10); // clearing does not grow
    EXPECT_EQ(b.Size(), 0);
    b.Set(10); // setting does
    EXPECT_EQ(b.Size(), 11);
    b.SetRange(3, 5);
    b.SetSize(5); // drops 5 and 10
    EXPECT_EQ(SetBits(b), (std::vector<int64_t>{3, 4}));
    EXPECT_EQ(b.Count(), 2);
    b.SetSize(100);
    EXPECT_EQ(b.Count(), 2);
    b.ShiftUp(10);
    EXPECT_EQ(b.Size(), 110);
    EXPECT_EQ(SetBits(b), (std::vector<int64_t>{13, 14}));
    EXPECT_EQ(b.NextClear(13), 15);
    EXPECT_EQ(b.NextClear(200), -1);
    EXPECT_EQ(b.NextSet(15), -1);
    // Indexes outside 0..kMaxSize - 1 are ignored, with no growth.
    b.Set(-1);
    b.Set(TBitSet::kMaxSize);
    EXPECT_EQ(b.Size(), 110);
    b.Set(TBitSet::kMaxSize - 1);
    EXPECT_EQ(b.Size(), TBitSet::kMaxSize);
    EXPECT_TRUE(b.Get(TBitSet::kMaxSize - 1));
    b.ShiftUp(5); // the top bit falls off
    EXPECT_EQ(b.Count(), 2);
    EXPECT_EQ(SetBits(b), (std::vector<int64_t>{18, 19}));
    b.ClearAll();
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(b.Size(), TBitSet::kMaxSize);
}

TEST(BitSet, CostsMemoryForItsRunsNotItsSpan)
{
    TBitSet b(2000000000);
    // The gaps are as long as the runs, so no two runs can merge. The limit of 200000 bytes allows
    // 20 bytes a run, where one bit per number would take 250 million bytes.
    for (int64_t i = 0; i < 10000; ++i)
        b.SetRange(i * 200000, i * 200000 + 99999);
    EXPECT_EQ(b.Count(), 10000 * 100000ll);
    EXPECT_EQ(b.RunCount(), 10000u);
    EXPECT_LT(b.MemoryBytes(), 200000u);
    b.SetRange(0, b.Size() - 1);
    EXPECT_EQ(b.RunCount(), 1u);
    EXPECT_EQ(b.Count(), 2000000000);
}

TEST(Ranges, ParseRanges)
{
    struct Case {
        const char* name;
        std::string text;
        int32_t first, last;
        std::vector<int64_t> bits;
        int64_t result;
    };
    // result is the size of the span less the bits this call newly set: 100..130 holds 31 numbers,
    // 100 to 120 and 125 are 22 of them, and 9 remain. Numbers outside the span are skipped
    // without an error.
    const Case cases[] = {
        {"clipped to first..last", "1-120,125", 100, 130, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 25}, 9},
        {"below the span", "1-3", 10, 20, {}, 11},
        {"over both ends", "8-12", 10, 11, {0, 1}, 0},
        {"named twice counts once", "5,5,4-6", 1, 10, {3, 4, 5}, 7},
        {"blanks everywhere", "  3 - 4 ,  7 ", 1, 10, {2, 3, 6}, 7},
        {"reversed range", "6-4", 1, 10, {}, 10},
        {"0 is never a member", "0,1", 0, 3, {1}, 3},
        {"other character drops the number", "3x4", 1, 10, {3}, 9},
        {"trailing comma", "1,", 1, 3, {0}, 2},
        {"empty text", "", 1, 5, {}, 5},
        {"empty span", "1-10", 5, 4, {}, 0},
        {"near 2^31", "2147483000-2147483646,2147483647", 2147483000, 2147483647,
         {}, 0},
        {"a range of two billion", "1-2000000000", 1, 2000000001, {}, 1},
    };
    for (const auto& c : cases) {
        TBitSet b;
        EXPECT_EQ(ParseRanges(c.text, b, c.first, c.last), c.result) << c.name;
        EXPECT_EQ(b.Size(), std::max<int64_t>(0, int64_t(c.last) - c.first + 1)) << c.name;
        // Rows with large ranges leave bits empty although bits are set, as listing two billion
        // would take far too long. An empty list is therefore compared only when result equals the
        // size, meaning that nothing was set.
        if (!c.bits.empty() || c.result == b.Size()) {
            EXPECT_EQ(SetBits(b), c.bits) << c.name;
        }
    }
}

TEST(Ranges, ParseRangesKeepsBitsAndRaisesOnMissingNumbers)
{
    TBitSet b;
    ParseRanges("1-5", b, 1, 10);
    // The result is 10 - 2 = 8, although 7 of the 10 bits are now set, because bits from earlier
    // calls are not subtracted.
    EXPECT_EQ(ParseRanges("4-7", b, 1, 10), 8); // only 6 and 7 are new
    EXPECT_EQ(b.Count(), 7);
    EXPECT_EQ(ParseRanges("", b, 1, 3), 3); // shrinking keeps what is in the span
    EXPECT_EQ(b.Count(), 3);

    // Each text has a place where no number can be read, or a number too large for 32 bits.
    for (const char* bad : {"1,,2", "5-", "1-x", "x", ",1", "1- ,3", "99999999999", "1-99999999999", "+ 5"}) {
        TBitSet s;
        EXPECT_THROW(ParseRanges(bad, s, 1, 100), EConvertError) << bad;
    }
    TBitSet partial;
    EXPECT_THROW(ParseRanges("1-3,,9", partial, 1, 10), EConvertError);
    // Items before the bad one stay in the set; the exception does not undo them.
    EXPECT_EQ(partial.Count(), 3);
}

TEST(Ranges, FormatReadRanges)
{
    struct Case {
        std::vector<std::pair<int64_t, int64_t>> runs; // bit indexes
        int32_t first, last;
        bool startAtFirst;
        std::string text;
    };
    // With startAtFirst false, the numbers below first are written as if they were set: with first
    // = 5 the run 5-7 becomes 1-7. If the first bit is clear they form a run of their own, so
    // first = 2 with only 3 set gives 1,3.
    const Case cases[] = {
        {{{0, 2}, {4, 4}}, 5, 20, true, "5-7,9"},
        {{{0, 2}, {4, 4}}, 5, 20, false, "1-7,9"},
        {{}, 1, 10, false, ""},
        {{}, 1, 10, true, ""},
        {{}, 3, 10, false, "1-2"},
        {{}, 2, 10, false, "1"},
        {{{1, 1}}, 2, 10, false, "1,3"},
        {{{0, 0}}, 2, 10, false, "1-2"},
        {{{0, 9}}, 1, 10, true, "1-10"},
        {{{5, 30}}, 1, 10, true, "6-10"}, // bits beyond last are not written
        {{{0, 0}, {2, 2}, {4, 4}}, 100, 110, true, "100,102,104"},
        {{{0, 646}}, 2147483001, 2147483647, true, "2147483001-2147483647"},
        {{{0, 645}}, 2147483001, 2147483647, false, "1-2147483646"},
        {{{646, 646}}, 2147483001, 2147483647, true, "2147483647"},
    };
    for (const auto& c : cases) {
        TBitSet b(int64_t(c.last) - c.first + 1);
        for (auto [a, z] : c.runs)
            b.SetRange(a, z);
        EXPECT_EQ(FormatReadRanges(b, c.first, c.last, c.startAtFirst), c.text) << c.text;
    }
}

TEST(Ranges, TextsSurviveTheRoundTrip)
{
    const char* texts[] = {
        "1-120,125,130-140",
        "1",
        "3,5,7,9-11",
        "1-2147483647",
        "1000000000-1000000001,2000000000-2147483646",
    };
    for (const char* t : texts) {
        TBitSet b;
        ParseRanges(t, b, 1, 2147483647);
        // These texts are already sorted and merged, which is why they come back unchanged.
        EXPECT_EQ(FormatReadRanges(b, 1, 2147483647, true), t);
    }
    // Normalising: overlapping and unsorted items come out merged and sorted.
    TBitSet b;
    ParseRanges("9, 1-3 ,2-5, 7,8", b, 1, 20);
    // Neighbours join just as overlaps do: 7, 8 and 9 become 7-9.
    EXPECT_EQ(FormatReadRanges(b, 1, 20, true), "1-5,7-9");
}

TEST(Ranges, GetReadRangeBounds)
{
    struct Case {
        const char* text;
        int32_t low, high; // before
        int32_t wantLow, wantHigh;
        bool oneIsRead;
    };
    // Bounds passed in are only widened: 40-50 leaves 10 and 100 alone, and a low of -1 stands for
    // no bound yet. 0 and numbers too large are skipped, here without an error. In 1-50,60 the low
    // bound is 50, while 1 -5 with a blank gives 1.
    const Case cases[] = {
        {"1-50,60", -1, 0, 50, 60, false},
        {"1,5-9", -1, 0, 1, 9, true},
        {"", -1, 0, -1, 0, true},
        {"", 30, 20, 20, 20, true},
        {"0,7", -1, 0, 7, 7, true},
        {"1 -5", -1, 0, 1, 5, true},
        {"1-5,1", -1, 0, 1, 5, true},
        {"40-50", 10, 100, 10, 100, true},
        {"99999999999,3", -1, 0, 3, 3, true},
        {"2147483647", -1, 0, 2147483647, 2147483647, true},
    };
    for (const auto& c : cases) {
        int32_t low = c.low, high = c.high;
        bool one = false;
        GetReadRangeBounds(c.text, low, high, one);
        EXPECT_EQ(low, c.wantLow) << c.text;
        EXPECT_EQ(high, c.wantHigh) << c.text;
        EXPECT_EQ(one, c.oneIsRead) << c.text;
    }
}

} // namespace
