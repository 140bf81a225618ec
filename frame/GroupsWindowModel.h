#pragma once
// A server's groups window without its widgets: the two views and their
// rows, the server conversation, the group and folder commands, sorting,
// find, the walk over the selected groups and the moves to the next group
// with news. The form shows rows by index and forwards its events here as
// named commands; the model tells it through IGroupsWindowHost, and reaches
// articles windows and the composer through IGroupsWindowOpener.
#include "frame/GroupSort.h"
#include "frame/GroupsConversation.h"
#include "frame/GroupsModel.h"
#include "frame/GroupsView.h"
#include "frame/GroupsWindowOpener.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class IGroupsWindowHost;
class TConnectionPool;

// A drag of groups out of either list carries GetSelectedGroups' text under
// this type of ours and as plain text; the composer's newsgroups box takes it.
inline constexpr const char* kGroupsDragMimeType = "application/x-dovra-groups";

// The window's commands, named after their actions (keys.ini and the popup
// settings use the names).
enum class TGroupsCommand : uint8_t {
    Post,           // acgPost
    Find,           // acgFind (the form shows its find box)
    FindAgain,      // acgFindAgain
    Xpat,           // acgXPAT
    Copy,           // acgCopy
    Subscribe,      // acgSubs
    Unsubscribe,    // acgUnSubs
    CatchUp,        // acgCatchUp
    ClearKeep,      // acgClearKeep
    ClearReadKeep,  // acgUnCatchUp
    MsgCount,       // acgMsgCount
    AllMsgCount,    // acgAllMsgCount
    ListNew,        // acgListNew
    ListAll,        // acgListAll
    NewFolder,      // acgNewFolder
    ReloadFolders,  // acgReloadDovraRC
    HideEmpty,      // acgHideEmpty
    ShowFolders,    // acgShowFolders
    SwitchTab,      // acgSwitchTab
    ExpandAll,      // acgExpandAll
    CollapseAll,    // acgCollapseAll
    NextGroup,      // acgNextGroup
    PrevFolder,     // acgPrevFolder
    NextFolder,     // acgNextFolder
    OpenSpecial,    // miOpen
    OpenReload,     // miReload
    OpenOffline,    // miOffline
    RenameFolder,   // miRename
    EditRead,       // miEditRead
    AddGroups,      // miAdd
    Delete,         // miDel
    Count_
};

struct TGroupsAction {
    TGroupsCommand Command;
    const char* Name;
    const char* Caption;
    const char* DefaultKey; // as the shortcut texts spell it; empty for none
};
// Every command with its action name, caption and default key.
const std::vector<TGroupsAction>& GroupsActions();

// Modifier keys held at a click, a key or a drop.
struct TKeyMods {
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
};

// What the popup menu and the actions show.
struct TGroupsCommandState {
    bool Enabled = false;
    bool Checked = false;
    std::string Caption; // empty: the action's own caption
};

// One walk over the selected groups; a selected folder stands for its groups.
struct TSelectionWalk {
    TGrpCat* Folder = nullptr; // the folder whose groups are handed out
    int32_t Row = -1;
    int32_t Member = -1;
};

class TGroupsWindowModel final : private IGroupsConversationHost, public IGroupsModelHost {
public:
    TGroupsWindowModel(IGroupsWindowHost& Host, IGroupsWindowOpener& Opener, TConnectionPool& Pool);
    ~TGroupsWindowModel() override;
    TGroupsWindowModel(const TGroupsWindowModel&) = delete;
    TGroupsWindowModel& operator=(const TGroupsWindowModel&) = delete;

    // Reads the profile's files, builds the views and starts the first
    // request: the whole list for a server without groups, else the counts
    // when AutoGetMsgCounts is on.
    void OpenServer(TProfile& Profile);
    // The close check: articles windows of the server close first (unless
    // the program is shutting down); false keeps the window open. Then the
    // connection goes, the newsrc is written (unless changes are ignored;
    // a failed write keeps the window open with the error box), and the
    // server's idle connections are dropped.
    bool CloseQuery();
    // The close check runs: its articles windows close without their
    // questions.
    bool Closing() const { return closing_; }

    // The calls of the groups model (its host).
    void NewsrcDirtyChanged(bool Dirty) override;
    void ShowStatus(const std::string& Text) override;
    void SubscribedRowsChanged() override;
    void GroupAdded(TGrpInfo& Group) override;

    // Commands.
    void Execute(TGroupsCommand Command, TKeyMods Mods = {});
    TGroupsCommandState CommandState(TGroupsCommand Command) const;
    // The popup's and the actions' states, refreshed before a key or mouse
    // press in the lists and when the popup opens.
    std::vector<TGroupsCommandState> UpdateMenu() const;

    // Events of the lists.
    // Double-click or Enter: opens the focused group, or opens or shuts
    // the focused folder.
    void OpenFocused(TKeyMods Mods);
    // The icon left of a caption: a folder opens or shuts, a group's
    // subscription toggles.
    void IconClicked(int32_t Row);
    // A column header: sorts by name, unread or total count.
    void ColumnClicked(TGroupsTab View, int32_t Column, TKeyMods Mods);
    // The focused row of the subscribed view dropped on Target.
    void Drop(int32_t Target, TKeyMods Mods);
    // The in-place editor of the read cell closed with OK.
    void ReadEdited(int32_t Row, const std::string& Text);
    // Type-ahead: the first row from Start whose name starts with Text (any
    // case), wrapping when asked; -1 when none.
    int32_t FindRowByPrefix(std::string_view Text, int32_t Start, bool Wrap) const;
    // The find box: the next row below the focused one whose group name
    // holds Text (any case), looking into folders; beeps when none.
    void FindText(const std::string& Text);
    // The filter box changed (typing or the "[" button); Clear lifts it.
    void FilterChanged(const std::string& Text, bool MatchStart);
    void ClearFilter();
    // Esc (not in the filter box).
    void EscapePressed();
    // The count timer fired.
    void UpdateTimerTick();
    // The settings dialog closed.
    void RestartUpdateTimer();

    // Entry points for other windows.
    // Opens a group by name in mode New, adding it when unknown.
    void OpenGroupByName(const std::string& Name);
    // An articles window left a group: with OpenNext its unread count is
    // worked out and the next group with news opened, otherwise the group
    // is counted again when an idle connection is open.
    void GroupLeft(TGrpInfo& Group, bool OpenNext);
    void AfterGroupLeft(TGrpInfo& Group);
    // The selected groups' names joined by "," (the drag payload too), and
    // how many there are.
    int32_t GetSelectedGroups(std::string& Groups);

    // Selection walk of the commands.
    TGrpInfo* FirstSelectedGroup(bool MoveOn);
    TGrpInfo* NextSelectedGroup(bool MoveOn);

    // Subscribes (+1), unsubscribes (-1) or toggles (0) one group.
    void doSubscribe(TGrpInfo& Group, int How);
    TGrpInfo& AddNewGroup(const std::string& Name);
    // Removes the selected rows' groups (not those an articles window shows)
    // and dissolves selected folders.
    void DeleteGroups();

    // Reads.
    TGroupsModel& Groups() { return groups_; }
    const TGroupsModel& Groups() const { return groups_; }
    const TGroupsView& View() const { return view_; }
    TGroupsTab Tab() const { return view_.Tab(); }
    const TGroupSortState& SortState() const { return sort_; }
    const TGroupsConversation& Conversation() const { return conversation_; }
    bool FoldersShown() const { return view_.ShowFolders; }
    // The text of the status line when nothing else is shown.
    std::string DefaultStatus() const;

private:
    // IGroupsConversationHost
    void ConversationStatus(const std::string& Text) override { ShowStatus(Text); }
    void ConversationBusy(bool Busy) override;
    void GroupCounted(TGrpInfo& Group) override;
    void AllCountsDone() override;
    TGrpInfo* NextSelectedGroup() override;
    void ListStarted() override;
    void ListGrew() override;
    void RemovingGroups(const std::unordered_set<const TGrpInfo*>& Groups) override;
    void StartUpdateTimer(int32_t IntervalMs) override;
    void StopUpdateTimer() override;
    bool ProgramClosing() override;

    TGrpInfo* WalkNext(TSelectionWalk& Walk, bool MoveOn);
    void SetTab(TGroupsTab Tab);
    void RebuildRows(int Expand);
    void UpdateRowCounts();
    void RedrawGroup(const TGrpInfo& Group);
    void GroupCommand(TGroupsCommand Command);
    void OpenFocusedIn(TGroupOpenMode Mode);
    void Open(TGrpInfo& Group, TGroupOpenMode Mode);
    void ListCommand(bool Full);
    void AllMsgCount(bool Forced);
    void AddGroupsByHand();
    void ConfirmDelete();
    void NewFolder();
    void RenameFolder();
    void EditRead();
    void Post();
    void Copy();
    void ExpandRow(int32_t Row);
    void CollapseRow(int32_t Row);
    void ToggleFolder(int32_t Row);
    // Navigation: "Goto Next Group", "Goto Next Folder", "Goto Prev Folder".
    void GotoNext(TGroupsCommand Command);
    void FreeGroups(const std::unordered_set<const TGrpInfo*>& Gone);
    bool HasCacheIndex(const TGrpInfo& Group) const;
    int32_t Focused() const;

    IGroupsWindowHost& host_;
    IGroupsWindowOpener& opener_;
    TConnectionPool& pool_;
    TGroupsModel groups_;
    TGroupsView view_{groups_};
    TGroupsConversation conversation_;
    TGroupSortState sort_; // one per window: see GroupsWindowModel.cpp
    TSelectionWalk commandWalk_;
    TSelectionWalk countWalk_;
    std::string findText_;
    bool closing_ = false;
};

// A read field as the user may type it: numbers and ranges a-b (a <= b)
// joined by commas, blanks around them allowed; a 0 item marks the killed
// part. The empty text is valid.
bool IsValidRangeList(std::string_view Text);
