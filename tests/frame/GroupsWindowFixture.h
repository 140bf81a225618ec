/*
 * Tests send commands to a real groups window model and read the effects back from two recording
 * fakes, from the model's own state and from helpers that turn rows into short captions. SetUp
 * runs first, because it starts the data folder and fills the profile; Open then writes the newsrc
 * and folder files and hands that profile to the model. The window fake keeps row count, focus and
 * selection per tab, so what the model asks about them is answered from what the model or the test
 * stored before. RowOf and Focus look a caption up in the model's current tab, so switching tabs
 * changes what they find.
 */
#pragma once
// A groups window model over a fresh data folder, with a window that keeps
// focus and selection as a list view does and a main window that records
// what it is asked to open.
#include "frame/ConnectionPool.h"
#include "frame/GroupRows.h"
#include "frame/GroupsWindowHost.h"
#include "frame/GroupsWindowModel.h"
#include "model/Settings.h"
#include "tests/frame/FrameTestSupport.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class TFakeGroupsWindow final : public IGroupsWindowHost {
public:
    struct TList {
        int32_t Count = 0;
        int32_t Focus = -1;
        std::set<int32_t> Selected;
    };
    void SetRowCount(TGroupsTab View, int32_t Count) override
    {
        TList& l = lists[int(View)];
        l.Count = Count;
        // A shrinking list pulls the focus back to its last row: focus 4 with a new count of 3
        // becomes 2, and a count of 0 gives -1, meaning no focus.
        if (l.Focus >= Count)
            l.Focus = Count - 1;
        // Drops the selected rows at or past the new end. With {1, 3, 5} and a count of 3 only row
        // 1 stays, so SelectedCount never includes rows that are gone.
        l.Selected.erase(l.Selected.lower_bound(Count), l.Selected.end());
    }
    void RedrawRows(TGroupsTab, int32_t, int32_t) override { ++Redraws; }
    int32_t FocusedRow(TGroupsTab View) override { return lists[int(View)].Focus; }
    void FocusRow(TGroupsTab View, int32_t Row) override
    {
        TList& l = lists[int(View)];
        l.Focus = Row;
        // Moving the focus replaces the whole selection, as a plain click in a list does.
        // SetSelected, in contrast, changes one row and leaves the focus alone.
        l.Selected = {Row};
    }
    bool IsSelected(TGroupsTab View, int32_t Row) override { return lists[int(View)].Selected.count(Row) != 0; }
    void SetSelected(TGroupsTab View, int32_t Row, bool On) override
    {
        if (On)
            lists[int(View)].Selected.insert(Row);
        else
            lists[int(View)].Selected.erase(Row);
    }
    int32_t SelectedCount(TGroupsTab View) override { return int32_t(lists[int(View)].Selected.size()); }
    void ShowTab(TGroupsTab View) override { Shown = View; }
    void ShowFilter(const std::string& Text, bool Active) override
    {
        FilterBox = Text;
        FilterActive = Active;
    }
    void SetSortIndicator(TGroupsTab View, int32_t Column, bool Ascending) override
    {
        // One number holds column and direction: column 2 is stored as 2 when ascending and as -12
        // when descending. The offset of 10 keeps column 0 distinct too, as 0 and -10.
        Arrows[int(View)] = Ascending ? Column : -Column - 10;
    }
    void ShowViewOptions(bool, bool) override {}
    void ShowStatus(const std::string& Text) override { Status = Text; }
    void SetBusyCursor(bool Busy) override { BusyCursor = Busy; }
    void NewsrcDirtyChanged(bool Dirty) override { SaveNewsrcEnabled = Dirty; }
    void StartUpdateTimer(int32_t Ms) override { TimerMs = Ms; }
    void StopUpdateTimer() override { TimerMs = 0; }
    void CopyToClipboard(const std::string& Text) override { Clipboard = Text; }
    void CloseWindow() override { ++Closes; }

    // Selects these rows (the first one focused).
    void Select(TGroupsTab View, std::vector<int32_t> rows)
    {
        TList& l = lists[int(View)];
        l.Selected = std::set<int32_t>(rows.begin(), rows.end());
        // The focus follows the order given, not the lowest row: {3, 0} focuses row 3. An empty
        // list clears both selection and focus.
        l.Focus = rows.empty() ? -1 : rows.front();
    }

    // Indexed by the tab's enum value, Subscribed being 0.
    TList lists[2];
    TGroupsTab Shown = TGroupsTab::Subscribed;
    std::string FilterBox;
    bool FilterActive = false;
    std::map<int, int32_t> Arrows;
    std::string Status;
    std::string Clipboard;
    bool BusyCursor = false;
    bool SaveNewsrcEnabled = false;
    // The start value -1 tells a timer that was never touched from a stopped one, which leaves 0.
    int32_t TimerMs = -1;
    int Closes = 0;
    int Redraws = 0;
};

class TFakeOpener final : public IGroupsWindowOpener {
public:
    void OpenGroupWindow(TProfile&, TGrpInfo& Group, TGroupOpenMode Mode) override
    {
        // The mode is kept as its number, so a group g1 opened in mode 5 is recorded as "g1/5".
        Opened.push_back(Group.Name + "/" + std::to_string(int(Mode)));
    }
    void NewPost(TProfile&, const std::string& Groups) override { Posts.push_back(Groups); }
    bool IsGroupShown(const TProfile&, const TGrpInfo& Group) override { return Shown.count(Group.Name) != 0; }
    bool ArticlesWindowOpen(const TProfile&) override { return !Shown.empty(); }
    bool CloseArticlesWindows(const TProfile&) override
    {
        // The callback runs before the answer is returned, so a test can look at the model while
        // its close is still under way.
        if (OnCloseArticles)
            OnCloseArticles();
        return !Refuse;
    }
    bool ProgramClosing() override { return false; }
    bool IgnoreNewsrcChanges() override { return Ignore; }

    std::vector<std::string> Opened;
    std::vector<std::string> Posts;
    std::set<std::string> Shown;
    bool Refuse = false;
    bool Ignore = false;
    std::function<void()> OnCloseArticles;
};

class TGroupsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartIn(dir_);
        // Settings lives outside the fixture, so a value changed by one test would carry over to
        // the next without this reset.
        Settings = TSettings();
        Settings.UpdateCountInterval = 0;
        Profile.Alias = "srv";
        Profile.Host = "127.0.0.1";
        Profile.Port = 1; // nothing listens: no request gets far
        Profile.NewsRC = dir_.File("srv.newsrc");
    }
    // Opens the window on these files (lines joined with CR LF).
    void Open(const std::vector<std::string>& newsrc, const std::vector<std::string>& folders = {})
    {
        auto join = [](const std::vector<std::string>& lines) {
            std::string s;
            for (const auto& l : lines)
                s += l + "\r\n";
            return s;
        };
        dir_.Write("srv.newsrc", join(newsrc));
        // The folder file is written only when folders are given. A second Open in the same test
        // without them does not replace the file from the first.
        if (!folders.empty())
            dir_.Write("srv.Dovrarc", join(folders));
        Model.OpenServer(Profile);
    }
    // The captions of a view's rows; folder rows in brackets, "+" when open.
    std::vector<std::string> Rows(TGroupsTab tab) const
    {
        std::vector<std::string> out;
        const TGroupsView& v = Model.View();
        for (int32_t r = 0; r < v.RowCount(tab); ++r) {
            // Folder rows are looked for in the Subscribed tab only; a null answer there means the
            // row holds a group.
            if (const TGrpCat* f = tab == TGroupsTab::Subscribed ? v.FolderAt(r) : nullptr)
                out.push_back("[" + f->Name + (f->Expanded ? "+" : "") + "]");
            else
                out.push_back(v.GroupAt(tab, r)->Name);
        }
        return out;
    }
    std::vector<std::string> SubRows() const { return Rows(TGroupsTab::Subscribed); }
    TGrpInfo* Group(const std::string& name)
    {
        // The name must match exactly, and the result is null when no group has it. AllGroups owns
        // the object, so the pointer must not be used after that group is deleted.
        for (auto& g : Model.Groups().AllGroups)
            if (g->Name == name)
                return g.get();
        return nullptr;
    }
    int32_t RowOf(const std::string& caption) const
    {
        auto rows = Rows(Model.Tab());
        // The caption includes the open mark: "[F1]" is no longer found once the folder shows as
        // "[F1+]". A caption that is not shown gives -1.
        auto it = std::find(rows.begin(), rows.end(), caption);
        return it == rows.end() ? -1 : int32_t(it - rows.begin());
    }
    void Focus(const std::string& caption) { Window.FocusRow(Model.Tab(), RowOf(caption)); }
    std::string Focused() const
    {
        auto rows = Rows(Model.Tab());
        int32_t f = Window.lists[int(Model.Tab())].Focus;
        return f >= 0 && size_t(f) < rows.size() ? rows[size_t(f)] : "";
    }

    TTempDir dir_;
    TFakeBoxes boxes_;
    TProfile Profile;
    TConnectionPool Pool;
    TFakeGroupsWindow Window;
    TFakeOpener Opener;
    // Declared last because its constructor takes the three members above. Members are destroyed
    // in reverse order, so the model goes before the window, opener and pool it was given.
    TGroupsWindowModel Model{Window, Opener, Pool};
};
