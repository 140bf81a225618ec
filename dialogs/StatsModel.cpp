/*
 * Turns bit runs into picture columns and keeps a set point, its limits and the count of articles
 * from it to the maximum in step. The setters move a limit or the point and finish in
 * TrackChanged, which derives the number and the count from the clamped position.
 */
#include "dialogs/StatsModel.h"

#include <algorithm>
#include <charconv>

std::vector<TColumnSpan> BitRunColumns(const TBitSet& Bits, int32_t Width, int64_t Size)
{
    std::vector<TColumnSpan> spans;
    const int64_t n = Size > 0 ? Size : Bits.Size();
    const int64_t inner = int64_t(Width) - 2;
    if (n <= 0 || inner <= 0)
        return spans;
    int64_t covered = 0; // columns below this one are already in the spans
    Bits.ForEachRun([&](int64_t first, int64_t last) {
        if (first >= n)
            return;
        const int64_t end = std::min(last + 1, n);
        // With Width 12 and n 100, inner is 10: bits 50 to 99 give x1 = 6 and x2 = 10, so columns
        // 6 to 9. Bits 0 to 9 give x2 = 1, which is raised to 2 so that column 1 still shows.
        const int64_t x1 = first * inner / n + 1;
        const int64_t x2 = std::max(x1 + 1, end * inner / n); // one past the last column
        const int64_t from = std::max(x1, covered);
        if (from >= x2)
            return;
        // Touching runs extend the last span, which keeps the number of spans within the width.
        if (!spans.empty() && spans.back().Last + 1 >= from)
            spans.back().Last = int32_t(x2 - 1);
        else
            spans.push_back({int32_t(from), int32_t(x2 - 1)});
        covered = x2;
    });
    return spans;
}

int32_t TStatsModel::Clamp(int64_t v) const
{
    return int32_t(std::clamp<int64_t>(v, min_, max_));
}

void TStatsModel::Steps()
{
    // A twentieth of the range, but at least 1: a range of 1000 gives 50, one of 10 gives 1.
    tick_ = std::max<int32_t>(1, int32_t((int64_t(max_) - min_) / 20));
}

void TStatsModel::SetMin(int32_t Value)
{
    // A minimum above the maximum pushes the maximum along: 20 set on 0 to 10 gives 20 to 21.
    if (max_ < Value)
        max_ = Value + 1;
    min_ = Value;
    Steps();
    if (numMax_ < Value)
        numMax_ = Value + 1;
    numMin_ = Value;
    num_ = std::max(num_, Value);
    position_ = Clamp(position_);
    TrackChanged(position_);
}

void TStatsModel::SetMax(int32_t Value)
{
    if (min_ > Value)
        min_ = Value - 1;
    max_ = Value;
    Steps();
    if (numMin_ > Value)
        numMin_ = Value - 1;
    numMax_ = Value;
    num_ = std::min(num_, Value);
    position_ = Clamp(position_);
    TrackChanged(position_);
}

void TStatsModel::SetPos(int32_t Value)
{
    position_ = Clamp(Value);
    num_ = Value;
    TrackChanged(position_);
}

void TStatsModel::TrackChanged(int32_t Position)
{
    position_ = Clamp(Position);
    num_ = position_;
    total_ = std::to_string(int64_t(max_) - position_ + 1);
}

void TStatsModel::NumLeft(int32_t Value)
{
    position_ = Clamp(Value);
    num_ = Value;
    total_ = std::to_string(int64_t(max_) - position_ + 1);
}

bool TStatsModel::TotalEdited(std::string_view Text)
{
    int64_t count = 0;
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), count);
    // The whole text must be a number, so "12a" is refused although from_chars reads the 12.
    if (Text.empty() || ec != std::errc() || end != Text.data() + Text.size()) {
        total_.clear();
        return false;
    }
    // The inverse of the count in TrackChanged: with max_ 100, a count of 10 gives position 91. A
    // count of 0 gives 101, which is clamped to 100 and shown as 1.
    TrackChanged(Clamp(int64_t(max_) - count + 1));
    return true;
}
