#pragma once
// A table of one threading pass from byte-string keys (subjects, multipart
// set keys) to small numbers. Keys are compared exactly, byte for byte, and
// are not copied: they are views of strings that outlive the table. A key
// keeps the value it was first stored with; an entry's value may be changed
// through its handle.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class TKeyTable {
public:
    // Room for about this many keys before the table grows.
    void Reserve(size_t Keys);

    static inline uint32_t Hash(std::string_view Key);

    // Stores Key with Value unless it is there; the handle of its entry
    // either way. An empty key is not stored: -1.
    int32_t Add(std::string_view Key, int32_t Value);
    // The handle of Key's entry; -1 when it has none.
    int32_t FindEntry(std::string_view Key) const;
    // Key's value; -1 when it has none.
    int32_t Find(std::string_view Key) const
    {
        const int32_t e = FindEntry(Key);
        return e < 0 ? -1 : keys_[size_t(e)].value;
    }
    int32_t Value(int32_t Entry) const { return keys_[size_t(Entry)].value; }
    void SetValue(int32_t Entry, int32_t Value) { keys_[size_t(Entry)].value = Value; }
    int32_t Count() const { return int32_t(keys_.size()); }
    size_t MemoryBytes() const { return keys_.capacity() * sizeof(TKey) + slots_.capacity() * sizeof(TSlot); }

    // Asks ahead of a lookup of Hash for the slot it reads first.
    void PrefetchSlot(uint32_t Hash) const
    {
        if (!slots_.empty())
            __builtin_prefetch(&slots_[Hash & (slots_.size() - 1)]);
    }

private:
    struct TKey {
        const char* data;
        uint32_t len;
        int32_t value;
    };
    // The hash beside the key's number, so that a probe reads one array.
    struct TSlot {
        uint32_t hash;
        int32_t key; // -1 empty
    };

    // The slot of the key, or the empty slot where it would go.
    size_t Slot(std::string_view key, uint32_t hash) const;
    void Grow();

    std::vector<TKey> keys_;
    std::vector<TSlot> slots_; // size a power of 2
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
