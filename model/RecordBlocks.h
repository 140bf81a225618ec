#pragma once
// Storage for many records of one size: slots in blocks of 256 KiB taken
// straight from the system, so that a record costs its size and no heap
// header. A block goes back to the system when its last record is freed.
// Safe to use from any thread (one lock; a record costs a few tens of
// nanoseconds either way).
//
// Under AddressSanitizer the records come from the heap one by one, so
// that overruns and uses after free are still caught.
#include <cstddef>
#include <mutex>

class TRecordBlocks {
public:
    explicit TRecordBlocks(size_t RecordSize);
    TRecordBlocks(const TRecordBlocks&) = delete;
    TRecordBlocks& operator=(const TRecordBlocks&) = delete;

    // Raises std::bad_alloc when the system has no memory.
    void* Allocate();
    void Free(void* P) noexcept;

    size_t InUse() const;
    size_t BytesTaken() const;

    static constexpr size_t kBlockSize = size_t(256) << 10;

private:
    struct TBlock;
    TBlock* NewBlock();
    static TBlock* BlockOf(void* P);
    void Unlink(TBlock* B);

    const size_t size_;
    const size_t perBlock_;
    mutable std::mutex lock_;
    TBlock* current_ = nullptr; // takes new records
    TBlock* partial_ = nullptr; // others with free slots
    size_t inUse_ = 0;
    size_t blocks_ = 0;
};
