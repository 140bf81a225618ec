#pragma once
// The lookup tables of one threading pass: Message-IDs, subjects and
// multipart keys to small numbers (an article's place in the pass, a set).
//
// Keys are compared exactly, byte for byte, and are not copied: they are
// views of strings that outlive the table (the articles' own fields). One
// key may be stored more than once; Find gives the value stored first among
// those still present, and an entry is removed by its own handle, so taking
// one article out never takes out another with the same Message-ID.
#include <cstdint>
#include <string_view>
#include <vector>

class TKeyTable {
public:
    // Room for about this many keys before the table grows.
    void Reserve(size_t Keys);

    // Stores Value under Key and returns the entry's handle. Every call takes
    // the next handle, 0 first; an empty key takes one that nothing finds.
    int32_t Add(std::string_view Key, int32_t Value);
    // The value stored first under Key among the entries present; -1 when none.
    int32_t Find(std::string_view Key) const;
    // The handle of that entry; -1 when none.
    int32_t FindEntry(std::string_view Key) const;
    int32_t Value(int32_t Entry) const { return entries_[size_t(Entry)].value; }
    void SetValue(int32_t Entry, int32_t Value) { entries_[size_t(Entry)].value = Value; }
    // Takes out the one entry; other entries with its key stay.
    void Remove(int32_t Entry);

    // Entries present.
    int32_t Count() const { return count_; }

    static uint64_t Hash(std::string_view Key);

private:
    struct TKey {
        const char* data;
        uint32_t len;
        uint32_t hash;
        int32_t first; // entries with this key, oldest first; -1 none left
        int32_t last;
    };
    struct TEntry {
        int32_t value;
        int32_t key;
        int32_t prev;
        int32_t next;
    };

    int32_t Slot(std::string_view key, uint32_t hash) const;
    void Grow();

    std::vector<TKey> keys_;
    std::vector<TEntry> entries_;
    std::vector<int32_t> slots_; // key index, -1 empty; size a power of 2
    int32_t count_ = 0;
};
