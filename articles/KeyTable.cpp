#include "articles/KeyTable.h"

#include <stdexcept>

void TKeyTable::Reserve(size_t Keys)
{
    keys_.reserve(Keys);
    size_t want = 16;
    while (want < Keys * 2)
        want *= 2;
    if (want <= slots_.size())
        return;
    std::vector<TSlot> old(want, TSlot{0, -1});
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const TSlot& o : old) {
        if (o.key < 0)
            continue;
        size_t s = o.hash & mask;
        while (slots_[s].key >= 0)
            s = (s + 1) & mask;
        slots_[s] = o;
    }
}

void TKeyTable::Grow()
{
    Reserve(slots_.empty() ? 8 : slots_.size());
}

size_t TKeyTable::Slot(std::string_view key, uint32_t hash) const
{
    const size_t mask = slots_.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const TSlot& slot = slots_[s];
        if (slot.key < 0)
            return s;
        if (slot.hash == hash) {
            const TKey& k = keys_[size_t(slot.key)];
            if (k.len == key.size() && std::memcmp(k.data, key.data(), key.size()) == 0)
                return s;
        }
    }
}

int32_t TKeyTable::Add(std::string_view Key, int32_t Value)
{
    if (Key.empty())
        return -1;
    if (Key.size() > UINT32_MAX || keys_.size() >= size_t(INT32_MAX))
        throw std::length_error("key table full");
    // At most three quarters full.
    if ((keys_.size() + 1) * 4 > slots_.size() * 3)
        Grow();
    const uint32_t hash = Hash(Key);
    TSlot& slot = slots_[Slot(Key, hash)];
    if (slot.key < 0) {
        slot = TSlot{hash, int32_t(keys_.size())};
        keys_.push_back(TKey{Key.data(), uint32_t(Key.size()), Value});
    }
    return slot.key;
}

int32_t TKeyTable::FindEntry(std::string_view Key) const
{
    if (Key.empty() || slots_.empty())
        return -1;
    return slots_[Slot(Key, Hash(Key))].key;
}
