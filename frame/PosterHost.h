#pragma once
// What a poster takes from the main frame: the server profiles and the
// connection pool.
#include "net/Poster.h"

class TConnectionPool;

class TFramePosterHost : public IPosterHost {
public:
    explicit TFramePosterHost(TConnectionPool& Pool) : pool_(Pool) {}
    TProfile* FindProfile(std::string_view Alias) override;
    TProfile* FirstProfile() override;
    TNNTP& AcquireNNTP(TProfile& Profile) override;

private:
    TConnectionPool& pool_;
};
