#pragma once
// The lookup tables of one threading pass: Message-IDs, subjects and
// multipart keys to small numbers (an article's place in the pass, a set).
//
// Keys are compared exactly, byte for byte, and are not copied: they are
// views of strings that outlive the table (the articles' own fields). One
// key may be stored more than once; Find gives the value stored first among
// those still present, and an entry is removed by its own handle, so taking
// one article out never takes out another with the same Message-ID.
//
// A table of a million keys is far larger than the caches: loops that look
// up many keys can ask for the memory a later lookup will read ahead of
// time (the Prefetch calls), so that the misses overlap.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class TKeyTable {
public:
    // Room for about this many keys before the table grows.
    void Reserve(size_t Keys);

    static inline uint32_t Hash(std::string_view Key);

    // Stores Value under Key and returns the entry's handle. Every call takes
    // the next handle, 0 first; an empty key takes one that nothing finds.
    int32_t Add(std::string_view Key, int32_t Value) { return Add(Key, Hash(Key), Value); }
    int32_t Add(std::string_view Key, uint32_t Hash, int32_t Value);
    // The value stored first under Key among the entries present; -1 when none.
    int32_t Find(std::string_view Key) const;
    // The handle of that entry; -1 when none.
    int32_t FindEntry(std::string_view Key) const;
    int32_t Value(int32_t Entry) const { return entries_[size_t(Entry)].value; }
    void SetValue(int32_t Entry, int32_t Value) { entries_[size_t(Entry)].value = Value; }
    // Takes out the one entry; other entries with its key stay.
    void Remove(int32_t Entry);

    // Keys by number: the number of a key ever stored (it stays when its
    // entries are removed), -1 for one never stored; and the first entry
    // present under a key number, -1 when none is left.
    int32_t FindKey(std::string_view Key, uint32_t Hash) const;
    int32_t FirstEntry(int32_t Key) const { return keys_[size_t(Key)].first; }

    // Three steps ahead of a lookup of Hash: its slot, then the key record
    // the slot names, then that key's bytes. Each step reads what the one
    // before brought in.
    void PrefetchSlot(uint32_t Hash) const
    {
        if (const TSlot* s = HomeSlot(Hash))
            __builtin_prefetch(s);
    }
    void PrefetchKeyRecord(uint32_t Hash) const
    {
        const TSlot* s = HomeSlot(Hash);
        if (s && s->key >= 0)
            __builtin_prefetch(&keys_[size_t(s->key)]);
    }
    void PrefetchKeyBytes(uint32_t Hash) const
    {
        const TSlot* s = HomeSlot(Hash);
        if (s && s->key >= 0)
            __builtin_prefetch(keys_[size_t(s->key)].data);
    }
    // The record of a key by number; the key record of an entry.
    void PrefetchKey(int32_t Key) const
    {
        if (Key >= 0)
            __builtin_prefetch(&keys_[size_t(Key)]);
    }
    void PrefetchKeyOfEntry(int32_t Entry) const
    {
        if (Entry >= 0 && size_t(Entry) < entries_.size())
            PrefetchKey(entries_[size_t(Entry)].key);
    }

    // Entries present.
    int32_t Count() const { return count_; }

private:
    struct TKey {
        const char* data;
        uint32_t len;
        int32_t first; // entries with this key, oldest first; -1 none left
        int32_t last;
    };
    // The hash beside the key's number, so that a probe reads one array.
    struct TSlot {
        uint32_t hash;
        int32_t key; // -1 empty
    };
    struct TEntry {
        int32_t value;
        int32_t key; // -1 removed, or never stored
        int32_t prev;
        int32_t next;
    };

    int32_t Slot(std::string_view key, uint32_t hash) const;
    const TSlot* HomeSlot(uint32_t hash) const
    {
        return slots_.empty() ? nullptr : &slots_[hash & (slots_.size() - 1)];
    }
    void Grow();

    std::vector<TKey> keys_;
    std::vector<TEntry> entries_;
    std::vector<TSlot> slots_; // size a power of 2
    int32_t count_ = 0;
};

// A 32-bit hash of the key: 16 bytes a step, each step one wide multiply.
uint32_t TKeyTable::Hash(std::string_view Key)
{
    constexpr uint64_t s0 = 0xa0761d6478bd642full;
    constexpr uint64_t s1 = 0xe7037ed1a0b428dbull;
    __extension__ typedef unsigned __int128 TWide;
    const auto mum = [](uint64_t a, uint64_t b) {
        const TWide r = TWide(a) * b;
        return uint64_t(r) ^ uint64_t(r >> 64);
    };
    const auto read8 = [](const char* p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    };
    const auto read4 = [](const char* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return uint64_t(v);
    };
    const char* p = Key.data();
    size_t n = Key.size();
    uint64_t seed = s0 ^ n;
    while (n > 16) {
        seed = mum(read8(p) ^ s1, read8(p + 8) ^ seed);
        p += 16;
        n -= 16;
    }
    uint64_t a = 0, b = 0;
    if (n >= 8) {
        a = read8(p);
        b = read8(p + n - 8);
    } else if (n >= 4) {
        a = read4(p);
        b = read4(p + n - 4);
    } else if (n > 0) {
        a = (uint64_t(uint8_t(p[0])) << 16) | (uint64_t(uint8_t(p[n / 2])) << 8) | uint8_t(p[n - 1]);
    }
    return uint32_t(mum(s1 ^ Key.size(), mum(a ^ s1, b ^ seed)));
}
