/*
 * Answers a poster's requests from the process-wide profile list and takes its connections from
 * the pool given at construction.
 */
#include "frame/PosterHost.h"

#include "frame/ConnectionPool.h"
#include "frame/Profiles.h"

TProfile* TFramePosterHost::FindProfile(std::string_view Alias)
{
    return ::FindProfile(Alias);
}

TProfile* TFramePosterHost::FirstProfile()
{
    return ProfileList.empty() ? nullptr : ProfileList.front().second.get();
}

TNNTP& TFramePosterHost::AcquireNNTP(TProfile& Profile)
{
    return pool_.AcquireNNTP(Profile, nullptr);
}
