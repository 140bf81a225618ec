#include "articles/KeyTable.h"
#include "platform/MemoryAdvice.h"

#include <cstring>
#include <stdexcept>

void TKeyTable::Reserve(size_t Keys)
{
    if (Keys > keys_.capacity()) {
        std::vector<TKey> keys;
        keys.reserve(Keys);
        AdviseHugePages(keys.data(), Keys * sizeof(TKey));
        keys.assign(keys_.begin(), keys_.end());
        keys_.swap(keys);
    }
    if (Keys > entries_.capacity()) {
        std::vector<TEntry> entries;
        entries.reserve(Keys);
        AdviseHugePages(entries.data(), Keys * sizeof(TEntry));
        entries.assign(entries_.begin(), entries_.end());
        entries_.swap(entries);
    }
    size_t want = 16;
    while (want < Keys * 2)
        want *= 2;
    if (want <= slots_.size())
        return;
    std::vector<TSlot> old;
    old.reserve(want);
    AdviseHugePages(old.data(), want * sizeof(TSlot));
    old.assign(want, TSlot{0, -1});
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

int32_t TKeyTable::Slot(std::string_view key, uint32_t hash) const
{
    const size_t mask = slots_.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const TSlot& slot = slots_[s];
        if (slot.key < 0)
            return int32_t(s);
        if (slot.hash == hash) {
            const TKey& k = keys_[size_t(slot.key)];
            if (k.len == key.size() && std::memcmp(k.data, key.data(), key.size()) == 0)
                return int32_t(s);
        }
    }
}

int32_t TKeyTable::Add(std::string_view Key, uint32_t Hash, int32_t Value)
{
    if (Key.size() > UINT32_MAX || entries_.size() >= size_t(INT32_MAX))
        throw std::length_error("key table full");
    const auto e = int32_t(entries_.size());
    if (Key.empty()) {
        entries_.push_back(TEntry{Value, -1, -1, -1});
        return e;
    }
    if ((keys_.size() + 1) * 2 > slots_.size())
        Grow();
    const int32_t s = Slot(Key, Hash);
    int32_t k = slots_[size_t(s)].key;
    if (k < 0) {
        k = int32_t(keys_.size());
        keys_.push_back(TKey{Key.data(), uint32_t(Key.size()), -1, -1});
        slots_[size_t(s)] = TSlot{Hash, k};
    }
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

int32_t TKeyTable::FindKey(std::string_view Key, uint32_t Hash) const
{
    if (Key.empty() || slots_.empty())
        return -1;
    return slots_[size_t(Slot(Key, Hash))].key;
}

int32_t TKeyTable::FindEntry(std::string_view Key) const
{
    const int32_t k = FindKey(Key, Hash(Key));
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
        return;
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
