// The line connection and the host lookup, against a scripted peer.
#include "net/DNS.h"
#include "net/LineSock.h"

#include "ScriptedServer.h"
#include "model/Settings.h"

#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The smallest client: it connects, keeps what it reads and counts resets.
class TProbe : public TLineSock {
public:
    // hkRead is left out here; SocketConnect adds it once the connection stands. An address that
    // fails to open reports its error before this returns.
    void Open(const std::string& host, uint16_t port)
    {
        StartConnect(host, port, hkConnect | hkWrite | hkClose | hkError);
    }
    // TLineSock ends up here when a refused or closed connection has no handler set for it, so
    // Disconnects tells a reset from a reported event. CloseSocket() also drops the output still
    // queued.
    void Disconnect() override
    {
        ++Disconnects;
        CloseSocket();
    }
    void SocketConnect() override
    {
        Hook(hkRead);
        ++Connects;
    }
    // TProbe takes nothing out of LineBuffer, so what arrives piles up there and a test can
    // compare the whole input at once.
    void SocketRead() override { ReadAvailable(LineBuffer); }
    void Arm() { ArmTimer(true); }

    int Connects = 0;
    int Disconnects = 0;
};

struct TErrors {
    std::vector<std::pair<int32_t, std::string>> List;
    // The handler keeps a pointer to this object, so a TErrors must stay where it is while the
    // socket can still report.
    void Watch(TLineSock& s)
    {
        s.OnError = [this](TLineSock&, int32_t code, const std::string& msg) {
            List.emplace_back(code, msg);
        };
    }
};

uint16_t ClosedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort(); // nobody listens once it is gone
}

TEST(SocketErrorText, GivesCodeAndTableText)
{
    // Codes outside the table, such as the gap at 10072, 99 and -1, still give their number in
    // front of a fixed text, so they never yield an empty message.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0 No Error"},
        {10004, "10004 Interrupted system call"},
        {10024, "10024 Too many open files"},
        {10035, "10035 Operation would block"},
        {10041, "10041 Protocol wrong type for socket"},
        {10048, "10048 Address already in use"},
        {10049, "10049 Address not found"},
        {10055, "10055 No buffer space available"},
        {10061, "10061 Connection refused"},
        {10062, "10062 Too many levels of symbolic links"},
        {10065, "10065 No route to host"},
        {10071, "10071 Too many levels of remote in path"},
        {10093, "10093 WinSock not initialized"},
        {11001, "11001 Host not found"},
        {11004, "11004 No Data"},
        {10072, "10072 Unknown error"},
        {99, "99 Unknown error"},
        {-1, "-1 Unknown error"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(SocketErrorText(code), text) << code;
    EXPECT_EQ(SocketExceptionText(10049, "connect"),
              "Windows socket error: 10049 Address not found (10049), on API 'connect'");
}

TEST(DNS, DottedAddressTestIsAnchored)
{
    const std::pair<const char*, bool> cases[] = {
        {"10.0.0.1", true},         {"127.0.0.1", true},
        {"999.1.1.1", true},        {"news.10.0.0.1.example.net", false},
        {"10.0.0.1.example.net", false}, {"news.10.0.0.1", false},
        {"1.2.3", false},           {"1.2.3.4.5", false},
        {"1..2.3", false},          {"1.2.3.", false},
        {" 1.2.3.4", false},        {"1.2.3.4 ", false},
        {"", false},                {"localhost", false},
    };
    for (const auto& [host, dotted] : cases)
        EXPECT_EQ(IsDottedAddress(host), dotted) << host;
}

TEST(DNS, DottedAddressIsAnsweredBeforeLookupReturns)
{
    TDNS dns;
    int done = 0;
    dns.OnDone = [&](TDNS&) { ++done; };
    dns.Lookup("127.0.0.1");
    // OnDone has already run inside Lookup(), with no turn of the event loop, so a caller must set
    // OnDone and be ready for it before calling Lookup().
    EXPECT_EQ(done, 1);
    EXPECT_EQ(dns.Address, "127.0.0.1");
    EXPECT_EQ(dns.Error, 0);
    EXPECT_FALSE(dns.Pending());
}

TEST(DNS, NameIsLookedUpLater)
{
    TDNS dns;
    int done = 0;
    dns.OnDone = [&](TDNS&) { ++done; };
    dns.Lookup("localhost");
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(dns.Pending());
    ASSERT_TRUE(WaitUntil([&] { return done > 0; }));
    // Extra turns of the event loop would let a second answer for the same lookup show up.
    Spin(20);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(dns.Error, 0);
    EXPECT_EQ(dns.Address, "127.0.0.1");
}

TEST(DNS, UnknownHostGivesHostNotFound)
{
    TDNS dns;
    int done = 0;
    dns.OnDone = [&](TDNS&) { ++done; };
    dns.Lookup("no-such-host.invalid");
    ASSERT_TRUE(WaitUntil([&] { return done > 0; }, 20000));
    // Without a reachable name server the resolver can only say "try again".
    EXPECT_TRUE(dns.Error == 11001 || dns.Error == 11002) << dns.Error;
    EXPECT_EQ(dns.Address, "");
}

TEST(DNS, CancelledLookupNeverAnswers)
{
    TDNS dns;
    int done = 0;
    dns.OnDone = [&](TDNS&) { ++done; };
    dns.Cancel(); // nothing outstanding: nothing happens
    EXPECT_EQ(done, 0);
    // If the digits in the middle were taken for an address, Lookup() would answer at once and
    // Pending() would be false.
    dns.Lookup("news.10.0.0.1.example.net"); // a name, not an address
    EXPECT_TRUE(dns.Pending());
    dns.Cancel();
    EXPECT_FALSE(dns.Pending());
    dns.Lookup("localhost");
    dns.Cancel();
    Spin(200);
    EXPECT_EQ(done, 0);
}

TEST(DNS, FreedWhileLookingUp)
{
    auto dns = std::make_unique<TDNS>();
    dns->Lookup("localhost");
    // There is nothing to expect here: the test passes when the answer to the lookup does not
    // reach for the object that is gone.
    dns.reset();
    Spin(100);
}

TEST(LineSock, SendsLinesInOrderWithoutWaiting)
{
    TScriptedServer server;
    TProbe probe;
    // This line is not part of expect below, so the byte comparison fails if it is kept and sent
    // after connecting.
    probe.SendLine("dropped: not connected");
    probe.Open("127.0.0.1", server.Port());
    ASSERT_TRUE(WaitUntil([&] { return probe.IsConnected(); }));
    // A large output is queued at once and goes out as the socket drains.
    const int count = 50000;
    std::string expect;
    NetIdleFlag = 1;
    for (int i = 0; i < count; ++i) {
        std::string line = "line " + std::to_string(i) + std::string(80, 'x');
        probe.SendLine(line);
        expect += line + "\r\n";
    }
    EXPECT_EQ(NetIdleFlag, 0);
    // Each line takes at least 88 bytes with its CR LF, so the loop hands over more than 4 MB, too
    // much for the socket to have taken already.
    EXPECT_GT(probe.PendingOutput(), 0u);
    ASSERT_TRUE(server.WaitForLines(count, 20000));
    EXPECT_EQ(server.Received, expect);
    EXPECT_TRUE(WaitUntil([&] { return probe.PendingOutput() == 0; }));
}

TEST(LineSock, DisconnectDropsWaitingOutput)
{
    TScriptedServer server;
    server.Greeting = "hello\r\n";
    TProbe probe;
    probe.Open("127.0.0.1", server.Port());
    ASSERT_TRUE(WaitUntil([&] { return probe.IsConnected() && server.Connected(); }));
    // With the peer not reading, 200000 lines of 202 bytes, some 40 MB, outgrow the socket
    // buffers, and the rest has to wait in the queue that Disconnect() must empty.
    server.StopReading();
    for (int i = 0; i < 200000; ++i)
        probe.SendLine(std::string(200, 'y'));
    Spin(100);
    EXPECT_GT(probe.PendingOutput(), 0u);
    probe.Disconnect();
    EXPECT_FALSE(probe.IsConnected());
    EXPECT_EQ(probe.PendingOutput(), 0u);
    probe.SendLine("after close");
    EXPECT_EQ(probe.PendingOutput(), 0u);
}

TEST(LineSock, ReadsAndReportsPeerClose)
{
    TScriptedServer server;
    server.Greeting = "greeting\r\n";
    TProbe probe;
    int closed = 0;
    probe.OnDisconnected = [&](TLineSock&) { ++closed; };
    probe.Open("127.0.0.1", server.Port());
    ASSERT_TRUE(WaitUntil([&] { return probe.LineBuffer == "greeting\r\n"; }));
    EXPECT_EQ(probe.RemoteAddress(), "127.0.0.1");
    EXPECT_EQ(probe.LocalAddress(), "127.0.0.1");
    EXPECT_FALSE(probe.LocalHost().empty());
    EXPECT_FALSE(probe.RemoteHost().empty());
    server.Send("last words\r\n");
    server.Close();
    // The bytes sent just before the close have to be read first: LineBuffer must be complete by
    // the time the close is reported.
    ASSERT_TRUE(WaitUntil([&] { return closed > 0; }));
    EXPECT_EQ(probe.LineBuffer, "greeting\r\nlast words\r\n");
    // A set OnDisconnected takes the place of the reset: Disconnect() is not called then.
    EXPECT_EQ(probe.Disconnects, 0);

    // Without a close handler the connection just resets itself.
    TScriptedServer other;
    TProbe quiet;
    quiet.Open("127.0.0.1", other.Port());
    ASSERT_TRUE(other.WaitConnected());
    other.Close();
    EXPECT_TRUE(WaitUntil([&] { return quiet.Disconnects > 0; }));
}

TEST(LineSock, RefusedConnectionAndUnknownHost)
{
    TProbe probe;
    TErrors errors;
    errors.Watch(probe);
    probe.Open("127.0.0.1", ClosedPort());
    ASSERT_TRUE(WaitUntil([&] { return !errors.List.empty(); }));
    // The refusal comes as the WinSock number 10061, whatever errno value the system itself uses.
    EXPECT_EQ(errors.List[0], std::make_pair(10061, std::string("10061 Connection refused")));
    EXPECT_EQ(probe.LastError, 10061);

    probe.Open("no-such-host.invalid", 119);
    ASSERT_TRUE(WaitUntil([&] { return errors.List.size() > 1; }, 20000));
    EXPECT_TRUE(errors.List[1] == std::make_pair(11001, std::string("11001 Host not found"))
                || errors.List[1] == std::make_pair(11002, std::string("11002 Non-authoritative host not found")))
        << errors.List[1].second;

    // The same object then connects to an address; nothing old comes back.
    TScriptedServer server;
    probe.Open("127.0.0.1", server.Port());
    ASSERT_TRUE(WaitUntil([&] { return probe.Connects > 0; }));
    Spin(50);
    EXPECT_EQ(errors.List.size(), 2u);

    // An address that cannot be opened.
    probe.Open("999.1.1.1", 119);
    ASSERT_EQ(errors.List.size(), 3u);
    EXPECT_EQ(errors.List[2].first, kErrOpenFailed);
    EXPECT_EQ(errors.List[2].second, SocketExceptionText(10049, "connect"));
}

TEST(LineSock, ReconnectsFromItsErrorHandler)
{
    TScriptedServer server;
    server.Greeting = "hello\r\n";
    TProbe probe;
    int errors = 0;
    probe.OnError = [&](TLineSock& s, int32_t, const std::string&) {
        // Only the first error opens again; a second one would be counted and fail the test
        // instead of looping. The new connect starts inside the callback, so TLineSock must not
        // tear down the new socket once the handler returns.
        if (++errors == 1)
            static_cast<TProbe&>(s).Open("127.0.0.1", server.Port());
    };
    probe.Open("127.0.0.1", ClosedPort());
    ASSERT_TRUE(WaitUntil([&] { return probe.LineBuffer == "hello\r\n"; }));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(probe.Connects, 1);
}

TEST(LineSock, WithoutErrorHandlerDisconnects)
{
    TProbe probe;
    probe.Open("127.0.0.1", ClosedPort());
    ASSERT_TRUE(WaitUntil([&] { return probe.Disconnects > 0; }));
    EXPECT_EQ(probe.LastError, 10061);
}

TEST(LineSock, FreedFromItsOwnErrorHandler)
{
    auto probe = std::make_unique<TProbe>();
    bool called = false;
    probe->OnError = [&](TLineSock&, int32_t, const std::string&) {
        // Set before reset(), which destroys the socket together with its OnError member while
        // this call is still running.
        called = true;
        probe.reset();
    };
    probe->Open("127.0.0.1", ClosedPort());
    ASSERT_TRUE(WaitUntil([&] { return called; }));
    Spin(50);
    EXPECT_EQ(probe, nullptr);
}

TEST(LineSock, SilenceEndsInTransferTimeout)
{
    int32_t saved = Settings.XferTimeOut;
    Settings.XferTimeOut = 200;
    TScriptedServer server;
    TProbe probe;
    TErrors errors;
    // Starts as true, so a false at the end proves that the handler ran and found the socket
    // already closed.
    bool connectedAtError = true;
    probe.OnError = [&](TLineSock& s, int32_t code, const std::string& msg) {
        connectedAtError = s.IsConnected();
        errors.List.emplace_back(code, msg);
    };
    probe.Open("127.0.0.1", server.Port());
    ASSERT_TRUE(WaitUntil([&] { return probe.IsConnected(); }));
    probe.Arm();
    ASSERT_TRUE(WaitUntil([&] { return !errors.List.empty(); }, 3000));
    EXPECT_EQ(errors.List[0], std::make_pair(kErrTransferTimeout, std::string("Transfer timeout")));
    EXPECT_FALSE(connectedAtError);
    EXPECT_EQ(probe.LastError, kErrTransferTimeout);
    Settings.XferTimeOut = saved;
}

} // namespace
