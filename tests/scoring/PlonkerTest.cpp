// The kill list: loading with expiry and duplicates, sorted lower-case
// entries, lookups, and a file written only when the list changed.
#include "scoring/Plonker.h"

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "tests/platform/UnreadableFile.h"
#include "tests/scoring/ScoringFixture.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int32_t kToday = 45366; // 2024-03-15

// The lists are local to the tests, so they are destroyed, and save what changed, while the
// folder, the error boxes and the clock still exist.
class PlonkerTest : public ::testing::Test {
protected:
    std::string Path() const { return dir_.File("plonker.ini"); }
    static std::vector<std::string> Rows(const TPlonker& p)
    {
        std::vector<std::string> rows;
        for (const auto& e : p.Entries())
            rows.push_back(e.Name + "|" + e.Email + "|" + std::to_string(e.Expiry));
        return rows;
    }

    TTempDir dir_;
    TFakeBoxes boxes_;
    // The clock stands at 18:00 of that day. 45366.75 must not be rounded up to 45367, or an entry
    // that expires tomorrow would go a day early.
    TFixedClock clock_{double(kToday) + 0.75};
};

TEST_F(PlonkerTest, LoadSortsFoldsAndDrops)
{
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> rows;
        bool modified;
    };
    // An expiry of 0 means none: it is far below today, yet the entry stays. Names sort by
    // unsigned bytes, hence C3 A4 after z. Dropping a duplicate does not by itself set the
    // modified flag, as the sorting case shows with Bob's B@X given twice; the last case is
    // modified because its third line expired on day 5.
    const Case cases[] = {
        {"missing file", "", {}, false},
        {"sorted by name, then address, byte-wise",
         "zed\tz@x\t0\r\nBob\tB@X\t0\r\nbob\ta@x\t0\r\n\xc3\xa4rger\tq@x\t0\r\nbob\tb@x\t0\r\n",
         {"bob|a@x|0", "bob|b@x|0", "zed|z@x|0", "\xc3\xa4rger|q@x|0"}, false},
        {"expiry today drops the entry", "a\ta@x\t45366\r\nb\tb@x\t45367\r\nc\tc@x\t0\r\n",
         {"b|b@x|45367", "c|c@x|0"}, true},
        {"lines ended with LF alone, empty lines skipped", "a\ta@x\t0\n\n\nb\tb@x\t7\n",
         {"a|a@x|0"}, true},
        {"badly formed lines still give entries", "justname\nn\te\tjunk\r\nn2\te2\r\n",
         {"justname||0", "n|e|0", "n2|e2|0"}, false},
        {"duplicates dropped, the first kept", "x\tx@x\t99999\r\nX\tX@X\t0\r\nx\tx@x\t5\r\n",
         {"x|x@x|99999"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(Path().c_str());
        if (!c.file.empty())
            dir_.Write("plonker.ini", c.file);
        TPlonker p(Path());
        EXPECT_EQ(Rows(p), c.rows);
        EXPECT_EQ(p.Modified(), c.modified);
        p.Save();
    }
}

TEST_F(PlonkerTest, LookupsIgnoreLetterCaseAndNeedBothParts)
{
    TPlonker p(Path());
    EXPECT_GE(p.Add("Some ONE", "One@Example.COM", 0, false), 0);
    EXPECT_GE(p.Add("other", "one@example.com", 0, false), 0);
    EXPECT_TRUE(p.IsPlonked("some one", "one@example.com"));
    EXPECT_TRUE(p.IsPlonked("SOME ONE", "ONE@EXAMPLE.COM"));
    EXPECT_TRUE(p.IsPlonked("Other", "one@example.com"));
    EXPECT_FALSE(p.IsPlonked("some one", "two@example.com"));
    EXPECT_FALSE(p.IsPlonked("nobody", "one@example.com"));
    EXPECT_EQ(Rows(p), (std::vector<std::string>{"other|one@example.com|0",
                                                  "some one|one@example.com|0"}));
}

TEST_F(PlonkerTest, DuplicateAddRefusedWithoutChange)
{
    dir_.Write("plonker.ini", "a\ta@x\t0\r\n");
    TPlonker p(Path());
    // Folded to lower case this is the entry already loaded, so -1 comes back and its expiry stays
    // 0 rather than becoming 12.
    EXPECT_EQ(p.Add("A", "A@X", 12, false), -1);
    EXPECT_FALSE(p.Modified());
    EXPECT_EQ(Rows(p), std::vector<std::string>{"a|a@x|0"});
    EXPECT_EQ(p.Add("b", "b@x", 12, false), 1);
    EXPECT_TRUE(p.Modified());
}

TEST_F(PlonkerTest, ControlCharactersCannotAddLines)
{
    {
        TPlonker p(Path());
        std::string evilName = "Evil\tName\r\nx\ty\t0";
        // The length is given so that the zero byte and what follows it get into the address.
        std::string evilMail("a@b\0c\n", 6);
        EXPECT_GE(p.Add(evilName, evilMail, 0, false), 0);
        // The lookup takes the raw text, so it has to clean its arguments as Add does, with one
        // blank for each control character. CR LF thus gives the two blanks in the stored name.
        EXPECT_TRUE(p.IsPlonked(evilName, evilMail));
        EXPECT_EQ(p.Entries()[0].Name, "evil name  x y 0");
    }
    // Written when the list left its scope. The blank made from the final newline is kept, so
    // reading the file back gives the same entry and no change.
    EXPECT_EQ(dir_.Read("plonker.ini"), "evil name  x y 0\ta@b c \t0\r\n");
    TPlonker again(Path());
    EXPECT_EQ(again.Entries().size(), 1u);
    EXPECT_FALSE(again.Modified());
}

TEST_F(PlonkerTest, RemoveFarDownTheListStaysRemoved)
{
    {
        TPlonker p(Path());
        for (int i = 0; i < 400; ++i) {
            char name[16];
            // Three digits make byte order the same as number order, so poster300 stands at index
            // 300.
            std::snprintf(name, sizeof name, "poster%03d", i);
            p.Add(name, "p@x", 0, false);
        }
    }
    {
        TPlonker p(Path());
        ASSERT_EQ(p.Entries().size(), 400u);
        EXPECT_EQ(p.FindIndex("poster300", "p@x"), 300);
        EXPECT_TRUE(p.Remove("Poster300", "P@X"));
        EXPECT_FALSE(p.IsPlonked("poster300", "p@x"));
        EXPECT_EQ(p.Entries()[300].Name, "poster301");
        EXPECT_FALSE(p.Remove("poster300", "p@x"));
        p.RemoveAt(0);
        EXPECT_FALSE(p.IsPlonked("poster000", "p@x"));
    }
    TPlonker p(Path());
    EXPECT_EQ(p.Entries().size(), 398u);
    EXPECT_FALSE(p.IsPlonked("poster300", "p@x"));
    EXPECT_TRUE(p.IsPlonked("poster299", "p@x"));
}

TEST_F(PlonkerTest, RemovingAPosterRemovesItsDuplicateLines)
{
    dir_.Write("plonker.ini", "a\ta@x\t0\nb\tb@x\t0\na\ta@x\t0\n");
    {
        TPlonker p(Path());
        EXPECT_TRUE(p.Remove("a", "a@x"));
        EXPECT_FALSE(p.IsPlonked("a", "a@x"));
    }
    EXPECT_EQ(dir_.Read("plonker.ini"), "b\tb@x\t0\r\n");
}

TEST_F(PlonkerTest, ExpiryWrittenBackAndAnUnchangedFileLeftAlone)
{
    std::string file = "keep\tk@x\t0\r\nlater\tl@x\t45400\r\nold\to@x\t45366\r\n";
    dir_.Write("plonker.ini", file);
    { TPlonker p(Path()); }
    // Dropping the entry that expires today counts as a change, so leaving the scope rewrites the
    // file.
    EXPECT_EQ(dir_.Read("plonker.ini"), "keep\tk@x\t0\r\nlater\tl@x\t45400\r\n");

    // Loaded and dropped without a change: the file is not even touched.
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // A time far in the past gives away a later write, which would replace it with a newer one.
    ASSERT_EQ(::utimensat(AT_FDCWD, Path().c_str(), old, 0), 0);
    {
        TPlonker p(Path());
        EXPECT_EQ(p.Add("keep", "k@x", 0, false), -1);
        EXPECT_TRUE(p.IsPlonked("later", "l@x"));
    }
    struct stat st;
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
}

TEST_F(PlonkerTest, WriteFailureIsReported)
{
    {
        // With its folder missing the file does not exist, so the list starts empty and still
        // takes changes; the failure comes with the save. The list stays modified, so the
        // destructor tries again and reports a second time.
        TPlonker p(dir_.File("missing/plonker.ini"));
        p.Add("a", "a@x", 0, false);
        EXPECT_FALSE(p.Save());
        EXPECT_TRUE(p.Modified());
    }
    EXPECT_EQ(boxes_.Errors().size(), 2u); // the explicit save and the one at the end
}

// A list whose file could not be read at start takes no change then, and is
// read again before its first change once it can be, so the change never
// saves an empty list over the file.
TEST_F(PlonkerTest, UnreadableAtStartIsReadBeforeItChanges)
{
    dir_.Write("plonker.ini", "old\told@x\t0\r\n");
    TUnreadableFile locked(dir_.Path(), Path());
    // The body runs in a forked child, where a failed gtest check would not reach the parent, so
    // each step that fails returns its own number.
    const int rc = locked.Run([&] {
        TFakeBoxes boxes;
        TPlonker p(Path());
        if (!Rows(p).empty())
            return 1;
        try {
            p.Add("new", "new@x", 0, false);
            return 2;
        } catch (const EFileError&) {
        }
        if (!p.Unreadable() || p.Modified())
            return 3;
        if (boxes.Errors().size() != 1 || boxes.Errors()[0].find(Path()) == std::string::npos)
            return 4;
        locked.Allow();
        if (p.Add("new", "new@x", 0, false) < 0 || p.Unreadable())
            return 5;
        if (Rows(p) != std::vector<std::string>{"new|new@x|0", "old|old@x|0"})
            return 6;
        return 0; // saved as it goes
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(dir_.Read("plonker.ini"), "new\tnew@x\t0\r\nold\told@x\t0\r\n");
}

TEST_F(PlonkerTest, StillUnreadableTakesNoChangeAndIsNeverSaved)
{
    // A folder in the file's place cannot be read as a file even by root, so this test needs no
    // child process.
    ASSERT_EQ(::mkdir(Path().c_str(), 0700), 0);
    {
        TPlonker p(Path());
        EXPECT_TRUE(p.Unreadable());
        EXPECT_THROW(p.Add("a", "a@x", 0, true), EFileError);
        EXPECT_THROW(p.Remove("a", "a@x"), EFileError);
        EXPECT_THROW(p.RemoveAt(0), EFileError);
        EXPECT_FALSE(p.Modified());
        // Nothing changed, so there is nothing to write and Save reports success; the folder must
        // still be there afterwards.
        EXPECT_TRUE(p.Save());
    }
    struct stat st;
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(boxes_.Errors().size(), 1u);
}

} // namespace
