#pragma once
// Backups of files that are only ever replaced whole (by TAtomicFile): the
// backup is the old file itself, linked under the backup name, so that
// making it costs no copy. Where links are not possible it is a crash-safe
// copy. Either way a crash leaves the old backup or the new one whole.
#include <string>

// False when src does not exist or the backup could not be made.
bool BackUpFile(const std::string& src, const std::string& backup);
