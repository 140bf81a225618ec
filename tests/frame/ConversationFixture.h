/*
 * Lets a test run a groups conversation without a window and look afterwards at what the window
 * would have been told. The host keeps notifications in public fields and answers questions from
 * Selection and Closing, which the test sets beforehand. OpenWith() has to come before Find() and
 * Names(), since it fills Groups from the newsrc text.
 */
#pragma once
// What the conversation tests share: a host that records what the
// conversation tells its window, and a groups model over a fresh data folder.
#include "frame/ConnectionPool.h"
#include "frame/GroupsConversation.h"
#include "frame/GroupsModel.h"
#include "model/GroupRecords.h"
#include "tests/frame/FrameTestSupport.h"

#include <memory>
#include <string>
#include <vector>

class TRecordingConversationHost : public IGroupsConversationHost {
public:
    void ConversationStatus(const std::string& Text) override { Status.push_back(Text); }
    void ConversationBusy(bool Busy) override { IsBusy = Busy; }
    void GroupCounted(TGrpInfo& Group) override { Counted.push_back(Group.Name); }
    void AllCountsDone() override { ++CountRunsDone; }
    // Each call uses up one entry, and null tells the caller that the selection is at its end. A
    // second run needs Selection filled again.
    TGrpInfo* NextSelectedGroup() override
    {
        if (Selection.empty())
            return nullptr;
        TGrpInfo* g = Selection.front();
        Selection.erase(Selection.begin());
        return g;
    }
    void ListStarted() override { ++ListsStarted; }
    void ListGrew() override { ++Growths; }
    // Names are copied so that they can be read after the groups are gone. The set has no fixed
    // order, so neither has Removed when several groups go at once.
    void RemovingGroups(const std::unordered_set<const TGrpInfo*>& Groups) override
    {
        for (const TGrpInfo* g : Groups)
            Removed.push_back(g->Name);
    }
    void StartUpdateTimer(int32_t IntervalMs) override { TimerMs = IntervalMs; }
    void StopUpdateTimer() override { TimerMs = 0; }
    bool ProgramClosing() override { return Closing; }

    std::vector<std::string> Status;
    std::vector<std::string> Counted;
    std::vector<std::string> Removed;
    std::vector<TGrpInfo*> Selection;
    bool IsBusy = false;
    bool Closing = false;
    int CountRunsDone = 0;
    int ListsStarted = 0;
    int Growths = 0;
    // -1 means that the timer was never touched, 0 that it was stopped; otherwise this is the last
    // interval asked for.
    int32_t TimerMs = -1;
};

// A groups model of a profile whose newsrc sits in a fresh data folder.
class TConversationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartIn(dir_);
        Profile.Alias = "srv";
        Profile.NewsRC = dir_.File("srv.newsrc");
    }
    void OpenWith(const std::string& newsrc)
    {
        dir_.Write("srv.newsrc", newsrc);
        Groups.OpenServer(Profile);
    }
    // The group still belongs to Groups, so the pointer is good only while the group stays in
    // AllGroups. An unknown name gives null.
    TGrpInfo* Find(const std::string& name)
    {
        for (auto& g : Groups.AllGroups)
            if (g->Name == name)
                return g.get();
        return nullptr;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (auto& g : Groups.AllGroups)
            out.push_back(g->Name);
        return out;
    }

    // Declared first and so destroyed last: the folder outlasts the model that works on its files.
    TTempDir dir_;
    TFakeBoxes boxes_;
    TProfile Profile;
    TGroupsModel Groups{nullptr};
    TConnectionPool Pool;
    TRecordingConversationHost Host;
};
