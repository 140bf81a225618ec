/*
 * Exercises how the pool lends NNTP connections: which idle one a request gets, when a new entry
 * is made and when the limit refuses to connect. The usual course is AcquireNNTP(),
 * ConnectAndWait(), perhaps SelectAndWait(), then SetInUse(false), which gives the connection
 * back. Until that last call the entry counts as lent and another request gets a different one.
 * The stub server counts the sockets it accepts, which tells a reused connection from one that was
 * opened again.
 */
#include "frame/ConnectionPool.h"

#include "model/GroupRecords.h"
#include "model/Settings.h"
#include "net/NNTP.h"
#include "tests/frame/NntpStub.h"

#include <gtest/gtest.h>

namespace {

class ConnectionPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings is global, so a limit set by one test would otherwise still hold in the next.
        Settings = TSettings();
        Settings.XferTimeOut = 0;
    }
    // Host and port are the same for every profile made here, so only the user name, and the
    // password that comes with it, makes two of them different servers to the pool. The alias does
    // not.
    TProfile Server(const std::string& alias, const std::string& user = {}) const
    {
        TProfile p;
        p.Alias = alias;
        p.Host = "127.0.0.1";
        p.Port = stub_.Port();
        p.UserName = user;
        p.Password = user.empty() ? "" : "pw";
        return p;
    }
    TGrpInfo Group(const std::string& name) const
    {
        TGrpInfo g;
        g.Name = name;
        return g;
    }

    // Members are destroyed in reverse order, so the pool and its connections go before the stub
    // they are connected to.
    TNntpStub stub_;
    TConnectionPool pool_;
};

TEST(SameNntpServer, Table)
{
    auto profile = [](const char* host, const char* user, const char* pw, int32_t port) {
        TProfile p;
        p.Host = host;
        p.UserName = user;
        p.Password = pw;
        p.Port = port;
        return p;
    };
    struct Case {
        TProfile a, b;
        bool same;
    };
    // Host names match without regard to case, user names and passwords only exactly. Port 0
    // stands for 119, so 0 and 119 are the same server while 563 and 119 are not.
    const Case cases[] = {
        {profile("News.Example", "u", "p", 0), profile("news.example", "u", "p", 0), true},
        {profile("news", "u", "p", 0), profile("news", "u", "p", 119), true},
        {profile("news", "u", "p", 563), profile("news", "u", "p", 119), false},
        {profile("news", "u", "p", 0), profile("news", "U", "p", 0), false},
        {profile("news", "u", "p", 0), profile("news", "u", "P", 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameNntpServer(c.a, c.b), c.same) << c.a.Host << ":" << c.a.Port << " " << c.b.Port;
}

TEST_F(ConnectionPoolTest, AGroupOpenedAgainGetsItsConnectionBack)
{
    TProfile srv = Server("srv");
    // c.d is opened first on purpose: the later request for a.b has to pass over an idle
    // connection that comes earlier in the pool.
    TGrpInfo ab = Group("a.b"), cd = Group("c.d");
    TNNTP& first = pool_.AcquireNNTP(srv, &cd);
    ASSERT_TRUE(ConnectAndWait(first));
    ASSERT_TRUE(SelectAndWait(first, "c.d"));
    TNNTP& second = pool_.AcquireNNTP(srv, &ab);
    EXPECT_NE(&second, &first); // the first is lent
    ASSERT_TRUE(ConnectAndWait(second));
    ASSERT_TRUE(SelectAndWait(second, "a.b"));
    first.SetInUse(false);
    second.SetInUse(false);

    TGrpInfo upper = Group("A.B");
    TNNTP& again = pool_.AcquireNNTP(srv, &upper);
    EXPECT_EQ(&again, &second);
    EXPECT_TRUE(again.IsConnected());
    // The request said "A.B", yet the connection keeps the spelling it was selected with, so group
    // names are matched without regard to case.
    EXPECT_EQ(again.GroupName, "a.b");
    EXPECT_TRUE(again.InUse);
    // Without a group, the first idle connection of the server.
    TNNTP& any = pool_.AcquireNNTP(srv, nullptr);
    // The second connection is lent again by now, which leaves the first, although it is still in
    // c.d.
    EXPECT_EQ(&any, &first);
    EXPECT_EQ(pool_.Count(), 2u);
    EXPECT_EQ(stub_.Accepted, 2);
}

TEST_F(ConnectionPoolTest, AliasesOfOneServerShareLoginsDoNot)
{
    TProfile a = Server("a", "alice"), b = Server("b", "alice"), c = Server("c", "carol");
    TNNTP& conn = pool_.AcquireNNTP(a, nullptr);
    ASSERT_TRUE(ConnectAndWait(conn));
    conn.SetInUse(false);
    TNNTP& forB = pool_.AcquireNNTP(b, nullptr);
    EXPECT_EQ(&forB, &conn);
    // The entry now points at the profile that asked last, by address and not as a copy.
    EXPECT_EQ(forB.Server, &b);
    forB.SetInUse(false);
    TNNTP& forC = pool_.AcquireNNTP(c, nullptr);
    EXPECT_NE(&forC, &conn);
    EXPECT_FALSE(forC.IsConnected());
}

TEST_F(ConnectionPoolTest, IdleConnectionsAreNeverTakenForAnotherServer)
{
    // Five servers one after another, each connection given back connected.
    std::vector<TProfile> servers;
    // All five profiles are made before the first is lent, because connections keep their
    // addresses and a growing vector would move them.
    for (int i = 0; i < 5; ++i)
        servers.push_back(Server("s" + std::to_string(i), "user" + std::to_string(i)));
    for (auto& s : servers) {
        TNNTP& c = pool_.AcquireNNTP(s, nullptr);
        ASSERT_TRUE(ConnectAndWait(c));
        c.SetInUse(false);
    }
    EXPECT_EQ(pool_.Count(), 5u);
    // A disconnected entry serves any server.
    pool_[2].Disconnect();
    TProfile other = Server("other", "someone");
    EXPECT_EQ(&pool_.AcquireNNTP(other, nullptr), &pool_[2]);
    EXPECT_EQ(pool_[2].Server, &other);
    EXPECT_EQ(pool_.Count(), 5u);
}

TEST_F(ConnectionPoolTest, TheLimitCountsActiveLoansOfTheServer)
{
    Settings.MaxConnPerServer = 1;
    TProfile srv = Server("srv");
    TNNTP& groups = pool_.AcquireNNTP(srv, nullptr);
    ASSERT_TRUE(ConnectAndWait(groups));
    TGrpInfo ab = Group("a.b");
    // Acquiring still works at the limit. The refusal comes from Connect(), and it comes at once:
    // the message is checked without waiting.
    TNNTP& articles = pool_.AcquireNNTP(srv, &ab);
    std::string message;
    articles.OnError = [&](TLineSock&, int32_t code, const std::string& msg) {
        message = std::to_string(code) + " " + msg;
    };
    articles.Connect();
    EXPECT_EQ(message, "9999 Too many simultaneous connections; Maximum=1");
    EXPECT_EQ(stub_.Accepted, 1);

    // Port 0 and 119 are one server: the limit is not doubled.
    TProfile p0 = srv, p119 = srv;
    p0.Port = 0;
    p119.Port = 119;
    TConnectionPool pool;
    TNNTP& lent = pool.AcquireNNTP(p0, nullptr);
    EXPECT_FALSE(pool.ConnLimitReached(p119)); // lent, still idle
    // The state is set by hand so that no real connection to port 119 is needed. An entry counts
    // only while it is both lent and not idle: lent but idle gives 0 of 1, lent and ready 1 of 1,
    // given back 0 again.
    lent.State = nsReady;
    EXPECT_TRUE(pool.ConnLimitReached(p119));
    lent.SetInUse(false);
    EXPECT_FALSE(pool.ConnLimitReached(p119));
    // No socket stands behind the state set above, so it is put back before the pool is destroyed.
    lent.State = nsIdle;
}

TEST_F(ConnectionPoolTest, ClosingAServerDropsOnlyItsIdleConnections)
{
    TProfile srv = Server("srv"), other = Server("other", "bob");
    TNNTP& used = pool_.AcquireNNTP(srv, nullptr);
    TNNTP& idle = pool_.AcquireNNTP(srv, nullptr);
    TNNTP& foreign = pool_.AcquireNNTP(other, nullptr);
    for (TNNTP* c : {&used, &idle, &foreign})
        ASSERT_TRUE(ConnectAndWait(*c));
    idle.SetInUse(false);
    foreign.SetInUse(false);
    pool_.DropIdleConnections(srv);
    EXPECT_TRUE(used.IsConnected());
    EXPECT_FALSE(idle.IsConnected());
    EXPECT_EQ(idle.State, nsIdle);
    EXPECT_TRUE(foreign.IsConnected());
    EXPECT_EQ(pool_.Count(), 3u);
    // The stub sees the close in its own time, hence the wait. Of three sockets, one was dropped
    // and two stay open.
    EXPECT_TRUE(WaitUntil([&] { return stub_.Open == 2; }));
}

} // namespace
