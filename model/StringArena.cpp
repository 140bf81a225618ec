#include "model/StringArena.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

namespace {

// The arenas by their ids. Read without a lock: an id is handed to records
// only after its arena is entered, and freed only after the last record
// that holds it let go.
constexpr uint32_t kMaxArenas = uint32_t(1) << 20;
std::atomic<TStringArena*> arenasById[kMaxArenas];

struct TFreeIds {
    std::mutex lock;
    std::vector<uint32_t> ids;
    uint32_t next = 1; // 0 names no arena
};

// Never destroyed: arenas may outlive the other statics.
TFreeIds& FreeIds()
{
    static auto* ids = new TFreeIds;
    return *ids;
}

} // namespace

TStringArena::TStringArena()
{
    TFreeIds& f = FreeIds();
    std::lock_guard<std::mutex> hold(f.lock);
    if (!f.ids.empty()) {
        id_ = f.ids.back();
        f.ids.pop_back();
    } else if (f.next < kMaxArenas) {
        id_ = f.next++;
    } else {
        throw std::bad_alloc();
    }
    arenasById[id_].store(this, std::memory_order_release);
}

TStringArena::~TStringArena()
{
    arenasById[id_].store(nullptr, std::memory_order_relaxed);
    TFreeIds& f = FreeIds();
    std::lock_guard<std::mutex> hold(f.lock);
    f.ids.push_back(id_);
}

TStringArena* TStringArena::FromId(uint32_t Id)
{
    return Id && Id < kMaxArenas ? arenasById[Id].load(std::memory_order_acquire) : nullptr;
}

uint32_t TStringArena::AddBlock(size_t size)
{
    if (blocks_.size() >= kMaxBlocks)
        throw std::bad_alloc();
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    sizes_.push_back(size);
    reserved_ += size;
    const auto block = uint32_t(blocks_.size() - 1);
    const TBlockStart entry{reinterpret_cast<uintptr_t>(blocks_.back().get()), block};
    lowest_ = std::min(lowest_, entry.start);
    highest_ = std::max(highest_, entry.start + size);
    byAddress_.insert(std::upper_bound(byAddress_.begin(), byAddress_.end(), entry,
                                       [](const TBlockStart& a, const TBlockStart& b) {
                                           return a.start < b.start;
                                       }),
                      entry);
    return block;
}

TStrRef TStringArena::Inside(std::string_view s) const
{
    const auto p = reinterpret_cast<uintptr_t>(s.data());
    if (p < lowest_ || p >= highest_)
        return {};
    auto it = std::upper_bound(byAddress_.begin(), byAddress_.end(), p,
                               [](uintptr_t v, const TBlockStart& b) { return v < b.start; });
    if (it == byAddress_.begin())
        return {};
    --it;
    const uintptr_t offset = p - it->start;
    if (offset >= sizes_[it->block] || s.size() > sizes_[it->block] - offset || offset > kPosMask)
        return {};
    return {uint32_t(it->block << kPosBits) | uint32_t(offset), uint32_t(s.size())};
}

TStrRef TStringArena::Store(std::string_view s)
{
    if (s.empty())
        return {};
    if (s.size() > std::numeric_limits<uint32_t>::max())
        throw std::bad_alloc();
    if (const TStrRef known = Inside(s); known.Len)
        return known;
    const auto len = uint32_t(s.size());
    uint32_t block;
    size_t pos;
    if (capacity_ - used_ >= len) {
        block = current_;
        pos = used_;
        used_ += len;
    } else if (len > kFullBlock / 4) {
        // A long string gets a block of its own; small ones keep filling the current block.
        block = AddBlock(len);
        pos = 0;
    } else {
        // Blocks double up to the full size, and always hold the string.
        const size_t size = std::max<size_t>(std::min(std::max(capacity_ * 2, kFirstBlock), kFullBlock), len);
        block = AddBlock(size);
        current_ = block;
        capacity_ = size;
        pos = 0;
        used_ = len;
    }
    std::memcpy(blocks_[block].get() + pos, s.data(), len);
    stored_ += len;
    return {uint32_t(block << kPosBits) | uint32_t(pos), len};
}
