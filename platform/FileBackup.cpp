/*
 * Hard-links the source under a temporary name and renames that over the backup, falling back to
 * an atomic copy when either step fails.
 */
#include "platform/FileBackup.h"

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"

#include <cstdio>
#include <unistd.h>

bool BackUpFile(const std::string& src, const std::string& backup)
{
    if (!FileExists(src))
        return false;
    // link() refuses an existing name, so a leftover goes first.
    const std::string link = backup + ".link";
    ::unlink(link.c_str());
    if (::link(src.c_str(), link.c_str()) == 0) {
        if (std::rename(link.c_str(), backup.c_str()) == 0)
            return true;
        ::unlink(link.c_str());
    }
    try {
        return CopyFileAtomic(src, backup);
    } catch (const EFileError&) {
        return false;
    }
}
