#pragma once
// Hints to the system about large blocks of memory.
#include <cstddef>

// Asks for huge pages behind a large block that has not been touched yet:
// a table of millions of entries read at random then misses the address
// cache far less often. Only a hint; blocks too small for a huge page, and
// systems without them, are left alone.
void AdviseHugePages(const void* Data, size_t Bytes);
