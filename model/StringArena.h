#pragma once
// Storage for the many short strings of a header list. A string costs its
// bytes and an 8-byte reference, with no allocation of its own: the bytes go
// into large blocks, one arena per window. Stored bytes never move and never
// change, so a view of them stays valid as long as the arena does; storing a
// new value for a field leaves the old bytes behind until the arena is freed.
//
// An arena is shared by the records that keep strings in it and freed with
// the last of them. The count is not atomic: records belong to one thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Where a string lies in its arena: block number and position packed into
// Off, and its length. Len 0 is the empty string and needs no storage.
struct TStrRef {
    uint32_t Off = 0;
    uint32_t Len = 0;
};

class TStringArena {
public:
    // Raises std::bad_alloc when a million arenas live at once.
    TStringArena();
    TStringArena(const TStringArena&) = delete;
    TStringArena& operator=(const TStringArena&) = delete;

    // Copies the bytes in, unless they already lie in this arena (a view of
    // another field: a parent's Message-ID inside References, a thread's
    // subject taken from its first member); raises std::bad_alloc when the
    // arena is full (4 GiB).
    TStrRef Store(std::string_view s);

    std::string_view View(TStrRef r) const
    {
        if (r.Len == 0)
            return {};
        return {blocks_[r.Off >> kPosBits].get() + (r.Off & kPosMask), r.Len};
    }

    // A number that names the arena while it lives (never 0), for records
    // that keep four bytes rather than a pointer; FromId gives it back.
    uint32_t Id() const { return id_; }
    static TStringArena* FromId(uint32_t Id);

    size_t BytesStored() const { return stored_; }
    size_t BytesReserved() const { return reserved_; }

    // Counted atomically: records made by a threading on a second core
    // take references while the window's thread holds its own.
    void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

private:
    ~TStringArena();

    static constexpr unsigned kPosBits = 20;
    static constexpr uint32_t kPosMask = (1u << kPosBits) - 1;
    static constexpr size_t kMaxBlocks = size_t(1) << (32 - kPosBits);
    static constexpr size_t kFirstBlock = 1024;
    static constexpr size_t kFullBlock = size_t(1) << kPosBits;

    uint32_t AddBlock(size_t size);
    // The reference of bytes that lie in one of the blocks; Len 0 when they don't.
    TStrRef Inside(std::string_view s) const;

    struct TBlockStart {
        uintptr_t start;
        uint32_t block;
    };
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<size_t> sizes_;
    std::vector<TBlockStart> byAddress_; // sorted by start
    uintptr_t lowest_ = UINTPTR_MAX;     // the span of all blocks, for a quick "not ours"
    uintptr_t highest_ = 0;
    uint32_t current_ = 0; // block that takes small strings
    size_t used_ = 0;      // bytes used in it
    size_t capacity_ = 0;  // its size; 0 before the first block
    size_t stored_ = 0;
    size_t reserved_ = 0;
    std::atomic<uint32_t> refs_{0};
    uint32_t id_ = 0;
};

// A counted reference to an arena.
class TArenaPtr {
public:
    TArenaPtr() = default;
    explicit TArenaPtr(TStringArena* a) : p_(a)
    {
        if (p_)
            p_->AddRef();
    }
    TArenaPtr(const TArenaPtr& o) : TArenaPtr(o.p_) {}
    TArenaPtr(TArenaPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    TArenaPtr& operator=(TArenaPtr o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~TArenaPtr()
    {
        if (p_)
            p_->Release();
    }
    static TArenaPtr Create() { return TArenaPtr(new TStringArena); }

    TStringArena* get() const { return p_; }
    TStringArena* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    TStringArena* p_ = nullptr;
};
