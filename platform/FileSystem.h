#pragma once
// Questions about files on disk that several stores ask.
#include <cstdint>
#include <string>

// The size in bytes of the regular file of that name; -1 when there is none.
// The name is taken literally (no wildcards).
int64_t GetFileSizeByName(const std::string& fileName);
