/*
 * Keeps the set bits as half-open runs [Start, End), sorted, never overlapping or touching, spread
 * over chunks that are never empty. The public methods clamp their 64-bit arguments to the set
 * before narrowing them to 32 bits. Changes go through Assign, which works out the new runs and
 * keeps count_ right, then Replace, which splices them in, and Tidy, which restores the chunk
 * sizes. Queries start with the binary search in Find and walk on with Next.
 */
#include "model/BitSet.h"

#include <algorithm>

namespace {

// Runs per chunk: a chunk is split above this and merged with a neighbour
// when both are small.
constexpr size_t kChunkRuns = 256;

} // namespace

// Returns the first run for which before is false, or a position that Valid rejects when there is
// none. The condition must be true for a leading part of the runs and false from there on, as a
// test of End against a fixed number is.
template <class Before>
TBitSet::TPos TBitSet::Find(Before before) const
{
    // Runs are sorted by both ends, so "before" holds for a prefix of them.
    auto chunk = std::partition_point(chunks_.begin(), chunks_.end(),
                                      [&](const TChunk& c) { return before(c.back()); });
    if (chunk == chunks_.end())
        return {chunks_.size(), 0};
    // The chunk's last run already fails the condition, so this search always ends on a real run.
    auto run = std::partition_point(chunk->begin(), chunk->end(), before);
    return {size_t(chunk - chunks_.begin()), size_t(run - chunk->begin())};
}

void TBitSet::Next(TPos& p) const
{
    // As no chunk is empty, run 0 of the following chunk exists unless this was the last chunk.
    if (++p.Run == chunks_[p.Chunk].size()) {
        ++p.Chunk;
        p.Run = 0;
    }
}

// Count must not exceed the number of runs from p on. The runs to remove may span several chunks;
// the new ones all go into the chunk of p, which Tidy then splits or drops as needed.
void TBitSet::Replace(TPos p, size_t count, const TRun* with, size_t withCount)
{
    if (chunks_.empty()) {
        if (withCount > 0) {
            chunks_.emplace_back(with, with + withCount);
            Tidy(0);
        }
        return;
    }
    if (p.Chunk == chunks_.size()) {
        // Behind the last run: append to the last chunk.
        p.Chunk = chunks_.size() - 1;
        p.Run = chunks_.back().size();
    }
    TChunk& first = chunks_[p.Chunk];
    // Say 300 runs go, starting at run 200 of a chunk of 256: 56 come from here, a following chunk
    // of 200 falls whole, and the last 44 are cut from the front of the one after it.
    size_t inFirst = std::min(count, first.size() - p.Run);
    first.erase(first.begin() + ptrdiff_t(p.Run), first.begin() + ptrdiff_t(p.Run + inFirst));
    count -= inFirst;
    size_t whole = p.Chunk + 1;
    size_t next = whole;
    // A chunk of exactly the remaining count is dropped whole too, so that none is left behind
    // empty.
    while (count > 0 && next < chunks_.size() && chunks_[next].size() <= count)
        count -= chunks_[next++].size();
    if (count > 0)
        chunks_[next].erase(chunks_[next].begin(), chunks_[next].begin() + ptrdiff_t(count));
    chunks_.erase(chunks_.begin() + ptrdiff_t(whole), chunks_.begin() + ptrdiff_t(next));
    TChunk& target = chunks_[p.Chunk];
    target.insert(target.begin() + ptrdiff_t(p.Run), with, with + withCount);
    // The later chunk goes first, because tidying p.Chunk may insert or erase a chunk and so shift
    // the index of its neighbour.
    if (p.Chunk + 1 < chunks_.size())
        Tidy(p.Chunk + 1);
    Tidy(p.Chunk);
}

// Drops an empty chunk, halves one that is too long, or joins a short one with its successor.
void TBitSet::Tidy(size_t i)
{
    if (i >= chunks_.size())
        return;
    TChunk& c = chunks_[i];
    if (c.empty()) {
        chunks_.erase(chunks_.begin() + ptrdiff_t(i));
        return;
    }
    // A chunk of 257 becomes 128 and 129. The insert may move the chunks, so c must not be used
    // after it.
    if (c.size() > kChunkRuns) {
        TChunk upper(c.begin() + ptrdiff_t(c.size() / 2), c.end());
        c.resize(c.size() / 2);
        c.shrink_to_fit();
        chunks_.insert(chunks_.begin() + ptrdiff_t(i + 1), std::move(upper));
        return;
    }
    // Joins only up to half the limit, which leaves room to grow before the result has to be split
    // again.
    if (i + 1 < chunks_.size() && c.size() + chunks_[i + 1].size() <= kChunkRuns / 2) {
        TChunk& n = chunks_[i + 1];
        c.insert(c.end(), n.begin(), n.end());
        chunks_.erase(chunks_.begin() + ptrdiff_t(i + 1));
    }
}

// With runs [10,20) and [30,40), setting [20,30) finds both as touching, covers 0 bits so far, and
// replaces them with [10,40), returning 10. Clearing [20,30) again overlaps that one run by 10 and
// leaves the pieces [10,20) and [30,40).
int64_t TBitSet::Assign(uint32_t a, uint32_t b, bool value)
{
    auto overlap = [&](const TRun& r) {
        return int64_t(std::min(r.End, b)) - int64_t(std::max(r.Start, a));
    };
    // Setting merges with runs that touch [a, b); clearing cuts only those that overlap it.
    TPos p = value ? Find([&](const TRun& r) { return r.End < a; })
                   : Find([&](const TRun& r) { return r.End <= a; });
    size_t count = 0;
    int64_t covered = 0;
    TRun firstRun{}, lastRun{};
    for (TPos q = p; Valid(q); Next(q)) {
        const TRun& r = At(q);
        if (value ? r.Start > b : r.Start >= b)
            break;
        if (count == 0)
            firstRun = r;
        lastRun = r;
        covered += std::max<int64_t>(0, overlap(r));
        ++count;
    }
    if (value) {
        TRun merged{a, b};
        if (count > 0) {
            merged.Start = std::min(a, firstRun.Start);
            merged.End = std::max(b, lastRun.End);
        }
        int64_t changed = int64_t(b - a) - covered;
        // No change means one run already holds the whole range, so the chunks can stay as they
        // are.
        if (changed > 0)
            Replace(p, count, &merged, 1);
        count_ += changed;
        return changed;
    }
    if (count == 0)
        return 0;
    TRun pieces[2];
    size_t n = 0;
    // Only the first and last run can stick out of the range, so at most two pieces survive; the
    // runs between them vanish.
    if (firstRun.Start < a)
        pieces[n++] = {firstRun.Start, a};
    if (lastRun.End > b)
        pieces[n++] = {b, lastRun.End};
    Replace(p, count, pieces, n);
    count_ -= covered;
    return covered;
}

void TBitSet::SetSize(int64_t size)
{
    size = std::clamp<int64_t>(size, 0, kMaxSize);
    // Clearing the tail keeps every run below size_, which Get and CountRange rely on. It runs
    // while size_ still holds the old end.
    if (size < size_)
        Assign(uint32_t(size), uint32_t(size_), false);
    size_ = size;
}

bool TBitSet::Get(int64_t index) const
{
    if (index < 0 || index >= size_)
        return false;
    auto i = uint32_t(index);
    TPos p = Find([&](const TRun& r) { return r.End <= i; });
    // The run found is the first that ends behind i, so the bit is set exactly when that run has
    // begun by then.
    return Valid(p) && At(p).Start <= i;
}

void TBitSet::Set(int64_t index, bool value)
{
    if (value)
        SetRange(index, index);
    else
        ClearRange(index, index);
}

int64_t TBitSet::SetRange(int64_t from, int64_t to)
{
    from = std::max<int64_t>(from, 0);
    // The cap keeps to + 1, the exclusive end passed to Assign, within 32 bits.
    to = std::min<int64_t>(to, kMaxSize - 1);
    if (from > to)
        return 0;
    // The set grows even if no bit changes hands later. On an empty set, 5 to 7 gives size 8, the
    // run [5,8) and a result of 3.
    if (to >= size_)
        size_ = to + 1;
    return Assign(uint32_t(from), uint32_t(to + 1), true);
}

int64_t TBitSet::ClearRange(int64_t from, int64_t to)
{
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, size_ - 1);
    if (from > to)
        return 0;
    return Assign(uint32_t(from), uint32_t(to + 1), false);
}

void TBitSet::ClearAll()
{
    // The size stays; only the bits go.
    chunks_.clear();
    count_ = 0;
}

int64_t TBitSet::CountRange(int64_t from, int64_t to) const
{
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, size_ - 1);
    if (from > to)
        return 0;
    if (from == 0 && to == size_ - 1)
        return count_;
    int64_t n = 0;
    for (TPos p = Find([&](const TRun& r) { return int64_t(r.End) <= from; }); Valid(p); Next(p)) {
        const TRun& r = At(p);
        if (int64_t(r.Start) > to)
            break;
        // Adds the part of each run inside the range. For runs [10,20) and [30,40) and the range
        // 15 to 34, that is 5 + 5 = 10.
        n += std::min<int64_t>(r.End, to + 1) - std::max<int64_t>(r.Start, from);
    }
    return n;
}

void TBitSet::ShiftUp(int64_t n)
{
    if (n <= 0)
        return;
    int64_t newSize = std::min<int64_t>(size_ + n, kMaxSize);
    // Bits pushed beyond the largest size fall away.
    if (newSize - n < size_)
        ClearRange(newSize - n, size_ - 1);
    // The same offset on each run keeps order and gaps, so no chunk needs tidying. The bits that
    // would pass kMaxSize must be gone by now, or the 32-bit ends would wrap.
    for (auto& chunk : chunks_)
        for (auto& r : chunk) {
            r.Start = uint32_t(r.Start + n);
            r.End = uint32_t(r.End + n);
        }
    size_ = newSize;
}

int64_t TBitSet::NextSet(int64_t from) const
{
    from = std::max<int64_t>(from, 0);
    if (from >= size_)
        return -1;
    TPos p = Find([&](const TRun& r) { return int64_t(r.End) <= from; });
    if (!Valid(p))
        return -1;
    // When from lies inside the run it is itself the answer; otherwise the answer is the start of
    // the run.
    int64_t at = std::max<int64_t>(from, At(p).Start);
    return at < size_ ? at : -1;
}

int64_t TBitSet::NextClear(int64_t from) const
{
    from = std::max<int64_t>(from, 0);
    if (from >= size_)
        return -1;
    TPos p = Find([&](const TRun& r) { return int64_t(r.End) <= from; });
    if (Valid(p) && int64_t(At(p).Start) <= from)
        from = At(p).End; // runs never touch, so the bit behind one is clear
    // A run that reaches the end of the set has no clear bit behind it, hence -1.
    return from < size_ ? from : -1;
}

size_t TBitSet::RunCount() const
{
    size_t n = 0;
    for (const auto& c : chunks_)
        n += c.size();
    return n;
}

size_t TBitSet::MemoryBytes() const
{
    size_t n = sizeof(*this) + chunks_.capacity() * sizeof(TChunk);
    for (const auto& c : chunks_)
        n += c.capacity() * sizeof(TRun);
    return n;
}

// Chunk borders depend on the history of changes, so equal sets may be cut differently and are
// compared as flat lists. The RunCount test matters for more than speed: std::equal reads as many
// runs from theirs as mine holds.
bool TBitSet::operator==(const TBitSet& other) const
{
    if (size_ != other.size_ || count_ != other.count_ || RunCount() != other.RunCount())
        return false;
    std::vector<TRun> mine, theirs;
    for (const auto& c : chunks_)
        mine.insert(mine.end(), c.begin(), c.end());
    for (const auto& c : other.chunks_)
        theirs.insert(theirs.end(), c.begin(), c.end());
    return std::equal(mine.begin(), mine.end(), theirs.begin(),
                      [](const TRun& x, const TRun& y) { return x.Start == y.Start && x.End == y.End; });
}
