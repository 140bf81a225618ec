#pragma once
// A file stream with one buffer that serves either for reading ahead or for
// collecting writes, so that the many small fields of the index and mailbox
// formats become file operations of up to 32767 bytes.
//
// Writes that the system refuses raise EWriteError, whether they happen in
// Write, Seek, Flush, Sync or Close. The destructor still writes out pending
// data but cannot report a failure: a writer calls Close (or Sync) before it
// reports success.
#include "platform/Stream.h"

#include <memory>

class TBufStream : public TFileStream {
public:
    static constexpr int32_t kMaxBuffer = 32767;

    // BufSize is cut to 32767; 0 or less raises EFCreateError
    // "STREAMS: Zero size not allowed here" before the file is touched.
    TBufStream(const std::string& FileName, uint16_t Mode, int32_t BufSize);
    ~TBufStream() override;

    // Exactly Count bytes, or EReadError "STREAMS: File read error." when the
    // file ends first (the stream is then empty at the end of the file).
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Writes out pending data and drops read-ahead first. A query of the
    // position (0 from the current one) changes nothing.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SeekTo(int64_t Position) { Seek(Position, soBeginning); }
    void Flush() override;

    int32_t BufferSize() const { return size_; }
    // Bytes collected and not yet written.
    int32_t Pending() const { return valid_ == 0 ? position_ : 0; }

private:
    static const std::string& CheckedName(const std::string& FileName, int32_t BufSize);
    void LeaveReadMode();

    std::unique_ptr<char[]> buffer_;
    int32_t valid_ = 0;    // read mode: bytes read ahead into the buffer
    int32_t position_ = 0; // read mode: next byte to deliver; write mode: bytes waiting
    int32_t size_ = 0;
};
