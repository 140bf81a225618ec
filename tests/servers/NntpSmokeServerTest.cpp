// The news server the protocol tests use is really there: an article posted
// into a test group comes back in the group's overview.
#include "tests/servers/LineClient.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(NntpSmoke, PostAndReadOverviewBack)
{
    REQUIRE_NNTP();
    TLineClient c;
    ASSERT_TRUE(c.Connect(TTestServers::NntpHost(), TTestServers::NntpPort()));
    int greeting = c.Command("");
    ASSERT_TRUE(greeting == 200 || greeting == 201) << greeting;
    int mode = c.Command("MODE READER");
    ASSERT_TRUE(mode == 200 || mode == 201) << mode;

    // The stamp goes into both Message-ID and subject, so an article left by an earlier run is not
    // taken for this one.
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string id = "<smoke." + std::to_string(stamp) + "@dovra.test>";
    ASSERT_EQ(c.Command("POST"), 340);
    // The first dot of the ".." line is dot-stuffing, so the article holds a single one there; the
    // lone dot after it ends the article.
    std::string article = "From: Smoke Test <smoke@example.com>\r\n"
                          "Newsgroups: dovra.test.smoke\r\n"
                          "Subject: smoke " + std::to_string(stamp) + "\r\n"
                          "Message-ID: " + id + "\r\n"
                          "\r\n"
                          "..a line that starts with a dot\r\n"
                          ".\r\n";
    ASSERT_TRUE(c.Send(article));
    std::string reply;
    ASSERT_EQ(c.Command("", &reply), 240) << reply;

    // The overview is written as the article is filed; allow it a moment.
    bool found = false;
    // Up to 50 tries with 100 ms between them, so about five seconds of pauses before the test
    // gives up.
    for (int attempt = 0; attempt < 50 && !found; ++attempt) {
        std::string group;
        ASSERT_EQ(c.Command("GROUP dovra.test.smoke", &group), 211) << group;
        ASSERT_EQ(c.Command("XOVER 1-", &reply), 224) << reply;
        // The list is read to its closing dot even after a match; lines left over would be taken
        // for the reply to the next GROUP.
        for (;;) {
            bool ok = false;
            std::string line = c.ReadLine(&ok);
            ASSERT_TRUE(ok);
            if (line == ".")
                break;
            if (line.find(id) != std::string::npos) {
                found = true;
                // Overview fields are separated by tabs, so a tab on both sides demands the exact
                // subject.
                EXPECT_NE(line.find("\tsmoke " + std::to_string(stamp) + "\t"), std::string::npos) << line;
            }
        }
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(found) << id;
    c.Command("QUIT");
}

} // namespace
