#pragma once
// Streams of bytes: the interface that readers and writers of files take,
// a file stream over a POSIX descriptor and a stream in memory. Positions
// and sizes are 64-bit. Every failure raises; a write is never taken as done
// when the system refused it.
#include "platform/Exceptions.h"

#include <cstdint>
#include <string>
#include <string_view>

class EStreamError : public EFileError {
public:
    using EFileError::EFileError;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Open modes: one access value, optionally or-ed with a sharing value, or
// fmCreate (a new or truncated file, open for reading and writing). The
// sharing values are accepted and not enforced: this system has no
// mandatory file sharing.
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    // Up to Count bytes; fewer only at the end of the data.
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    // All Count bytes, or raises.
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    // The new position.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
    virtual int64_t Size();

    // Exactly Count bytes or EReadError.
    void ReadBuffer(void* Buffer, int64_t Count);
    void WriteBuffer(const void* Buffer, int64_t Count) { Write(Buffer, Count); }
    void WriteBuffer(std::string_view Bytes) { Write(Bytes.data(), int64_t(Bytes.size())); }
    // Copies Count bytes from Source's current position; Count 0 copies all
    // of Source from its start. Returns the bytes copied.
    int64_t CopyFrom(TStream& Source, int64_t Count);
};

class TFileStream : public TStream {
public:
    // Raises EFCreateError or EFOpenError with the system's reason.
    TFileStream(const std::string& FileName, uint16_t Mode);
    // Takes over a descriptor its caller opened (at position 0), closing it
    // from now on.
    TFileStream(int Fd, const std::string& FileName) : fileName_(FileName), fd_(Fd) {}
    ~TFileStream() override; // closes without reporting; call Close to learn of failures
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

    // Hands data held in memory to the system; nothing to do here.
    virtual void Flush() {}
    // Flush, then make the data durable (before a rename over an old file).
    void Sync();
    // Flush and close; raises when either fails. Later calls do nothing.
    void Close();

    const std::string& FileName() const { return fileName_; }
    int Handle() const { return fd_; }

protected:
    // "Cannot <what> file "<name>". <the system's reason>"
    std::string ErrorText(const char* what) const;

private:
    std::string fileName_;
    int fd_ = -1;
    int64_t pos_ = 0; // the descriptor's position
};

class TMemoryStream : public TStream {
public:
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return int64_t(data_.size()); }

    // Grows with zero bytes or cuts; the position stays where it was.
    void SetSize(int64_t NewSize);
    void Clear();
    const char* Memory() const { return data_.data(); }
    std::string_view Bytes() const { return data_; }

private:
    std::string data_;
    int64_t pos_ = 0;
};
