/*
 * Writes decoded bytes to disk under names that are still free. TPartFile collects small writes in
 * a buffer and passes them to its file stream when the buffer fills, on Flush, on a real Seek and
 * on Close. CreateUniqueFile and SaveOnce let exclusive creation decide whether a name is free: a
 * TPartFile that reports Created() false sends them on to the next NumberedName. Callers should
 * end with Close, since the destructor swallows write failures.
 */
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

bool EntryExists(const std::string& path)
{
    // lstat looks at the entry itself, so a symbolic link counts as taken even when its target is
    // gone.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

// ---- TPartFile

TPartFile::TPartFile(const std::string& Path, bool Exclusive) : path_(Path)
{
    // Non-blocking, so that a FIFO of that name cannot hang the open.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (Exclusive ? O_EXCL : O_TRUNC);
    const int fd = ::open(Path.c_str(), flags, 0644);
    if (fd < 0) {
        // Saved at once, because building the message below may change errno.
        int err = errno;
        if (Exclusive && err == EEXIST)
            return;
        throw EFCreateError("Cannot create file \"" + Path + "\". " + Reason(err));
    }
    struct stat st;
    // Checks the descriptor already open rather than the path, so the answer is about the very
    // object that will be written.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EFCreateError("Cannot create file \"" + Path + "\". Not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file_ = std::make_unique<TFileStream>(fd, Path);
    buffer_ = std::make_unique<char[]>(kBufferSize);
}

TPartFile::~TPartFile()
{
    // An exception leaving a destructor would end the program.
    try {
        Flush();
    } catch (const Exception&) {
        // Close reports failures; a file dropped without it keeps what it could.
    }
}

void TPartFile::Flush()
{
    if (!file_ || pending_ == 0)
        return;
    size_t n = pending_;
    // Cleared before the write, so that after a failure neither Close nor the destructor sends the
    // same bytes again.
    pending_ = 0;
    file_->Write(buffer_.get(), int64_t(n));
}

int64_t TPartFile::Write(const void* Buffer, int64_t Count)
{
    if (!file_)
        throw EWriteError("Cannot write file \"" + path_ + "\". It is closed");
    const char* p = static_cast<const char*>(Buffer);
    size_t left = Count > 0 ? size_t(Count) : 0;
    while (left > 0) {
        // Large data skips the buffer, but only when it is empty, which keeps the bytes in order.
        // With 1000 bytes pending, a write of 100000 first fills the buffer with 31768, flushes,
        // then writes the other 68232 directly.
        if (pending_ == 0 && left >= kBufferSize) {
            file_->Write(p, int64_t(left));
            break;
        }
        size_t n = std::min(left, kBufferSize - pending_);
        std::memcpy(buffer_.get() + pending_, p, n);
        pending_ += n;
        p += n;
        left -= n;
        // Flushing as soon as the buffer is full leaves room for at least one byte on the next
        // pass, so the loop always advances.
        if (pending_ == kBufferSize)
            Flush();
    }
    return Count;
}

int64_t TPartFile::Read(void* Buffer, int64_t Count)
{
    if (!file_ || Count <= 0)
        return 0;
    Flush();
    return file_->Read(Buffer, Count);
}

int64_t TPartFile::Seek(int64_t Offset, TSeekOrigin Origin)
{
    if (!file_)
        return 0;
    // Asking for the position needs no flush: the pending bytes are simply added to it. A real
    // move must flush first, as those bytes belong at the old position.
    if (Offset == 0 && Origin == soCurrent)
        return file_->Position() + int64_t(pending_);
    Flush();
    return file_->Seek(Offset, Origin);
}

void TPartFile::Close()
{
    if (!file_)
        return;
    try {
        Flush();
    } catch (...) {
        file_.reset(); // closed all the same
        throw;
    }
    // Emptying file_ before closing means that Created() is false and a second Close does nothing,
    // even if this one raises.
    std::unique_ptr<TFileStream> file = std::move(file_);
    file->Close();
}

// ---- names

std::string NumberedName(const std::string& Name, int n)
{
    size_t slash = Name.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = Name.rfind('.');
    // A dot in a folder name is no extension: "/a.b/readme" gives "/a.b/readme_0". Only the last
    // dot counts, so "a.tar.gz" gives "a.tar_0.gz".
    if (dot == std::string::npos || dot < base)
        dot = Name.size();
    return Name.substr(0, dot) + "_" + std::to_string(n) + Name.substr(dot);
}

void UniqueName(const std::string& Name, std::string& Result)
{
    // Starts at "_0" without trying the plain name. It only looks and creates nothing, so the name
    // is not reserved for the caller.
    for (int n = 0; n < kMaxVariants; ++n) {
        Result = NumberedName(Name, n);
        if (!EntryExists(Result))
            return;
    }
}

std::unique_ptr<TPartFile> CreateUniqueFile(const std::string& Path)
{
    auto file = std::make_unique<TPartFile>(Path, true);
    // Only a taken name leads to another round; any other failure raises from the constructor and
    // ends the search.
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
    // Comparing sizes first settles most differing files without reading them.
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) == Bytes.size();
    char buf[65536];
    size_t at = 0;
    while (same) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            // At the end of the file the bytes match only if all of them were compared; a read
            // error counts as different.
            same = r == 0 && at == Bytes.size();
            break;
        }
        // The length is tested before memcmp, which would otherwise run past Bytes if the file had
        // grown since fstat.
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
        // Looking before creating makes repeated saves settle on one copy: if "a.jpg" holds other
        // bytes and "a_0.jpg" holds these, "a_0.jpg" is returned.
        if (SameFileContents(name, Bytes))
            return name;
        TPartFile file(name, true);
        if (file.Created()) {
            try {
                file.Write(Bytes.data(), int64_t(Bytes.size()));
                // Belongs inside the try, because the last buffered bytes are written only here
                // and may fail.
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
        // Built from Path, not from name, so the second variant is "a_1.jpg" and not "a_0_1.jpg".
        name = NumberedName(Path, n);
    }
}
