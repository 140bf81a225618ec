/*
 * Reads and writes bytes through a file descriptor or a memory buffer that grows as needed. Both
 * streams keep their own position, which reads, writes and seeks move, while the shared helpers
 * for size, exact reads and copying build on those operations. Failures are thrown as exceptions,
 * and the file stream takes their text from errno.
 */
#include "platform/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Call it right after the failure, before another call can change errno.
std::string Reason()
{
    return std::strerror(errno);
}

} // namespace

// ---- TStream

int64_t TStream::Size()
{
    // The size is found by seeking to the end and back, so the stream must be seekable; the
    // position is restored afterwards.
    const int64_t pos = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count)
{
    // A short read counts as an error here, unlike in Read; a zero or negative count reads
    // nothing.
    if (Count > 0 && Read(Buffer, Count) != Count)
        throw EReadError("Stream read error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count)
{
    // Zero means the whole source from its start; another count copies from the current position.
    // 70000 bytes go as 32768, 32768 and 4464. If the source ends early, ReadBuffer throws and the
    // blocks already written stay.
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    char buf[32768];
    int64_t done = 0;
    while (done < Count) {
        const int64_t n = std::min<int64_t>(Count - done, sizeof buf);
        Source.ReadBuffer(buf, n);
        WriteBuffer(buf, n);
        done += n;
    }
    return done;
}

// ---- TFileStream

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : fileName_(FileName)
{
    // Creation takes precedence over the open modes and empties an existing file.
    if ((Mode & fmCreate) == fmCreate) {
        fd_ = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw EFCreateError("Cannot create file \"" + FileName + "\". " + Reason());
        return;
    }
    int flags;
    switch (Mode & 3) {
    case fmOpenRead: flags = O_RDONLY; break;
    case fmOpenWrite: flags = O_WRONLY; break;
    case fmOpenReadWrite: flags = O_RDWR; break;
    default: throw EFOpenError("Cannot open file \"" + FileName + "\". Invalid open mode");
    }
    fd_ = ::open(FileName.c_str(), flags | O_CLOEXEC);
    if (fd_ < 0)
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + Reason());
}

TFileStream::~TFileStream()
{
    // The result of this close is dropped; call Close to learn of an error.
    if (fd_ >= 0)
        ::close(fd_);
}

std::string TFileStream::ErrorText(const char* what) const
{
    return std::string("Cannot ") + what + " file \"" + fileName_ + "\". " + Reason();
}

int64_t TFileStream::Read(void* Buffer, int64_t Count)
{
    if (fd_ < 0) {
        // No system call has failed here, so errno is set by hand for ErrorText to read.
        errno = EBADF;
        throw EReadError(ErrorText("read"));
    }
    auto* out = static_cast<char*>(Buffer);
    int64_t done = 0;
    // One read may return less than asked, so the loop runs on until Count is reached or the file
    // ends. A short result therefore means end of file.
    while (done < Count) {
        const ssize_t n = ::read(fd_, out + done, size_t(Count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EReadError(ErrorText("read"));
        }
        if (n == 0)
            break;
        done += n;
        pos_ += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count)
{
    if (fd_ < 0) {
        errno = EBADF;
        throw EWriteError(ErrorText("write"));
    }
    const auto* in = static_cast<const char*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        const ssize_t n = ::write(fd_, in + done, size_t(Count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EWriteError(ErrorText("write"));
        }
        // Without this check a write that makes no progress would loop forever.
        if (n == 0) {
            errno = ENOSPC;
            throw EWriteError(ErrorText("write"));
        }
        done += n;
        pos_ += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // Asking for the position needs no system call and works even after Close.
    if (Origin == soCurrent && Offset == 0)
        return pos_;
    if (fd_ < 0) {
        errno = EBADF;
        throw EStreamError(ErrorText("seek in"));
    }
    const int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t r = ::lseek(fd_, off_t(Offset), whence);
    if (r < 0)
        throw EStreamError(ErrorText("seek in"));
    pos_ = int64_t(r);
    return pos_;
}

void TFileStream::Sync()
{
    Flush();
    if (fd_ >= 0 && ::fsync(fd_) != 0)
        throw EWriteError(ErrorText("write"));
}

void TFileStream::Close()
{
    if (fd_ < 0)
        return;
    // A failed flush still releases the descriptor before the error goes on to the caller.
    try {
        Flush();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
    // fd_ is cleared first, so neither the destructor nor a second Close can close a number that
    // may by then belong to another file.
    const int fd = fd_;
    fd_ = -1;
    // The descriptor is gone even when close reports an error: never retry.
    if (::close(fd) != 0 && errno != EINTR)
        throw EWriteError(ErrorText("close"));
}

// ---- TMemoryStream

int64_t TMemoryStream::Read(void* Buffer, int64_t Count)
{
    const int64_t size = int64_t(data_.size());
    if (Count <= 0 || pos_ >= size)
        return 0;
    const int64_t n = std::min(Count, size - pos_);
    std::memcpy(Buffer, data_.data() + pos_, size_t(n));
    pos_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    // Writing 5 bytes at position 2 of a 4-byte buffer grows it to 7; a write that ends inside the
    // data leaves the size alone.
    if (pos_ + Count > int64_t(data_.size()))
        data_.resize(size_t(pos_ + Count));
    std::memcpy(data_.data() + pos_, Buffer, size_t(Count));
    pos_ += Count;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    const int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? pos_ : int64_t(data_.size());
    // Checked before pos_ changes, so a refused seek leaves the position as it was. Seeking past
    // the end is allowed: Read then returns 0 and Write grows the buffer.
    if (base + Offset < 0)
        throw EStreamError("Stream seek before the start");
    pos_ = base + Offset;
    return pos_;
}

void TMemoryStream::SetSize(int64_t NewSize)
{
    // A negative size counts as 0. The position stays put, so after shrinking it may lie past the
    // end.
    data_.resize(size_t(std::max<int64_t>(NewSize, 0)));
}

void TMemoryStream::Clear()
{
    data_.clear();
    pos_ = 0;
}
