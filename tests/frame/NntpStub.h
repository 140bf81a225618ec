#pragma once
#include "tests/support/WaitUntil.h"
// A news server on loopback for the pool tests: any number of clients, each
// greeted, switched to reader mode, logged in with any user name and
// password, and given any group it selects.
#include <QTcpServer>

#include <cstdint>
#include <functional>

class TNNTP;

// Runs the event loop until Pred holds or Ms milliseconds have passed.

class TNntpStub {
public:
    TNntpStub();
    uint16_t Port() const { return uint16_t(server_.serverPort()); }
    int Accepted = 0; // connections taken so far
    int Open = 0;     // connections not closed yet

private:
    QTcpServer server_;
};

// Connects a borrowed connection and waits until it is ready; false on an
// error (its code in *error when given) or after a time-out.
bool ConnectAndWait(TNNTP& conn, int32_t* error = nullptr);
// Selects a group on a ready connection and waits for the reply.
bool SelectAndWait(TNNTP& conn, const std::string& group);
