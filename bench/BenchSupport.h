#pragma once
// What several benchmarks take: the heap in use, and a scratch folder of
// their own.
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <string>

// Bytes the allocator has handed out and not had back.
inline size_t HeapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// A new empty folder under the system's temporary folder, its path ending in
// "/"; the benchmark stops when none can be made.
inline std::string MakeBenchDir(const std::string& prefix)
{
    std::string dir = std::filesystem::temp_directory_path().string() + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(dir.data()))
        std::abort();
    return dir + "/";
}
