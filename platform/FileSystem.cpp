/*
 * Asks stat, which follows links, so a linked file reports its target's size.
 */
#include "platform/FileSystem.h"

#include <sys/stat.h>

int64_t GetFileSizeByName(const std::string& fileName)
{
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return int64_t(st.st_size);
}
