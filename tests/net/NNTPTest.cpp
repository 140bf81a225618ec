// The NNTP client's state machine against a scripted server: what a real
// server rarely does (split and merged reads, trickled bytes, stalls, late
// data, re-entry) and the judging of every status line.
#include "net/NNTP.h"

#include "NntpDriver.h"
#include "ScriptedServer.h"
#include "model/Settings.h"
#include "tests/support/FakeBoxes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// A server that greets and answers commands by their text (whole line
// first, then the first word); unknown commands get no answer.
struct TNewsServer {
    TScriptedServer Peer;
    // Replies are sent as they stand: an entry brings its own line ends and may hold several
    // lines, half a line or nothing. They are looked up when a command arrives, so a test can
    // change them between commands.
    std::map<std::string, std::string> Replies = {
        {"MODE READER", "200 reader\r\n"},
    };
    explicit TNewsServer(const std::string& greeting = "200 news.example ready\r\n")
    {
        Peer.Greeting = greeting;
        // "AUTHINFO USER alice" is found as a whole line, while "GROUP misc.test" has no entry of
        // its own and falls back to "GROUP". The handler keeps a pointer to this object, which
        // therefore must not be moved or copied.
        Peer.OnLine = [this](const std::string& line) {
            auto it = Replies.find(line);
            if (it == Replies.end())
                it = Replies.find(line.substr(0, line.find(' ')));
            if (it != Replies.end())
                Peer.Send(it->second);
        };
    }
    uint16_t Port() const { return Peer.Port(); }
};

// Changes the global time limit, in milliseconds, for one scope. The destructor restores it even
// when an ASSERT leaves the test early, so later tests keep the usual limit.
struct TTimeOut {
    int32_t Saved = Settings.XferTimeOut;
    explicit TTimeOut(int32_t ms) { Settings.XferTimeOut = ms; }
    ~TTimeOut() { Settings.XferTimeOut = Saved; }
};

TEST(NNTP, GreetingDecidesPostingAndFailure)
{
    struct TCase {
        const char* Greeting;
        bool Ready;
        bool Posting;
        int32_t Error;
    };
    // Codes 200 and 201 both make the client ready and differ only in the right to post. "2000 odd
    // but good" counts as a 200 although a fourth digit follows.
    const TCase cases[] = {
        {"200 news ready, posting ok\r\n", true, true, 0},
        {"201 news ready, no posting\r\n", true, false, 0},
        {"2000 odd but good\r\n", true, true, 0},
        {"400 service unavailable\r\n", false, false, 400},
        {"502 you may not\r\n", false, false, 502},
    };
    for (const auto& c : cases) {
        TNewsServer server(c.Greeting);
        TNntpDriver d("127.0.0.1", server.Port());
        EXPECT_EQ(d.Open(), c.Ready) << c.Greeting;
        if (c.Ready) {
            EXPECT_EQ(d.Conn.PostingAllowed, c.Posting) << c.Greeting;
            EXPECT_EQ(d.Conn.Banner + "\r\n", c.Greeting);
            EXPECT_EQ(d.Conn.State, nsReady);
            // Without a user name in the profile no login is tried, so the mode command is the
            // only line sent.
            EXPECT_EQ(server.Peer.Lines, std::vector<std::string>{"MODE READER"});
            EXPECT_EQ(d.Connects, 1);
        } else {
            ASSERT_EQ(d.Errors.size(), 1u) << c.Greeting;
            EXPECT_EQ(d.Errors[0].first, c.Error);
            EXPECT_EQ(d.Errors[0].second + "\r\n", c.Greeting);
            EXPECT_EQ(d.Conn.State, nsBanner); // left for the handler
        }
    }
}

TEST(NNTP, ReaderModeReplyIsNotJudged)
{
    TNewsServer server;
    // A server that does not know the command answers with an error, and the client has to become
    // ready all the same.
    server.Replies["MODE READER"] = "500 what?\r\n";
    TNntpDriver d("127.0.0.1", server.Port());
    EXPECT_TRUE(d.Open());
    EXPECT_TRUE(d.Errors.empty());
}

TEST(NNTP, LoginSteps)
{
    TFakeBoxes boxes;
    struct TCase {
        const char* UserReply;
        const char* PassReply;
        bool Ready;
        bool PassSent;
    };
    // 381 asks for the password and 281 accepts, which may happen right after the user name. In
    // the rows with an empty PassReply the client must never get as far as sending the password.
    const TCase cases[] = {
        {"381 password please\r\n", "281 welcome\r\n", true, true},
        {"281 no password needed\r\n", "", true, false},
        {"381 password please\r\n", "481 wrong\r\n", false, true},
        {"482 not like this\r\n", "", false, false},
    };
    for (const auto& c : cases) {
        TNewsServer server;
        server.Replies["AUTHINFO USER alice"] = c.UserReply;
        server.Replies["AUTHINFO PASS s3cret"] = c.PassReply;
        TNntpDriver d("127.0.0.1", server.Port());
        d.Profile.UserName = "alice";
        d.Profile.Password = "s3cret";
        EXPECT_EQ(d.Open(), c.Ready) << c.UserReply << c.PassReply;
        ASSERT_GE(server.Peer.Lines.size(), 2u);
        EXPECT_EQ(server.Peer.Lines[1], "AUTHINFO USER alice");
        // The lines are MODE READER, the user name and then the password, so a third line means
        // that the password was sent.
        EXPECT_EQ(server.Peer.Lines.size() == 3, c.PassSent);
        EXPECT_EQ(d.Profile.Password, "s3cret"); // a stored password is never changed
        for (const auto& [code, msg] : d.Errors)
            EXPECT_EQ(msg.find("s3cret"), std::string::npos);
        // The last line kept by the connection must not show the password either, whether the
        // login succeeded or not.
        EXPECT_EQ(d.Conn.LastLine.find("s3cret"), std::string::npos);
    }
    // A password stored in the profile leaves no reason to ask the user, not even after a refusal.
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST(NNTP, TypedPasswordIsAskedOncePerRunAndAgainAfterRefusal)
{
    TFakeBoxes boxes;
    TNewsServer server;
    server.Replies["AUTHINFO USER bob"] = "381 password please\r\n";
    server.Replies["AUTHINFO PASS typed"] = "281 ok\r\n";
    server.Replies["AUTHINFO PASS wrong"] = "481 no\r\n";
    TNntpDriver d("127.0.0.1", server.Port());
    d.Profile.UserName = "bob";
    // The answer that the faked input box gives when the client asks for the password.
    boxes.Inputs = {"typed"};
    ASSERT_TRUE(d.Open());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Kind, "input");
    EXPECT_EQ(d.Profile.SessionPassword, "typed");

    d.Conn.Disconnect();
    ASSERT_TRUE(d.Open()); // the typed password is used again, no box
    EXPECT_EQ(boxes.Shown.size(), 1u);

    d.Conn.Disconnect();
    // Plants a wrong remembered password, so that the refusal can be tested without another box.
    d.Profile.SessionPassword = "wrong";
    EXPECT_FALSE(d.Open());
    EXPECT_EQ(d.Errors.back(), std::make_pair(481, std::string("481 no")));
    EXPECT_EQ(d.Profile.SessionPassword, ""); // forgotten: the next connect asks

    d.Conn.Disconnect();
    boxes.Inputs = {"typed"};
    ASSERT_TRUE(d.Open());
    // Two boxes in four connects: one at the start and one after the refusal. The second and third
    // connects used the remembered password.
    EXPECT_EQ(boxes.Shown.size(), 2u);
}

TEST(NNTP, GroupReplyIsParsed)
{
    struct TCase {
        const char* Reply;
        int32_t Count, First, Last;
        const char* Name;
    };
    // Numbers are read up to the first word that is not one, and that word becomes the name. A
    // missing First becomes 1 and a missing Last becomes First + Count: "211 7 20 x" gives 20 + 7
    // = 27, and "211 many" gives 0, 1, 1. Reversed bounds are swapped, 9 and 7 to 7 and 9, except
    // where Last is just one below First in an empty group, as with 8 and 7. A sum beyond the
    // 32-bit range stops at 2147483647.
    const TCase cases[] = {
        {"211 5 10 14 misc.test", 5, 10, 14, "misc.test"},
        {"211 0 0 0 misc.empty", 0, 1, 0, "misc.empty"}, // First falls back to 1: empty
        {"211 0 8 7 misc.drained", 0, 8, 7, "misc.drained"}, // empty, as servers report it
        {"211 0 9 7 misc.rev", 0, 7, 9, "misc.rev"},
        {"211 3 9 7 misc.odd", 3, 7, 9, "misc.odd"},
        {"211 4 -2 6 misc.neg", 4, 1, 6, "misc.neg"},
        {"211 7 20 x misc.bad", 7, 20, 27, "x"},
        {"211 many 3 4 misc.bad", 0, 1, 1, "many"},
        {"211 2147483647 5 x misc.huge", 2147483647, 5, 2147483647, "x"}, // no overflow
        {"211", 0, 1, 1, ""},
    };
    TNewsServer server;
    TNntpDriver d("127.0.0.1", server.Port());
    ASSERT_TRUE(d.Open());
    for (const auto& c : cases) {
        // One entry under the first word answers each GROUP command. The client asks for misc.test
        // every time, so the names expected below can only come from the reply.
        server.Replies["GROUP"] = std::string(c.Reply) + "\r\n";
        int groups = d.Groups;
        d.Conn.SelectGroup("misc.test");
        ASSERT_TRUE(d.Await([&] { return d.Groups > groups; })) << c.Reply;
        EXPECT_EQ(d.Conn.Count, c.Count) << c.Reply;
        EXPECT_EQ(d.Conn.First, c.First) << c.Reply;
        EXPECT_EQ(d.Conn.Last, c.Last) << c.Reply;
        EXPECT_EQ(d.Conn.GroupName, c.Name) << c.Reply;
        EXPECT_EQ(d.Conn.State, nsReady);
    }
    server.Replies["GROUP"] = "411 no such group\r\n";
    d.Conn.SelectGroup("misc.gone");
    // The condition is never true, so Await cannot succeed. Whether the refusal arrived is shown
    // by the checks on Errors that follow.
    EXPECT_FALSE(d.Await([] { return false; }, 3000));
    EXPECT_EQ(d.Errors.back(), std::make_pair(411, std::string("411 no such group")));
    EXPECT_EQ(d.Conn.LastError, 411);
    EXPECT_EQ(d.Conn.GroupName, "");
    // With an error handler set, the client leaves the state at the failed step and the handler
    // decides what comes next.
    EXPECT_EQ(d.Conn.State, nsGroup);
}

TEST(NNTP, FailureWithoutHandlerMakesReady)
{
    TNewsServer server;
    server.Replies["GROUP"] = "411 no such group\r\n";
    TNntpDriver d("127.0.0.1", server.Port());
    ASSERT_TRUE(d.Open());
    // With nobody to reset the state, the client has to go back to nsReady by itself, or the
    // connection would stay stuck in nsGroup.
    d.Conn.OnError = nullptr;
    d.Conn.SelectGroup("misc.gone");
    EXPECT_TRUE(WaitUntil([&] { return d.Conn.State == nsReady; }));
    // Shows that the state came back by way of the refusal and did not merely stay ready.
    EXPECT_EQ(d.Conn.LastError, 411);
}

TEST(NNTP, CommandLines)
{
    TNewsServer server;
    TNntpDriver d("127.0.0.1", server.Port());
    ASSERT_TRUE(d.Open());
    // Equal or reversed bounds give a single number: 5 to 5 sends "XOVER 5" and 9 to 5 sends
    // "XOVER 9". An empty date lists all groups, and a given one turns the command into NEWGROUPS
    // with GMT added.
    const std::pair<std::function<void(TNNTP&)>, const char*> cases[] = {
        {[](TNNTP& c) { c.Xover(5, 5, true); }, "XOVER 5"},
        {[](TNNTP& c) { c.Xover(5, 9, true); }, "XOVER 5-9"},
        {[](TNNTP& c) { c.Xover(9, 5, false); }, "XOVER 9"},
        {[](TNNTP& c) { c.Xpat("Subject 1-9 *x*"); }, "XPAT Subject 1-9 *x*"},
        {[](TNNTP& c) { c.ListGroups(""); }, "LIST"},
        {[](TNNTP& c) { c.ListGroups("250101 120000"); }, "NEWGROUPS 250101 120000 GMT"},
        {[](TNNTP& c) { c.Head("<a@b>"); }, "HEAD <a@b>"},
        {[](TNNTP& c) { c.HeadByNumber(17); }, "HEAD 17"},
        {[](TNNTP& c) { c.Article("<a@b>"); }, "ARTICLE <a@b>"},
        {[](TNNTP& c) { c.ArticleByNumber(18); }, "ARTICLE 18"},
        {[](TNNTP& c) { c.SelectGroup("a.b"); }, "GROUP a.b"},
        {[](TNNTP& c) { c.Post(); }, "POST"},
    };
    // Starts at the one line sent while connecting. The server answers none of the commands in the
    // table, so each is also sent while the one before it is still open.
    size_t n = server.Peer.Lines.size();
    for (const auto& [command, line] : cases) {
        command(d.Conn);
        ASSERT_TRUE(server.Peer.WaitForLines(++n)) << line;
        EXPECT_EQ(server.Peer.Lines.back(), line);
    }

    // Arguments that would end the command line early are refused.
    for (const std::string& bad : {std::string("a\r\nQUIT"), std::string("a\n"), std::string("a\0b", 3)}) {
        // A line end inside an argument would let the server read a second command, here QUIT. The
        // string with the NUL is built with its length, since it would otherwise end after "a".
        EXPECT_THROW(d.Conn.SelectGroup(bad), ENNTPError);
        EXPECT_THROW(d.Conn.Article(bad), ENNTPError);
        EXPECT_THROW(d.Conn.Head(bad), ENNTPError);
        EXPECT_THROW(d.Conn.Xpat(bad), ENNTPError);
        EXPECT_THROW(d.Conn.ListGroups(bad), ENNTPError);
    }
    // Gives anything sent by mistake time to arrive before the count is compared.
    Spin(50);
    EXPECT_EQ(server.Peer.Lines.size(), n);
}

TEST(NNTP, CommandsNeedAConnection)
{
    TNNTP c;
    // Sets the state to ready by hand, so that the missing connection is the only reason left for
    // the refusal.
    c.State = nsReady;
    try {
        c.SelectGroup("a.b");
        FAIL();
    } catch (const ENNTPError& e) {
        EXPECT_EQ(e.Message(), "NNTP Error: not connected");
    }
    // The failed command also corrects the state, which no longer claims to be ready.
    EXPECT_EQ(c.State, nsIdle);
    EXPECT_THROW(c.Post(), ENNTPError);
    EXPECT_THROW(c.Xover(1, 2, true), ENNTPError);
    EXPECT_FALSE(c.IsBusy());
}

// A limit that answers from a test's function and counts the questions.
class TTestLimits final : public IConnectionLimits {
public:
    // The count is mutable because the client asks through a const method.
    explicit TTestLimits(std::function<bool(const TProfile&)> full) : full_(std::move(full)) {}
    bool ConnLimitReached(const TProfile& profile) const override
    {
        ++Asked;
        return full_(profile);
    }
    mutable int Asked = 0;

private:
    std::function<bool(const TProfile&)> full_;
};

TEST(NNTP, ConnectionLimit)
{
    TNewsServer server;
    TNntpDriver d("127.0.0.1", server.Port());
    TTestLimits limits([](const TProfile& p) { return p.Host == "127.0.0.1"; });
    d.Conn.Limits = &limits;
    // With a handler set the refusal is reported through OnError and Connect returns normally.
    // Without one, further down, the same refusal is thrown.
    d.Conn.Connect();
    EXPECT_EQ(limits.Asked, 1);
    ASSERT_EQ(d.Errors.size(), 1u);
    EXPECT_EQ(d.Errors[0], std::make_pair(kErrTooManyConnections,
                                          "Too many simultaneous connections; Maximum=" +
                                              std::to_string(Settings.MaxConnPerServer)));
    // The limit is asked before the network is used, so the server never sees a connection.
    EXPECT_EQ(server.Peer.Accepted, 0);

    TTestLimits full([](const TProfile&) { return true; });
    d.Conn.Limits = &full;
    d.Conn.OnError = nullptr;
    EXPECT_THROW(d.Conn.Connect(), ENNTPError);
    // Both limit objects are declared after d and so are destroyed before it. The pointer must not
    // outlive them.
    d.Conn.Limits = nullptr;
}

TEST(NNTP, StatusLineSplitAcrossReads)
{
    TNewsServer server;
    TNntpDriver d("127.0.0.1", server.Port());
    ASSERT_TRUE(d.Open());
    d.Conn.SelectGroup("a.b");
    // GROUP has no entry in Replies, so the test waits for the command and then sends the answer
    // by hand.
    ASSERT_TRUE(server.Peer.WaitForLines(2));
    server.Peer.Send("21");
    // The pauses make the pieces arrive as separate reads. The cuts fall inside the code, "21" and
    // "1", and inside the name, "a" and ".b".
    Spin(50);
    server.Peer.Send("1 3 1 3 a");
    Spin(50);
    // Without the line end nothing may be judged, even though the code and all the numbers are
    // already there.
    EXPECT_EQ(d.Groups, 0);
    server.Peer.Send(".b\r\n");
    ASSERT_TRUE(d.Await([&] { return d.Groups == 1; }));
    EXPECT_EQ(d.Conn.GroupName, "a.b");
}

TEST(NNTP, StatusAndDataInOneRead)
{
    TNewsServer server;
    server.Replies["XOVER"] = "224 overview\r\n1\tone\r\n2\ttwo\r\n..3\tdotted\r\n.\r\n";
    TNntpDriver d("127.0.0.1", server.Port());
    ASSERT_TRUE(d.Open());
    ASSERT_TRUE(d.Data([](TNNTP& c) { c.Xover(1, 3, true); }));
    EXPECT_EQ(d.Lines, (std::vector<std::string>{"1\tone", "2\ttwo", ".3\tdotted"}));
    // One read raises one event, however many lines it brings.
    EXPECT_EQ(d.DataEvents, 1);
    EXPECT_EQ(d.Conn.State, nsReady);
    // Here the count covers the whole reply as received, with the status line, the doubled dot and
    // the closing "." included.
    EXPECT_EQ(d.Conn.BytesReceived, int64_t(server.Replies["XOVER"].size()));
    EXPECT_FALSE(d.Conn.Timer->isActive());
}

TEST(NNTP, StatusAloneRaisesDataWithEmptyBuffer)
{
    TNewsServer server;
    server.Replies["XOVER"] = "224 overview follows\r\n";
    TNntpDriver d("127.0.0.1", server.Port());
    ASSERT_TRUE(d.Open());
    size_t seenEmpty = 0;
    // The capture copies the driver's handler before the assignment replaces it, so the wrapper
    // can still pass the event on.
    d.Conn.OnData = [&, inner = d.Conn.OnData](TNNTP& c) {
        if (c.GetBuffer().empty())
            ++seenEmpty;
        inner(c);
    };
    d.Conn.Xover(1, 2, true);
    ASSERT_TRUE(WaitUntil([&] { return d.DataEvents == 1; }));
    EXPECT_EQ(seenEmpty, 1u);
    // Only the closing "." ends the data, so the connection goes on waiting.
    EXPECT_EQ(d.Conn.State, nsData);
    // A status line that arrives alone is not counted, unlike one that shares its read with data.
    EXPECT_EQ(d.Conn.BytesReceived, 0);
    server.Peer.Send("1\ta\r\n.\r\n");
    ASSERT_TRUE(d.Await([&] { return d.Ended; }));
    EXPECT_EQ(d.Lines, std::vector<std::string>{"1\ta"});
}

TEST(NNTP, DataOneByteAtATime)
{
    TNewsServer server;
    server.Replies.erase("XOVER");
    TNntpDriver d("127.0.0.1", server.Port());
    ASSERT_TRUE(d.Open());
    d.Conn.ArticleByNumber(42);
    ASSERT_TRUE(server.Peer.WaitForLines(2));
    std::string reply = "220 42 <x@y> article\r\nSubject: s\r\n\r\nbody\r\n.. dotted\r\n";
    // The length of 10 keeps the text behind the NUL, which would otherwise end the literal after
    // "nul".
    reply += std::string("nul\0inside", 10) + "\r\n.\r\n";
    server.Peer.SendBytewise(reply);
    ASSERT_TRUE(d.Await([&] { return d.Ended; }, 20000));
    // Five lines come out of the reply. With the status line and the closing "." that makes 5 + 2
    // = 7, the limit for the events below.
    EXPECT_EQ(d.Lines, (std::vector<std::string>{"Subject: s", "", "body", ". dotted",
                                                 std::string("nul\0inside", 10)}));
    EXPECT_EQ(d.Conn.ArticleNumber, 42);
    // One event when the status line arrives and one per completed line, not per byte.
    EXPECT_LE(d.DataEvents, 7);
}

TEST(NNTP, ArticleNumberOfA220)
{
    // The number is taken only if the word after the code is one. A Message-ID in its place, or
    // nothing at all, gives -1.
    const std::pair<const char*, int32_t> cases[] = {
        {"220 42 <x@y>\r\n.\r\n", 42},
        {"220 <x@y>\r\n.\r\n", -1},
        {"220\r\n.\r\n", -1},
    };
    for (const auto& [reply, number] : cases) {
        TNewsServer server;
        server.Replies["ARTICLE"] = reply;
        TNntpDriver d("127.0.0.1", server.Port());
        ASSERT_TRUE(d.Open());
        ASSERT_TRUE(d.Data([](TNNTP& c) { c.Article("<x@y>"); })) << reply;
        EXPECT_EQ(d.Conn.ArticleNumber, number) << reply;
    }
}

TEST(NNTP, MissingArticlesReachTheErrorHandler)
{
    TNewsServer server;
    server.Replies["ARTICLE"] = "423 no such article number\r\n";
    server.Replies["HEAD"] = "430 no such article\r\n";
    TNntpDriver d("127.0.0.1", server.Port());
    ASSERT_TRUE(d.Open());
    EXPECT_FALSE(d.Data([](TNNTP& c) { c.ArticleByNumber(9); }, 3000));
    // The message handed to the handler is the full status line, code included.
    EXPECT_EQ(d.Errors.back(), std::make_pair(423, std::string("423 no such article number")));
    EXPECT_EQ(d.Conn.State, nsArticle);
    EXPECT_FALSE(d.Data([](TNNTP& c) { c.Head("<gone@x>"); }, 3000));
    EXPECT_EQ(d.Errors.back(), std::make_pair(430, std::string("430 no such article")));
}

TEST(NNTP, StallEndsInTimeOut)
{
    TTimeOut timeOut(300);
    TNewsServer server;
    // The reply stops in the middle of a line and no more follows, so the wait can only end by the
    // limit of 300 ms.
    server.Replies["XOVER"] = "224 overview\r\n1\tpartial";
    TNntpDriver d("127.0.0.1", server.Port());
    ASSERT_TRUE(d.Open());
    // Starts as true, so the check below also fails if the handler never runs.
    bool connectedAtError = true;
    // Replaces the driver's own handler, so it has to record the error itself.
    d.Conn.OnError = [&](TLineSock& s, int32_t code, const std::string& msg) {
        connectedAtError = s.IsConnected();
        d.Errors.emplace_back(code, msg);
    };
    EXPECT_FALSE(d.Data([](TNNTP& c) { c.Xover(1, 5, true); }, 5000));
    ASSERT_EQ(d.Errors.size(), 1u);
    EXPECT_EQ(d.Errors[0], std::make_pair(kErrTransferTimeout, std::string("Transfer timeout")));
    // The connection is closed before the handler is called, so a handler may connect again but
    // cannot go on using the old link.
    EXPECT_FALSE(connectedAtError);
    // A timeout leaves the client idle, while a refused command leaves it at the step that failed.
    EXPECT_EQ(d.Conn.State, nsIdle);
    EXPECT_EQ(d.Conn.LastError, kErrTransferTimeout);
}

TEST(NNTP, TimerGuardsPatternSearchAndPost)
{
    TTimeOut timeOut(300);
    // The search gets no answer at all. The post gets its 340 and sends the article, so there the
    // timer has to cover the wait for the verdict.
    for (bool post : {false, true}) {
        TNewsServer server;
        server.Replies["POST"] = "340 send it\r\n"; // and then no verdict
        TNntpDriver d("127.0.0.1", server.Port());
        d.Article = {"Subject: x", "", "body", "."};
        ASSERT_TRUE(d.Open());
        if (post)
            d.Conn.Post();
        else
            d.Conn.Xpat("Subject 1-9 *x*");
        EXPECT_FALSE(d.Await([] { return false; }, 5000));
        ASSERT_EQ(d.Errors.size(), 1u) << post;
        EXPECT_EQ(d.Errors[0].first, kErrTransferTimeout);
        // Shows that the post really reached the sending of the article before it stalled.
        EXPECT_EQ(d.BeginPosts, post ? 1 : 0);
    }
}

TEST(NNTP, TimerIsOffWhenReady)
{
    TTimeOut timeOut(200);
    TNewsServer server;
    server.Replies["GROUP"] = "211 1 1 1 a.b\r\n";
    TNntpDriver d("127.0.0.1", server.Port());
    ASSERT_TRUE(d.Open());
    EXPECT_FALSE(d.Conn.Timer->isActive());
    d.Conn.SelectGroup("a.b");
    // The timer runs as soon as the command is given, before the event loop has had a turn.
    EXPECT_TRUE(d.Conn.Timer->isActive());
    ASSERT_TRUE(d.Await([&] { return d.Groups == 1; }));
    EXPECT_FALSE(d.Conn.Timer->isActive());
    // Twice the limit of 200 ms: a timer left running would have reported an error and closed the
    // connection by now.
    Spin(400);
    EXPECT_TRUE(d.Errors.empty());
    EXPECT_TRUE(d.Conn.IsConnected());
}

TEST(NNTP, PostAcceptedAndRefused)
{
    TNewsServer server;
    server.Replies["POST"] = "340 send it\r\n";
    TNntpDriver d("127.0.0.1", server.Port());
    // The first dot is already doubled and the closing "." is included, because the client sends
    // these lines unchanged.
    d.Article = {"Newsgroups: a.b", "Subject: s", "", "..dotted", "."};
    ASSERT_TRUE(d.Open());
    // Adds the verdict on top of the usual answers. EndPosts is still 0 during the first post,
    // which is accepted, and 1 during the second, which is refused.
    server.Peer.OnLine = [&, inner = server.Peer.OnLine](const std::string& line) {
        inner(line);
        if (line == ".")
            server.Peer.Send(d.EndPosts == 0 ? "240 thanks\r\n" : "441 posting failed\r\n");
    };
    d.Conn.Post();
    ASSERT_TRUE(d.Await([&] { return d.EndPosts == 1; }));
    EXPECT_EQ(d.BeginPosts, 1);
    EXPECT_EQ(d.Conn.State, nsReady);
    // POST and the five lines of the article are the last six that the server got.
    std::vector<std::string> sent(server.Peer.Lines.end() - 6, server.Peer.Lines.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"POST", "Newsgroups: a.b", "Subject: s", "", "..dotted", "."}));

    d.Conn.Post();
    EXPECT_FALSE(d.Await([] { return false; }, 3000));
    EXPECT_EQ(d.Errors.back(), std::make_pair(441, std::string("441 posting failed")));

    server.Replies["POST"] = "440 posting not allowed\r\n";
    d.Conn.Post();
    EXPECT_FALSE(d.Await([] { return false; }, 3000));
    EXPECT_EQ(d.Errors.back().first, 440);
    // The 440 came in place of the 340, so the third try never asked for the article and the count
    // stays at one for each of the first two.
    EXPECT_EQ(d.BeginPosts, 2);
}

TEST(NNTP, LateDataAfterReleaseRaisesNothing)
{
    TNewsServer server;
    server.Replies["XOVER"] = "224 overview\r\n1\tone\r\n";
    TNntpDriver d("127.0.0.1", server.Port());
    ASSERT_TRUE(d.Open());
    d.Conn.Xover(1, 3, true);
    ASSERT_TRUE(WaitUntil([&] { return d.Lines.size() == 1; }));
    // Giving the connection back drops what is buffered. Data that still arrives for the old
    // command is thrown away and raises no event.
    d.Conn.SetInUse(false);
    EXPECT_EQ(d.Conn.GetBuffer(), "");
    server.Peer.Send("2\ttwo\r\n3\tthree\r\n.\r\n");
    Spin(200);
    EXPECT_EQ(d.Lines.size(), 1u);
    EXPECT_EQ(d.DataEvents, 1);
    EXPECT_TRUE(d.Errors.empty());
    EXPECT_TRUE(d.Conn.IsConnected()); // the connection stays as it was
    // The closing "." was discarded with the rest, so the state still shows the unfinished
    // transfer.
    EXPECT_EQ(d.Conn.State, nsData);
    EXPECT_EQ(d.Conn.GetBuffer(), "");
}

TEST(NNTP, DataWaitingAfterAReentrantHandlerIsRead)
{
    TNewsServer server;
    server.Replies["XOVER"] = "224 overview\r\n1\tone\r\n";
    TNntpDriver d("127.0.0.1", server.Port());
    ASSERT_TRUE(d.Open());
    // Counts how many calls of the handler are open at once. The value 1 at the end means that the
    // rest was read after the first call had returned, not inside it.
    int depth = 0, deepest = 0;
    bool spun = false;
    d.Conn.OnData = [&, inner = d.Conn.OnData](TNNTP& c) {
        ++depth;
        deepest = std::max(deepest, depth);
        inner(c);
        if (!spun) {
            // The rest arrives while this handler runs its own event loop;
            // Qt does not announce it again once the handler returns.
            spun = true;
            server.Peer.Send("2\ttwo\r\n.\r\n");
            Spin(300);
        }
        --depth;
    };
    d.Conn.Xover(1, 2, true);
    ASSERT_TRUE(d.Await([&] { return d.Ended; }, 3000));
    EXPECT_EQ(d.Lines, (std::vector<std::string>{"1\tone", "2\ttwo"}));
    EXPECT_EQ(deepest, 1);
}

TEST(NNTP, NestedReadIsRefusedAsLocked)
{
    TNewsServer server;
    server.Replies["XOVER"] = "224 overview\r\n1\tone\r\n.\r\n";
    TNntpDriver d("127.0.0.1", server.Port());
    ASSERT_TRUE(d.Open());
    d.Conn.OnData = [&, inner = d.Conn.OnData](TNNTP& c) {
        // The second read is refused with an error and takes nothing from the buffer, so the outer
        // handler still finds its line, and finds it once.
        c.SocketRead(); // as a nested event loop inside the handler would
        inner(c);
    };
    d.Conn.Xover(1, 2, true);
    ASSERT_TRUE(WaitUntil([&] { return d.Ended; }));
    ASSERT_EQ(d.Errors.size(), 1u);
    EXPECT_EQ(d.Errors[0], std::make_pair(kErrLockedSocket, std::string("10001 Locked socket")));
    EXPECT_EQ(d.Lines, std::vector<std::string>{"1\tone"});
    // The lock has to be released after the refusal, or no later read could get through.
    EXPECT_FALSE(d.Conn.Busy);
}

TEST(NNTP, EndlessLinesAreCut)
{
    for (bool status : {true, false}) {
        TNewsServer server;
        // The empty reply leaves the client waiting for its status line, so the endless text
        // counts as that. Otherwise it continues the data line begun with "1".
        server.Replies["XOVER"] = status ? "" : "224 overview\r\n1\tstart";
        TNntpDriver d("127.0.0.1", server.Port());
        ASSERT_TRUE(d.Open());
        d.Conn.Xover(1, 2, true);
        ASSERT_TRUE(server.Peer.WaitForLines(2));
        server.Peer.SendEndlessLine(kMaxLineLength);
        EXPECT_FALSE(d.Await([] { return false; }, 5000));
        ASSERT_EQ(d.Errors.size(), 1u) << status;
        EXPECT_EQ(d.Errors[0], std::make_pair(kErrLineTooLong, std::string("Reply line too long")));
        // The rest of such a line could not be told from the next reply, so the connection is
        // closed and its buffer emptied.
        EXPECT_FALSE(d.Conn.IsConnected());
        EXPECT_EQ(d.Conn.GetBuffer(), "");
    }
}

TEST(NNTP, SetBufferKeepsTheTail)
{
    TNewsServer server;
    server.Replies["LIST"] = "215 list\r\na.b 5 1 y\r\nc.d 7 1 y\r\ne.f 9";
    TNntpDriver d("127.0.0.1", server.Port());
    ASSERT_TRUE(d.Open());
    std::vector<std::string> parsed;
    bool end = false;
    d.Conn.OnData = [&](TNNTP& c) {
        // A borrower that parses the buffer itself.
        std::string_view buf = c.GetBuffer();
        size_t lf;
        while ((lf = buf.find('\n')) != std::string_view::npos) {
            std::string_view line = buf.substr(0, lf);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            buf.remove_prefix(lf + 1);
            if (line == ".") {
                end = true;
                // The borrower has to set the state itself when it meets the closing ".", which is
                // how the client learns that the data is over.
                c.State = nsReady;
                break;
            }
            parsed.emplace_back(line);
        }
        // Hands back what was not parsed. The half line "e.f 9" stays in front of the next read,
        // and " 1 y" then completes it.
        c.SetBuffer(buf);
    };
    d.Conn.ListGroups("");
    ASSERT_TRUE(WaitUntil([&] { return parsed.size() == 2; }));
    EXPECT_EQ(d.Conn.GetBuffer(), "e.f 9");
    server.Peer.Send(" 1 y\r\n.\r\n");
    ASSERT_TRUE(WaitUntil([&] { return end; }));
    EXPECT_EQ(parsed.back(), "e.f 9 1 y");
    EXPECT_EQ(d.Conn.GetBuffer(), "");
}

TEST(NNTP, PeerCloseAndFreeingFromHandlers)
{
    TNewsServer server;
    server.Replies["XOVER"] = "224 overview\r\n1\tone\r\n";
    TNntpDriver d("127.0.0.1", server.Port());
    ASSERT_TRUE(d.Open());
    // The server hangs up while no command is open, and the client has to report the close once.
    server.Peer.Close();
    ASSERT_TRUE(WaitUntil([&] { return d.Closes == 1; }));

    // A borrower may free the connection from inside its own data event.
    TNewsServer other;
    other.Replies["XOVER"] = "224 overview\r\n1\tone\r\n";
    // Held by pointer, so that the handler below can destroy the connection while the test goes
    // on.
    auto conn = std::make_unique<TNNTP>();
    TProfile profile;
    profile.Host = "127.0.0.1";
    profile.Port = other.Port();
    conn->Server = &profile;
    // The first command is given straight from the greeting event, without the driver.
    conn->OnBanner = [](TNNTP& c) { c.Xover(1, 2, true); };
    bool freed = false;
    conn->OnData = [&](TNNTP&) {
        conn.reset();
        freed = true;
    };
    conn->Connect();
    ASSERT_TRUE(WaitUntil([&] { return freed; }));
    // Lets events run that were still queued when the connection was destroyed. None of them may
    // reach it any more.
    Spin(50);
}

} // namespace
