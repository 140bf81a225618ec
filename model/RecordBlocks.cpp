/*
 * Hands out fixed-size record slots from large aligned blocks, under one lock. Allocate serves
 * from the current block, and when that is full takes a partly used block from the list or maps a
 * new one. Free finds the block from the address alone and either lists it for reuse or unmaps it
 * once empty. Under AddressSanitizer each record is a separate malloc instead, so that misuse of a
 * freed record is not hidden by slot reuse.
 */
#include "model/RecordBlocks.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define DOVRA_RECORDS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DOVRA_RECORDS_FROM_HEAP 1
#endif
#endif

namespace {

constexpr size_t kAlign = 16;

size_t RoundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

} // namespace

// The head of a block, in its first slot(s); the records follow. Blocks lie
// at multiples of kBlockSize, so a record's address gives its block.
struct TRecordBlocks::TBlock {
    void* free = nullptr; // freed slots, linked through their first word
    size_t bumped = 0;    // slots handed out from the untouched end
    size_t live = 0;
    TBlock* prev = nullptr; // in the partial list
    TBlock* next = nullptr;
    bool listed = false;
};

// A slot must hold at least a pointer, because a freed one stores the link to the next; a 20-byte
// record takes 32 bytes.
TRecordBlocks::TRecordBlocks(size_t RecordSize)
    : size_(RoundUp(RecordSize < sizeof(void*) ? sizeof(void*) : RecordSize, kAlign)),
      perBlock_((kBlockSize - RoundUp(sizeof(TBlock), kAlign)) / size_)
{
}

TRecordBlocks::TBlock* TRecordBlocks::BlockOf(void* P)
{
    // The mask works only if kBlockSize is a power of two and P came from a block.
    return reinterpret_cast<TBlock*>(reinterpret_cast<uintptr_t>(P) & ~uintptr_t(kBlockSize - 1));
}

TRecordBlocks::TBlock* TRecordBlocks::NewBlock()
{
    // Twice the size, then the parts outside an aligned block go back.
    void* m = ::mmap(nullptr, 2 * kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(m);
    // If the mapping starts 4096 bytes past a boundary, all but 4096 bytes of one block size go
    // back in front and 4096 bytes behind.
    const uintptr_t aligned = RoundUp(start, kBlockSize);
    if (aligned > start)
        ::munmap(m, aligned - start);
    if (const uintptr_t tail = start + 2 * kBlockSize - (aligned + kBlockSize))
        ::munmap(reinterpret_cast<void*>(aligned + kBlockSize), tail);
    ++blocks_;
    return new (reinterpret_cast<void*>(aligned)) TBlock;
}

void TRecordBlocks::Unlink(TBlock* B)
{
    if (!B->listed)
        return;
    if (B->prev)
        B->prev->next = B->next;
    else
        partial_ = B->next;
    if (B->next)
        B->next->prev = B->prev;
    B->prev = B->next = nullptr;
    B->listed = false;
}

void* TRecordBlocks::Allocate()
{
#ifdef DOVRA_RECORDS_FROM_HEAP
    void* p = std::malloc(size_);
    if (!p)
        throw std::bad_alloc();
    std::lock_guard<std::mutex> hold(lock_);
    ++inUse_;
    return p;
#else
    std::lock_guard<std::mutex> hold(lock_);
    TBlock* b = current_;
    // A full current block is simply let go, in no list; the first Free of one of its slots lists
    // it.
    if (!b || (!b->free && b->bumped == perBlock_)) {
        if (partial_) {
            b = partial_;
            Unlink(b);
        } else {
            b = NewBlock();
        }
        current_ = b;
    }
    void* p;
    // Freed slots go first, the latest one on top, before untouched space is used.
    if (b->free) {
        p = b->free;
        b->free = *static_cast<void**>(p);
    } else {
        p = reinterpret_cast<char*>(b) + RoundUp(sizeof(TBlock), kAlign) + b->bumped * size_;
        ++b->bumped;
    }
    ++b->live;
    ++inUse_;
    return p;
#endif
}

// The first word of the record is overwritten with the link, so its contents must be finished with
// before the call.
void TRecordBlocks::Free(void* P) noexcept
{
    if (!P)
        return;
#ifdef DOVRA_RECORDS_FROM_HEAP
    std::free(P);
    std::lock_guard<std::mutex> hold(lock_);
    --inUse_;
#else
    std::lock_guard<std::mutex> hold(lock_);
    TBlock* b = BlockOf(P);
    *static_cast<void**>(P) = b->free;
    b->free = P;
    --b->live;
    --inUse_;
    // The current block stays mapped and unlisted even when empty, so Allocate can go on using it
    // and alternating calls do not map and unmap each time.
    if (b == current_)
        return;
    if (b->live == 0) {
        // The links lie inside the block, so it must leave the list before its memory goes.
        Unlink(b);
        ::munmap(b, kBlockSize);
        --blocks_;
        return;
    }
    if (!b->listed) {
        b->listed = true;
        b->prev = nullptr;
        b->next = partial_;
        if (partial_)
            partial_->prev = b;
        partial_ = b;
    }
#endif
}

size_t TRecordBlocks::InUse() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return inUse_;
}

size_t TRecordBlocks::BytesTaken() const
{
    std::lock_guard<std::mutex> hold(lock_);
#ifdef DOVRA_RECORDS_FROM_HEAP
    return inUse_ * size_;
#else
    return blocks_ * kBlockSize;
#endif
}
