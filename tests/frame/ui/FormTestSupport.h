#pragma once
// What the window tests share: a data folder with the start-up state over
// it, boxes that answer from a queue, and a main window that records what
// the groups window asks it to open.
#include "frame/GroupsWindowOpener.h"
#include "model/GroupRecords.h"
#include "model/Startup.h"
#include "platform/IniFile.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

inline void StartFormsIn(const TTempDir& dir)
{
    IniFile::ForgetAll();
    TStartupOptions o;
    o.Args = {"/d:" + dir.Path()};
    o.SystemShortDateFormat = "dd/MM/yy";
    InitStartup(o);
}

class TRecordingGroupsOpener final : public IGroupsWindowOpener {
public:
    void OpenGroupWindow(TProfile&, TGrpInfo& Group, TGroupOpenMode Mode) override
    {
        Opened.push_back(Group.Name + "/" + std::to_string(int(Mode)));
    }
    void NewPost(TProfile&, const std::string& Groups) override { Posts.push_back(Groups); }
    bool IsGroupShown(const TProfile&, const TGrpInfo&) override { return false; }
    bool ArticlesWindowOpen(const TProfile&) override { return false; }
    bool CloseArticlesWindows(const TProfile&) override { return true; }
    bool ProgramClosing() override { return false; }
    bool IgnoreNewsrcChanges() override { return false; }

    std::vector<std::string> Opened;
    std::vector<std::string> Posts;
};
