/*
 * Checks file streams and memory streams through reads, writes, seeks and size changes. The file
 * test reopens one file in mode after mode, and each block starts from the contents the one before
 * it left. The memory test is a single sequence in which each call starts from the position the
 * last one set.
 */
#include "platform/Stream.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Stream, FileModes)
{
    TTempDir dir;
    dir.Write("f", "old contents");
    {
        TFileStream s(dir.File("f"), fmOpenReadWrite | fmShareExclusive);
        EXPECT_EQ(s.Size(), 12);
        s.WriteBuffer(std::string_view("OLD"));
        EXPECT_EQ(s.Position(), 3);
        s.Close();
        s.Close(); // once is enough
        EXPECT_THROW(s.WriteBuffer(std::string_view("x")), EWriteError);
    }
    EXPECT_EQ(dir.Read("f"), "OLD contents");
    {
        TFileStream s(dir.File("f"), fmCreate);
        EXPECT_EQ(s.Size(), 0); // truncated
        s.WriteBuffer(std::string_view("new"));
        s.Sync();
    }
    EXPECT_EQ(dir.Read("f"), "new");
    {
        TFileStream s(dir.File("f"), fmOpenRead);
        char buf[8];
        EXPECT_EQ(s.Read(buf, 8), 3); // short at the end
        EXPECT_THROW(s.WriteBuffer(std::string_view("x")), EWriteError);
        s.SetPosition(0);
        // Read may return less than it was asked for, but ReadBuffer must fill the request: 4
        // bytes are asked of 3.
        EXPECT_THROW(s.ReadBuffer(buf, 4), EReadError);
    }
    EXPECT_THROW(TFileStream(dir.File("f"), 3), EFOpenError);
    EXPECT_THROW(TFileStream(dir.File("none"), fmOpenWrite), EFOpenError);
}

TEST(Stream, Memory)
{
    TMemoryStream m;
    m.WriteBuffer(std::string_view("abc"));
    EXPECT_EQ(m.Seek(5, soBeginning), 5);
    m.WriteBuffer(std::string_view("z"));
    // The seek went past the 3 bytes written, so bytes 3 and 4 are filled with zeros and z lands
    // at 5.
    EXPECT_EQ(m.Bytes(), std::string("abc\0\0z", 6));
    EXPECT_EQ(m.Seek(-2, soEnd), 4);
    char buf[4];
    EXPECT_EQ(m.Read(buf, 4), 2);
    EXPECT_EQ(m.Read(buf, 4), 0);
    EXPECT_THROW(m.Seek(-1, soBeginning), EStreamError);
    m.SetSize(2);
    EXPECT_EQ(m.Bytes(), "ab");
    m.Clear();
    EXPECT_EQ(m.Size(), 0);
    EXPECT_EQ(m.Position(), 0);
}

} // namespace
