#pragma once
// The two files of a message store. The mailbox holds the message texts one
// after the other, each behind a separator line; the index holds an 80-byte
// header and one record per message. Integers are 32-bit little-endian, the
// date an 8-byte little-endian double (local time, days since 1899-12-30),
// strings a 32-bit length and that many bytes.
#include "platform/DateTime.h"
#include "platform/Stream.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// The kind of a store; also part of the index's magic number.
enum TMailboxKind : uint8_t {
    mkFolder = 1, // a user folder or an archive
    mkOutbox = 2,
    mkSent = 3,
    mkCache = 4,  // the cache of one group on one server
    mkQueue = 5,  // a download-queue folder (index ".qdr")
};

constexpr bool IsMailboxKind(int Kind)
{
    return Kind >= mkFolder && Kind <= mkQueue;
}

constexpr int32_t kIndexMagicBase = 2092001; // $1FEBE1, plus the kind
constexpr int32_t kIndexHeaderSize = 80;
constexpr int32_t kIndexCountAt = 4;
constexpr int32_t kIndexMailboxSizeAt = 8;
constexpr int32_t kIndexFlagsAt = 16;
// Index header flag bits.
constexpr int32_t kIndexBodiesStored = 1;
constexpr int32_t kIndexDeadSpace = 2;
// Offsets in the index are 32-bit: a mailbox never grows past this.
constexpr int64_t kMaxMailboxSize = 0x7FFFFFFF;
// The longest string a record may hold; anything longer marks a damaged index.
constexpr uint32_t kMaxIndexString = 1u << 20;

struct TIndexHeader {
    int32_t Magic = 0;
    int32_t Count = 0;
    int32_t MailboxSize = 0;
    int32_t ExpiryDays = 0;
    int32_t Flags = 0;
    int32_t Low = 0;
    int32_t High = 0;
};

void EncodeIndexHeader(const TIndexHeader& Header, char* Out); // 80 bytes
TIndexHeader DecodeIndexHeader(const char* In);                 // 80 bytes

// The strings of a record, in their stored order.
enum TIndexString : uint8_t { isMessageId, isSubject, isFromName, isFromAddress, isReferences, isNewsgroups };

struct TIndexRecord {
    int32_t Number = 0;    // caches and queue folders
    int32_t Flags = 0;
    int32_t Offset = -1;   // of the separator line; -1 no text
    int32_t BatchPos = -1; // queue folders
    int32_t Reserved = 0;  // both reserved words
    int32_t Bytes = 0;
    int32_t Lines = 0;
    double Date = 0;
    std::string_view Strings[6];
};

// Bytes of a record of that kind before its strings, and at least.
int32_t FixedRecordSize(TMailboxKind Kind);
inline int32_t MinRecordSize(TMailboxKind Kind)
{
    return FixedRecordSize(Kind) + 6 * 4;
}
// Appends the record in the layout of Kind; strings longer than
// kMaxIndexString are cut to it.
void AppendIndexRecord(std::string& Out, TMailboxKind Kind, const TIndexRecord& Record);
void PutInt32(std::string& Out, int32_t Value);

inline uint32_t ToLittleEndian(uint32_t v)
{
    if constexpr (std::endian::native == std::endian::big)
        return __builtin_bswap32(v);
    return v;
}
inline void PutInt32(char* Out, int32_t Value)
{
    const uint32_t v = ToLittleEndian(uint32_t(Value));
    std::memcpy(Out, &v, 4);
}
inline int32_t GetInt32(const char* In)
{
    uint32_t v;
    std::memcpy(&v, In, 4);
    return int32_t(ToLittleEndian(v));
}

// Reads an index from its start in large blocks. Every count and length is
// checked against the file before it is used; a record that runs past the
// end of the file or holds an impossible length ends the reading.
class TIndexReader {
public:
    TIndexReader(TStream& Stream, int64_t FileSize);

    // False when the file is shorter than a header.
    bool ReadHeader(TIndexHeader& Header);
    // False at a truncated or damaged record. The record's strings point
    // into the reader's buffer until the next call.
    bool ReadRecord(TMailboxKind Kind, TIndexRecord& Record);
    // Where the next record starts.
    int64_t Position() const { return filePos_ + int64_t(begin_); }
    int64_t FileSize() const { return size_; }

private:
    // N bytes from the current position in the buffer; false past the end.
    bool Need(size_t N)
    {
        return end_ - begin_ >= N || Refill(N);
    }
    bool Refill(size_t N);

    TStream& stream_;
    int64_t size_;
    std::unique_ptr<char[]> buf_;
    size_t cap_ = 0;
    size_t begin_ = 0; // next byte to use
    size_t end_ = 0;   // bytes valid in the buffer
    int64_t filePos_ = 0; // file position of buf_[0]
};

// "From ???@0x", eight upper-case hexadecimal digits holding Length plus the
// length of the line itself, the date as " ddd mmm dd hh:nn:ss yyyy" with
// English names, CR LF. Dates that cannot be shown take the nearest that can.
std::string MakeSeparatorLine(int32_t Length, TDateTime Date);
// The length of the separator line for date 0 and length 0 (46).
int32_t SeparatorLength();
constexpr std::string_view kSeparatorStart = "From ???@";
// The longest separator line a reader accepts.
constexpr int32_t kMaxSeparatorLine = 256;

// A whole separator line at the start of Text: the fixed start, eight
// hexadecimal digits, a blank, a date "<day> <month> <dd> <hh>:<nn>:<ss>
// <yyyy>" and CR LF. Gives the line's length and the record length it
// carries.
bool ParseSeparatorLine(std::string_view Text, int32_t& LineLength, uint32_t& RecordLength);
