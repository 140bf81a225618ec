#pragma once
// All NNTP connections of the program, lent per server. A borrower takes one
// for a server (ideally already in its group), uses it and gives it back
// still connected (TNNTP::SetInUse(false)), so that the next request skips
// connect, login and GROUP. The pool also holds each server to its limit of
// simultaneous connections, and drops a server's idle connections when its
// groups window closes.
#include "net/NNTP.h"

#include <cstddef>
#include <memory>
#include <vector>

struct TGrpInfo;
struct TProfile;

// The pool's idea of one server: host (any case), user name, password and
// port, where port 0 is the NNTP port 119.
bool SameNntpServer(const TProfile& A, const TProfile& B);

// The pool is the limit every connection it lends asks before it connects.
class TConnectionPool final : public IConnectionLimits {
public:
    TConnectionPool();
    // Frees every connection (a connected one closes its socket). The
    // borrowers have given theirs back and are gone.
    ~TConnectionPool() override;
    TConnectionPool(const TConnectionPool&) = delete;
    TConnectionPool& operator=(const TConnectionPool&) = delete;

    // A connection marked in use and serving Profile: an idle one of that
    // server already in Group, else any idle one of that server, else an
    // idle unconnected one of any server, else a new one. The caller wires
    // its events and connects it when it is not connected.
    TNNTP& AcquireNNTP(TProfile& Profile, const TGrpInfo* Group);
    // True when MaxConnPerServer connections of that server are lent and active.
    bool ConnLimitReached(const TProfile& Profile) const override;
    // Disconnects that server's idle connections; lent ones stay.
    void DropIdleConnections(const TProfile& Profile);

    size_t Count() const { return items_.size(); }
    TNNTP& operator[](size_t i) const { return *items_[i]; }

private:
    std::vector<std::unique_ptr<TNNTP>> items_; // in creation order, never removed
};

// The main window's pool; nullptr outside LoadConfiguration..FreeConfiguration.
extern TConnectionPool* Connections;
