/*
 * Each replacement is built in a temporary file beside the target: the constructor creates it,
 * Write gathers bytes in memory and drains them in large chunks, and Commit syncs, closes and
 * renames it into place. The descriptor doubles as the state: once it is -1, Write and Commit
 * throw and Abort only empties the buffer. The free functions build on that class or on plain
 * POSIX reads; a source that cannot be read gives false, while a failed write raises EFileError.
 */
#include "platform/AtomicFile.h"

#include "platform/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ErrText(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// "a/b.txt" gives "a", "/b.txt" gives "/" and a bare "b.txt" gives ".".
std::string DirOf(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A rename survives a power loss only once the folder entry is on disk as well. This is best
// effort: the new file is already in place, so a failure here is not reported.
void SyncDir(const std::string& path)
{
    int dfd = ::open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

} // namespace

TAtomicFile::TAtomicFile(std::string path, int mode) : path_(std::move(path))
{
    mode_t m = 0644;
    struct stat st;
    if (mode != kKeepMode)
        m = static_cast<mode_t>(mode);
    else if (::stat(path_.c_str(), &st) == 0)
        m = st.st_mode & 07777;

    static std::mt19937_64 rng{std::random_device{}()};
    // O_EXCL makes a taken name fail with EEXIST, and then another suffix is drawn; any other
    // error would hit the next name too, so it ends the loop.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".tmp%06llx",
                      static_cast<unsigned long long>(rng() & 0xFFFFFF));
        tempPath_ = path_ + suffix;
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, m);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0)
        throw EFileError(ErrText("Cannot create", tempPath_));
    // The umask must not widen or narrow what was asked for.
    ::fchmod(fd_, m);
}

TAtomicFile::~TAtomicFile()
{
    Abort();
}

void TAtomicFile::Write(std::string_view data)
{
    if (fd_ < 0)
        throw EFileError("Write to a closed file " + path_);
    buffer_.append(data);
    if (buffer_.size() >= (1u << 20))
        Flush();
}

void TAtomicFile::Flush()
{
    size_t done = 0;
    // write may accept fewer bytes than offered, so the loop resumes at done until the buffer is
    // out.
    while (done < buffer_.size()) {
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EFileError(ErrText("Cannot write", tempPath_));
        }
        done += static_cast<size_t>(n);
    }
    buffer_.clear();
}

void TAtomicFile::Commit()
{
    if (fd_ < 0)
        throw EFileError("Commit of a closed file " + path_);
    Flush();
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (::fsync(fd_) != 0)
        throw EFileError(ErrText("Cannot flush", tempPath_));
    int fd = fd_;
    // Cleared before close so that the destructor cannot close the number a second time. From here
    // on Abort no longer removes the temporary file, so the error branches below unlink it
    // themselves.
    fd_ = -1;
    if (::close(fd) != 0) {
        ::unlink(tempPath_.c_str());
        throw EFileError(ErrText("Cannot close", tempPath_));
    }
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        // The text is built before unlink, which may change errno.
        std::string msg = ErrText("Cannot rename", tempPath_);
        ::unlink(tempPath_.c_str());
        throw EFileError(msg);
    }
    SyncDir(path_);
}

void TAtomicFile::Abort()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(tempPath_.c_str());
    }
    buffer_.clear();
}

void WriteFileAtomic(const std::string& path, std::string_view data, int mode)
{
    // If Write or Commit throws, the destructor of f removes the temporary file.
    TAtomicFile f(path, mode);
    f.Write(data);
    f.Commit();
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The size only serves to reserve memory; the loop reads until end of file, so a file that
    // grows meanwhile is still read on.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool CopyFileAtomic(const std::string& src, const std::string& dst, int mode)
{
    std::string data;
    if (!ReadWholeFile(src, data))
        return false;
    // Resolved here because kKeepMode passed on would keep the mode of dst, not that of src.
    if (mode == kKeepMode) {
        struct stat st;
        if (::stat(src.c_str(), &st) == 0)
            mode = static_cast<int>(st.st_mode & 07777);
    }
    WriteFileAtomic(dst, data, mode);
    return true;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
