#include "dialogs/NewsHandler.h"

#include "platform/AtomicFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

class TFixedRunner final : public IProcessRunner {
public:
    explicit TFixedRunner(int code, std::string output = {}) : code_(code), output_(std::move(output)) {}
    int Run(const TCommand& command, std::string& output) override
    {
        Commands.push_back(command);
        output = output_;
        return code_;
    }
    std::vector<TCommand> Commands;

private:
    int code_;
    std::string output_;
};

// The XDG folders point into a fresh folder for each test.
class NewsHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", (dir_.Path() + "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_.Path() + "config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dir_.Path() + "system").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (dir_.Path() + "system-config").c_str(), 1);
    }
    std::string Entry() const { return dir_.Path() + "data/applications/" + kNewsHandlerFile; }
    // What the desktop's own tool now names as the handler.
    static std::string QueryDefault(const char* scheme)
    {
        TCommand q{"xdg-mime", {"query", "default", scheme}};
        std::string out;
        return DefaultProcessRunner().Run(q, out) == 0 ? out : "<failed: " + out + ">";
    }

    TTempDir dir_;
};

TEST(ExecQuoteTest, ArgumentsAreQuotedAsDesktopEntriesAsk)
{
    struct Case {
        const char* Arg;
        const char* Quoted;
    };
    const Case cases[] = {
        {"/usr/bin/dovra", R"("/usr/bin/dovra")"}, {"/opt/my apps/dovra", R"("/opt/my apps/dovra")"},
        {R"(/a"b`c$d)", R"("/a\\"b\\`c\\$d")"},    {R"(/back\slash)", R"("/back\\\\slash")"},
        {"/100%/dovra", R"("/100%%/dovra")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteExecArgument(c.Arg), c.Quoted) << c.Arg;
}

TEST(NewsHandlerEntryTest, TheEntryHandsTheLinkOverAsTheUrlSwitch)
{
    const std::string entry = NewsHandlerEntry("/opt/my apps/dovra");
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(entry.find("\nExec=\"/opt/my apps/dovra\" /url=%u\n"), std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/news;x-scheme-handler/nntp;\n"), std::string::npos);
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    EXPECT_EQ(NewsHandlerAssociation(), (TCommand{"xdg-mime",
                                                  {"default", "dovra-news.desktop", "x-scheme-handler/news",
                                                   "x-scheme-handler/nntp"}}));
}

TEST_F(NewsHandlerTest, RegisteringMakesOurEntryTheDefaultOfBothSchemes)
{
    // scripts/install-deps.sh installs xdg-utils, so CI always has it.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) {
        if (std::getenv("CI"))
            FAIL() << "xdg-mime (xdg-utils) is not installed";
        GTEST_SKIP() << "xdg-mime (xdg-utils) is not installed";
    }
    EXPECT_EQ(RegisterNewsHandler("/usr/bin/dovra", DefaultProcessRunner()), "");
    std::string entry;
    ASSERT_TRUE(ReadWholeFile(Entry(), entry));
    EXPECT_EQ(entry, NewsHandlerEntry("/usr/bin/dovra"));
    EXPECT_EQ(QueryDefault("x-scheme-handler/news"), kNewsHandlerFile);
    EXPECT_EQ(QueryDefault("x-scheme-handler/nntp"), kNewsHandlerFile);
    // Our own entry is replaced the next time.
    EXPECT_EQ(RegisterNewsHandler("/opt/dovra", DefaultProcessRunner()), "");
    ASSERT_TRUE(ReadWholeFile(Entry(), entry));
    EXPECT_EQ(entry, NewsHandlerEntry("/opt/dovra"));
}

TEST_F(NewsHandlerTest, FailuresAreReportedAndAForeignEntryStays)
{
    TFixedRunner failing(2, "no such desktop");
    EXPECT_EQ(RegisterNewsHandler("/usr/bin/dovra", failing),
              "xdg-mime failed (exit code 2): no such desktop");
    TFixedRunner missing(-1);
    EXPECT_EQ(RegisterNewsHandler("/usr/bin/dovra", missing), "xdg-mime could not be run");

    WriteFileAtomic(Entry(), "[Desktop Entry]\nName=Other\n");
    TFixedRunner ok(0);
    EXPECT_NE(RegisterNewsHandler("/usr/bin/dovra", ok).find("belongs to another program"),
              std::string::npos);
    std::string entry;
    ASSERT_TRUE(ReadWholeFile(Entry(), entry));
    EXPECT_EQ(entry, "[Desktop Entry]\nName=Other\n");
    EXPECT_TRUE(ok.Commands.empty());

    EXPECT_NE(RegisterNewsHandler("relative/dovra", ok), "");
    EXPECT_NE(RegisterNewsHandler("/usr/bin/do\nvra", ok), "");
}

TEST_F(NewsHandlerTest, AFolderThatCannotBeWrittenIsReported)
{
    // The applications folder is a file: nothing can be made in it.
    std::filesystem::create_directories(dir_.Path() + "data");
    dir_.Write("data/applications", "not a folder");
    TFixedRunner ok(0);
    EXPECT_NE(RegisterNewsHandler("/usr/bin/dovra", ok), "");
    EXPECT_TRUE(ok.Commands.empty());
}

} // namespace
