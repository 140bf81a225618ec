#include "articles/MessageIdIndex.h"

#include "articles/KeyTable.h"
#include "platform/MemoryAdvice.h"

namespace {

// How far ahead the build asks for memory.
constexpr size_t kAhead = 16;
constexpr size_t kRing = 32; // > 2 * kAhead

template <class T>
void Allocate(std::vector<T>& v, size_t n, const T& value)
{
    std::vector<T> fresh;
    fresh.reserve(n);
    AdviseHugePages(fresh.data(), n * sizeof(T));
    fresh.assign(n, value);
    v.swap(fresh);
}

} // namespace

size_t TMessageIdIndex::Probe(std::string_view key, uint32_t hash) const
{
    const size_t n = slots_.size();
    for (size_t s = Home(hash);;) {
        const TSlot& slot = slots_[s];
        if (slot.first == -1 || (slot.hash == hash && KeyOf(Owner(slot)) == key))
            return s;
        s = s + 1 == n ? 0 : s + 1;
    }
}

void TMessageIdIndex::Build(TArticle* const* Articles, size_t Count)
{
    articles_ = Articles;
    // A quarter more slots than articles: always room, and probes of a few slots.
    Allocate(slots_, Count + Count / 4 + 16, TSlot());
    Allocate(slotOf_, Count, -1);
    Allocate(next_, Count, -1);
    Allocate(prev_, Count, -1);
    uint32_t ring[kRing];
    for (size_t i = 0; i < Count + kAhead; ++i) {
        if (i + kAhead < Count)
            __builtin_prefetch(Articles[i + kAhead]);
        if (i < Count) {
            ring[i % kRing] = TKeyTable::Hash(KeyOf(int32_t(i)));
            PrefetchSlot(ring[i % kRing]);
        }
        if (i < kAhead)
            continue;
        const size_t j = i - kAhead;
        const auto id = int32_t(j);
        const std::string_view key = KeyOf(id);
        if (key.empty())
            continue;
        const uint32_t hash = ring[j % kRing];
        const size_t s = Probe(key, hash);
        slotOf_[j] = int32_t(s);
        TSlot& slot = slots_[s];
        if (slot.first == -1) {
            slot = TSlot{hash, id};
            prev_[j] = id;
            continue;
        }
        const int32_t head = slot.first;
        const int32_t tail = prev_[size_t(head)];
        next_[size_t(tail)] = id;
        prev_[j] = tail;
        prev_[size_t(head)] = id;
    }
}

int32_t TMessageIdIndex::Find(std::string_view Key, uint32_t Hash) const
{
    if (Key.empty() || slots_.empty())
        return -1;
    const size_t s = Probe(Key, Hash);
    return slots_[s].first != -1 ? int32_t(s) : -1;
}

void TMessageIdIndex::Remove(int32_t Id)
{
    if (Id < 0 || size_t(Id) >= prev_.size() || prev_[size_t(Id)] < 0)
        return; // not present
    TSlot& slot = slots_[size_t(slotOf_[size_t(Id)])];
    const int32_t head = slot.first;
    const int32_t before = prev_[size_t(Id)];
    const int32_t after = next_[size_t(Id)];
    if (Id == head) {
        slot.first = after >= 0 ? after : -2 - Id;
        if (after >= 0)
            prev_[size_t(after)] = before; // the latest
    } else {
        next_[size_t(before)] = after;
        if (after >= 0)
            prev_[size_t(after)] = before;
        else
            prev_[size_t(head)] = before; // it was the latest
    }
    next_[size_t(Id)] = prev_[size_t(Id)] = -1;
}

void TMessageIdIndex::PrefetchOwner(uint32_t Hash) const
{
    const TSlot& slot = slots_[Home(Hash)];
    if (slot.first != -1)
        __builtin_prefetch(&articles_[size_t(Owner(slot))]);
}

void TMessageIdIndex::PrefetchOwnerRecord(uint32_t Hash) const
{
    const TSlot& slot = slots_[Home(Hash)];
    if (slot.first != -1)
        __builtin_prefetch(articles_[size_t(Owner(slot))]);
}

void TMessageIdIndex::PrefetchOwnerKey(uint32_t Hash) const
{
    const TSlot& slot = slots_[Home(Hash)];
    if (slot.first != -1)
        __builtin_prefetch(KeyOf(Owner(slot)).data());
}
