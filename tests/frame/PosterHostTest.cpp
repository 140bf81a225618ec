/*
 * Checks that a host built over a connection pool finds profiles in the global ProfileList and
 * hands out a connection marked as in use.
 */
#include "frame/PosterHost.h"

#include "frame/ConnectionPool.h"
#include "frame/Profiles.h"

#include <gtest/gtest.h>

namespace {

TEST(PosterHost, ProfilesAndConnectionsOfTheFrame)
{
    // The list is global, so it is emptied here and again at the end.
    ClearStringObjects(&ProfileList);
    TConnectionPool pool;
    TFramePosterHost host(pool);
    EXPECT_EQ(host.FirstProfile(), nullptr);
    EXPECT_EQ(host.FindProfile("news"), nullptr);

    for (const char* alias : {"News", "Other"}) {
        auto p = std::make_unique<TProfile>();
        p->Alias = alias;
        p->Host = "127.0.0.1";
        ProfileList.emplace_back(alias, std::move(p));
    }
    ASSERT_NE(host.FirstProfile(), nullptr);
    EXPECT_EQ(host.FirstProfile()->Alias, "News");
    // The lookup ignores case.
    ASSERT_NE(host.FindProfile("other"), nullptr);
    EXPECT_EQ(host.FindProfile("other")->Alias, "Other");

    TNNTP& conn = host.AcquireNNTP(*host.FindProfile("Other"));
    EXPECT_TRUE(conn.InUse);
    conn.SetInUse(false);
    ClearStringObjects(&ProfileList);
}

} // namespace
