/*
 * Converts index headers, index records and mailbox separator lines between their fields and their
 * stored bytes. Records are appended to a string for writing and read back through TIndexReader,
 * which slides one buffer over the file: ReadHeader comes first, then ReadRecord once for each
 * record. The strings of a record read this way are views into that buffer and hold until the next
 * read. FixedRecordSize, AppendIndexRecord and ReadRecord describe the same layout and have to
 * change together.
 */
#include "model/MailboxFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

void PutInt32(std::string& Out, int32_t Value)
{
    char b[4];
    PutInt32(b, Value);
    Out.append(b, 4);
}

namespace {

// The low half goes first: 1.0 has the bits 3FF0000000000000, so the word 00000000 is stored
// before 3FF00000.
void PutDouble(char* Out, double Value)
{
    const auto v = std::bit_cast<uint64_t>(Value);
    PutInt32(Out, int32_t(uint32_t(v & 0xFFFFFFFFu)));
    PutInt32(Out + 4, int32_t(uint32_t(v >> 32)));
}

double GetDouble(const char* In)
{
    // The casts through uint32_t keep a low word with its top bit set from being sign-extended
    // over the high word.
    const uint64_t v = uint64_t(uint32_t(GetInt32(In))) | uint64_t(uint32_t(GetInt32(In + 4))) << 32;
    return std::bit_cast<double>(v);
}

} // namespace

void EncodeIndexHeader(const TIndexHeader& Header, char* Out)
{
    // The seven words fill 28 bytes; what the header has beyond them is stored as zero.
    std::memset(Out, 0, kIndexHeaderSize);
    const int32_t words[7] = {Header.Magic, Header.Count, Header.MailboxSize, Header.ExpiryDays,
                              Header.Flags, Header.Low, Header.High};
    for (int i = 0; i < 7; ++i)
        PutInt32(Out + 4 * i, words[i]);
}

TIndexHeader DecodeIndexHeader(const char* In)
{
    TIndexHeader h;
    h.Magic = GetInt32(In);
    h.Count = GetInt32(In + 4);
    h.MailboxSize = GetInt32(In + 8);
    h.ExpiryDays = GetInt32(In + 12);
    h.Flags = GetInt32(In + 16);
    h.Low = GetInt32(In + 20);
    h.High = GetInt32(In + 24);
    return h;
}

// The size without the strings and their length words: 36 bytes for a cache, 40 for a queue and 32
// otherwise.
int32_t FixedRecordSize(TMailboxKind Kind)
{
    switch (Kind) {
    case mkCache: return 7 * 4 + 8;
    case mkQueue: return 8 * 4 + 8;
    default: return 6 * 4 + 8;
    }
}

void AppendIndexRecord(std::string& Out, TMailboxKind Kind, const TIndexRecord& r)
{
    // The whole size is worked out first so that Out grows once and p stays valid. A queue record
    // with strings of 20 and 5 bytes and four empty ones takes 40 + 6 * 4 + 25 = 89 bytes.
    size_t total = size_t(FixedRecordSize(Kind));
    for (std::string_view s : r.Strings)
        total += 4 + std::min<size_t>(s.size(), kMaxIndexString);
    const size_t start = Out.size();
    Out.resize(start + total);
    char* p = Out.data() + start;
    auto put = [&p](int32_t v) {
        PutInt32(p, v);
        p += 4;
    };
    if (Kind == mkCache)
        put(r.Number);
    put(r.Flags);
    put(r.Offset);
    if (Kind == mkQueue) {
        put(r.Number);
        put(r.BatchPos);
    }
    put(r.Reserved);
    put(r.Reserved);
    put(r.Bytes);
    put(r.Lines);
    PutDouble(p, r.Date);
    p += 8;
    for (std::string_view s : r.Strings) {
        // The same cut as in the size loop above; a different limit here would write past the room
        // made or leave a gap.
        const size_t n = std::min<size_t>(s.size(), kMaxIndexString);
        put(int32_t(n));
        if (n)
            std::memcpy(p, s.data(), n);
        p += n;
    }
}

// ---- TIndexReader

TIndexReader::TIndexReader(TStream& Stream, int64_t FileSize) : stream_(Stream), size_(FileSize) {}

// Makes N bytes available from begin_ on. filePos_ is the file offset of the buffer's first byte,
// and begin_ and end_ bound the unread bytes. With 900 and 1000 in a buffer from offset 0, the 100
// unread bytes move to the front, filePos_ becomes 900 and reading goes on at 1000. Pointers into
// the buffer do not survive a call.
bool TIndexReader::Refill(size_t N)
{
    const int64_t here = filePos_ + int64_t(begin_);
    // Tested before any allocation, so a damaged length cannot ask for more memory than the rest
    // of the file justifies.
    if (int64_t(N) > size_ - here)
        return false; // would read past the end of the file
    // Keep the unused bytes, at the front.
    const size_t keep = end_ - begin_;
    if (N > cap_ || !buf_) {
        constexpr size_t kBlock = size_t(1) << 20;
        // A small file fits in one block: for 5000 bytes the first buffer has exactly 5000. Larger
        // files are taken in blocks of 1 MiB unless N needs more.
        const size_t want = std::max(N, std::min<size_t>(kBlock, size_t(size_ - here)));
        const size_t cap = std::max(want, std::min(cap_ * 2, want + kBlock));
        auto bigger = std::make_unique_for_overwrite<char[]>(cap);
        if (keep)
            std::memcpy(bigger.get(), buf_.get() + begin_, keep);
        buf_ = std::move(bigger);
        cap_ = cap;
    } else if (keep && begin_) {
        // Source and target may overlap, which memcpy does not allow.
        std::memmove(buf_.get(), buf_.get() + begin_, keep);
    }
    filePos_ = here;
    begin_ = 0;
    end_ = keep;
    const int64_t fileEnd = filePos_ + int64_t(end_); // where the stream stands
    const size_t room = size_t(std::min<int64_t>(int64_t(cap_ - end_), size_ - fileEnd));
    size_t got = 0;
    // A read may return less than asked for, so it is repeated until the room is filled or the
    // stream gives nothing more.
    while (got < room) {
        const int64_t n = stream_.Read(buf_.get() + end_ + got, int64_t(room - got));
        if (n <= 0)
            break;
        got += size_t(n);
    }
    end_ += got;
    return end_ >= N;
}

bool TIndexReader::ReadHeader(TIndexHeader& Header)
{
    if (!Need(kIndexHeaderSize))
        return false;
    Header = DecodeIndexHeader(buf_.get() + begin_);
    begin_ += kIndexHeaderSize;
    return true;
}

bool TIndexReader::ReadRecord(TMailboxKind Kind, TIndexRecord& r)
{
    const size_t fixed = size_t(FixedRecordSize(Kind));
    // Asks for the first string's length word as well, so the fixed fields can be read through p
    // without another check.
    if (!Need(fixed + 4))
        return false;
    const char* p = buf_.get() + begin_;
    auto get = [&p]() {
        const int32_t v = GetInt32(p);
        p += 4;
        return v;
    };
    r.Number = Kind == mkCache ? get() : 0;
    r.Flags = get();
    r.Offset = get();
    // Stays -1 except in queue records, the kind that stores this field.
    r.BatchPos = -1;
    if (Kind == mkQueue) {
        r.Number = get();
        r.BatchPos = get();
    }
    r.Reserved = get();
    get();
    r.Bytes = get();
    r.Lines = get();
    r.Date = GetDouble(p);
    // The strings: only offsets while the buffer may still move.
    size_t at[6], len[6];
    size_t o = fixed;
    for (int k = 0; k < 6; ++k) {
        if (!Need(o + 4))
            return false;
        // Read as unsigned, so that a negative length such as -1 becomes 4294967295 and fails the
        // limit.
        const auto n = uint32_t(GetInt32(buf_.get() + begin_ + o));
        if (n > kMaxIndexString)
            return false;
        o += 4;
        at[k] = o;
        len[k] = n;
        o += n;
        if (n && !Need(o))
            return false;
    }
    // Taken after the last Need, when the buffer no longer moves for this record.
    const char* base = buf_.get() + begin_;
    for (int k = 0; k < 6; ++k)
        r.Strings[k] = std::string_view(base + at[k], len[k]);
    // Moved on only when the whole record is there; a failed read leaves the position at its
    // start.
    begin_ += o;
    return true;
}

// ---- separator lines

namespace {

// Keeps the year between 1 and 9999, so it fits the four digits that ParseSeparatorLine expects; a
// date that is not finite becomes 0.
TDateTime ShowableDate(TDateTime Date)
{
    static const TDateTime first = EncodeDate(1, 1, 1);
    static const TDateTime last = EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0);
    if (!std::isfinite(Date))
        return 0;
    return std::clamp(Date, first, last);
}

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string MakeSeparatorLine(int32_t Length, TDateTime Date)
{
    const std::string date =
        FormatDateTime(" ddd mmm dd hh:nn:ss yyyy", ShowableDate(Date), EnglishDateNames(), '/', ':');
    const size_t lineLength = kSeparatorStart.size() + 2 + 8 + date.size() + 2;
    char hex[16];
    // The number covers the line itself and the text: a line of 46 bytes before 1000 bytes of text
    // gives 1046, written as 00000416. The unsigned sum avoids signed overflow for lengths near
    // the 32-bit limit.
    std::snprintf(hex, sizeof hex, "%08X", unsigned(uint32_t(Length) + uint32_t(lineLength)));
    std::string line;
    line.reserve(lineLength);
    line.append(kSeparatorStart).append("0x").append(hex).append(date).append("\r\n");
    return line;
}

int32_t SeparatorLength()
{
    // Measured once on a sample line with date 0; the hexadecimal field has eight digits here, so
    // the text length does not change the result.
    static const int32_t length = int32_t(MakeSeparatorLine(0, 0).size());
    return length;
}

// Accepts a line by its form and sets the two results only when every check has passed.
// RecordLength includes the line, as MakeSeparatorLine writes it.
bool ParseSeparatorLine(std::string_view Text, int32_t& LineLength, uint32_t& RecordLength)
{
    const std::string_view head = "From ???@0x";
    if (Text.substr(0, head.size()) != head)
        return false;
    size_t i = head.size();
    // Eight digits and the blank behind them, so the indexing below stays within Text.
    if (Text.size() < i + 9)
        return false;
    uint32_t value = 0;
    for (size_t k = 0; k < 8; ++k) {
        const char c = Text[i + k];
        if (!IsHex(c))
            return false;
        // Setting bit 0x20 turns an upper-case letter into lower case, so "B" and "b" both give
        // 11.
        const uint32_t d = c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
        value = value << 4 | d;
    }
    i += 8;
    if (Text[i] != ' ')
        return false;
    const size_t cr = Text.find('\r', i);
    if (cr == std::string_view::npos || cr + 1 >= Text.size() || Text[cr + 1] != '\n' ||
        cr + 2 > size_t(kMaxSeparatorLine))
        return false;
    // The date: two words, then "dd hh:nn:ss yyyy".
    const std::string_view date = Text.substr(i + 1, cr - i - 1);
    for (char c : date)
        if (uint8_t(c) < 32 || c == 127)
            return false;
    const std::string_view tailForm = "00 00:00:00 0000";
    // The 16 characters of the tail and at least four before it, the shortest being "a b " with
    // two one-letter words.
    if (date.size() < tailForm.size() + 4)
        return false;
    const std::string_view tail = date.substr(date.size() - tailForm.size());
    // A "0" in the form stands for any digit and other characters must match exactly; the values
    // are not compared with a calendar.
    for (size_t k = 0; k < tailForm.size(); ++k)
        if (tailForm[k] == '0' ? !IsDigit(tail[k]) : tail[k] != tailForm[k])
            return false;
    const std::string_view names = date.substr(0, date.size() - tailForm.size());
    // "<day> <month> " with words of their own.
    if (names.back() != ' ' || names.front() == ' ')
        return false;
    const size_t blank = names.find(' ');
    // The second blank has to be the last character: "Mon Jan " passes with blanks at 3 and 7,
    // while one word or three words fail.
    if (blank == 0 || blank + 1 >= names.size() - 1 || names.find(' ', blank + 1) != names.size() - 1)
        return false;
    LineLength = int32_t(cr + 2);
    RecordLength = value;
    return true;
}
