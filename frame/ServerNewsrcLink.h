#pragma once
// The server newsrc of one server profile, as the articles windows of its
// groups see it: one object per profile that lives as long as the main
// window, and forwards to the groups window's model while one is open.
// Without one (before it opens, after it closed) the calls change nothing,
// as there is no newsrc in memory to change; no window is left pointing
// into a freed groups model whatever order the windows close in.
#include "frame/ServerNewsrc.h"

class TGroupsModel;

class TServerNewsrcLink final : public IServerNewsrc {
public:
    TServerNewsrcLink() = default;
    TServerNewsrcLink(const TServerNewsrcLink&) = delete;
    TServerNewsrcLink& operator=(const TServerNewsrcLink&) = delete;

    // The groups window's model opened (nil: it closed). Its owner attaches
    // it once it is built and detaches it before it is freed.
    void Attach(TGroupsModel* Groups) { groups_ = Groups; }
    void Detach() { groups_ = nullptr; }
    TGroupsModel* Attached() const { return groups_; }

    void AddKilledRanges(std::string_view Group, std::string_view Numbers) override;
    void NormalizeKilledRanges() override;
    void NewsrcChanged() override;
    void FoldersChanged() override;

private:
    TGroupsModel* groups_ = nullptr; // not owned
};

// Attaches a groups model for as long as it lives: declared after the model
// it names, it detaches before the model is freed.
class TServerNewsrcAttachment {
public:
    TServerNewsrcAttachment(TServerNewsrcLink& Link, TGroupsModel& Groups) : link_(Link) { link_.Attach(&Groups); }
    ~TServerNewsrcAttachment() { link_.Detach(); }
    TServerNewsrcAttachment(const TServerNewsrcAttachment&) = delete;
    TServerNewsrcAttachment& operator=(const TServerNewsrcAttachment&) = delete;

private:
    TServerNewsrcLink& link_;
};
