// The pool against the real news server: a group opened again after its
// connection went back to the pool goes straight to its request.
#include "frame/ConnectionPool.h"

#include "model/GroupRecords.h"
#include "model/Settings.h"
#include "net/NNTP.h"
#include "tests/frame/NntpStub.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

namespace {

TEST(ConnectionPoolServer, ReuseInTheGroupAndTheLimit)
{
    REQUIRE_NNTP();
    Settings = TSettings();
    const std::string name = TTestServers::NewGroup("dovra.test.pool");
    ASSERT_FALSE(name.empty());
    TProfile srv, alias;
    srv.Alias = "inn";
    srv.Host = TTestServers::NntpHost();
    srv.Port = TTestServers::NntpPort() == 119 ? 0 : TTestServers::NntpPort();
    alias.Assign(srv);
    alias.Alias = "inn-again";
    alias.Port = TTestServers::NntpPort();
    TGrpInfo group;
    group.Name = name;

    TConnectionPool pool;
    TNNTP& first = pool.AcquireNNTP(srv, &group);
    ASSERT_TRUE(ConnectAndWait(first));
    ASSERT_TRUE(SelectAndWait(first, name));
    first.SetInUse(false);

    int connects = 0;
    TNNTP& again = pool.AcquireNNTP(alias, &group);
    again.OnConnected = [&](TNNTP&) { ++connects; };
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(again.State, nsReady);
    EXPECT_EQ(again.GroupName, name);

    // While it is lent, the limit of one refuses a second connection.
    Settings.MaxConnPerServer = 1;
    TNNTP& second = pool.AcquireNNTP(srv, nullptr);
    int32_t error = 0;
    EXPECT_FALSE(ConnectAndWait(second, &error));
    EXPECT_EQ(error, kErrTooManyConnections);
    EXPECT_EQ(connects, 0);
    again.SetInUse(false);
    second.SetInUse(false);
    pool.DropIdleConnections(srv);
    EXPECT_FALSE(first.IsConnected());
}

} // namespace
