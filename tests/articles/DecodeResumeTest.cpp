// Decode resume state: escaped and bounded file names, the state file's
// round trip, and taking a state up again without ever losing a whole file.
#include "articles/AutoResume.h"
#include "articles/DecodeResume.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Characters that file systems or the state file could trip over become a percent sign and two
// lower-case hex digits: the opening angle bracket is 0x3c and turns into %3c, a carriage return
// into %0d. The percent sign is escaped too, as %25, so an id that already contains %3c cannot
// collide with an escaped one. Dots stay as they are.
TEST(DecodeResume, StateFileNames)
{
    // The id with the zero byte is built with an explicit length of 8, since a string made from
    // the bare literal would end at that byte and never test %00.
    struct {
        std::string id, name;
    } cases[] = {
        {"<abc.123@host>", "%3cabc.123@host%3e"},
        {"<a/b\\c:d*e?f\"g|h%i>", "%3ca%2fb%5cc%3ad%2ae%3ff%22g%7ch%25i%3e"},
        {std::string("<x\r\ny\0z>", 8), "%3cx%0d%0ay%00z%3e"},
        {"..", ".."}, // only with ".ini" behind it
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeDecodeFileName(c.id), c.name) << c.id;
    EXPECT_EQ(DecodeStateFile("/tmp/t", "<a@b>"), "/tmp/t/%3ca@b%3e.ini");

    // Both ids are 505 characters long and differ near the end, far behind the 200 character
    // limit. Plain truncation would give the same name twice, and two articles would then share
    // one state file.
    const std::string a = EscapeDecodeFileName("<" + std::string(500, 'a') + "1@x>");
    const std::string b = EscapeDecodeFileName("<" + std::string(500, 'a') + "2@x>");
    EXPECT_LE(a.size(), 200u);
    EXPECT_NE(a, b) << "cut names stay apart";
}

// The marker goes in front of the extension, or at the end when there is none. Part 0 stands for a
// file without parts and leaves the number out.
TEST(DecodeResume, ErrorFileNames)
{
    EXPECT_EQ(ErrorFileName("/d/movie.bin", 2), "/d/movie__error_part_2.bin");
    EXPECT_EQ(ErrorFileName("/d/movie.bin", 0), "/d/movie__error.bin");
    EXPECT_EQ(ErrorFileName("/d/noext", 3), "/d/noext__error_part_3");
}

// Writes a state with distinctive values and reads it into a fresh structure, so a field that is
// not stored shows up as its default.
TEST(DecodeResume, StateRoundTrip)
{
    TTempDir dir;
    TResumeData d;
    d.FileName = dir.Path() + "f.bin";
    d.FileDir = dir.Path();
    d.Part1 = dir.Path() + "p1.ini";
    d.Part = 2;
    d.UULineLen = 45;
    d.LastSize = 1234;
    d.EncType = ceBase64;
    d.isMIME = true;
    d.isPartial = true;
    d.sContentType = "application/octet-stream";
    d.ContentType = ckPartial;
    d.partno = 2;
    d.multipartno = 2;
    d.numofparts = 3;
    // Two entries, so that their order and their number have to survive as well.
    d.Boundaries = {"--inner", "--outer"};
    const std::string state = dir.Path() + "s.ini";
    WriteDecodeState(state, d, dir.Path() + "f__error_part_2.bin", 99);
    // The mark goes into the same file after the state. Both are read back below, so writing the
    // mark must keep the existing keys.
    WriteResumeMark(state, 2, "<p2@x>");

    TResumeData r;
    std::string error;
    ASSERT_TRUE(ReadDecodeState(state, r, error));
    EXPECT_EQ(error, dir.Path() + "f__error_part_2.bin");
    EXPECT_EQ(r.FileName, d.FileName);
    EXPECT_EQ(r.FileDir, d.FileDir);
    EXPECT_EQ(r.Part1, d.Part1);
    EXPECT_EQ(r.Part, 2);
    EXPECT_EQ(r.UULineLen, 45);
    EXPECT_EQ(r.LastSize, 1234);
    EXPECT_EQ(r.EncType, ceBase64);
    EXPECT_TRUE(r.isMIME && r.isPartial);
    EXPECT_EQ(r.sContentType, d.sContentType);
    EXPECT_EQ(r.ContentType, ckPartial);
    EXPECT_EQ(r.numofparts, 3);
    EXPECT_EQ(r.Boundaries, d.Boundaries);
    int32_t part = 0;
    std::string id;
    ASSERT_TRUE(ReadResumeMark(state, part, id));
    EXPECT_EQ(part, 2);
    EXPECT_EQ(id, "<p2@x>");

    // A line break in a value cannot start a key of its own.
    d.FileName = "evil\r\n[Dat]\r\nPart=9";
    // Part is still 2 in what is written. Raw line breaks would put a second Part key with the
    // value 9 into the file.
    WriteDecodeState(state, d, "e", 0);
    ASSERT_TRUE(ReadDecodeState(state, r, error));
    EXPECT_EQ(r.Part, 2);
    EXPECT_FALSE(ReadDecodeState(dir.Path() + "none.ini", r, error));
}

// Sets up a decode that broke off in part 2: an error file with four good bytes and the rest of
// the broken part behind them, plus the state describing it. The member order matters, because
// state and errorName are initialised from dir, and because dir has to outlive the file that mime
// may hold open.
class LoadResume : public ::testing::Test {
protected:
    LoadResume()
    {
        d.FileName = dir.Path() + "f.bin";
        d.FileDir = dir.Path();
        d.Part = 2;
        d.UULineLen = 45;
        // The size at the snapshot. Of the 11 bytes in the error file, the first 4 are kept and
        // "garbage" is dropped on resuming.
        d.LastSize = 4;
        d.EncType = ceUUEncode;
        d.isPartial = true;
        WriteFile(errorName, "1234garbage");
        WriteDecodeState(state, d, errorName, 11);
    }
    TTempDir dir;
    TResumeData d;
    std::string state = dir.Path() + "s.ini";
    std::string errorName = dir.Path() + "f__error_part_2.bin";
    TMime mime{false};
};

// Resuming gives the error file its real name back, cuts it to the snapshot and leaves the stream
// at the end. Position 4 plus the two bytes written here makes "123456".
TEST_F(LoadResume, ReopensThePartialFileAtTheSnapshot)
{
    ASSERT_EQ(LoadResumeState(mime, state, 2), TResumeResult::Resumed);
    EXPECT_FALSE(fs::exists(errorName));
    ASSERT_TRUE(mime.Out);
    EXPECT_EQ(mime.Out->Position(), 4);
    EXPECT_TRUE(mime.PartInProgress);
    EXPECT_EQ(mime.Encoding, ceUUEncode);
    EXPECT_EQ(mime.UULineLength, 45);
    mime.Out->WriteBuffer(std::string_view("56"));
    // Closes the stream, so the bytes are on disk before the file is read.
    mime.Out.reset();
    EXPECT_EQ(ReadFile(d.FileName), "123456") << "what the broken part wrote is cut off";
}

// Failed and Nothing differ in what was found: a state for part 2 cannot serve part 3, and the
// refusal must leave the error file for a later attempt. A missing state or a missing error file
// means there is nothing to resume.
TEST_F(LoadResume, NothingOrFailed)
{
    EXPECT_EQ(LoadResumeState(mime, dir.Path() + "none.ini", 2), TResumeResult::Nothing);
    EXPECT_EQ(LoadResumeState(mime, state, 3), TResumeResult::Failed) << "another part";
    EXPECT_TRUE(fs::exists(errorName));
    fs::remove(errorName);
    EXPECT_EQ(LoadResumeState(mime, state, 2), TResumeResult::Nothing) << "the error file is gone";
}

// With the target name already taken, the resumed part continues under a different name, which the
// caller finds in PartName. The cut to 4 bytes applies to that file.
TEST_F(LoadResume, AWholeFileOfTheSameNameIsKept)
{
    WriteFile(d.FileName, "a complete file");
    ASSERT_EQ(LoadResumeState(mime, state, 2), TResumeResult::Resumed);
    EXPECT_EQ(ReadFile(d.FileName), "a complete file");
    EXPECT_NE(mime.PartName, d.FileName);
    mime.Out.reset();
    EXPECT_EQ(ReadFile(mime.PartName), "1234");
}

// The delay is the base doubled once per failure and capped at 600: 30 with 3 failures gives 240,
// while 5 would give 960 and is cut. A base below 1 counts as 1, so -5 with 2 failures gives 4.
// The row with 1000 failures makes sure the doubling cannot overflow before the cap applies.
TEST(AutoResume, TheDelayBacksOffUpToItsCap)
{
    struct {
        int32_t base, failures, delay;
    } cases[] = {{30, 0, 30}, {30, 1, 60}, {30, 3, 240}, {30, 5, 600}, {30, 1000, 600}, {0, 0, 1}, {-5, 2, 4},
                 {900, 0, 600}};
    for (const auto& c : cases)
        EXPECT_EQ(AutoResumeDelay(c.base, c.failures), c.delay) << c.base << " " << c.failures;
}

} // namespace
