/*
 * Puts one buffer in front of the file and uses it in one direction at a time. With valid_ above 0
 * it holds bytes read ahead and the file stands behind them; with valid_ at 0, position_ counts
 * bytes waiting to be written and the file stands in front of them. Read flushes first and Write
 * leaves read mode first, so the two uses never mix.
 */
#include "model/BufStream.h"

#include <algorithm>
#include <cstring>

// Called while the argument for the base class is formed, so a bad size raises before the file is
// opened.
const std::string& TBufStream::CheckedName(const std::string& FileName, int32_t BufSize)
{
    if (BufSize <= 0)
        throw EFCreateError("STREAMS: Zero size not allowed here");
    return FileName;
}

TBufStream::TBufStream(const std::string& FileName, uint16_t Mode, int32_t BufSize)
    : TFileStream(CheckedName(FileName, BufSize), Mode),
      size_(std::min(BufSize, kMaxBuffer))
{
    buffer_ = std::make_unique_for_overwrite<char[]>(size_t(size_));
}

TBufStream::~TBufStream()
{
    // An exception leaving a destructor would end the program.
    try {
        Flush();
    } catch (...) {
        // Nothing can be reported from here; Close reports it.
    }
}

void TBufStream::Flush()
{
    if (valid_ != 0 || position_ == 0)
        return;
    const int32_t n = position_;
    position_ = 0; // a failed write is not tried again
    TFileStream::Write(buffer_.get(), n);
}

// Back to the logical position, so that what follows reads or writes there
// and not behind the bytes read ahead.
void TBufStream::LeaveReadMode()
{
    if (valid_ == 0)
        return;
    // With 100 bytes read ahead and 30 delivered, the file goes back by 70.
    const int32_t ahead = valid_ - position_;
    valid_ = position_ = 0;
    if (ahead > 0)
        TFileStream::Seek(-ahead, soCurrent);
}

int64_t TBufStream::Read(void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    Flush();
    auto* out = static_cast<char*>(Buffer);
    int64_t want = Count;
    for (;;) {
        const int64_t take = std::min<int64_t>(valid_ - position_, want);
        if (take > 0) {
            std::memcpy(out, buffer_.get() + position_, size_t(take));
            position_ += int32_t(take);
            out += take;
            want -= take;
        }
        if (want == 0)
            return Count;
        valid_ = position_ = 0;
        if (want >= size_) {
            // A large remainder goes straight to the caller.
            want -= TFileStream::Read(out, want);
            if (want == 0)
                return Count;
            throw EReadError("STREAMS: File read error.");
        }
        // A short read is fine here: the loop delivers what came and asks again, and only 0 bytes
        // means the end.
        const int64_t got = TFileStream::Read(buffer_.get(), size_);
        if (got == 0)
            throw EReadError("STREAMS: File read error.");
        valid_ = int32_t(got);
    }
}

int64_t TBufStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    LeaveReadMode();
    const auto* in = static_cast<const char*>(Buffer);
    int64_t left = Count;
    while (left > 0) {
        // Flushes only when more bytes need room, so an exactly full buffer stays pending. With a
        // buffer of 4096, writing 5000 bytes sends 4096 and keeps 904.
        if (position_ == size_)
            Flush();
        const int64_t n = std::min<int64_t>(size_ - position_, left);
        std::memcpy(buffer_.get() + position_, in, size_t(n));
        position_ += int32_t(n);
        in += n;
        left -= n;
    }
    return Count;
}

int64_t TBufStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    const int64_t filePos = TFileStream::Seek(0, soCurrent);
    // With the file at 100, 70 undelivered bytes put the caller at 30, while 30 waiting bytes put
    // it at 130.
    const int64_t logical = valid_ > 0 ? filePos - (valid_ - position_) : filePos + position_;
    if (Origin == soCurrent && Offset == 0)
        return logical;
    // Pending bytes must reach the file first, both to land at their own place and to count when
    // seeking from the end.
    Flush();
    valid_ = position_ = 0;
    // Starts from the caller's position, since read-ahead may have carried the file's own further
    // on.
    if (Origin == soCurrent)
        return TFileStream::Seek(logical + Offset, soBeginning);
    return TFileStream::Seek(Offset, Origin);
}
