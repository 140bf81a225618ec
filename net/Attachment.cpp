#include "net/Attachment.h"

#include "platform/MimeTypes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Reason(int err)
{
    return std::strerror(err);
}

// Numbered names are tried up to this many times before giving up.
constexpr int kMaxVariants = 100000;

bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool EntryExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

// ---- TPartFile

TPartFile::TPartFile(const std::string& Path, bool Exclusive) : path_(Path)
{
    // Non-blocking, so that a FIFO of that name cannot hang the open.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (Exclusive ? O_EXCL : O_TRUNC);
    fd_ = ::open(Path.c_str(), flags, 0644);
    if (fd_ < 0) {
        int err = errno;
        if (Exclusive && err == EEXIST)
            return;
        throw EFCreateError("Cannot create file \"" + Path + "\". " + Reason(err));
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw EFCreateError("Cannot create file \"" + Path + "\". Not a regular file");
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    buffer_ = std::make_unique<char[]>(kBufferSize);
}

TPartFile::~TPartFile()
{
    if (fd_ >= 0) {
        WriteAll(fd_, buffer_.get(), pending_);
        ::close(fd_);
    }
}

void TPartFile::Flush()
{
    if (fd_ < 0 || pending_ == 0)
        return;
    size_t n = pending_;
    pending_ = 0;
    if (!WriteAll(fd_, buffer_.get(), n))
        throw EWriteError("Cannot write file \"" + path_ + "\". " + Reason(errno));
}

int64_t TPartFile::Write(const void* Buffer, int64_t Count)
{
    if (fd_ < 0)
        throw EWriteError("Cannot write file \"" + path_ + "\". It is closed");
    const char* p = static_cast<const char*>(Buffer);
    size_t left = Count > 0 ? size_t(Count) : 0;
    while (left > 0) {
        if (pending_ == 0 && left >= kBufferSize) {
            if (!WriteAll(fd_, p, left))
                throw EWriteError("Cannot write file \"" + path_ + "\". " + Reason(errno));
            break;
        }
        size_t n = std::min(left, kBufferSize - pending_);
        std::memcpy(buffer_.get() + pending_, p, n);
        pending_ += n;
        p += n;
        left -= n;
        if (pending_ == kBufferSize)
            Flush();
    }
    return Count;
}

int64_t TPartFile::Read(void* Buffer, int64_t Count)
{
    if (fd_ < 0 || Count <= 0)
        return 0;
    Flush();
    ssize_t r = ::read(fd_, Buffer, size_t(Count));
    if (r < 0)
        throw EReadError("Cannot read file \"" + path_ + "\". " + Reason(errno));
    return r;
}

int64_t TPartFile::Seek(int64_t Offset, TSeekOrigin Origin)
{
    if (fd_ < 0)
        return 0;
    if (Offset == 0 && Origin == soCurrent) {
        off_t pos = ::lseek(fd_, 0, SEEK_CUR);
        return pos < 0 ? 0 : int64_t(pos) + int64_t(pending_);
    }
    Flush();
    int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t pos = ::lseek(fd_, off_t(Offset), whence);
    if (pos < 0)
        throw EStreamError("Cannot seek in file \"" + path_ + "\". " + Reason(errno));
    return int64_t(pos);
}

void TPartFile::Close()
{
    if (fd_ < 0)
        return;
    try {
        Flush();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0)
        throw EWriteError("Cannot write file \"" + path_ + "\". " + Reason(errno));
}

// ---- names

std::string NumberedName(const std::string& Name, int n)
{
    size_t slash = Name.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = Name.rfind('.');
    if (dot == std::string::npos || dot < base)
        dot = Name.size();
    return Name.substr(0, dot) + "_" + std::to_string(n) + Name.substr(dot);
}

void UniqueName(const std::string& Name, std::string& Result)
{
    for (int n = 0; n < kMaxVariants; ++n) {
        Result = NumberedName(Name, n);
        if (!EntryExists(Result))
            return;
    }
}

std::unique_ptr<TPartFile> CreateUniqueFile(const std::string& Path)
{
    auto file = std::make_unique<TPartFile>(Path, true);
    for (int n = 0; !file->Created(); ++n) {
        if (n >= kMaxVariants)
            throw EFCreateError("Cannot create file \"" + Path + "\". No free name");
        file = std::make_unique<TPartFile>(NumberedName(Path, n), true);
    }
    return file;
}

void ContentTypeExtension(const std::string& ContentType, std::string& Ext)
{
    Ext = MimeTypes().ExtensionOf(ContentType);
}

bool SameFileContents(const std::string& Path, std::string_view Bytes)
{
    int fd = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) == Bytes.size();
    char buf[65536];
    size_t at = 0;
    while (same) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            same = r == 0 && at == Bytes.size();
            break;
        }
        if (at + size_t(r) > Bytes.size() || std::memcmp(buf, Bytes.data() + at, size_t(r)) != 0)
            same = false;
        at += size_t(r);
    }
    ::close(fd);
    return same;
}

std::string SaveOnce(const std::string& Path, std::string_view Bytes)
{
    std::string name = Path;
    for (int n = 0;; ++n) {
        if (SameFileContents(name, Bytes))
            return name;
        TPartFile file(name, true);
        if (file.Created()) {
            try {
                file.Write(Bytes.data(), int64_t(Bytes.size()));
                file.Close();
            } catch (...) {
                try {
                    file.Close();
                } catch (...) { // the first failure is the one to report
                }
                ::unlink(name.c_str());
                throw;
            }
            return name;
        }
        if (n >= kMaxVariants)
            throw EFCreateError("Cannot create file \"" + Path + "\". No free name");
        name = NumberedName(Path, n);
    }
}
