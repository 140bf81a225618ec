/*
 * Checks how settings are found in an INI file, how the file is rewritten, and what happens when
 * it cannot be read or a save is cut short. A write goes to disk at once unless an IniBatch is
 * open, and then the save waits for the end of the batch. Lines that were not changed keep their
 * order and content. A file that exists but cannot be read refuses writes, since saving would
 * replace settings that were never loaded.
 */
#include "platform/IniFile.h"
#include "platform/AtomicFile.h"

#include "tests/platform/UnreadableFile.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    const char* expected; // nullptr: absent (the default comes back)
};

// GoogleTest calls this to print the parameter, so a failure shows the name of the case instead of
// the raw file text.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class IniRead : public ::testing::TestWithParam<ReadCase> {};

// The default is a text that no case contains, so an absent key can be told from a key with an
// empty value. ValueExists() has to agree with ReadString() in both situations.
TEST_P(IniRead, FindsValue)
{
    TTempDir dir;
    dir.Write("a.ini", GetParam().file);
    IniFile ini(dir.File("a.ini"));
    std::string got = ini.ReadString(GetParam().section, GetParam().key, "<default>");
    EXPECT_EQ(got, GetParam().expected ? GetParam().expected : "<default>");
    EXPECT_EQ(ini.ValueExists(GetParam().section, GetParam().key), GetParam().expected != nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"Plain", "[Misc]\r\nKey=value\r\n", "Misc", "Key", "value"},
        ReadCase{"SectionCase", "[MISC]\r\nKey=v\r\n", "misc", "Key", "v"},
        ReadCase{"KeyCase", "[Misc]\r\nSOMEKEY=v\r\n", "Misc", "someKey", "v"},
        ReadCase{"Trimmed", "[Misc]\r\n  Key  =   spaced value \t\r\n", "Misc", "Key", "spaced value"},
        ReadCase{"LfOnly", "[Misc]\nKey=lf\n", "Misc", "Key", "lf"},
        ReadCase{"NoFinalNewline", "[Misc]\r\nKey=last", "Misc", "Key", "last"},
        ReadCase{"EmptyValue", "[Misc]\r\nKey=\r\n", "Misc", "Key", ""},
        ReadCase{"EqualsInValue", "[Misc]\r\nKey=a=b\r\n", "Misc", "Key", "a=b"},
        ReadCase{"DuplicateKeyFirstWins", "[Misc]\r\nKey=1\r\nKey=2\r\n", "Misc", "Key", "1"},
        ReadCase{"DuplicateSectionFirstWins", "[S]\r\nA=1\r\n[S]\r\nA=2\r\nB=3\r\n", "S", "A", "1"},
        ReadCase{"OtherSection", "[A]\r\nKey=1\r\n[B]\r\nKey=2\r\n", "B", "Key", "2"},
        ReadCase{"CommentIsNoKey", "[Misc]\r\n;Key=1\r\n", "Misc", ";Key", nullptr},
        ReadCase{"KeyBeforeAnySection", "Key=1\r\n[Misc]\r\n", "Misc", "Key", nullptr},
        ReadCase{"MissingSection", "[Misc]\r\nKey=1\r\n", "Other", "Key", nullptr},
        ReadCase{"HighBytesKept", "[Misc]\r\nKey=\xE9t\xE9\r\n", "Misc", "Key", "\xE9t\xE9"},
        ReadCase{"MissingFile", "", "Misc", "Key", nullptr}),
    [](const auto& p) { return p.param.name; });

// A save turns LF into CR LF but keeps comments, blank lines and lines that are no setting. A new
// key goes behind the last key of its section, before the blank line, and a new section goes to
// the end after a blank line.
TEST(IniFile, KeepsOrderUnknownLinesAndWritesCrLf)
{
    TTempDir dir;
    dir.Write("a.ini", "; comment\n[One]\nB=2\njunk line\nA=1\n\n[Two]\nC=3\n");
    IniFile ini(dir.File("a.ini"));
    ini.WriteString("One", "A", "changed");
    ini.WriteString("One", "New", "x");
    ini.WriteString("Three", "D", "4");
    EXPECT_EQ(dir.Read("a.ini"),
              "; comment\r\n[One]\r\nB=2\r\njunk line\r\nA=changed\r\nNew=x\r\n\r\n[Two]\r\nC=3\r\n"
              "\r\n[Three]\r\nD=4\r\n");
    EXPECT_EQ(ini.ReadSection("one"), (std::vector<std::string>{"B", "A", "New"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"One", "Two", "Three"}));
}

// Keys are compared without regard to case, so "B=3" repeats "b=1". The first spelling and the
// first value are the ones listed.
TEST(IniFile, SectionListsKeysOnceInFileOrder)
{
    TTempDir dir;
    dir.Write("a.ini", "[S]\r\nb=1\r\nA=2\r\nB=3\r\n");
    IniFile ini(dir.File("a.ini"));
    EXPECT_EQ(ini.ReadSection("S"), (std::vector<std::string>{"b", "A"}));
    auto values = ini.ReadSectionValues("S");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"b", "1"}));
}

// Deleting has to remove repeated entries as well. If one "A" line or the second "[s]" section
// stayed, the old value would come back to light at the next read.
TEST(IniFile, EraseAndDelete)
{
    TTempDir dir;
    dir.Write("a.ini", "[S]\r\nA=1\r\nB=2\r\nA=3\r\n[T]\r\nX=1\r\n[s]\r\nC=1\r\n");
    IniFile ini(dir.File("a.ini"));
    ini.DeleteKey("S", "a");
    EXPECT_FALSE(ini.ValueExists("S", "A"));
    EXPECT_EQ(ini.ReadString("S", "B"), "2");
    ini.EraseSection("S");
    EXPECT_FALSE(ini.SectionExists("S"));
    EXPECT_EQ(dir.Read("a.ini"), "[T]\r\nX=1\r\n");
}

// These texts would read back as something else: a line break starts a new entry, "=" ends the
// key, "[" opens a section and ";" a comment. The write is refused before a file is created.
TEST(IniFile, RefusesLineBreaksAndBadNames)
{
    TTempDir dir;
    IniFile ini(dir.File("a.ini"));
    EXPECT_THROW(ini.WriteString("S", "K", "a\r\nB=evil"), EIniError);
    EXPECT_THROW(ini.WriteString("S", "K", std::string("a\0b", 3)), EIniError);
    EXPECT_THROW(ini.WriteString("S", "K=x", "v"), EIniError);
    EXPECT_THROW(ini.WriteString("S", "[K", "v"), EIniError);
    EXPECT_THROW(ini.WriteString("S", ";K", "v"), EIniError);
    EXPECT_THROW(ini.WriteString("S]x", "K", "v"), EIniError);
    EXPECT_THROW(ini.WriteString("S\n", "K", "v"), EIniError);
    EXPECT_FALSE(FileExists(dir.File("a.ini")));
}

TEST(IniFile, SharedDocumentPerPath)
{
    TTempDir dir;
    IniFile a(dir.File("a.ini"));
    // Opened before the write below, and still has to see it: two objects on the same path must
    // not work from separate copies.
    IniFile b(dir.File("a.ini"));
    a.WriteString("S", "K", "1");
    EXPECT_EQ(b.ReadString("S", "K"), "1");
}

TEST(IniFile, SeesChangesMadeOnDisk)
{
    TTempDir dir;
    dir.Write("a.ini", "[S]\r\nK=1\r\n");
    IniFile a(dir.File("a.ini"));
    EXPECT_EQ(a.ReadString("S", "K"), "1");
    // The new text is one byte longer, so the change shows in the file size even if both writes
    // fall within the same time stamp.
    dir.Write("a.ini", "[S]\r\nK=22\r\n");
    EXPECT_EQ(a.ReadString("S", "K"), "22");
}

// Numbers may be hexadecimal with "$", so "$1F" is 31. Text that is no number, and an empty value,
// give the default.
TEST(IniFile, IntegersAndBooleans)
{
    TTempDir dir;
    dir.Write("a.ini", "[S]\r\nA=12\r\nB=$1F\r\nC=abc\r\nD=2\r\nE=0\r\nF=\r\n");
    IniFile ini(dir.File("a.ini"));
    EXPECT_EQ(ini.ReadInteger("S", "A", 5), 12);
    EXPECT_EQ(ini.ReadInteger("S", "B", 5), 31);
    EXPECT_EQ(ini.ReadInteger("S", "C", 5), 5);
    EXPECT_EQ(ini.ReadInteger("S", "F", 5), 5);
    EXPECT_TRUE(ini.ReadBool("S", "D", false)); // any number but 0
    EXPECT_FALSE(ini.ReadBool("S", "E", true));
    EXPECT_TRUE(ini.ReadBool("S", "Missing", true));
}

TEST(IniFile, BatchSavesOnceAtTheEnd)
{
    TTempDir dir;
    IniFile ini(dir.File("a.ini"));
    {
        // While the batch lives, values can be read back from memory but nothing is on disk. The
        // closing brace triggers the one save.
        IniBatch batch(ini);
        ini.WriteString("S", "A", "1");
        ini.WriteString("S", "B", "2");
        EXPECT_FALSE(FileExists(dir.File("a.ini")));
        EXPECT_EQ(ini.ReadString("S", "A"), "1");
    }
    EXPECT_EQ(dir.Read("a.ini"), "[S]\r\nA=1\r\nB=2\r\n");
}

TEST(IniFile, KeepsPrivateMode)
{
    TTempDir dir;
    IniFile ini(dir.File("secret.ini"));
    // The mode is set before the first write, so the file that this write creates already has it.
    ini.SetFileMode(0600);
    ini.WriteString("S", "K", "v");
    struct stat st;
    ASSERT_EQ(::stat(dir.File("secret.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A process killed at any moment of a save leaves the old or the new file
// whole, never a mixture or a truncated file.
TEST(IniFile, CrashDuringSaveLeavesAWholeFile)
{
    TTempDir dir;
    std::string oldText = "[S]\r\nK=old\r\n";
    dir.Write("a.ini", oldText);
    // The delays spread the kill over the child's run, from before the save to possibly after it.
    // Either outcome is accepted, so the test does not depend on the speed of the machine.
    for (int delayUs : {0, 500, 2000, 5000, 10000, 20000}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            {
                IniFile ini(dir.File("a.ini"));
                // The batch makes one save of about 4 MB out of 401 values, which gives the kill a
                // long save to fall into. "K" is set last.
                IniBatch batch(ini);
                for (int i = 0; i < 400; ++i)
                    ini.WriteString("S", "K" + std::to_string(i), std::string(10000, 'x'));
                ini.WriteString("S", "K", "new");
            }
            // The child leaves without running destructors or exit handlers, which belong to the
            // test run of the parent.
            _exit(0);
        }
        ::usleep(useconds_t(delayUs));
        ::kill(pid, SIGKILL);
        int status;
        ::waitpid(pid, &status, 0);
        // Drops the documents held in memory, so that the check below reads what is really on
        // disk. The child has been waited for by then and no longer writes.
        IniFile::ForgetAll();
        IniFile ini(dir.File("a.ini"));
        std::string k = ini.ReadString("S", "K");
        ASSERT_TRUE(k == "old" || k == "new") << k;
        // The new value must come with the 400 other keys, the old value with the old text byte
        // for byte.
        if (k == "new")
            EXPECT_EQ(ini.ReadSection("S").size(), 401u);
        else
            EXPECT_EQ(dir.Read("a.ini"), oldText);
        dir.Write("a.ini", oldText);
        IniFile::ForgetAll();
    }
}

// A read that fails is told to the user once, and what was on disk is never
// replaced by the empty document the failed read left: here the file cannot
// be read at first, takes no write then, and keeps its settings when it can
// be read again by the time a setting is written.
TEST(IniFile, FailedReadIsReportedAndNotSavedOver)
{
    TTempDir dir;
    const std::string path = dir.File("a.ini");
    dir.Write("a.ini", "[S]\r\nA=1\r\n");
    TUnreadableFile locked(dir.Path(), path);
    // The result tells which step failed, from 1 to 5, and 0 means that the steps held.
    const int rc = locked.Run([&] {
        TFakeBoxes boxes;
        IniFile ini(path);
        if (ini.ReadString("S", "A", "default") != "default")
            return 1;
        try {
            ini.WriteString("S", "B", "2");
            return 2;
        } catch (const EFileError&) {
        }
        if (!ini.Unreadable())
            return 3;
        // The failed read and the refused write together may open one box, and it must name the
        // file.
        if (boxes.Errors().size() != 1 || boxes.Errors()[0].find(path) == std::string::npos)
            return 4;
        // Once the file can be read again, the write has to load it first. Otherwise "A=1" would
        // be missing from the text checked at the end.
        locked.Allow();
        ini.WriteString("S", "B", "2");
        return ini.Unreadable() ? 5 : 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(dir.Read("a.ini"), "[S]\r\nA=1\r\nB=2\r\n");
}

struct UnreadableCase {
    const char* name;
    std::function<void(const std::string& path)> make; // makes path exist but not readable
};

void PrintTo(const UnreadableCase& c, std::ostream* os)
{
    *os << c.name;
}

class IniUnreadable : public ::testing::TestWithParam<UnreadableCase> {};

// A file that stays unreadable takes no write of any kind, and it is named to
// the user once however many documents open it.
TEST_P(IniUnreadable, EveryWriteRaises)
{
    TTempDir dir;
    TFakeBoxes boxes;
    const std::string path = dir.File("a.ini");
    GetParam().make(path);
    struct stat before;
    // lstat looks at the path itself and does not follow a link. Together with the comparison
    // below it shows that a refused write did not replace the link or directory with a new file.
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    // The second round opens the path with a new object. Writes are still refused, but the user is
    // not told again.
    for (int round = 0; round < 2; ++round) {
        IniFile ini(path);
        EXPECT_EQ(ini.ReadString("S", "A", "default"), "default");
        EXPECT_TRUE(ini.Unreadable());
        EXPECT_THROW(ini.WriteString("S", "A", "1"), EFileError);
        EXPECT_THROW(ini.EraseSection("S"), EFileError);
        EXPECT_THROW(ini.DeleteKey("S", "A"), EFileError);
        // The block is checked as a whole, so the exception may come from the write or from the
        // end of the batch.
        EXPECT_THROW(
            {
                IniBatch batch(ini);
                ini.WriteInteger("S", "B", 2);
            },
            EFileError);
    }
    struct stat after;
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    ASSERT_EQ(boxes.Errors().size(), 1u);
    EXPECT_NE(boxes.Errors()[0].find(path), std::string::npos);
}

// A directory cannot be read as a file by any user, the super-user included, so these cases do not
// depend on who runs the tests.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniUnreadable,
    ::testing::Values(
        UnreadableCase{"Directory", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }},
        UnreadableCase{"LinkToDirectory",
                       [](const std::string& p) {
                           ASSERT_EQ(::mkdir((p + ".d").c_str(), 0700), 0);
                           ASSERT_EQ(::symlink((p + ".d").c_str(), p.c_str()), 0);
                       }}),
    [](const auto& p) { return p.param.name; });

// A file that does not exist is the normal first start and not a failed read: no box opens, and
// the first write creates it.
TEST(IniFile, MissingFileIsEmptyWithoutAWord)
{
    TTempDir dir;
    TFakeBoxes boxes;
    IniFile ini(dir.File("a.ini"));
    EXPECT_FALSE(ini.Unreadable());
    ini.WriteString("S", "A", "1");
    EXPECT_EQ(dir.Read("a.ini"), "[S]\r\nA=1\r\n");
    EXPECT_TRUE(boxes.Shown.empty());
}

} // namespace
