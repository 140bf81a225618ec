#pragma once
// A table from byte-string keys to object references: Message-IDs, subjects
// and multipart keys while threading, group names while a group list is
// parsed, posters of the kill list. It never owns the objects.
//
// Keys are compared exactly (byte for byte) wherever they sit; callers that
// want case folding fold their keys. The same key may be stored more than
// once: Find, Put and Remove act on the first one stored.
#include "model/StringArena.h"

#include <cstdint>
#include <string_view>
#include <vector>

class THashTable {
public:
    THashTable();
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;

    // Rounds Size up to a prime of the table (a Size above the largest is
    // used as it is) and rehashes; ignored when Size is 0 or less, above
    // 134217727 or equal to the bucket count.
    void SetSize(int32_t Size);
    // False (and nothing stored) for an empty key or a nil value.
    bool Add(std::string_view Key, const void* Value);
    const void* Find(std::string_view Key) const;
    // Replaces the first value stored under Key, adds the pair when absent;
    // a nil Value removes the entry.
    void Put(std::string_view Key, const void* Value);
    bool Remove(std::string_view Key);
    // Iteration in bucket order; at the end Key is empty, Value nil and the
    // result false. The table must not change during an iteration; a key
    // seen stays valid until it does.
    bool First(std::string_view& Key, const void*& Value);
    bool Next(std::string_view& Key, const void*& Value);

    bool AutoGrow = true;
    int32_t BucketCount() const { return int32_t(buckets_.size()); }
    int32_t UsedBuckets() const { return usedBuckets_; }
    int32_t OverflowLists() const { return overflowLists_; }
    int32_t Count() const { return count_; }

    // The 32-bit hash of a key before it is reduced to a bucket.
    static uint32_t KeyHash(std::string_view Key);
    // The bucket sizes the table rounds to, smallest first.
    static const std::vector<int32_t>& Primes();

private:
    struct Entry {
        TStrRef key;
        const void* value = nullptr;
        int32_t next = -1;
        uint32_t hash = 0;
    };
    struct Bucket {
        int32_t head = -1;
        int32_t tail = -1;
        bool list = false; // an overflow list, even when shrunk to one entry
    };

    uint32_t BucketOf(uint32_t hash) const;
    std::string_view KeyOf(const Entry& e) const { return keys_->View(e.key); }
    int32_t FindEntry(const Bucket& b, std::string_view key, uint32_t hash) const;
    void Insert(TStrRef key, uint32_t hash, const void* value);
    int32_t NewEntry(TStrRef key, uint32_t hash, const void* value);
    void FreeEntry(int32_t e);
    void GrowthCheck();
    void CompactKeys();
    bool Step(std::string_view& Key, const void*& Value);

    std::vector<Bucket> buckets_;
    std::vector<Entry> entries_;
    int32_t freeEntry_ = -1;
    TArenaPtr keys_;
    size_t deadKeyBytes_ = 0;
    int32_t usedBuckets_ = 0;
    int32_t overflowLists_ = 0;
    int32_t count_ = 0;
    int32_t cursorBucket_ = -1;
    int32_t cursorEntry_ = -1;
};

// The typed face of the table.
template <class T>
class THash : private THashTable {
public:
    using THashTable::AutoGrow;
    using THashTable::BucketCount;
    using THashTable::Count;
    using THashTable::KeyHash;
    using THashTable::OverflowLists;
    using THashTable::Primes;
    using THashTable::Remove;
    using THashTable::SetSize;
    using THashTable::UsedBuckets;

    bool Add(std::string_view Key, T* Value) { return THashTable::Add(Key, Value); }
    T* Find(std::string_view Key) const { return Cast(THashTable::Find(Key)); }
    void Put(std::string_view Key, T* Value) { THashTable::Put(Key, Value); }
    bool First(std::string_view& Key, T*& Value) { return Out(THashTable::First(Key, v_), Value); }
    bool Next(std::string_view& Key, T*& Value) { return Out(THashTable::Next(Key, v_), Value); }

private:
    static T* Cast(const void* p) { return static_cast<T*>(const_cast<void*>(p)); }
    bool Out(bool more, T*& Value)
    {
        Value = Cast(v_);
        return more;
    }
    const void* v_ = nullptr;
};
