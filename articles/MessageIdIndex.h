#pragma once
// The Message-IDs of the articles of one threading pass, by pass id (the
// article's place in the list the index is built over). Matches are exact,
// byte for byte. Several articles may share a Message-ID: First gives the
// earliest of them still present, and Remove takes out one article's own
// entry, never another's.
//
// Nothing is copied: the keys are read from the articles, which outlive the
// index. A slot holds a key's hash and a pass id, and each article one
// link to the next with its Message-ID: a few bytes an article. Loops that
// look up many keys ask for the memory of later lookups ahead (Prefetch).
#include "model/Article.h"

#include <cstdint>
#include <string_view>
#include <vector>

class TMessageIdIndex {
public:
    // Indexes the Message-IDs of Articles[0..Count), in that order. Only
    // Build, Find and the PrefetchOwner steps read Articles: it may be
    // reordered once the lookups are done.
    void Build(TArticle* const* Articles, size_t Count);

    // The slot of Key (for First), -1 when no article has it.
    int32_t Find(std::string_view Key, uint32_t Hash) const;
    // The earliest article present under the slot; -1 when all were removed.
    int32_t First(int32_t Slot) const
    {
        const int32_t f = slots_[size_t(Slot)].first;
        return f >= 0 ? f : -1;
    }
    // Takes the article out; others with its Message-ID stay.
    void Remove(int32_t Id);
    // The next article present with the Message-ID of a present one; -1 for the latest.
    int32_t Next(int32_t Id) const { return next_[size_t(Id)]; }

    size_t MemoryBytes() const
    {
        return slots_.capacity() * sizeof(TSlot) +
               (slotOf_.capacity() + next_.capacity() + prev_.capacity()) * sizeof(int32_t);
    }

    // The steps ahead of a lookup of Hash: its slot, then the article that
    // holds the slot's key, then that article's record, then its bytes.
    // Each step reads what the one before brought in.
    void PrefetchSlot(uint32_t Hash) const { __builtin_prefetch(&slots_[Home(Hash)]); }
    void PrefetchOwner(uint32_t Hash) const;
    void PrefetchOwnerRecord(uint32_t Hash) const;
    void PrefetchOwnerKey(uint32_t Hash) const;
    // A slot found before, for First; an article's own slot, for Remove.
    void PrefetchFound(int32_t Slot) const
    {
        if (Slot >= 0)
            __builtin_prefetch(&slots_[size_t(Slot)]);
    }
    void PrefetchOwnSlot(int32_t Id) const { PrefetchFound(slotOf_[size_t(Id)]); }

private:
    // The earliest article present holds the key; once all are removed the
    // last one removed still does (its bytes outlive the index).
    struct TSlot {
        uint32_t hash = 0;
        int32_t first = -1; // the earliest present; -1 empty; -2 - id: none present, id has the key
    };
    static int32_t Owner(const TSlot& s) { return s.first >= 0 ? s.first : -2 - s.first; }

    size_t Home(uint32_t hash) const { return size_t((uint64_t(hash) * slots_.size()) >> 32); }
    std::string_view KeyOf(int32_t id) const { return articles_[size_t(id)]->MessageId(); }
    // The slot of the key, or the empty slot where it would go.
    size_t Probe(std::string_view key, uint32_t hash) const;

    TArticle* const* articles_ = nullptr;
    std::vector<TSlot> slots_;
    // Per article: its slot (-1 without a Message-ID), and the next and the
    // previous present with its Message-ID; the previous of the earliest is
    // the latest (the list is a ring that way round), -1 when not present.
    std::vector<int32_t> slotOf_, next_, prev_;
};
