#include "model/StringArena.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

uint32_t TStringArena::AddBlock(size_t size)
{
    if (blocks_.size() >= kMaxBlocks)
        throw std::bad_alloc();
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    reserved_ += size;
    return uint32_t(blocks_.size() - 1);
}

TStrRef TStringArena::Store(std::string_view s)
{
    if (s.empty())
        return {};
    if (s.size() > std::numeric_limits<uint32_t>::max())
        throw std::bad_alloc();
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
        const size_t size = std::min(std::max(capacity_ * 2, kFirstBlock), kFullBlock);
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

TStrRef TStringArena::Sub(TStrRef r, uint32_t pos, uint32_t len)
{
    if (len == 0 || pos > r.Len || len > r.Len - pos)
        return {};
    if ((r.Off & kPosMask) + uint64_t(pos) > kPosMask)
        return {};
    return {r.Off + pos, len};
}
