#pragma once
// A growable set of bits 0..Size-1 kept as sorted runs of set bits, so that
// it costs memory for the runs it holds, not for its size: a binary group
// whose article numbers span 10^9 with a few thousand read ranges needs a
// few kilobytes. The runs sit in chunks of a bounded number of runs, which
// keeps a change in the middle of a fragmented set cheap. Counts are kept,
// never found by walking bits.
#include <cstddef>
#include <cstdint>
#include <vector>

class TBitSet {
public:
    // The largest size: bit numbers fit in 32 bits unsigned.
    static constexpr int64_t kMaxSize = 0xFFFFFFFFll;

    TBitSet() = default;
    explicit TBitSet(int64_t size) { SetSize(size); }

    int64_t Size() const { return size_; }
    // Grows with clear bits, or drops every bit from size on. Clamped to
    // 0..kMaxSize.
    void SetSize(int64_t size);

    // False outside 0..Size-1.
    bool Get(int64_t index) const;
    bool operator[](int64_t index) const { return Get(index); }
    // Setting a bit at or beyond Size grows the set to hold it; clearing one
    // there does nothing. Negative indexes and indexes from kMaxSize on are
    // ignored.
    void Set(int64_t index, bool value = true);
    void Clear(int64_t index) { Set(index, false); }
    // Sets from..to (inclusive), growing the set like Set; returns how many
    // bits were clear before.
    int64_t SetRange(int64_t from, int64_t to);
    // Clears from..to within the set; returns how many bits were set before.
    int64_t ClearRange(int64_t from, int64_t to);
    void ClearAll();

    // Set bits, over the whole set and over from..to.
    int64_t Count() const { return count_; }
    int64_t CountRange(int64_t from, int64_t to) const;

    // Grows by n and moves every bit up by n; the n new low bits are clear.
    void ShiftUp(int64_t n);

    // The first set (clear) bit at or after from, below Size; -1 when none.
    int64_t NextSet(int64_t from) const;
    int64_t NextClear(int64_t from) const;

    // Calls f(first, last) for every run of set bits, in increasing order.
    template <class F>
    void ForEachRun(F&& f) const
    {
        for (const auto& chunk : chunks_)
            for (const auto& r : chunk)
                f(int64_t(r.Start), int64_t(r.End) - 1);
    }

    size_t RunCount() const;
    // Heap and object bytes in use.
    size_t MemoryBytes() const;

    bool operator==(const TBitSet& other) const;

private:
    struct TRun {
        uint32_t Start; // first set bit
        uint32_t End;   // one behind the last
    };
    using TChunk = std::vector<TRun>;
    struct TPos {
        size_t Chunk;
        size_t Run;
    };

    template <class Before>
    TPos Find(Before before) const;
    const TRun& At(TPos p) const { return chunks_[p.Chunk][p.Run]; }
    void Next(TPos& p) const;
    bool Valid(TPos p) const { return p.Chunk < chunks_.size(); }
    // Replaces `count` runs from p on with the given ones.
    void Replace(TPos p, size_t count, const TRun* with, size_t withCount);
    void Tidy(size_t chunk);
    // Sets or clears [a, b), a < b <= Size; returns the number of bits changed.
    int64_t Assign(uint32_t a, uint32_t b, bool value);

    std::vector<TChunk> chunks_;
    int64_t size_ = 0;
    int64_t count_ = 0;
};
