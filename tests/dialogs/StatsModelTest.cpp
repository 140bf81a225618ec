// The statistics dialog's logic: the set point in its three controls, and
// the pictures' columns from the bit sets.
#include "dialogs/StatsModel.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Feeds plain numbers to the statistics model and to the function that turns a bit set into
// picture columns. A set point is moved through one control's method and then read back through
// the others. The total counts from the set point up to the maximum, both included, so 1500 in
// 1000 to 1999 stands for 500.
TStatsModel Range(int32_t low, int32_t high)
{
    TStatsModel m;
    m.SetMin(low);
    m.SetMax(high);
    return m;
}

TEST(StatsModel, SetPointControlsFollowEachOther)
{
    TStatsModel m = Range(1000, 1999);
    EXPECT_EQ(m.Min(), 1000);
    EXPECT_EQ(m.Max(), 1999);
    // 999 / 20 gives 49, and a page is four such steps, 196. A short range would give 0, so the
    // spacing is at least 1, as for 5 to 10 below.
    EXPECT_EQ(m.TickSpacing(), 49);
    EXPECT_EQ(m.LineStep(), 49);
    EXPECT_EQ(m.PageStep(), 196);
    EXPECT_EQ(m.NumMin(), 1000);
    EXPECT_EQ(m.NumMax(), 1999);
    m.SetPos(1500);
    EXPECT_EQ(m.TotalText(), "500");
    EXPECT_EQ(m.GetPos(), 1500);

    // A total of 2000 would put the set point at 1999 - 2000 + 1 = 0. It is held at the minimum,
    // and the text is rewritten to the total that fits there.
    EXPECT_TRUE(m.TotalEdited("2000"));
    EXPECT_EQ(m.Position(), 1000);
    EXPECT_EQ(m.TotalText(), "1000");
    EXPECT_TRUE(m.TotalEdited("1"));
    EXPECT_EQ(m.GetPos(), 1999);
    // Text that is not wholly a number empties the total but leaves the set point where the last
    // good edit put it.
    for (const char* bad : {"x", "", "12x", " 3"}) {
        EXPECT_FALSE(m.TotalEdited(bad)) << bad;
        EXPECT_EQ(m.TotalText(), "");
        EXPECT_EQ(m.GetPos(), 1999);
    }

    m.NumLeft(5000);
    EXPECT_EQ(m.Position(), 1999);
    EXPECT_EQ(m.TotalText(), "1");
    m.TrackChanged(1200);
    EXPECT_EQ(m.GetPos(), 1200);
    EXPECT_EQ(m.TotalText(), "800");
    m.SetPos(10);
    EXPECT_EQ(m.Position(), 1000);

    EXPECT_EQ(Range(5, 10).TickSpacing(), 1);
    // The widest range there is: the arithmetic is 64-bit.
    TStatsModel wide = Range(1, INT32_MAX);
    wide.SetPos(1);
    EXPECT_EQ(wide.TotalText(), "2147483647");
    EXPECT_EQ(wide.TickSpacing(), (INT32_MAX - 1) / 20);
    // This total does not fit in 32 bits, yet it is held to the range like any other too large
    // number, not refused as bad text.
    EXPECT_TRUE(wide.TotalEdited("9999999999"));
    EXPECT_EQ(wide.Position(), 1);
}

TEST(StatsModel, BitRunsBecomeColumns)
{
    struct Case {
        const char* name;
        int64_t size;
        std::vector<std::pair<int64_t, int64_t>> runs;
        int32_t width;
        std::vector<TColumnSpan> spans;
    };
    // The first and last columns belong to the frame. The expected spans start at 1 + bit * (width
    // - 2) / size and end one column short of the last bit's, but not before their start: bits 50
    // to 59 of 100 in width 102 give 51 to 59.
    const Case cases[] = {
        {"empty", 10000, {}, 200, {}},
        {"one bit: one column", 10000, {{5000, 5000}}, 200, {{100, 100}}},
        {"the whole set: the last column is the frame's", 100, {{0, 99}}, 102, {{1, 99}}},
        {"two runs", 100, {{0, 9}, {50, 59}}, 102, {{1, 9}, {51, 59}}},
        {"runs sharing columns merge", 1000, {{0, 0}, {2, 2}, {4, 4}, {900, 999}}, 12, {{1, 1}, {10, 10}}},
        {"a picture too narrow", 10, {{0, 9}}, 2, {}},
    };
    for (const auto& c : cases) {
        TBitSet bits(c.size);
        // Both ends of a run are included, so {5000, 5000} sets a single bit.
        for (auto [a, b] : c.runs)
            bits.SetRange(a, b);
        EXPECT_EQ(BitRunColumns(bits, c.width), c.spans) << c.name;
    }

    // Every other bit of ten million: one pass, one span per column.
    TBitSet many(10'000'000);
    for (int64_t i = 0; i < many.Size(); i += 2)
        many.Set(i);
    // Setting the bits stays outside the measured time.
    const auto start = std::chrono::steady_clock::now();
    const auto spans = BitRunColumns(many, 400);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // About 25,000 bits share a column, so the five million single-bit runs touch and merge into
    // one span over columns 1 to 398.
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0], (TColumnSpan{1, 398}));
    EXPECT_LT(ms.count(), 2000);
}

} // namespace
