/*
 * Lends connections from one list and prefers those that are already connected. InUse divides the
 * list: AcquireNNTP picks among unmarked connections and marks its choice, the limit counts marked
 * ones, and dropping touches unmarked ones only. The list owns its connections through pointers,
 * so a lent reference stays valid when the list grows.
 */
#include "frame/ConnectionPool.h"

#include "model/GroupRecords.h"
#include "model/Settings.h"
#include "net/NNTP.h"
#include "platform/IniFile.h"

TConnectionPool* Connections = nullptr;

namespace {

int32_t NntpPort(int32_t port)
{
    return port == 0 ? 119 : port;
}

} // namespace

bool SameNntpServer(const TProfile& A, const TProfile& B)
{
    return NntpPort(A.Port) == NntpPort(B.Port) && SameTextAscii(A.Host, B.Host) &&
           A.UserName == B.UserName && A.Password == B.Password;
}

TConnectionPool::TConnectionPool() = default;

TConnectionPool::~TConnectionPool()
{
    items_.clear();
}

TNNTP& TConnectionPool::AcquireNNTP(TProfile& Profile, const TGrpInfo* Group)
{
    auto idle = [&](const TNNTP& c, bool connected) {
        return !c.InUse && c.IsConnected() == connected;
    };
    // Compares the server's data, not the profile's address, so two profiles with the same host,
    // port and login share connections.
    auto sameServer = [&](const TNNTP& c) { return c.Server && SameNntpServer(*c.Server, Profile); };
    TNNTP* found = nullptr;
    if (Group)
        for (const auto& c : items_)
            if (idle(*c, true) && sameServer(*c) && SameTextAscii(c->GroupName, Group->Name)) {
                found = c.get();
                break;
            }
    if (!found)
        for (const auto& c : items_)
            if (idle(*c, true) && sameServer(*c)) {
                found = c.get();
                break;
            }
    if (!found)
        for (const auto& c : items_)
            if (idle(*c, false)) {
                found = c.get();
                break;
            }
    if (!found) {
        items_.push_back(std::make_unique<TNNTP>());
        found = items_.back().get();
    }
    // A reused connection may still point at another profile, so it is always switched to the
    // borrower's, which must outlive that use.
    found->Server = &Profile;
    found->Limits = this;
    found->SetInUse(true);
    return *found;
}

bool TConnectionPool::ConnLimitReached(const TProfile& Profile) const
{
    // A connection lent but still in nsIdle does not count. With a limit of 2, the second match
    // returns true at once.
    int32_t active = 0;
    for (const auto& c : items_)
        if (c->InUse && c->State != nsIdle && c->Server && SameNntpServer(*c->Server, Profile))
            if (++active >= Settings.MaxConnPerServer)
                return true;
    return false;
}

void TConnectionPool::DropIdleConnections(const TProfile& Profile)
{
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        TNNTP& c = **it;
        if (!c.InUse && c.IsConnected() && c.Server && SameNntpServer(*c.Server, Profile))
            c.Disconnect();
    }
}
