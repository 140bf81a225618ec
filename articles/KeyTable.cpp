#include "articles/KeyTable.h"

#include <cstring>
#include <stdexcept>

namespace {

constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;

uint64_t Mix(uint64_t h)
{
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
}

} // namespace

uint64_t TKeyTable::Hash(std::string_view Key)
{
    uint64_t h = Key.size() * kMul;
    const char* p = Key.data();
    size_t n = Key.size();
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * kMul;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    if (n > 0) {
        uint64_t w = 0;
        std::memcpy(&w, p, n);
        h = (h ^ w) * kMul;
        h ^= h >> 29;
    }
    return Mix(h);
}

void TKeyTable::Reserve(size_t Keys)
{
    keys_.reserve(Keys);
    size_t want = 16;
    while (want < Keys * 2)
        want *= 2;
    if (want > slots_.size()) {
        slots_.assign(want, -1);
        for (size_t k = 0; k < keys_.size(); ++k) {
            size_t s = keys_[k].hash & (slots_.size() - 1);
            while (slots_[s] >= 0)
                s = (s + 1) & (slots_.size() - 1);
            slots_[s] = int32_t(k);
        }
    }
}

void TKeyTable::Grow()
{
    Reserve(slots_.empty() ? 8 : slots_.size());
}

int32_t TKeyTable::Slot(std::string_view key, uint32_t hash) const
{
    const size_t mask = slots_.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const int32_t k = slots_[s];
        if (k < 0)
            return int32_t(s);
        const TKey& e = keys_[size_t(k)];
        if (e.hash == hash && e.len == key.size() && std::memcmp(e.data, key.data(), key.size()) == 0)
            return int32_t(s);
    }
}

int32_t TKeyTable::Add(std::string_view Key, int32_t Value)
{
    if (Key.size() > UINT32_MAX || entries_.size() >= size_t(INT32_MAX))
        throw std::length_error("key table full");
    if (Key.empty()) {
        entries_.push_back(TEntry{Value, -1, -1, -1});
        return int32_t(entries_.size() - 1);
    }
    if ((keys_.size() + 1) * 2 > slots_.size())
        Grow();
    const auto hash = uint32_t(Hash(Key));
    const int32_t s = Slot(Key, hash);
    int32_t k = slots_[size_t(s)];
    if (k < 0) {
        k = int32_t(keys_.size());
        keys_.push_back(TKey{Key.data(), uint32_t(Key.size()), hash, -1, -1});
        slots_[size_t(s)] = k;
    }
    const auto e = int32_t(entries_.size());
    TKey& key = keys_[size_t(k)];
    entries_.push_back(TEntry{Value, k, key.last, -1});
    if (key.last >= 0)
        entries_[size_t(key.last)].next = e;
    else
        key.first = e;
    key.last = e;
    ++count_;
    return e;
}

int32_t TKeyTable::FindEntry(std::string_view Key) const
{
    if (Key.empty() || slots_.empty())
        return -1;
    const int32_t k = slots_[size_t(Slot(Key, uint32_t(Hash(Key))))];
    return k < 0 ? -1 : keys_[size_t(k)].first;
}

int32_t TKeyTable::Find(std::string_view Key) const
{
    const int32_t e = FindEntry(Key);
    return e < 0 ? -1 : entries_[size_t(e)].value;
}

void TKeyTable::Remove(int32_t Entry)
{
    if (Entry < 0 || size_t(Entry) >= entries_.size())
        return;
    TEntry& en = entries_[size_t(Entry)];
    if (en.key < 0)
        return; // removed already
    TKey& key = keys_[size_t(en.key)];
    if (en.prev >= 0)
        entries_[size_t(en.prev)].next = en.next;
    else
        key.first = en.next;
    if (en.next >= 0)
        entries_[size_t(en.next)].prev = en.prev;
    else
        key.last = en.prev;
    en.key = -1;
    en.prev = en.next = -1;
    --count_;
}
