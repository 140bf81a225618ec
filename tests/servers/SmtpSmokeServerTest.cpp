// The mail server the protocol tests use is really there: a message sent to
// it lands in its mailbox folder.
#include "tests/servers/LineClient.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Sends Line unless it is empty and returns the code of the reply's last line. "250-first" then
// "250 last" reads two lines and gives 250. A time-out yields an empty line, which ends the loop
// and gives -1.
int Reply(TLineClient& c, const std::string& line)
{
    if (!line.empty() && !c.Send(line + "\r\n"))
        return -1;
    std::string r;
    do
        r = c.ReadLine();
    while (r.size() > 3 && r[3] == '-'); // the last line of a multi-line reply
    return r.size() >= 3 ? std::atoi(r.substr(0, 3).c_str()) : -1;
}

TEST(SmtpSmoke, MailLandsInTheMailbox)
{
    REQUIRE_SMTP();
    TLineClient c;
    ASSERT_TRUE(c.Connect(TTestServers::SmtpHost(), TTestServers::SmtpPort()));
    ASSERT_EQ(Reply(c, ""), 220);
    ASSERT_EQ(Reply(c, "HELO dovra.test"), 250);
    ASSERT_EQ(Reply(c, "MAIL FROM:<smoke@example.com>"), 250);
    ASSERT_EQ(Reply(c, "RCPT TO:<reader@example.com>"), 250);
    ASSERT_EQ(Reply(c, "DATA"), 354);
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // This unique id is what the mailbox files are searched for.
    std::string id = "<mail." + std::to_string(stamp) + "@dovra.test>";
    ASSERT_TRUE(c.Send("From: smoke@example.com\r\nTo: reader@example.com\r\nSubject: smoke\r\n"
                       "Message-ID: " + id + "\r\n\r\nhello\r\n.\r\n"));
    // The server answers the message text as a whole, after the lone dot, so nothing more is sent
    // here.
    ASSERT_EQ(Reply(c, ""), 250);
    Reply(c, "QUIT");

    namespace fs = std::filesystem;
    bool found = false;
    for (int attempt = 0; attempt < 50 && !found; ++attempt) {
        // Maildir delivers into "new", and a mail reader moves messages to "cur", so both are
        // searched.
        for (const char* sub : {"new", "cur"}) {
            fs::path dir = fs::path(TTestServers::Maildir()) / sub;
            std::error_code ec;
            // With the error code, a folder that cannot be opened gives an empty loop instead of
            // an exception, and the next attempt looks again.
            for (const auto& e : fs::directory_iterator(dir, ec)) {
                std::ifstream f(e.path(), std::ios::binary);
                std::stringstream s;
                s << f.rdbuf();
                if (s.str().find(id) != std::string::npos)
                    found = true;
            }
        }
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(found) << "no message " << id << " in " << TTestServers::Maildir();
}

} // namespace
