#pragma once
// A subscribed group of the test INN in a groups model with its newsrc
// attached, as the groups window hands one to an articles window.
#include "frame/GroupsModel.h"
#include "frame/Profiles.h"
#include "frame/ServerNewsrcLink.h"
#include "model/GroupRecords.h"
#include "tests/support/TestServers.h"

#include <memory>
#include <string>

struct TInnGroup {
    explicit TInnGroup(const std::string& Name)
    {
        profile.Alias = "inn";
        profile.Host = TTestServers::NntpHost();
        profile.Port = TTestServers::NntpPort();
        auto g = std::make_unique<TGrpInfo>();
        g->Name = Name;
        g->SetSubState(gsSubscribed);
        group = g.get();
        groups.AllGroups.push_back(std::move(g));
        groups.Subscribed.push_back(group);
        groups.SubscribedChanged();
    }
    TProfile profile;
    TGroupsModel groups{nullptr};
    TServerNewsrcLink newsrc;
    TServerNewsrcAttachment attached{newsrc, groups};
    TGrpInfo* group = nullptr;
};
