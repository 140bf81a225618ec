/*
 * Gives stores the steps for swapping a file for a new one: an empty temporary file is made beside
 * the target, the caller fills it, and a rename puts it in place. RenameDurably flushes the folder
 * and not the file, so the caller has to write and flush the contents before calling it. Failures
 * that are raised carry the text of errno.
 */
#include "platform/DurableFile.h"

#include "platform/Exceptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads errno, so it must run straight after the failing call, before close or another call can
// change it.
std::string Failure(const char* what, const std::string& path)
{
    return std::string("Cannot ") + what + " file \"" + path + "\". " + std::strerror(errno);
}

} // namespace

std::string FolderOfPath(const std::string& Path)
{
    const size_t slash = Path.rfind('/');
    return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

std::string NameOfPath(const std::string& Path)
{
    const size_t slash = Path.rfind('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

std::string CreateTempFileBeside(const std::string& Path)
{
    mode_t mode = 0666;
    struct stat st;
    const bool keep = ::stat(Path.c_str(), &st) == 0;
    // The mask drops the file-type bits and keeps the permissions with setuid, setgid and sticky.
    if (keep)
        mode = st.st_mode & 07777;
    static std::mt19937_64 rng{std::random_device{}()};
    std::string name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".tmp%08llx",
                      static_cast<unsigned long long>(rng() & 0xFFFFFFFFu));
        name = Path + suffix;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) {
            if (keep)
                ::fchmod(fd, mode); // the umask must not change the mode of a replaced file
            ::close(fd);
            return name;
        }
        // O_EXCL reports a taken name as EEXIST, and a new suffix can cure that error alone.
        if (errno != EEXIST)
            break;
    }
    throw EFileError(Failure("create", name));
}

void SyncFolderOf(const std::string& Path)
{
    std::string folder = FolderOfPath(Path);
    if (folder.empty())
        folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void RenameDurably(const std::string& From, const std::string& To)
{
    if (::rename(From.c_str(), To.c_str()) != 0)
        throw EFileError(Failure("rename", From));
    SyncFolderOf(To);
}

void CreateFileIfMissing(const std::string& Path)
{
    // Without O_EXCL and O_TRUNC an existing file opens with its contents untouched, but it must
    // be writable.
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw EFileError(Failure("create", Path));
    ::close(fd);
}

void TruncateFile(const std::string& Path, int64_t Size)
{
    if (::truncate(Path.c_str(), off_t(Size)) != 0)
        throw EFileError(Failure("truncate", Path));
}

bool DeleteFileQuietly(const std::string& Path)
{
    return ::unlink(Path.c_str()) == 0;
}

std::vector<std::string> FilesStartingWith(const std::string& Folder, const std::string& Prefix)
{
    std::vector<std::string> out;
    DIR* dir = ::opendir(Folder.empty() ? "." : Folder.c_str());
    if (!dir)
        return out;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, Prefix.size(), Prefix) != 0)
            continue;
        struct stat st;
        // Folder is joined as it stands, so it must be empty or end in "/". lstat does not follow
        // symbolic links, which are therefore left out.
        if (::lstat((Folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            out.push_back(name);
    }
    ::closedir(dir);
    return out;
}
