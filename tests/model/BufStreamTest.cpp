/*
 * Checks a file stream that serves reads and writes through one buffer while callers see a single
 * logical position. Small writes collect in the buffer and reach the disk when it fills, or at a
 * seek, read, flush, close or destruction; a read may fetch ahead of what the caller asked for.
 * The tests therefore compare three views of the same file: the stream's Position and Pending, the
 * size on disk, and the bytes read back later. Errors surface at the call that touches the file,
 * which can come later than the Write that supplied the bytes.
 */
#include "model/BufStream.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A byte depends on its index alone, so a shorter pattern is a prefix of a longer one; RoundTrips
// relies on that. The i / 251 term stops the sequence from repeating after 256 bytes: byte 0 is 0
// but byte 256 is 1, so data shifted by a whole period is noticed.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

// Asks the file system and not the stream, so bytes still pending in a buffer are not counted.
int64_t DiskSize(const std::string& path)
{
    return int64_t(std::filesystem::file_size(path));
}

TEST(BufStream, BufferSize)
{
    TTempDir dir;
    TBufStream big(dir.File("a"), fmCreate, 100000);
    // Larger requests are cut to 32767, which is why the tests that ask for 32768 calculate with
    // 32767.
    EXPECT_EQ(big.BufferSize(), 32767);
    TBufStream small(dir.File("b"), fmCreate, 10);
    EXPECT_EQ(small.BufferSize(), 10);

    for (int32_t size : {0, -1}) {
        try {
            TBufStream s(dir.File("zero"), fmCreate, size);
            FAIL() << "created with size " << size;
        } catch (const EFCreateError& e) {
            EXPECT_STREQ(e.what(), "STREAMS: Zero size not allowed here");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("zero"))); // refused before the file is touched
}

TEST(BufStream, ReadingPastTheEnd)
{
    TTempDir dir;
    dir.Write("six", "abcdef");
    char buf[16] = {};
    {
        TBufStream s(dir.File("six"), fmOpenRead | fmShareDenyWrite, 32768);
        EXPECT_EQ(s.Read(buf, 6), 6);
        EXPECT_EQ(std::string(buf, 6), "abcdef");
        // A read of zero bytes succeeds even at the end of the file, where a read of one byte
        // throws.
        EXPECT_EQ(s.Read(buf, 0), 0);
    }
    // One buffer holds the whole file and the other is smaller than both the file and the request,
    // so the error is checked with and without refilling.
    for (int32_t bufSize : {32768, 4}) {
        TBufStream s(dir.File("six"), fmOpenRead, bufSize);
        try {
            s.Read(buf, 10);
            FAIL() << "read 10 of 6 bytes";
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), "STREAMS: File read error.");
        }
        EXPECT_EQ(s.Position(), 6) << bufSize; // left empty at the end
        EXPECT_THROW(s.Read(buf, 1), EReadError);
        // A failed read does not disable the stream: after a seek back, the four bytes from offset
        // 2 are read normally.
        s.SeekTo(2);
        EXPECT_EQ(s.Read(buf, 4), 4);
        EXPECT_EQ(std::string(buf, 4), "cdef");
    }
}

TEST(BufStream, LargeWriteKeepsTheRestPending)
{
    TTempDir dir;
    const std::string data = Pattern(70000);
    {
        TBufStream s(dir.File("big"), fmCreate, 32768);
        EXPECT_EQ(s.Write(data.data(), int64_t(data.size())), 70000);
        // Two full buffers go out, 2 * 32767 = 65534 bytes, and the remaining 70000 - 65534 = 4466
        // stay pending. Position has to add both parts.
        EXPECT_EQ(DiskSize(dir.File("big")), 2 * 32767);
        EXPECT_EQ(s.Pending(), 4466);
        EXPECT_EQ(s.Position(), 70000); // a query writes nothing out
        EXPECT_EQ(s.Pending(), 4466);
    } // destruction writes the rest
    EXPECT_EQ(dir.Read("big"), data);

    TBufStream s(dir.File("big2"), fmCreate, 32768);
    s.Write(data.data(), 100);
    EXPECT_EQ(s.Size(), 100); // measuring by seeks writes out first
    EXPECT_EQ(s.Position(), 100);
    EXPECT_EQ(DiskSize(dir.File("big2")), 100);
}

TEST(BufStream, WritesLandAtTheLogicalPosition)
{
    TTempDir dir;
    dir.Write("f", "0123456789");
    {
        TBufStream s(dir.File("f"), fmOpenReadWrite | fmShareDenyWrite, 32768);
        char buf[4];
        s.Read(buf, 4);
        // The seek has to discard the read-ahead, so that the write replaces the first four bytes.
        s.SeekTo(0);
        s.Write("abcd", 4);
    }
    EXPECT_EQ(dir.Read("f"), "abcd456789");
    {
        // Without a seek the write follows the bytes read, not the read-ahead.
        TBufStream s(dir.File("f"), fmOpenReadWrite, 32768);
        char buf[2];
        s.Read(buf, 2);
        // The file is shorter than the buffer, so the first read can already have fetched it to
        // the end. The write still belongs at offset 2, and the next read must continue at 4.
        s.Write("XY", 2);
        EXPECT_EQ(s.Position(), 4);
        s.Read(buf, 2);
        EXPECT_EQ(std::string(buf, 2), "45");
    }
    EXPECT_EQ(dir.Read("f"), "abXY456789");
    {
        TBufStream s(dir.File("f"), fmOpenReadWrite, 32768);
        char buf[3];
        s.Read(buf, 3);
        // A relative seek counts from the logical position: 3 bytes were read, so 2 more lead to
        // 5.
        EXPECT_EQ(s.Seek(2, soCurrent), 5);
        s.Read(buf, 1);
        EXPECT_EQ(buf[0], '5');
        EXPECT_EQ(s.Seek(-1, soEnd), 9);
        s.Write("!", 1);
        // The "!" written at offset 9 may still be pending here; the seek must put it in the file
        // before the read from 7 fetches it.
        EXPECT_EQ(s.Seek(-3, soCurrent), 7);
        s.Read(buf, 3);
        EXPECT_EQ(std::string(buf, 3), "78!");
    }
}

TEST(BufStream, RoundTrips)
{
    // Pieces of the sizes the index and mailbox formats use, through buffers
    // of several sizes, read back in the same pieces.
    const std::vector<size_t> pieces = {4, 4, 8, 0, 1, 17, 4, 32766, 32767, 32768, 4, 100000, 3};
    for (int32_t bufSize : {7, 4096, 32767}) {
        TTempDir dir;
        std::string all;
        std::vector<int64_t> starts;
        {
            TBufStream s(dir.File("rt"), fmCreate, bufSize);
            for (size_t n : pieces) {
                // Cuts the next stretch out of one continuous pattern, so a piece that lands at
                // the wrong offset differs from what is expected there.
                const std::string piece = Pattern(n + all.size()).substr(all.size());
                starts.push_back(s.Position());
                s.WriteBuffer(piece);
                all += piece;
            }
            s.Close();
        }
        ASSERT_EQ(dir.Read("rt"), all) << bufSize;
        TBufStream s(dir.File("rt"), fmOpenRead, bufSize);
        // Size is asked before the first read; the position check in the loop then shows that
        // measuring did not move the stream.
        EXPECT_EQ(s.Size(), int64_t(all.size()));
        size_t at = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(s.Position(), starts[i]);
            std::string got(pieces[i], '\0');
            s.ReadBuffer(got.data(), int64_t(got.size()));
            ASSERT_EQ(got, all.substr(at, pieces[i])) << bufSize << " piece " << i;
            at += pieces[i];
        }
        EXPECT_THROW(s.Read(&at, 1), EReadError);
    }
}

TEST(BufStream, OffsetsBeyondFourGigabytes)
{
    TTempDir dir;
    // 5 GB plus 3 does not fit in 32 bits; cut to that width it would be 1 GB plus 3, and both the
    // seek and the size check would fail.
    const int64_t far = (int64_t(5) << 30) + 3;
    {
        TBufStream s(dir.File("sparse"), fmCreate, 32768);
        // Seeking past the end is allowed, and the write that follows extends the file over the
        // gap.
        EXPECT_EQ(s.Seek(far, soBeginning), far);
        s.Write("tail", 4);
        EXPECT_EQ(s.Position(), far + 4);
        s.Close();
    }
    TBufStream s(dir.File("sparse"), fmOpenRead, 32768);
    EXPECT_EQ(s.Size(), far + 4);
    s.SeekTo(far);
    char buf[4];
    s.Read(buf, 4);
    EXPECT_EQ(std::string(buf, 4), "tail");
}

TEST(BufStream, WriteFailuresRaise)
{
    // /dev/full is a Linux device on which writes fail as if the disk were full.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const std::string data = Pattern(70000);
    {
        // A full disk: the pending bytes fail at Close.
        TBufStream s("/dev/full", fmOpenWrite, 32768);
        // Ten bytes fit in the buffer, so this call succeeds and the error waits for Close.
        s.Write(data.data(), 10);
        try {
            s.Close();
            FAIL() << "close reported success on a full disk";
        } catch (const EWriteError& e) {
            EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos) << e.what();
        }
    }
    {
        TBufStream s("/dev/full", fmOpenWrite, 32768);
        EXPECT_THROW(s.Write(data.data(), int64_t(data.size())), EWriteError); // a full buffer
    }
    {
        TBufStream s("/dev/full", fmOpenWrite, 32768);
        s.Write(data.data(), 5);
        // A seek writes pending bytes out first, so it can throw a write error.
        EXPECT_THROW(s.SeekTo(0), EWriteError);
    }
    {
        TBufStream s("/dev/full", fmOpenWrite, 32768);
        s.Write(data.data(), 5);
        EXPECT_THROW(s.Flush(), EWriteError);
        // As the failed bytes are dropped, the Close below has nothing left to write and does not
        // throw.
        EXPECT_EQ(s.Pending(), 0); // dropped, not tried again
        s.Close();
    }
}

TEST(BufStream, WriteToAReadOnlyTarget)
{
    TTempDir dir;
    dir.Write("ro", "keep");
    {
        // Opening for reading does not make Write fail by itself; the refusal comes with the first
        // attempt to write the buffer out.
        TBufStream s(dir.File("ro"), fmOpenRead, 32768);
        s.Write("gone", 4); // collected in the buffer
        EXPECT_THROW(s.Close(), EWriteError);
    }
    {
        TBufStream s(dir.File("ro"), fmOpenRead, 32768);
        s.Write("gone", 4);
        char buf[4];
        EXPECT_THROW(s.Read(buf, 4), EWriteError); // a read writes out first
    }
    EXPECT_EQ(dir.Read("ro"), "keep");
}

TEST(BufStream, OpenErrors)
{
    TTempDir dir;
    // The mode picks the exception type: EFOpenError for an existing file, EFCreateError for
    // fmCreate.
    EXPECT_THROW(TBufStream(dir.File("missing"), fmOpenRead, 32768), EFOpenError);
    EXPECT_THROW(TBufStream(dir.File("no/such/dir"), fmCreate, 32768), EFCreateError);
    try {
        TBufStream s(dir.File("missing"), fmOpenReadWrite, 32768);
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.File("missing")), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos);
    }
}

TEST(BufStream, PlugsIntoStreamCallers)
{
    TTempDir dir;
    const std::string data = Pattern(50000);
    TMemoryStream mem;
    mem.WriteBuffer(data);
    {
        TBufStream out(dir.File("copy"), fmCreate, 32768);
        TStream& any = out;
        // A count of 0 copies the whole source, although mem has just been written up to its end.
        // The call goes through the base class, as other stream code would make it.
        EXPECT_EQ(any.CopyFrom(mem, 0), 50000);
        out.Close();
    }
    EXPECT_EQ(dir.Read("copy"), data);
    TBufStream in(dir.File("copy"), fmOpenRead, 32768);
    TMemoryStream back;
    in.SeekTo(100);
    // A positive count starts at the current position, here 100. Afterwards 50000 - 300 = 49700
    // bytes remain, so the request for 60000 raises an error.
    EXPECT_EQ(back.CopyFrom(in, 200), 200);
    EXPECT_EQ(back.Bytes(), data.substr(100, 200));
    EXPECT_THROW(back.CopyFrom(in, 60000), EReadError);
}

} // namespace
