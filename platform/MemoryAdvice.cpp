/*
 * Shrinks the block to the whole 2 MiB pages inside it and passes only those to madvise.
 */
#include "platform/MemoryAdvice.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void AdviseHugePages(const void* Data, size_t Bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    // The start rounds up and the end down: 1..6 MiB becomes 2..6 MiB.
    const auto begin = (uintptr_t(Data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (uintptr_t(Data) + Bytes) & ~(kHuge - 1);
    if (Data && end > begin)
        static_cast<void>(madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE));
#else
    static_cast<void>(Data);
    static_cast<void>(Bytes);
#endif
}
