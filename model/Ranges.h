#pragma once
// Newsrc range texts ("1-120,125,130-140") and the bit sets over a group's
// article numbers: bit i of a set stands for article number First + i.
#include "model/BitSet.h"

#include <cstdint>
#include <string>
#include <string_view>

// Sizes bits to Last - First + 1 (keeping the bits it already has there) and
// sets the bit of every number of First..Last the text names. Returns the
// size minus the number of bits it newly set: on an empty set, the number of
// articles the text leaves unread. A missing number (",,", a trailing "-")
// raises EConvertError; the bits set up to there stay set.
int64_t ParseRanges(std::string_view ranges, TBitSet& bits, int32_t first, int32_t last);

// The set bits of First..Last as a range text in increasing order, items
// joined by "," without blanks. Unless startAtFirst, the numbers 1..First-1
// count as set.
std::string FormatReadRanges(const TBitSet& bits, int32_t first, int32_t last, bool startAtFirst);

// Widens low and high by the numbers of the text (every other character is
// ignored): high to the largest; low to the smallest above 1, or to 1 when a
// 1 stands alone; oneIsRead is false when the text starts a range at 1. Low
// ends no higher than high.
void GetReadRangeBounds(std::string_view ranges, int32_t& low, int32_t& high, bool& oneIsRead);
