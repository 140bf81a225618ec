// The mail client against the real test server (aiosmtpd keeping a maildir).
#include "net/SMTP.h"

#include "ScriptedServer.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The id joins a clock count, which differs between calls, with the process id, which differs
// between test processes running at once. FindMail can then pick this run's message out of a
// maildir that holds others.
std::string UniqueId()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return "<smtp." + std::to_string(now) + "." + std::to_string(::getpid()) + "@dovra.test>";
}

struct TClient {
    TSMTP Smtp;
    std::vector<TSMTPState> Steps;
    std::vector<std::pair<int32_t, std::string>> Errors;
    TClient()
    {
        Smtp.Host = TTestServers::SmtpHost();
        Smtp.Port = uint16_t(TTestServers::SmtpPort());
        Smtp.OnError = [this](TLineSock&, int32_t code, const std::string& msg) {
            Errors.emplace_back(code, msg);
        };
    }
};

TEST(SMTPServer, MailsAMessage)
{
    REQUIRE_SMTP();
    std::string id = UniqueId();
    TClient c;
    // Each good reply calls this again with the next state, so the conversation advances one
    // command per call and nothing is sent ahead of its reply.
    c.Smtp.OnReady = [&](TSMTP& s) {
        c.Steps.push_back(s.State);
        switch (s.State) {
        case scConnected: s.Helo(); break;
        case scHelo: s.MailFrom("sender@dovra.test"); break;
        case scMailFrom: s.RcptTo("reader@dovra.test"); break;
        case scRcptTo: s.Data(); break;
        case scData:
            s.SendLine("From: sender@dovra.test");
            s.SendLine("To: reader@dovra.test");
            s.SendLine("Subject: mailed by the client test");
            s.SendLine("Message-ID: " + id);
            s.SendLine("");
            // SendLine passes a lone dot through as the end of the text, so a text line that
            // starts with a dot must be doubled by the caller. The server takes the extra dot off.
            s.SendLine("..a dot-stuffed line");
            for (int i = 0; i < 2000; ++i)
                s.SendLine("body line " + std::to_string(i));
            s.SendLine(".");
            break;
        case scBodySent: s.Quit(); break;
        default: break;
        }
    };
    c.Smtp.Open();
    // Seven steps are scConnected, scHelo, scMailFrom, scRcptTo, scData, scBodySent and scQuit. An
    // error ends the wait at once instead of using up the 20 seconds.
    ASSERT_TRUE(WaitUntil([&] { return c.Steps.size() == 7 || !c.Errors.empty(); }, 20000));
    ASSERT_TRUE(c.Errors.empty()) << c.Errors[0].second;
    EXPECT_EQ(c.Steps.back(), scQuit);
    EXPECT_TRUE(WaitUntil([&] { return !TTestServers::FindMail(id).empty(); }, 5000));
    // The loop counts from 0 to 1999, so this is the last line before the dot, and text cut short
    // on the way would lack it.
    EXPECT_FALSE(TTestServers::FindMail("body line 1999").empty());
}

TEST(SMTPServer, RefusedCommandReachesOnError)
{
    REQUIRE_SMTP();
    TClient c;
    c.Smtp.OnReady = [&](TSMTP& s) {
        c.Steps.push_back(s.State);
        if (s.State == scConnected)
            s.Helo();
        else if (s.State == scHelo)
            s.Data(); // no sender, no recipient
    };
    c.Smtp.Open();
    ASSERT_TRUE(WaitUntil([&] { return !c.Errors.empty(); }, 20000));
    // Code 0 marks a refusal by the server, as opposed to a failure of the connection. The text is
    // then the server's reply, and 503 is SMTP's code for commands out of order.
    EXPECT_EQ(c.Errors[0].first, 0);
    EXPECT_EQ(c.Errors[0].second.substr(0, 3), "503");
    EXPECT_EQ(c.Smtp.State, scFailed);
    c.Smtp.Disconnect();
}

} // namespace
