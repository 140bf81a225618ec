#pragma once
// A pool connection made and logged in before a measurement, so that the
// time runs from GROUP as it does for the bare reader.
#include "frame/ConnectionPool.h"
#include "net/NNTP.h"

#include <QCoreApplication>

#include <string>

inline bool ConnectAhead(TConnectionPool& Pool, TProfile& Profile)
{
    TNNTP& conn = Pool.AcquireNNTP(Profile, nullptr);
    bool ready = conn.IsConnected() && conn.State == nsReady, failed = false;
    conn.OnBanner = [&](TNNTP&) { ready = true; };
    conn.OnError = [&](TLineSock&, int32_t, const std::string&) { failed = true; };
    if (!ready)
        conn.Connect();
    while (!ready && !failed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    conn.SetInUse(false);
    return !failed;
}
