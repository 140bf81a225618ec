// Shortcut texts, the outside-name checker, the bytes-to-text edge, the
// crash-safe writer and file sizes.
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/NameCheck.h"
#include "platform/ShortCut.h"
#include "platform/TextCodec.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <Qt>
#include <random>
#include <sys/stat.h>

namespace {

TEST(ShortCut, TextsBothWays)
{
    struct Case {
        TShortCut sc;
        const char* text;
    };
    // A shortcut is a key code with modifier flags or-ed in. The function keys run on from 112 for
    // F1, so F24 is 112 + 23 = 135, and the number pad digits start at 96, so 96 + 5 is "Num 5".
    // Each row must convert in both directions.
    const Case cases[] = {
        {TShortCut(scCtrl | 'N'), "Ctrl+N"},
        {TShortCut(scShift | scCtrl | 34), "Shift+Ctrl+PgDn"},
        {TShortCut(scAlt | 112), "Alt+F1"},
        {46, "Del"},
        {45, "Ins"},
        {13, "Enter"},
        {32, "Space"},
        {TShortCut(scCtrl | 0xBC), "Ctrl+,"},
        {TShortCut(96 + 5), "Num 5"},
        {135, "F24"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortCutToText(c.sc), c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.sc) << c.text;
    }
    // Reading takes the modifiers in any case and in this other order, while writing puts Shift
    // before Ctrl, as in the table.
    EXPECT_EQ(TextToShortCut("ctrl+shift+pgdn"), TShortCut(scShift | scCtrl | 34));
    // Zero stands for no shortcut. An empty text, a modifier without a key and an unknown modifier
    // all give it, and it turns back into an empty text.
    EXPECT_EQ(TextToShortCut(""), 0);
    EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
    EXPECT_EQ(TextToShortCut("Hyper+Q"), 0);
    EXPECT_EQ(ShortCutToText(0), "");
}

TEST(ShortCut, QtKeysBothWays)
{
    for (TShortCut sc : {TShortCut(scCtrl | 'N'), TShortCut(scShift | 34), TShortCut(scAlt | 112),
                         TShortCut(46), TShortCut(96 + 3), TShortCut(106), TShortCut(0xBE)}) {
        int qt = ShortCutToQtKey(sc);
        ASSERT_NE(qt, 0) << sc;
        EXPECT_EQ(QtKeyToShortCut(qt), sc);
    }
    // The round trip alone would pass with any mapping that undoes itself, so one value is pinned
    // to Qt's own constants.
    EXPECT_EQ(ShortCutToQtKey(TShortCut(scCtrl | 'N')), int(Qt::ControlModifier) | Qt::Key_N);
}

TEST(NameCheck, GroupNames)
{
    for (const char* ok : {"comp.lang.c++", "alt.binaries.pictures", "de.test", "a-b_c"})
        EXPECT_TRUE(IsSafeGroupName(ok)) << ok;
    for (const char* bad : {"", "../x", "a/b", "a\\b", "c:x", "a!b", "a,b", "a b", ".hidden"})
        EXPECT_FALSE(IsSafeGroupName(bad)) << bad;
    // The explicit length keeps the zero byte in the string; a plain literal would end there and
    // test only "a".
    EXPECT_FALSE(IsSafeGroupName(std::string("a\0b", 3)));
    EXPECT_FALSE(IsSafeGroupName("a\rb"));
}

TEST(NameCheck, DecodedFileNames)
{
    struct Case {
        std::string in, out;
    };
    // Folders are dropped at either kind of slash, and a name with nothing usable left becomes
    // "untitled". The zero byte and the carriage return inside a name each turn into an
    // underscore, while blanks at the ends are removed.
    const Case cases[] = {
        {"picture.jpg", "picture.jpg"},
        {"../../etc/passwd", "passwd"},
        {"C:\\Windows\\evil.exe", "evil.exe"},
        {"..", "untitled"},
        {".", "untitled"},
        {"", "untitled"},
        {"dir/", "untitled"},
        {std::string("a\0b\r.txt", 8), "a_b_.txt"},
        {"  name.txt  ", "name.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeDecodedFileName(c.in), c.out) << c.in;
    // The cut takes from the stem and keeps the extension: 304 bytes become 196 letters and
    // ".jpg", 200 in all.
    std::string longName = std::string(300, 'a') + ".jpg";
    std::string cut = SafeDecodedFileName(longName);
    EXPECT_EQ(cut.size(), 200u);
    EXPECT_EQ(cut.substr(cut.size() - 4), ".jpg");
}

// The length cut can leave what the checks before it removed: a name of dots
// and continuation bytes, or blanks at the cut.
TEST(NameCheck, LongNamesAreCheckedAgainAfterTheCut)
{
    // These bytes only continue a UTF-8 character, so a cut among them has no character boundary
    // to stop at until it is back at the leading dots. What remains is "." or "..", which must not
    // be used as a name. With blanks, the first 200 bytes are "ab" and 198 spaces, which trim to
    // "ab".
    const std::string continuation(300, '\x80');
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"." + continuation + "x", "untitled"},
        {".." + continuation + "x", "untitled"},
        {"ab" + std::string(250, ' ') + "c", "ab"},
        {"ab" + std::string(250, '.') + std::string(20, 'c'), "ab"},
        {"dir/" + std::string(250, '.') + continuation + "x", "untitled"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeDecodedFileName(c.in), c.out) << c.in.substr(0, 4) << " (" << c.in.size() << " bytes)";
}

// Whatever the bytes, the result names a file of its own in the folder.
TEST(NameCheck, EveryDecodedNameIsUsable)
{
    static constexpr char kBytes[] = {'.', '.', ' ', 'a', '/', '\\', '\0', '\x80', '\xBF', '\xC3', '\xE2'};
    // A fixed seed gives the same names on each run, so the round number printed on a failure is
    // enough to find the input again.
    std::mt19937 random(27);
    for (int round = 0; round < 20000; ++round) {
        std::string in(random() % 320, ' ');
        for (char& c : in)
            c = kBytes[random() % sizeof kBytes];
        // Odd rounds use a limit of 200, even ones 8 to 47. The fallback name "untitled" is 8
        // bytes long, so it fits even the smallest limit.
        const size_t maxLen = round % 2 ? 200 : 8 + random() % 40;
        const std::string out = SafeDecodedFileName(in, "untitled", maxLen);
        ASSERT_TRUE(out != "" && out != "." && out != "..") << round;
        ASSERT_LE(out.size(), maxLen) << round;
        // The length of 3 makes the zero byte one of the characters searched for.
        ASSERT_EQ(out.find_first_of(std::string_view("/\\\0", 3)), std::string::npos) << round;
        ASSERT_NE(out.back(), '.') << round;
        ASSERT_NE(out.back(), ' ') << round;
        ASSERT_NE(out.front(), ' ') << round;
    }
}

TEST(TextCodec, Utf8OrWindows1252)
{
    EXPECT_EQ(BytesToText("plain"), QStringLiteral("plain"));
    EXPECT_EQ(BytesToText("caf\xC3\xA9"), QString(QStringLiteral("caf")) + QChar(0xE9));
    // A lone E9 is not valid UTF-8, so the bytes are read as Windows-1252, where it is the same
    // letter that C3 A9 spells above. By the same route 80 becomes the euro sign.
    EXPECT_EQ(BytesToText("caf\xE9"), QString(QStringLiteral("caf")) + QChar(0xE9));
    EXPECT_EQ(BytesToText("\x80"), QString(QChar(0x20AC)));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF")); // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80")); // surrogate
    EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(BytesToText(std::string("a\0b", 3)).size(), 3);
    // Text goes out as UTF-8 whatever it came from, so one Windows-1252 byte returns as two.
    EXPECT_EQ(TextToBytes(BytesToText("\xE9")), "\xC3\xA9");
}

TEST(AtomicFile, WritesKeepsModeAndCleansUp)
{
    TTempDir dir;
    std::string path = dir.File("f");
    WriteFileAtomic(path, "one", 0600);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    WriteFileAtomic(path, "two");
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // kept from the file replaced
    EXPECT_EQ(dir.Read("f"), "two");
    {
        // Leaving this block destroys the writer without a commit, so "three" must not reach the
        // file.
        TAtomicFile f(path);
        f.Write("three");
        // not committed: the old file stays, the temporary goes
    }
    EXPECT_EQ(dir.Read("f"), "two");
    EXPECT_TRUE(CopyFileAtomic(path, dir.File("g")));
    EXPECT_EQ(dir.Read("g"), "two");
    // A missing source is reported by the return value, whereas a write that cannot create its
    // file throws.
    EXPECT_FALSE(CopyFileAtomic(dir.File("missing"), dir.File("h")));
    EXPECT_THROW(WriteFileAtomic(dir.File("no/such/dir/f"), "x"), EFileError);
}

TEST(FileSystem, GetFileSizeByName)
{
    TTempDir dir;
    dir.Write("five.bin", "12345");
    dir.Write("a*b", "xy");
    EXPECT_EQ(GetFileSizeByName(dir.File("five.bin")), 5);
    EXPECT_EQ(GetFileSizeByName(dir.File("missing")), -1);
    EXPECT_EQ(GetFileSizeByName(dir.File("*.bin")), -1); // no wildcard search
    // The star is an ordinary character here, so the file really named "a*b" is found. A folder
    // has no size and gives -1, like a missing file.
    EXPECT_EQ(GetFileSizeByName(dir.File("a*b")), 2);
    EXPECT_EQ(GetFileSizeByName(dir.Path()), -1);
}

} // namespace
