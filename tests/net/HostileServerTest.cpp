// Hostile servers, played by the scripted peer against the real clients:
// group names made to lead out of the data folder or to break a line,
// overview lines with huge or odd fields, endless lines, replies cut at
// every byte or trickled, a peer that closes half-way and one that answers
// what it was not asked. Each ends in the normal result or a clear error,
// with the receive buffer under its cap, no file outside the data folder,
// and the connection ready for the next borrower or closed.
#include "net/NNTP.h"
#include "net/SMTP.h"

#include "NntpDriver.h"
#include "ScriptedServer.h"
#include "model/CacheBox.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/NameCheck.h"
#include "platform/Stream.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

using namespace std::string_literals;

namespace {

// The longest a receive buffer may get: the cap plus one read.
constexpr size_t kBufferBound = kMaxLineLength + (size_t(1) << 20);

// The member initializer reads the old value before the constructor body overwrites the global
// setting. The destructor puts it back even when an ASSERT leaves the test early, so later tests
// see the normal limit.
struct TTimeOut {
    int32_t Saved = Settings.XferTimeOut;
    explicit TTimeOut(int32_t ms) { Settings.XferTimeOut = ms; }
    ~TTimeOut() { Settings.XferTimeOut = Saved; }
};

// Greets, switches to reader mode, then answers each command by its first
// word with the bytes of the table (nothing for one not in it).
struct THostileNews {
    TScriptedServer Peer;
    std::map<std::string, std::string> Replies;
    explicit THostileNews(std::string greeting = "200 hostile.example ready\r\n")
    {
        Peer.Greeting = std::move(greeting);
        Replies["MODE"] = "200 reader\r\n";
        // find gives npos for a command without a space, and substr then takes the whole line, so
        // "GROUP alt.test" looks up "GROUP" and a bare word looks up itself. Tests leave a command
        // out of the table, or map it to an empty string, when they want to send the reply by
        // hand. The lambda holds this, so the object must stay where it was built.
        Peer.OnLine = [this](const std::string& line) {
            auto it = Replies.find(line.substr(0, line.find(' ')));
            if (it != Replies.end())
                Peer.Send(it->second);
        };
    }
};

// A borrower whose largest buffer is watched while it waits.
struct TWatched : TNntpDriver {
    size_t Largest = 0;
    explicit TWatched(uint16_t port) : TNntpDriver("127.0.0.1", port)
    {
        // The driver's own handler is copied first and called from the new one. The buffer is
        // measured before parsing, because parsing may take bytes out of it and hide the peak.
        auto parse = Conn.OnData;
        Conn.OnData = [this, parse](TNNTP& c) {
            Largest = std::max(Largest, c.GetBuffer().size());
            parse(c);
        };
    }
    // An error ends the wait early and turns the result into false, so false can mean an error or
    // that time ran out. Callers that expect a failure therefore look at Errors afterwards.
    bool Wait(const std::function<bool()>& done, int ms = 10000)
    {
        return WaitUntil([&] {
            Largest = std::max(Largest, Conn.GetBuffer().size());
            return done() || !Errors.empty();
        }, ms) && Errors.empty();
    }
    // Given back to the pool: either still ready for a command, or closed.
    void ExpectGivenBackOrClosed(const std::string& what)
    {
        // A closed connection passes the state check, so a test that needs the connection to
        // survive must also check IsConnected. The buffer has to be empty either way, or leftover
        // bytes could reach the next borrower.
        Conn.SetInUse(false);
        EXPECT_TRUE(Conn.IsConnected() ? Conn.State == nsReady : true) << what;
        EXPECT_EQ(Conn.GetBuffer(), "") << what;
        EXPECT_LE(Largest, kBufferBound) << what;
    }
};

// Every file under Root, as paths relative to it.
std::vector<std::string> FilesUnder(const std::string& root)
{
    std::vector<std::string> out;
    // Directories are walked but not reported, so only regular files count. The walk starts at the
    // given root and sees nothing above it.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out.push_back(std::filesystem::relative(e.path(), root).string());
    return out;
}

// Each test gets its own temporary root, with the data folder one level down in "dovra". That gap
// lets an escaping name be noticed: "../../escaped" joined plainly to dovra/data/ would land
// directly under the root, where ExpectOnlyDataFiles finds it.
class HostileServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This runs for each test, not once per program as StartCodec does, because the temporary
        // folder differs each time. The "dovra" part must match the prefix that
        // ExpectOnlyDataFiles compares with.
        TStartupOptions o;
        o.Args = {"/d:" + dir_.File("dovra")};
        o.SystemShortDateFormat = "dd/MM/yyyy";
        InitStartup(o);
    }
    // A cache made for the name as the articles window makes one: its files
    // must land in the data folder's data/ and nowhere else.
    void StoreCacheFor(const std::string& group)
    {
        // DataDir is joined without a separator, so it has to end with one. An existing folder is
        // no error here, which matters because the tests call this once for each name.
        std::filesystem::create_directories(DataDir + "data");
        // The cache receives a pointer to this record, so it is declared before the cache and
        // outlives it.
        TGrpInfo g;
        g.Name = group;
        g.Low = 1;
        g.High = 1;
        TCacheBox cache(CacheFileName("hostile.example", group), &g);
        cache.SetNoIndex(false);
        cache.BodiesStored = true;
        TArticleList list;
        auto a = std::make_unique<TArticle>(TArenaPtr::Create());
        a->Number = 1;
        a->SetSubject("s");
        TMemoryStream text;
        text.WriteBuffer("Subject: s\r\n\r\nbody\r\n", 19);
        // An ASSERT in a helper leaves only the helper. The failure is recorded, but the calling
        // test goes on with its next name.
        ASSERT_TRUE(cache.AppendBody(*a, text, int32_t(text.Size())));
        // Ownership moves to the list here, so the body had to be appended through *a before this
        // line.
        list.push_back(std::move(a));
        cache.Dirty = true;
        ASSERT_TRUE(cache.SaveIndex(list, false));
    }
    void ExpectOnlyDataFiles()
    {
        // rfind with position 0 can match only at the start, which makes this a prefix test. With
        // no files at all the loop checks nothing; it is the asserts in StoreCacheFor that show
        // files were written.
        for (const std::string& f : FilesUnder(dir_.Path()))
            EXPECT_EQ(f.rfind("dovra/data/", 0), 0u) << f;
    }
    TTempDir dir_;
    TFakeBoxes boxes_;
};

// Names as a server may send them in GROUP and LIST replies.
const std::vector<std::string> kHostileNames = {
    "../../escaped", "/etc/evil", "..\\..\\evil", "c:evil", "a\rb", "p"s + '\0' + "q", "..", ".hidden",
};

// Each name takes two paths: through the client, which must report it and stay ready, and then
// into a cache on disk. The table of expected names runs parallel to kHostileNames, so a name
// added to one needs its partner at the same index in the other.
TEST_F(HostileServer, GroupNamesInGroupRepliesStayInTheDataFolder)
{
    // The name is the status line's word: a CR ends it, a NUL is kept.
    const std::vector<std::string> taken = {
        "../../escaped", "/etc/evil", "..\\..\\evil", "c:evil", "a", "p"s + '\0' + "q", "..", ".hidden",
    };
    THostileNews server;
    TWatched d(server.Peer.Port());
    ASSERT_TRUE(d.Open());
    for (size_t i = 0; i < kHostileNames.size(); ++i) {
        const std::string& name = kHostileNames[i];
        server.Replies["GROUP"] = "211 1 1 1 " + name + "\r\n";
        // Groups counts up over the whole connection, so each round waits for a rise above this
        // snapshot and not for a fixed value. It is taken before the command, or a quick reply
        // could be missed.
        int groups = d.Groups;
        d.Conn.SelectGroup("alt.test");
        ASSERT_TRUE(d.Wait([&] { return d.Groups > groups; })) << name;
        EXPECT_EQ(d.Conn.State, nsReady) << name;
        const std::string& got = d.Conn.GroupName;
        EXPECT_EQ(got, taken[i]);
        EXPECT_EQ(got.find_first_of("\r\n"), std::string::npos) << name;
        // Only "a", the remainder of "a\rb", is an acceptable name; the seven others must be
        // refused.
        EXPECT_EQ(IsSafeGroupName(got), got == "a") << name;
        // Such a name goes back to the server only through the checked command.
        if (HasLineBreakOrNul(got)) {
            // Only the name with the NUL gets here, since the CR was already cut off. The throw
            // must leave the connection usable, because the next round sends another command on
            // it.
            EXPECT_THROW(d.Conn.SelectGroup(got), ENNTPError) << name;
        }
        // Refused names are stored as well, to show that CacheFileName alone keeps the file inside
        // the folder.
        StoreCacheFor(got);
    }
    // A line feed inside the name ends the status line; the rest is dropped.
    server.Replies["GROUP"] = "211 1 1 1 l\nm 2 3 4\r\n";
    int groups = d.Groups;
    d.Conn.SelectGroup("alt.test");
    ASSERT_TRUE(d.Wait([&] { return d.Groups > groups; }));
    EXPECT_EQ(d.Conn.GroupName, "l");
    // The pause gives a wrongly parsed "m 2 3 4" time to raise a second group event; the exact
    // count below would then fail.
    Spin(100);
    EXPECT_EQ(d.Groups, groups + 1);
    EXPECT_EQ(d.Conn.State, nsReady);
    ExpectOnlyDataFiles();
    d.ExpectGivenBackOrClosed("group names");
}

TEST_F(HostileServer, GroupNumbersBeyondTheRangeDoNotOverflow)
{
    struct TCase {
        const char* Reply;
        int32_t Count, First, Last;
    };
    // In the first row the last number is the word "x". First plus count minus one would be 2 +
    // 2147483647 - 1 = 2147483648, one past the top of int32_t, and INT32_MAX is expected. The
    // second row has the name where the last number belongs, and 2147483647 + 5 - 1 is out of
    // range too. In the third, a count that does not fit is expected as 0, and the last number
    // falls back to the first, 1.
    const TCase cases[] = {
        {"211 2147483647 2 x alt.big", INT32_MAX, 2, INT32_MAX},
        {"211 5 2147483647 alt.top", 5, INT32_MAX, INT32_MAX},
        {"211 99999999999 1 4294967296 alt.huge", 0, 1, 1},
        {"211 -2147483648 -2147483648 alt.low", 0, 1, 1}, // no count below zero
    };
    THostileNews server;
    TWatched d(server.Peer.Port());
    ASSERT_TRUE(d.Open());
    for (const TCase& c : cases) {
        server.Replies["GROUP"] = std::string(c.Reply) + "\r\n";
        int groups = d.Groups;
        d.Conn.SelectGroup("alt.test");
        ASSERT_TRUE(d.Wait([&] { return d.Groups > groups; })) << c.Reply;
        EXPECT_EQ(d.Conn.Count, c.Count) << c.Reply;
        EXPECT_EQ(d.Conn.First, c.First) << c.Reply;
        EXPECT_EQ(d.Conn.Last, c.Last) << c.Reply;
    }
    d.ExpectGivenBackOrClosed("numbers");
}

TEST_F(HostileServer, GroupNamesInListRepliesStayInTheDataFolder)
{
    THostileNews server;
    std::string list = "215 groups\r\n";
    // A leading dot is doubled, as the protocol asks for data lines, and the client takes one off
    // again: ".." travels as "...". Without this the names starting with a dot would arrive one
    // dot short and the comparison below would fail.
    for (const std::string& name : kHostileNames)
        list += (name[0] == '.' ? "." : "") + name + " 5 1 y\r\n"; // dot-stuffed
    // The bare line feed splits this entry into the lines "l" and "m 5 1 y", which is why two more
    // lines than names are expected. The lone dot ends the reply.
    list += "l\nm 5 1 y\r\n.\r\n";
    server.Replies["LIST"] = list;
    TWatched d(server.Peer.Port());
    ASSERT_TRUE(d.Open());
    ASSERT_TRUE(d.Data([](TNNTP& c) { c.ListGroups(""); }));
    ASSERT_EQ(d.Lines.size(), kHostileNames.size() + 2);
    for (size_t i = 0; i < kHostileNames.size(); ++i) {
        // No name in the table contains a space, so the first space ends the name. Unlike in a
        // GROUP reply, the CR in "a\rb" is kept here, so every name of the table must be refused.
        std::string name = d.Lines[i].substr(0, d.Lines[i].find(' '));
        EXPECT_EQ(name, kHostileNames[i]);
        EXPECT_FALSE(IsSafeGroupName(name)) << name;
        StoreCacheFor(name);
    }
    EXPECT_EQ(d.Lines[kHostileNames.size()], "l");
    EXPECT_EQ(d.Lines.back(), "m 5 1 y");
    EXPECT_EQ(d.Conn.State, nsReady);
    ExpectOnlyDataFiles();
    d.ExpectGivenBackOrClosed("list");
}

TEST_F(HostileServer, OverviewLinesArriveAsSent)
{
    struct TCase {
        const char* What;
        std::string Line;
    };
    // The lines with a NUL are joined from std::string pieces, because a plain C string would stop
    // at the NUL. The client hands lines on without reading their fields, so odd numbers must come
    // through as text.
    const std::vector<TCase> cases = {
        {"1 MB subject", "1\t" + std::string(1000000, 'S') + "\ta@b\tdate\t<1@b>\t\t10\t1"},
        {"NUL bytes", "2\tsub"s + '\0' + "ject\ta" + '\0' + "@b\t\t<2@b>\t\t10\t1"},
        {"bare CR", "3\tsub\rject\ta@b\t\t<3@b>\t\r\t10\t1"},
        {"number below the run", "-5\tlow\ta@b\t\t<4@b>\t\t10\t1"},
        {"number beyond 2^31", "2147483648\thigh\ta@b\t\t<5@b>\t\t4294967296\t99999999999"},
        {"number beyond 2^64", "184467440737095516160\thuge\ta@b\t\t<6@b>\t\t1\t1"},
    };
    // A new server and driver for each case keep the collected lines and the largest buffer size
    // from carrying over.
    for (const TCase& c : cases) {
        THostileNews server;
        server.Replies["XOVER"] = "224 overview\r\n" + c.Line + "\r\n.\r\n";
        TWatched d(server.Peer.Port());
        ASSERT_TRUE(d.Open()) << c.What;
        ASSERT_TRUE(d.Data([](TNNTP& conn) { conn.Xover(1, 10, true); })) << c.What;
        ASSERT_EQ(d.Lines.size(), 1u) << c.What;
        EXPECT_EQ(d.Lines[0], c.Line) << c.What;
        d.ExpectGivenBackOrClosed(c.What);
        // The check before this one also accepts a closed connection, but odd content inside a
        // well-formed line must not cost the connection.
        EXPECT_TRUE(d.Conn.IsConnected()) << c.What;
    }
}

TEST_F(HostileServer, LinesOfHundredMegabytesEndTheJob)
{
    for (bool inData : {false, true}) {
        THostileNews server;
        // The two rounds overflow at different stages. An empty reply sends nothing, so the
        // endless bytes are read as a status line; the other text opens a data reply and leaves
        // its first line unfinished.
        server.Replies["XOVER"] = inData ? "224 overview\r\n1\t" : "";
        TWatched d(server.Peer.Port());
        ASSERT_TRUE(d.Open());
        d.Conn.Xover(1, 2, true);
        // The two lines are the MODE command from opening and the XOVER command. Waiting for both
        // keeps the flood from starting before the client expects a reply.
        ASSERT_TRUE(server.Peer.WaitForLines(2));
        server.Peer.SendEndlessLine(100u << 20);
        // The condition is never true, so only an error or the time limit can end this wait. The
        // size check below needs the buffer to have been watched throughout.
        EXPECT_FALSE(d.Wait([] { return false; }, 20000));
        ASSERT_EQ(d.Errors.size(), 1u) << inData;
        EXPECT_EQ(d.Errors[0], std::make_pair(kErrLineTooLong, std::string("Reply line too long")));
        EXPECT_FALSE(d.Conn.IsConnected());
        d.ExpectGivenBackOrClosed(inData ? "data line" : "status line");
    }
}

TEST_F(HostileServer, ConversationSplitAtEveryByte)
{
    const std::string overview = "1\tone\ta@b\tdate\t<1@b>\t\t10\t1\r\n..2\tdot\r\n";
    THostileNews server("");
    // Dropping the MODE entry, along with the empty greeting, leaves the peer silent, so that each
    // reply can be sent by hand one byte at a time.
    server.Replies.clear();
    TWatched d(server.Peer.Port());
    d.Conn.Connect();
    ASSERT_TRUE(server.Peer.WaitConnected());
    server.Peer.SendBytewise("200 hostile.example ready\r\n", 0);
    // The number of lines is counted from the start of the connection: MODE is the first, GROUP
    // the second and XOVER the third. Each reply waits for its command, since an early one would
    // be dropped as unasked.
    ASSERT_TRUE(server.Peer.WaitForLines(1));
    server.Peer.SendBytewise("200 reader\r\n", 0);
    ASSERT_TRUE(d.Wait([&] { return d.Banners == 1; }));
    d.Conn.SelectGroup("alt.test");
    ASSERT_TRUE(server.Peer.WaitForLines(2));
    server.Peer.SendBytewise("211 2 1 2 alt.test\r\n", 0);
    ASSERT_TRUE(d.Wait([&] { return d.Groups == 1; }));
    EXPECT_EQ(d.Conn.GroupName, "alt.test");
    EXPECT_EQ(d.Conn.Last, 2);
    d.Reset();
    d.Conn.Xover(1, 2, true);
    ASSERT_TRUE(server.Peer.WaitForLines(3));
    // Splitting here puts breaks between CR and LF and between the two dots of "..2". A dot that
    // is the last byte so far must not be taken for the end line, and one dot must still be
    // removed to give ".2".
    server.Peer.SendBytewise("224 overview\r\n" + overview + ".\r\n", 0);
    ASSERT_TRUE(d.Wait([&] { return d.Ended; }));
    EXPECT_EQ(d.Lines, (std::vector<std::string>{"1\tone\ta@b\tdate\t<1@b>\t\t10\t1", ".2\tdot"}));
    d.ExpectGivenBackOrClosed("bytewise");
    EXPECT_TRUE(d.Conn.IsConnected());
}

TEST_F(HostileServer, OneByteASecondTimesOut)
{
    // The pause of 1000 ms between bytes is longer than this limit of 400 ms, so a single gap is
    // enough. The whole reply has 25 bytes and would need far longer than the 5000 ms wait, so it
    // cannot end normally first.
    TTimeOut timeOut(400);
    THostileNews server;
    TWatched d(server.Peer.Port());
    ASSERT_TRUE(d.Open());
    d.Conn.Xover(1, 2, true);
    ASSERT_TRUE(server.Peer.WaitForLines(2));
    server.Peer.SendBytewise("224 overview\r\n1\tslow\r\n.\r\n", 1000);
    EXPECT_FALSE(d.Wait([&] { return d.Ended; }, 5000));
    ASSERT_EQ(d.Errors.size(), 1u);
    EXPECT_EQ(d.Errors[0].first, kErrTransferTimeout);
    EXPECT_FALSE(d.Conn.IsConnected());
    d.ExpectGivenBackOrClosed("slow");
}

TEST_F(HostileServer, CloseInTheMiddleOfAReply)
{
    struct TCase {
        const char* What;
        std::string Reply;
        // The number of complete lines delivered before the close. An unfinished line such as
        // "2\tt" must not be handed on, so that case expects 1.
        size_t Lines;
    };
    const TCase cases[] = {
        {"half a status line", "22", 0},
        {"status line only", "224 overview\r\n", 0},
        {"half a data line", "224 overview\r\n1\tone\r\n2\tt", 1},
        {"before the end line", "224 overview\r\n1\tone\r\n2\ttwo\r\n", 2},
    };
    for (const TCase& c : cases) {
        THostileNews server;
        server.Replies["XOVER"] = c.Reply;
        TWatched d(server.Peer.Port());
        ASSERT_TRUE(d.Open()) << c.What;
        d.Conn.Xover(1, 2, true);
        ASSERT_TRUE(server.Peer.WaitForLines(2)) << c.What;
        // WaitForLines only shows that the command arrived. The pause lets the client read the
        // reply before the close, so the line counts are steady.
        Spin(50);
        server.Peer.Close();
        // The wait stops at a close or at the end of the data, and the second test tells them
        // apart: the whole expression is true only if the cut reply was taken for a complete one.
        EXPECT_FALSE(d.Wait([&] { return d.Closes > 0 || d.Ended; }) && d.Ended) << c.What;
        EXPECT_EQ(d.Closes, 1) << c.What;
        EXPECT_FALSE(d.Ended) << c.What;
        EXPECT_EQ(d.Lines.size(), c.Lines) << c.What;
        d.Conn.Disconnect(); // what the borrower does when told of the close
        EXPECT_FALSE(d.Conn.IsConnected()) << c.What;
        d.ExpectGivenBackOrClosed(c.What);
    }
}

TEST_F(HostileServer, RepliesToCommandsNotSentAreDropped)
{
    THostileNews server;
    TWatched d(server.Peer.Port());
    ASSERT_TRUE(d.Open());
    // Unasked: a group reply and a whole data reply while the client is ready.
    server.Peer.Send("211 9 1 9 alt.unasked\r\n");
    // The pauses let each unasked reply arrive and be dropped on its own, while no command is
    // waiting. Without them the checks below could pass before the client had read anything.
    Spin(100);
    server.Peer.Send("224 overview\r\n1\tunasked\r\n.\r\n");
    Spin(100);
    EXPECT_EQ(d.Groups, 0);
    EXPECT_EQ(d.DataEvents, 0);
    EXPECT_EQ(d.Conn.State, nsReady);
    EXPECT_TRUE(d.Errors.empty());
    // A reply sent twice: the copy behind the real one is not taken for the
    // answer to the next command.
    server.Replies["GROUP"] = "211 2 1 2 alt.test\r\n211 7 7 7 alt.copy\r\n";
    d.Conn.SelectGroup("alt.test");
    ASSERT_TRUE(d.Wait([&] { return d.Groups == 1; }));
    // Both replies leave in one send, so the copy may already be buffered when the real one is
    // handled. The pause gives it time to raise a false event before the next command goes out.
    Spin(100);
    EXPECT_EQ(d.Groups, 1);
    EXPECT_EQ(d.Conn.GroupName, "alt.test");
    server.Replies["XOVER"] = "224 overview\r\n1\treal\r\n.\r\n";
    ASSERT_TRUE(d.Data([](TNNTP& c) { c.Xover(1, 1, true); }));
    EXPECT_EQ(d.Lines, std::vector<std::string>{"1\treal"});
    d.ExpectGivenBackOrClosed("unasked");
    EXPECT_TRUE(d.Conn.IsConnected());
}

// The mail client against the same kinds of server.
struct THostileMail {
    TScriptedServer Peer;
    TSMTP Smtp;
    std::vector<TSMTPState> Steps;
    std::vector<std::pair<int32_t, std::string>> Errors;
    int Closes = 0;
    size_t Largest = 0;
    THostileMail()
    {
        Smtp.Host = "127.0.0.1";
        Smtp.Port = Peer.Port();
        Smtp.OnError = [this](TLineSock&, int32_t code, const std::string& msg) {
            Errors.emplace_back(code, msg);
        };
        // A close by the server is counted and answered with Disconnect, as a real borrower would
        // do. The tests then expect the client to be idle again.
        Smtp.OnDisconnected = [this](TLineSock& s) {
            ++Closes;
            s.Disconnect();
        };
        // Each ready event is recorded before the next command goes out, so Steps shows how far
        // the conversation got. After MAIL FROM nothing more is sent.
        Smtp.OnReady = [this](TSMTP& s) {
            Steps.push_back(s.State);
            if (s.State == scConnected)
                s.Helo();
            else if (s.State == scHelo)
                s.MailFrom("me@example.org");
        };
    }
    // Unlike the news driver's wait, this one also stops on a close and then returns false.
    bool Wait(const std::function<bool()>& done, int ms = 10000)
    {
        return WaitUntil([&] {
            Largest = std::max(Largest, Smtp.LineBuffer.size());
            return done() || !Errors.empty() || Closes > 0;
        }, ms) && Errors.empty() && Closes == 0;
    }
};

TEST_F(HostileServer, MailServerReplies)
{
    struct TCase {
        const char* What;
        std::function<void(THostileMail&)> Serve; // after the client connected
        int32_t Error;                            // -1: none; the steps below follow
        std::vector<TSMTPState> Steps;
    };
    const std::vector<TCase> cases = {
        {"a line of 100 MB", [](THostileMail& m) { m.Peer.SendEndlessLine(100u << 20); }, kErrLineTooLong, {}},
        {"endless continuation lines",
         [](THostileMail& m) {
             // Each line has only 24 bytes, but 50000 of them make 1,200,000. The limit must
             // therefore count the whole reply, since no single line comes near it.
             std::string lines;
             for (int i = 0; i < 50000; ++i)
                 lines += "220-more and more text\r\n";
             m.Peer.Send(lines);
         },
         kErrLineTooLong, {}},
        {"split at every byte", [](THostileMail& m) { m.Peer.SendBytewise("220-a\r\n220 b\r\n250 hi\r\n", 0); }, -1,
         {scConnected, scHelo}},
        {"one byte a second", [](THostileMail& m) { m.Peer.SendBytewise("220 slow\r\n", 1000); },
         kErrTransferTimeout, {}},
        {"unasked reply dropped",
         [](THostileMail& m) { m.Peer.Send("220 hi\r\n250 unasked\r\n"); }, -1, {scConnected}},
    };
    // The limit covers all cases. In those expecting no error the last command stays unanswered,
    // so the pause after the wait has to stay well below these 400 ms.
    TTimeOut timeOut(400);
    for (const TCase& c : cases) {
        THostileMail m;
        m.Smtp.Open();
        ASSERT_TRUE(m.Peer.WaitConnected()) << c.What;
        Spin(20);
        c.Serve(m);
        // For an error case the condition is never true, so the error itself ends the wait. The
        // result is ignored because the branches below check both outcomes.
        m.Wait([&] { return m.Steps.size() >= c.Steps.size() && c.Error < 0 && !c.Steps.empty(); }, 8000);
        Spin(100);
        if (c.Error >= 0) {
            ASSERT_EQ(m.Errors.size(), 1u) << c.What;
            EXPECT_EQ(m.Errors[0].first, c.Error) << c.What;
            EXPECT_FALSE(m.Smtp.IsConnected()) << c.What;
        } else {
            EXPECT_TRUE(m.Errors.empty()) << c.What;
        }
        // The exact comparison also catches a step too many: an unasked 250 taken as the answer to
        // HELO would add scHelo.
        EXPECT_EQ(m.Steps, c.Steps) << c.What;
        EXPECT_LE(m.Largest, kBufferBound) << c.What;
    }
}

TEST_F(HostileServer, MailServerClosesInTheMiddleOfAReply)
{
    THostileMail m;
    m.Smtp.Open();
    ASSERT_TRUE(m.Peer.WaitConnected());
    // The complete greeting makes the client send HELO, the one line waited for next. The 250 is
    // both a continuation line and unfinished, so it must not count as a step.
    m.Peer.Send("220 hi\r\n250-half");
    ASSERT_TRUE(m.Peer.WaitForLines(1));
    m.Peer.Close();
    EXPECT_FALSE(m.Wait([] { return false; }, 3000));
    EXPECT_EQ(m.Closes, 1);
    // A close in the middle of a reply is reported through OnDisconnected alone, not as an error
    // as well.
    EXPECT_TRUE(m.Errors.empty());
    EXPECT_EQ(m.Steps, std::vector<TSMTPState>{scConnected});
    EXPECT_FALSE(m.Smtp.IsConnected());
    EXPECT_EQ(m.Smtp.State, scIdle);
}

} // namespace
