// The mail client against a scripted server: one OnReady per good reply,
// replies judged only when complete, refusals, time-out and bad arguments.
#include "net/SMTP.h"

#include "ScriptedServer.h"
#include "model/Settings.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Drives the conversation as the poster does, from inside OnReady.
struct TMailer {
    TSMTP Smtp;
    std::vector<TSMTPState> Steps;
    std::vector<std::pair<int32_t, std::string>> Errors;
    // The dot that ends the text is part of the list, because the scData step sends these lines as
    // they stand and adds nothing.
    std::vector<std::string> Body = {"Subject: hello", "", "text", "."};
    // After writing the text, waits in an event loop and reads the socket
    // from inside the handler, as a handler that re-enters the loop may.
    bool ReadInBody = false;

    // Both handlers capture this, so a TMailer has to stay at one address while its client is in
    // use.
    explicit TMailer(uint16_t port)
    {
        Smtp.Host = "127.0.0.1";
        Smtp.Port = port;
        Smtp.OnError = [this](TLineSock&, int32_t code, const std::string& msg) {
            Errors.emplace_back(code, msg);
        };
        Smtp.OnReady = [this](TSMTP& s) {
            Steps.push_back(s.State);
            switch (s.State) {
            case scConnected: s.Helo(); break;
            case scHelo: s.MailFrom("me@example.org"); break;
            case scMailFrom: s.RcptTo("you@example.org"); break;
            case scRcptTo: s.Data(); break;
            case scData:
                for (const auto& l : Body)
                    s.SendLine(l);
                // The 300 ms let the server's answer to the dot arrive, and SocketRead then takes
                // it in while OnReady for scData is still on the stack.
                if (ReadInBody) {
                    Spin(300);
                    s.SocketRead();
                }
                break;
            case scBodySent: s.Quit(); break;
            default: break;
            }
        };
    }
};

// A server that answers each command with the reply of its first word.
void Answer(TScriptedServer& server, std::map<std::string, std::string> replies)
{
    // The handler owns a copy of the replies and keeps inBody between calls, hence mutable. It
    // holds the server by reference, which is sound because the server itself stores the handler.
    server.OnLine = [&server, replies, inBody = false](const std::string& line) mutable {
        if (inBody) {
            // Inside the text only a lone dot gets an answer. Other lines are swallowed, even if
            // they begin with a command word.
            if (line == ".") {
                inBody = false;
                server.Send(replies.at("."));
            }
            return;
        }
        std::string verb = line.substr(0, line.find_first_of(" :"));
        auto it = replies.find(verb);
        // A command without an entry gets no reply, which leaves the client waiting.
        if (it == replies.end())
            return;
        server.Send(it->second);
        // Body mode starts only if the DATA reply really was a 354. After another code the client
        // sends no text, and the next line is a command again.
        inBody = verb == "DATA" && it->second.rfind("354", 0) == 0;
    };
}

// Keys are the first words of commands, plus "." for the end of the text. The "." entry must be
// present, since the handler fetches it with at(), which throws on a missing key.
const std::map<std::string, std::string> kGood = {
    {"HELO", "250 hi\r\n"},           {"MAIL", "250 ok\r\n"}, {"RCPT", "250 ok\r\n"},
    {"DATA", "354 go ahead\r\n"}, {".", "250 queued\r\n"},  {"QUIT", "221 bye\r\n"},
};

TEST(SMTP, OneReadyPerStepOfAGoodConversation)
{
    TScriptedServer server;
    server.Greeting = "220 mail.example ESMTP\r\n";
    Answer(server, kGood);
    TMailer m(server.Port());
    m.Smtp.Open();
    ASSERT_TRUE(WaitUntil([&] { return m.Steps.size() == 7 || !m.Errors.empty(); }));
    EXPECT_TRUE(m.Errors.empty());
    EXPECT_EQ(m.Steps, (std::vector<TSMTPState>{scConnected, scHelo, scMailFrom, scRcptTo, scData,
                                                scBodySent, scQuit}));
    EXPECT_EQ(m.Smtp.State, scQuit);
    // Four commands, four body lines and QUIT make nine. The body fills Lines[4] to Lines[7], so
    // the dot is at 7 and QUIT at 8. ASSERT stops the test before a short list is indexed.
    ASSERT_GE(server.Lines.size(), 9u);
    EXPECT_EQ(server.Lines[0], "HELO " + m.Smtp.LocalHost());
    EXPECT_EQ(server.Lines[1], "MAIL FROM:<me@example.org>");
    EXPECT_EQ(server.Lines[2], "RCPT TO:<you@example.org>");
    EXPECT_EQ(server.Lines[3], "DATA");
    EXPECT_EQ(server.Lines[7], ".");
    EXPECT_EQ(server.Lines[8], "QUIT");
}

TEST(SMTP, MultiLineAndSplitRepliesAreJudgedWhenComplete)
{
    TScriptedServer server;
    TMailer m(server.Port());
    // Replaces the handler set by TMailer, so no command goes out by itself and the test decides
    // when each reply is sent.
    m.Smtp.OnReady = [&](TSMTP& s) { m.Steps.push_back(s.State); };
    m.Smtp.Open();
    ASSERT_TRUE(server.WaitConnected());
    // The state becomes scConnected before any greeting has come. It names the step whose reply is
    // awaited, while OnReady reports that the reply was good.
    ASSERT_TRUE(WaitUntil([&] { return m.Smtp.State == scConnected; }));
    server.Send("220-mail.example\r\n");
    Spin(50);
    // The loose "22" has no line end, so it must be kept until "0 ready" arrives and completes the
    // line "220 ready".
    server.Send("220-more text\r\n22");
    Spin(50);
    EXPECT_TRUE(m.Steps.empty()); // continuation lines, then half a line
    server.Send("0 ready\r\n");
    ASSERT_TRUE(WaitUntil([&] { return !m.Steps.empty(); }));
    EXPECT_EQ(m.Steps, std::vector<TSMTPState>{scConnected});

    // A refusal spread over two lines reaches OnError whole, with code 0.
    m.Smtp.Helo();
    server.Send("550-not you\r\n550 go away\r\n");
    ASSERT_TRUE(WaitUntil([&] { return !m.Errors.empty(); }));
    // The lines stay joined by CR LF, but the CR LF after the last one is taken off.
    EXPECT_EQ(m.Errors[0], std::make_pair(0, std::string("550-not you\r\n550 go away")));
    EXPECT_EQ(m.Smtp.State, scFailed);
    // The one step is the greeting: a refused HELO must not reach OnReady.
    EXPECT_EQ(m.Steps.size(), 1u);
}

// A 250 is a good reply to the other commands, but after DATA only 354 invites the text. Taking
// 250 as good would send the text to a server that expects commands.
TEST(SMTP, DataNeeds354)
{
    TScriptedServer server;
    server.Greeting = "220 hi\r\n";
    auto replies = kGood;
    replies["DATA"] = "250 but why\r\n";
    Answer(server, replies);
    TMailer m(server.Port());
    m.Smtp.Open();
    ASSERT_TRUE(WaitUntil([&] { return !m.Errors.empty(); }));
    EXPECT_EQ(m.Errors[0], std::make_pair(0, std::string("250 but why")));
    EXPECT_EQ(m.Smtp.State, scFailed);
    // The last good reply was the one to RCPT, so OnReady never saw scData and no body line was
    // sent.
    EXPECT_EQ(m.Steps.back(), scRcptTo);
}

// The reply to the dot must be judged as the answer to the text even though the scData handler has
// not returned. If the client still expected the 354 at that moment, it would take "250 queued"
// for a refusal.
TEST(SMTP, VerdictDuringTheBodyHandlerIsAVerdict)
{
    TScriptedServer server;
    server.Greeting = "220 hi\r\n";
    Answer(server, kGood);
    TMailer m(server.Port());
    m.ReadInBody = true; // the "250 queued" is read while the handler runs
    m.Smtp.Open();
    ASSERT_TRUE(WaitUntil([&] { return m.Steps.size() == 7 || !m.Errors.empty(); }));
    EXPECT_TRUE(m.Errors.empty());
    EXPECT_EQ(m.Steps.back(), scQuit);
}

TEST(SMTP, CommandsNeedAConnectionAndCleanAddresses)
{
    TSMTP smtp;
    // The state is set by hand without a connection, to show that commands check the socket rather
    // than trust State, and that the failed call puts it back to scIdle.
    smtp.State = scHelo;
    EXPECT_THROW(smtp.Helo(), ESMTPError);
    EXPECT_EQ(smtp.State, scIdle);
    try {
        smtp.Data();
        FAIL();
    } catch (const ESMTPError& e) {
        EXPECT_EQ(e.Message(), "SMTP Error: not connected");
    }
    smtp.Quit(); // closed: nothing happens
    EXPECT_EQ(smtp.State, scIdle);

    TScriptedServer server;
    server.Greeting = "220 hi\r\n";
    TMailer m(server.Port());
    // Without a handler no HELO follows the greeting, so any line the server receives below must
    // have come from a refused address.
    m.Smtp.OnReady = nullptr;
    m.Smtp.Open();
    // The connection has to be up first, or the calls would throw for lack of it and prove nothing
    // about the addresses.
    ASSERT_TRUE(WaitUntil([&] { return m.Smtp.State == scConnected; }));
    // The first address would smuggle in RSET as a second command. The third needs its length of 5
    // (a, @, b, NUL, x), since a plain C string would end at the NUL.
    for (const std::string& bad :
         {std::string("a@b\r\nRSET"), std::string("a@b\n"), std::string("a@b\0x", 5)}) {
        EXPECT_THROW(m.Smtp.MailFrom(bad), ESMTPError);
        EXPECT_THROW(m.Smtp.RcptTo(bad), ESMTPError);
    }
    // Gives bytes that were wrongly sent time to arrive before the list is checked.
    Spin(50);
    EXPECT_TRUE(server.Lines.empty());
}

TEST(SMTP, SilentServerTimesOut)
{
    int32_t saved = Settings.XferTimeOut;
    // Shortened so that the time-out falls well inside the 3000 ms wait below.
    Settings.XferTimeOut = 200;
    TScriptedServer server; // no greeting ever
    TMailer m(server.Port());
    m.Smtp.Open();
    ASSERT_TRUE(WaitUntil([&] { return !m.Errors.empty(); }, 3000));
    EXPECT_EQ(m.Errors[0], std::make_pair(kErrTransferTimeout, std::string("Transfer timeout")));
    EXPECT_FALSE(m.Smtp.IsConnected());
    // A time-out closes the connection and leaves scIdle, unlike a refusal, which leaves scFailed.
    EXPECT_EQ(m.Smtp.State, scIdle);
    Settings.XferTimeOut = saved;
}

TEST(SMTP, EndlessLineIsCut)
{
    TScriptedServer server;
    TMailer m(server.Port());
    m.Smtp.Open();
    ASSERT_TRUE(server.WaitConnected());
    // SendEndlessLine goes past the count it is given, so the limit is crossed without a line
    // feed.
    server.SendEndlessLine(kMaxLineLength);
    ASSERT_TRUE(WaitUntil([&] { return !m.Errors.empty(); }));
    EXPECT_EQ(m.Errors[0].first, kErrLineTooLong);
    EXPECT_FALSE(m.Smtp.IsConnected());
    // Data arrives in blocks, so the buffer may pass the limit before the check stops it. The test
    // allows four pieces of 64 KiB, 262144 bytes.
    EXPECT_LE(m.Smtp.LineBuffer.size(), kMaxLineLength + 4 * 64 * 1024);
}

TEST(SMTP, FreedFromItsOwnReadyHandler)
{
    TScriptedServer server;
    server.Greeting = "220 hi\r\n";
    auto smtp = std::make_unique<TSMTP>();
    smtp->Host = "127.0.0.1";
    smtp->Port = server.Port();
    bool ready = false;
    // ready is set before the reset, because destroying the client may destroy this handler and
    // its captures too. The client, for its part, must not touch its own members once OnReady
    // returns.
    smtp->OnReady = [&](TSMTP&) {
        ready = true;
        smtp.reset();
    };
    smtp->Open();
    ASSERT_TRUE(WaitUntil([&] { return ready; }));
    // Runs the events still queued for the freed client, so that late access to it would happen
    // inside this test.
    Spin(50);
}

} // namespace
