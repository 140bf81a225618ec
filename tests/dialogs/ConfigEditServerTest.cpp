// A server made in the settings dialog, against the real news server: it is
// in the Server menu at once, in servers.ini after OK, and it connects.
#include "dialogs/ConfigEdit.h"

#include "frame/ConnectionPool.h"
#include "frame/Profiles.h"
#include "net/NNTP.h"
#include "tests/dialogs/ConfigFixture.h"
#include "tests/support/TestServers.h"
#include "tests/support/WaitUntil.h"

namespace {

// Mirrors the names in ProfileList each time it is told to update, so Menu shows both the content
// and whether the update was called. No server counts as open.
class TMenuHost final : public IProfilesHost {
public:
    void UpdateServerMenu() override
    {
        Menu.clear();
        for (const auto& p : ProfileList)
            Menu.push_back(p.first);
    }
    bool IsServerOpen(const TProfile&) const override { return false; }
    std::vector<std::string> Menu;
};

class ConfigEditServer : public TConfigFixture {};

TEST_F(ConfigEditServer, ANewServerIsInTheMenuAndOpensAgainstTheNewsServer)
{
    REQUIRE_NNTP();
    Load({});
    TMenuHost menu;
    SetProfilesHost(&menu);
    TConfigEdit edit(host_);
    edit.Open(TConfigOpenMode::Normal);
    std::string host = TTestServers::NntpHost();
    // 119 is the standard NNTP port, so only another port is appended to the address. The dialog
    // has to split it off again, as the bare host is expected below.
    if (TTestServers::NntpPort() != 119)
        host += ":" + std::to_string(TTestServers::NntpPort());
    // The answers are used in order: first the address, then the name.
    boxes_.Inputs = {host, "inn"};
    edit.AddServer();
    EXPECT_EQ(menu.Menu, std::vector<std::string>{"inn"});
    EXPECT_EQ(edit.ServerShown().Host, TTestServers::NntpHost());
    edit.MakeDefaultServer(0);
    ASSERT_TRUE(edit.Validate());
    edit.Close(mrOk);

    Reload();
    SetProfilesHost(&menu);
    UpdateServerMenu();
    EXPECT_EQ(menu.Menu, std::vector<std::string>{"inn"});
    EXPECT_EQ(DefaultProfile, 0);
    TProfile* p = FindProfile("inn");
    ASSERT_NE(p, nullptr);
    TConnectionPool pool;
    TNNTP& conn = pool.AcquireNNTP(*p, nullptr);
    bool ready = false, failed = false;
    conn.OnBanner = [&](TNNTP&) { ready = true; };
    conn.OnError = [&](TLineSock&, int32_t, const std::string&) { failed = true; };
    conn.Connect();
    // Waits for either outcome, so that an error ends the wait early; `ready` then tells which it
    // was.
    EXPECT_TRUE(WaitUntil([&] { return ready || failed; }));
    EXPECT_TRUE(ready);
    // The handlers refer to `ready` and `failed`, which are destroyed before the pool, so they are
    // detached here.
    conn.OnBanner = nullptr;
    conn.OnError = nullptr;
    // Marked as no longer in use, so that it is idle when the idle connections are dropped.
    conn.SetInUse(false);
    pool.DropIdleConnections(*p);
}

} // namespace
