#pragma once
// The statistics and download range dialog's logic: the set point kept in
// step on the track bar, the number field and the article count field, and
// the bit sets turned into the columns of their pictures.
#include "articles/ArticlesWindowHost.h"
#include "model/BitSet.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The three bit sets the pictures show (not owned; any may be nil). Bit i
// stands for article number Min + i. The "Clear" button clears Killed.
struct TStatsBits {
    const TBitSet* Retrieved = nullptr;
    const TBitSet* Read = nullptr;
    TBitSet* Killed = nullptr;
};

// A run of picture columns to fill: First .. Last inclusive, rows 1 to
// height - 2.
struct TColumnSpan {
    int32_t First = 0;
    int32_t Last = 0;
    bool operator==(const TColumnSpan&) const = default;
};

// The columns of a picture Width pixels wide that the set bits of Bits
// cover, of Size bits in all (Size <= 0: Bits.Size()). A run from bit i to
// before bit a covers i * (W - 2) / N + 1 up to a * (W - 2) / N (exclusive),
// at least one column, however short. One pass over the runs, at most one
// span per column: a set of millions of runs still draws Width rectangles.
std::vector<TColumnSpan> BitRunColumns(const TBitSet& Bits, int32_t Width, int64_t Size = 0);

class TStatsModel {
public:
    int32_t Min() const { return min_; }
    int32_t Max() const { return max_; }
    int32_t Position() const { return position_; }
    int32_t TickSpacing() const { return tick_; }
    int32_t LineStep() const { return tick_; }
    int32_t PageStep() const { return 4 * tick_; }
    int32_t NumMin() const { return numMin_; }
    int32_t NumMax() const { return numMax_; }
    int32_t NumValue() const { return num_; }
    const std::string& TotalText() const { return total_; }

    void SetMin(int32_t Value);
    void SetMax(int32_t Value);
    void SetPos(int32_t Value);
    int32_t GetPos() const { return num_; }

    // The user moved the thumb (and the last step of each setter).
    void TrackChanged(int32_t Position);
    // The number field lost the focus with Value in it.
    void NumLeft(int32_t Value);
    // The user typed into the article count field: false when it is no
    // number (the field is emptied, the set point stays).
    bool TotalEdited(std::string_view Text);

private:
    void Steps();
    int32_t Clamp(int64_t v) const;

    int32_t min_ = 0, max_ = 10, position_ = 0, tick_ = 1;
    int32_t numMin_ = 0, numMax_ = 0, num_ = 0;
    std::string total_;
};
