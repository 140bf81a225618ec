// The two connection slots of an articles window: which job gets which
// slot, when the group is selected, the override server, and how errors
// and broken connections end a job.
#include "frame/Profiles.h"
#include "tests/articles/WindowFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Strings = std::vector<std::string>;

class Connections : public TWindowTest {
protected:
    Connections()
    {
        for (int32_t n = 1; n <= 5; ++n)
            server.AddArticle(n);
    }
    int Groups() const
    {
        int n = 0;
        for (const auto& c : server.Commands)
            n += c.rfind("GROUP ", 0) == 0;
        return n;
    }
};

TEST_F(Connections, OneJobOfAKindAndTwoSlots)
{
    server.OnCommand = [](const std::string& c, std::string&) { return c.rfind("XOVER", 0) == 0; }; // held
    model->doConnect(&newsrc, profile, *group, omNew);
    ASSERT_TRUE(WaitUntil([&] { return !server.Xovers().empty(); }));
    ASSERT_NE(model->Slots().PrimaryConn(), nullptr);
    EXPECT_EQ(model->Slots().PrimaryConn()->Job, njXover);
    EXPECT_FALSE(host.ServerActions);

    // A second header download is refused without a connection.
    EXPECT_FALSE(model->GetFreeSocket(njXover, nullptr, {}, [](TNNTP&) {}));
    EXPECT_EQ(server.Accepted, 1);

    // A read goes to the second slot and continues once it is in the group.
    TNNTP* readOn = nullptr;
    EXPECT_FALSE(model->GetFreeSocket(njArticle, nullptr, "<1@x>", [&](TNNTP& c) { readOn = &c; }));
    ASSERT_TRUE(WaitUntil([&] { return readOn != nullptr; }));
    EXPECT_EQ(readOn, model->Slots().SecondaryConn());
    EXPECT_FALSE(readOn->IsPrimary);
    EXPECT_EQ(readOn->GroupName, server.Group);
    EXPECT_EQ(host.Banner, "200 fake news ready");

    // Both slots are held: anything else is refused.
    EXPECT_FALSE(model->GetFreeSocket(njBatch, nullptr, {}, [](TNNTP&) {}));
    EXPECT_EQ(server.Accepted, 2);

    model->ReleaseSocket(readOn, false, true, false);
    EXPECT_EQ(model->Slots().SecondaryConn(), nullptr);
    EXPECT_TRUE(readOn->IsConnected());

    // The Stop button's questions: No for the second (none held now),
    // then Yes for the first.
    boxes.Answers.push_back(mrYes);
    model->KillConnections();
    EXPECT_EQ(boxes.Dialogs(), Strings{"Kill connection #1 ?"});
    EXPECT_FALSE(model->ConnectionHeld());
    EXPECT_TRUE(host.ServerActions);
}

TEST_F(Connections, TheHeaderJobSelectsTheGroupAgainAReadRunsAtOnce)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(Groups(), 1);
    int ran = 0;
    EXPECT_TRUE(model->GetFreeSocket(njArticle, nullptr, "<1@x>", [&](TNNTP&) { ++ran; }));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(Groups(), 1);
    model->ReleaseSocket(model->Slots().PrimaryConn(), false, true, false);

    model->acaRefreshExecute(false);
    ASSERT_TRUE(WaitReleased());
    EXPECT_EQ(Groups(), 2);
    EXPECT_EQ(server.Accepted, 1);
}

TEST_F(Connections, TheOverrideServerServesReadsOnly)
{
    TFakeNewsServer other;
    other.AddArticle(1);
    ResetProfiles();
    auto add = [](const std::string& alias, uint16_t port) {
        auto p = std::make_unique<TProfile>();
        p->Alias = alias;
        p->Host = "127.0.0.1";
        p->Port = port;
        TProfile* raw = p.get();
        ProfileList.emplace_back(alias, std::move(p));
        return raw;
    };
    TProfile* own = add("own", server.Port());
    add("other", other.Port());
    model->Slots().SetOverrideIndex(2);

    model->doConnect(&newsrc, *own, *group, omNew);
    ASSERT_TRUE(WaitReleased());
    EXPECT_EQ(model->Lists().Articles.size(), 5u);
    EXPECT_EQ(other.Accepted, 0); // the header download keeps its own server

    TNNTP* readOn = nullptr;
    model->GetFreeSocket(njArticle, nullptr, "<1@x>", [&](TNNTP& c) { readOn = &c; });
    ASSERT_TRUE(WaitUntil([&] { return readOn != nullptr; }));
    EXPECT_EQ(model->Slots().OverrideServer(), ProfileList[1].second.get());
    EXPECT_EQ(other.Accepted, 1);
    for (const auto& c : other.Commands)
        EXPECT_NE(c.rfind("GROUP", 0), 0u) << c;
    model->ReleaseSocket(readOn, false, true, false);

    // The window's own profile chosen as the override is no override.
    model->Slots().SetOverrideIndex(1);
    model->GetFreeSocket(njArticle, nullptr, "<1@x>", [](TNNTP&) {});
    EXPECT_EQ(model->Slots().OverrideServer(), nullptr);
    model->ReleaseSocket(model->Slots().PrimaryConn(), false, true, false);
    ResetProfiles();
}

TEST_F(Connections, AnExceptionInAContinuationEndsTheJob)
{
    ASSERT_TRUE(Open());
    model->acaRefreshExecute(false); // the connection comes back in the group
    ASSERT_TRUE(WaitReleased());
    // Run at once from the call: the exception reaches the caller.
    EXPECT_THROW(model->GetFreeSocket(njArticle, nullptr, "<1@x>", [](TNNTP&) { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    EXPECT_TRUE(model->ConnectionHeld());
    model->ReleaseSocket(model->Slots().PrimaryConn(), true, false, false);

    // Run from a connection event: stopped at the handler.
    pool.DropIdleConnections(profile);
    model->GetFreeSocket(njArticle, nullptr, "<1@x>", [](TNNTP&) { throw std::runtime_error("boom"); });
    ASSERT_TRUE(WaitReleased());
    EXPECT_EQ(boxes.Errors(), Strings{"boom"});
    EXPECT_FALSE(pool[0].IsConnected());
}

TEST_F(Connections, ReadJobErrorsByCode)
{
    ASSERT_TRUE(Open());
    // 430: the article is gone; the connection stays.
    TNNTP* conn = nullptr;
    model->GetFreeSocket(njArticle, nullptr, "<9@x>", [&](TNNTP& c) { conn = &c; });
    ASSERT_NE(conn, nullptr);
    model->Slots().NNTPError(*conn, 430, "430 no such article");
    EXPECT_EQ(host.Missing, std::vector<int32_t>{430});
    EXPECT_FALSE(model->ConnectionHeld());
    EXPECT_TRUE(conn->IsConnected());
    EXPECT_TRUE(boxes.Errors().empty());

    // Any other code closes it and tells.
    model->GetFreeSocket(njArticle, nullptr, "<9@x>", [&](TNNTP& c) { conn = &c; });
    model->Slots().NNTPError(*conn, 502, std::string(300, 'x'));
    EXPECT_FALSE(conn->IsConnected());
    ASSERT_EQ(boxes.Errors().size(), 1u);
    EXPECT_EQ(boxes.Errors()[0].size(), 200u);

    // A dropped read with Auto resume remembers what to read again.
    host.AutoResume = true;
    TArticle* a = Find(2);
    model->GetFreeSocket(njArticle, a, "<2@x>", [&](TNNTP& c) { conn = &c; });
    ASSERT_TRUE(WaitUntil([&] { return model->Slots().PrimaryConn() && model->Slots().PrimaryConn()->State == nsReady; }));
    server.DropAll();
    ASSERT_TRUE(WaitReleased());
    EXPECT_EQ(model->Slots().ResumeNode(), a);
    EXPECT_EQ(model->Slots().ResumeRefId(), "<2@x>");
    EXPECT_TRUE(model->Slots().PendingJobs() & (1u << njArticle));
    // Starting a job of that kind clears its pending bit.
    model->GetFreeSocket(njArticle, a, "<2@x>", [](TNNTP&) {});
    EXPECT_FALSE(model->Slots().PendingJobs() & (1u << njArticle));
}

} // namespace
