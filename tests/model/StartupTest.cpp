/*
 * Runs InitStartup with made-up command lines and date formats, then reads the globals it fills:
 * directories, start alias and URL, settings bags, regexes and date format. Start is the common
 * way in; it resets the ini layer first, because the globals outlive a single start and a later
 * one must replace them. Temporary directories serve as data directories where a test needs known
 * files.
 */
#include "model/Startup.h"

#include "model/Bag.h"
#include "model/Perlre.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMain.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void Start(std::vector<std::string> args, std::string dateFormat = "dd/MM/yy")
{
    IniFile::ForgetAll();
    TStartupOptions o;
    o.Args = std::move(args);
    o.SystemShortDateFormat = std::move(dateFormat);
    InitStartup(o);
}

TEST(Startup, CommandLine)
{
    TTempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string dataDir, alias, url;
    };
    std::string defaultDir = DefaultDataDir();
    const std::string d = dir.Path();
    const std::string dNoSlash = d.substr(0, d.size() - 1);
    // The rows fix the rules: the switch letter's case is ignored, a missing end slash is added, a
    // directory that does not exist gives the default, and the last plain argument is the alias.
    // In the final row the bad second /d: wins, so the default is used although the first
    // directory exists.
    const Case cases[] = {
        {{"/D:" + dNoSlash, "myserver"}, d, "myserver", ""},
        {{"/d:" + d}, d, "", ""},
        {{"/d:" + d + "does-not-exist"}, defaultDir, "", ""},
        {{}, defaultDir, "", ""},
        {{"first", "second"}, defaultDir, "second", ""},
        {{"/URL=news:comp.lang"}, defaultDir, "", "news:comp.lang"},
        {{"/m", "/x", "alias"}, defaultDir, "alias", ""},
        {{"/d:" + d, "/d:" + d + "nope"}, defaultDir, "", ""}, // the last one counts
    };
    for (const auto& c : cases) {
        // No DoneStartup runs between rows, so the empty alias of row two also shows that
        // "myserver" from row one is gone.
        Start(c.args);
        EXPECT_EQ(DataDir, c.dataDir);
        EXPECT_EQ(StartAlias, c.alias);
        EXPECT_EQ(StartURL, c.url);
        EXPECT_EQ(TempDir, DataDir + "temp/");
    }
}

TEST(Startup, DefaultDataDirIsPrivateAndUnderTheUsersData)
{
    std::string d = DefaultDataDir();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(d.rfind(TestHome(), 0), 0u) << d;
    EXPECT_EQ(d.back(), '/');
    struct stat st;
    ASSERT_EQ(::stat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Startup, FoldersAndBags)
{
    TTempDir dir;
    dir.Write("Dovra.ini", "[Display]\r\nFont=x\r\n[Misc]\r\nA=1\r\n[Metrics]\r\nMain=1\r\n");
    dir.Write("keys.ini", "[Group]\r\nacgOpen=Enter\r\n[Main]\r\nacmQuit=Alt+X\r\n[Article]\r\nacaNext=N\r\n");
    Start({"/d:" + dir.Path()});
    for (const char* sub : {"data", "folders", "temp"})
        EXPECT_TRUE(DirectoryExists(dir.Path() + sub)) << sub;
    EXPECT_EQ(DisplayBag->ReadString("Font"), "x");
    EXPECT_EQ(MiscBag->ReadInteger("A", 0), 1);
    EXPECT_EQ(MetricsBag->ReadInteger("Main", 0), 1);
    EXPECT_EQ(GroupKeysBag->ReadString("acgOpen"), "Enter");
    EXPECT_EQ(MainKeysBag->ReadShortCut("acmQuit", 0), TShortCut(scAlt | 'X'));
    EXPECT_EQ(ArticleKeysBag->ReadString("acaNext"), "N");
    EXPECT_EQ(FolderKeysBag->Count(), 0);
    EXPECT_TRUE(FolderKeysBag->IniFile.empty());
    ASSERT_NE(QuoteRegex, nullptr);
    ASSERT_NE(SigDashRegex, nullptr);
    // Startup creates the regex with its options but leaves compiling until later.
    EXPECT_FALSE(QuoteRegex->IsCompiled());
    EXPECT_TRUE(QuoteRegex->Study);
    EXPECT_EQ(QuoteRegex->Options, PCRE_CASELESS);
    ASSERT_NE(SharedRegex, nullptr);

    TTempDir empty;
    // This start follows one that loaded A=1, so the old bag contents must be replaced, not
    // merged.
    Start({"/d:" + empty.Path()}); // no settings files: empty bags
    EXPECT_EQ(MiscBag->Count(), 0);
    DoneStartup();
    EXPECT_EQ(MiscBag, nullptr);
}

TEST(Startup, DateFormats)
{
    // A year of exactly two letters is widened; "y" and "yyyy" stay as they are.
    EXPECT_EQ(WidenYear("dd/MM/yy"), "dd/MM/yyyy");
    EXPECT_EQ(WidenYear("d.M.y"), "d.M.y");
    EXPECT_EQ(WidenYear("yyyy-MM-dd"), "yyyy-MM-dd");
    EXPECT_EQ(WidenYear("M/d/yy"), "M/d/yyyy");
    TTempDir dir;
    Start({"/d:" + dir.Path()}, "dd/MM/yy");
    EXPECT_EQ(ShortDateFormat, "dd/MM/yyyy");
    EXPECT_EQ(TimeSeparator, ':');
}

} // namespace
