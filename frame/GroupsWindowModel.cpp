// The groups window's life, views, status and the calls of its parts.
//
// The sort state is one per window, not one for the program: two groups
// windows of different servers then never flip each other's direction, and
// a new window no longer resets the order another one shows.
#include "frame/GroupsWindowModel.h"

#include "frame/ConnectionPool.h"
#include "frame/GroupsWindowHost.h"
#include "model/CacheBox.h"
#include "model/Settings.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/MessageBoxes.h"

#include <algorithm>
#include <exception>

// Keeps the window in step with its data: the host draws, the view holds the rows, groups_ holds
// the records and conversation_ talks to the server. OpenServer fills the window, CloseQuery
// decides whether it may go, and in between the parts call back here as groups, counts and lists
// change. Those callbacks update the view first and then tell the host the new row count, an order
// that new code must keep. The command table is built on the first call and shared from then on.
const std::vector<TGroupsAction>& GroupsActions()
{
    using C = TGroupsCommand;
    static const std::vector<TGroupsAction> actions = {
        {C::Post, "acgPost", "Post to Newgroup(s)", "Ctrl+P"},
        {C::Find, "acgFind", "Find", "F2"},
        {C::FindAgain, "acgFindAgain", "Find Again", "F3"},
        {C::Xpat, "acgXPAT", "XPAT Search", "Ctrl+F2"},
        {C::Copy, "acgCopy", "Copy to Clipboard", ""},
        {C::Subscribe, "acgSubs", "Subscribe", "="},
        {C::Unsubscribe, "acgUnSubs", "Unsubscribe", "-"},
        {C::CatchUp, "acgCatchUp", "Catch Up", "F8"},
        {C::ClearKeep, "acgClearKeep", "Clear Keep", "F9"},
        {C::ClearReadKeep, "acgUnCatchUp", "Clear Read and Keep", "Ctrl+F9"},
        {C::MsgCount, "acgMsgCount", "Get Message Count", "F5"},
        {C::AllMsgCount, "acgAllMsgCount", "Get All Message Counts", "Ctrl+F5"},
        {C::ListNew, "acgListNew", "Get New Groups", "F6"},
        {C::ListAll, "acgListAll", "Get Entire Newsgroup List", ""},
        {C::NewFolder, "acgNewFolder", "New Subscription Folder", "Alt+Ins"},
        {C::ReloadFolders, "acgReloadDovraRC", "Reload Subscription Folders", ""},
        {C::HideEmpty, "acgHideEmpty", "Hide Empty Groups", ""},
        {C::ShowFolders, "acgShowFolders", "Show subscription folders", ""},
        {C::SwitchTab, "acgSwitchTab", "Switch Subscribed/All", "F4"},
        {C::ExpandAll, "acgExpandAll", "Expand All Folders", "]"},
        {C::CollapseAll, "acgCollapseAll", "Collapse All Folders", "["},
        {C::NextGroup, "acgNextGroup", "Goto Next Group", "/"},
        {C::PrevFolder, "acgPrevFolder", "Goto Prev Folder", ";"},
        {C::NextFolder, "acgNextFolder", "Goto Next Folder", "'"},
        {C::OpenSpecial, "miOpen", "Open &Special...\tCtrl+Enter", ""},
        {C::OpenReload, "miReload", "Reload Read Articles\tShift+Enter", ""},
        {C::OpenOffline, "miOffline", "Open &Offline...\tAlt+Enter", ""},
        {C::RenameFolder, "miRename", "&Rename", ""},
        {C::EditRead, "miEditRead", "&Edit read", ""},
        {C::AddGroups, "miAdd", "&Add group manually", "Ins"},
        {C::Delete, "miDel", "&Delete", "Del"},
    };
    return actions;
}

TGroupsWindowModel::TGroupsWindowModel(IGroupsWindowHost& Host, IGroupsWindowOpener& Opener,
                                       TConnectionPool& Pool)
    : host_(Host), opener_(Opener), pool_(Pool), groups_(this), conversation_(groups_, Pool, *this)
{
}

TGroupsWindowModel::~TGroupsWindowModel() = default;

void TGroupsWindowModel::OpenServer(TProfile& Profile)
{
    // Set before the first RebuildRows, so that the first rows already follow the user's setting.
    view_.HideEmpty = Settings.HideEmptyGroups;
    groups_.OpenServer(Profile);
    host_.ShowViewOptions(view_.HideEmpty, view_.ShowFolders);
    RebuildRows(0);
    host_.SetRowCount(TGroupsTab::All, view_.RowCount(TGroupsTab::All));
    host_.ShowTab(view_.Tab());
    ShowStatus({});
    conversation_.RestartUpdateTimer();
    // A server without any known groups gets the offer to fetch the full list, which asks the user
    // first. Counting is started only when there are groups and the setting wants it.
    if (groups_.AllGroups.empty())
        ListCommand(true);
    else if (Settings.AutoGetMsgCounts)
        AllMsgCount(true);
}

// Returning true lets the window close and leaves both closing flags set. Each refusal goes
// through refuse, which clears them again so that the window can go on working.
bool TGroupsWindowModel::CloseQuery()
{
    closing_ = true;
    conversation_.Closing = true;
    auto refuse = [this] {
        closing_ = false;
        conversation_.Closing = false;
        return false;
    };
    if (!groups_.Profile)
        return true;
    // When the whole program is closing, this window does not close the articles windows itself.
    // Otherwise one of them refusing to close keeps this window open too.
    if (!opener_.ProgramClosing() && !opener_.CloseArticlesWindows(*groups_.Profile))
        return refuse();
    conversation_.Disconnect();
    if (!opener_.IgnoreNewsrcChanges()) {
        try {
            groups_.SaveNewsRC(false);
        } catch (const std::exception& e) {
            // A newsrc that cannot be written (read-only, say) keeps the
            // window open, so nothing is lost.
            ShowError(e.what());
            return refuse();
        }
    }
    // Reached only once saving has succeeded or was not wanted, so a refused close keeps the
    // pool's idle connections.
    pool_.DropIdleConnections(*groups_.Profile);
    return true;
}

// Gives text such as "1200 total. 35 subscribed.", counted afresh from the lists at each call.
std::string TGroupsWindowModel::DefaultStatus() const
{
    return std::to_string(groups_.AllGroups.size()) + " total. " + std::to_string(groups_.Subscribed.size()) +
           " subscribed.";
}

// Empty text stands for the default, so callers pass {} to reset the line or refresh its totals.
void TGroupsWindowModel::ShowStatus(const std::string& Text)
{
    host_.ShowStatus(Text.empty() ? DefaultStatus() : Text);
}

void TGroupsWindowModel::NewsrcDirtyChanged(bool Dirty)
{
    host_.NewsrcDirtyChanged(Dirty);
}

void TGroupsWindowModel::SubscribedRowsChanged()
{
    RebuildRows(0);
}

void TGroupsWindowModel::GroupAdded(TGrpInfo& Group)
{
    // The view takes the group in first, since the count passed to the host is read from the view.
    view_.GroupAdded(Group);
    host_.SetRowCount(TGroupsTab::All, view_.RowCount(TGroupsTab::All));
}

// Rebuilds the subscribed rows and reports their number even while the other tab is showing.
// Expand is handed on to the view.
void TGroupsWindowModel::RebuildRows(int Expand)
{
    view_.RebuildSubscribedRows(Expand);
    host_.SetRowCount(TGroupsTab::Subscribed, view_.RowCount(TGroupsTab::Subscribed));
    // Row 0 is focused only when nothing has the focus and a row exists; a focus the host has kept
    // is left alone.
    if (host_.FocusedRow(TGroupsTab::Subscribed) < 0 && view_.RowCount(TGroupsTab::Subscribed) > 0)
        host_.FocusRow(TGroupsTab::Subscribed, 0);
}

void TGroupsWindowModel::UpdateRowCounts()
{
    host_.SetRowCount(TGroupsTab::Subscribed, view_.RowCount(TGroupsTab::Subscribed));
    host_.SetRowCount(TGroupsTab::All, view_.RowCount(TGroupsTab::All));
}

void TGroupsWindowModel::RedrawGroup(const TGrpInfo& Group)
{
    // Looks only at the tab showing. A negative row means the group has no row there, for example
    // because of a filter, and there is nothing to repaint.
    const int32_t row = view_.RowOfGroup(view_.Tab(), &Group);
    if (row >= 0)
        host_.RedrawRows(view_.Tab(), row, row);
}

int32_t TGroupsWindowModel::Focused() const
{
    return host_.FocusedRow(view_.Tab());
}

// Asking for the tab already showing does nothing. Otherwise the new tab's rows and focus are
// settled before ShowTab brings it up.
void TGroupsWindowModel::SetTab(TGroupsTab Tab)
{
    if (view_.Tab() == Tab)
        return;
    view_.SetTab(Tab);
    if (Tab == TGroupsTab::Subscribed) {
        RebuildRows(0);
    } else {
        host_.SetRowCount(TGroupsTab::All, view_.RowCount(TGroupsTab::All));
        if (host_.FocusedRow(TGroupsTab::All) < 0 && view_.RowCount(TGroupsTab::All) > 0)
            host_.FocusRow(TGroupsTab::All, 0);
    }
    host_.ShowTab(Tab);
    // The filter's count is shown even during a request, but the default text waits until the
    // conversation is idle, so it does not overwrite that request's status.
    if (Tab == TGroupsTab::All && view_.Filtered())
        ShowStatus(std::to_string(view_.FilteredGroups().size()) + " filtered.");
    else if (!conversation_.Busy())
        ShowStatus({});
}

void TGroupsWindowModel::FilterChanged(const std::string& Text, bool MatchStart)
{
    // The filter is applied first, because the row count, the panel's state and the status text
    // below are all read from its result.
    view_.SetFilter(Text, MatchStart);
    host_.SetRowCount(TGroupsTab::All, view_.RowCount(TGroupsTab::All));
    host_.ShowFilter(Text, view_.Filtered());
    if (view_.Filtered())
        ShowStatus(std::to_string(view_.FilteredGroups().size()) + " filtered.");
    else
        ShowStatus({});
}

void TGroupsWindowModel::ClearFilter()
{
    // Without an active filter nothing is touched. Otherwise the text is emptied while the choice
    // to match at the start is kept.
    if (view_.Filtered())
        FilterChanged({}, view_.MatchStart());
}

// ---- the conversation's calls

void TGroupsWindowModel::ConversationBusy(bool Busy)
{
    host_.SetBusyCursor(Busy);
}

void TGroupsWindowModel::GroupCounted(TGrpInfo& Group)
{
    RedrawGroup(Group);
}

void TGroupsWindowModel::AllCountsDone()
{
    // Hidden empty groups and the folders' sums follow the new counts.
    RebuildRows(0);
}

TGrpInfo* TGroupsWindowModel::NextSelectedGroup()
{
    // Goes on from where the MsgCount command or the previous call left the walk.
    return WalkNext(countWalk_, false);
}

void TGroupsWindowModel::ListStarted()
{
    SetTab(TGroupsTab::All);
    // Lifted before the rows are counted, so the focus goes to the last row of the whole list and
    // not of a filtered part.
    ClearFilter();
    const int32_t rows = view_.RowCount(TGroupsTab::All);
    if (rows > 0)
        host_.FocusRow(TGroupsTab::All, rows - 1);
}

void TGroupsWindowModel::ListGrew()
{
    host_.SetRowCount(TGroupsTab::All, view_.RowCount(TGroupsTab::All));
}

void TGroupsWindowModel::RemovingGroups(const std::unordered_set<const TGrpInfo*>& Gone)
{
    // The view drops its pointers to these groups before the host hears the smaller counts and can
    // ask for rows again.
    view_.RemoveGroups(Gone);
    UpdateRowCounts();
}

void TGroupsWindowModel::StartUpdateTimer(int32_t IntervalMs)
{
    host_.StartUpdateTimer(IntervalMs);
}

void TGroupsWindowModel::StopUpdateTimer()
{
    host_.StopUpdateTimer();
}

bool TGroupsWindowModel::ProgramClosing()
{
    return opener_.ProgramClosing();
}

// ---- requests

void TGroupsWindowModel::ListCommand(bool Full)
{
    if (conversation_.Busy())
        return;
    // Only the full list is confirmed; fetching new groups starts at once. Any answer but Yes
    // cancels.
    if (Full && Boxes().MessageDlg("Retrieve entire list of newsgroups from the server?\r\n(This may take a while)",
                                   TMsgDlgType::Confirmation, mbYesNoCancel) != mrYes)
        return;
    conversation_.FetchList(Full);
}

void TGroupsWindowModel::AllMsgCount(bool Forced)
{
    // Keeps a second request from starting over a running one. Forced is true for the command and
    // on opening, false for a timer tick.
    if (groups_.Subscribed.empty() || conversation_.Busy())
        return;
    // A timer tick without an open connection runs nothing and leaves the
    // view alone.
    conversation_.CountAll(Forced);
    if (conversation_.Busy())
        SetTab(TGroupsTab::Subscribed);
}

void TGroupsWindowModel::UpdateTimerTick()
{
    AllMsgCount(false);
}

void TGroupsWindowModel::RestartUpdateTimer()
{
    conversation_.RestartUpdateTimer();
}

// For a forced request the key only offers to cut the connection, and the window stays open
// whatever the answer. Otherwise it disconnects without asking and closes the window, unless an
// articles window of this profile is open.
void TGroupsWindowModel::EscapePressed()
{
    if (conversation_.Busy() && conversation_.Forced()) {
        if (Boxes().MessageDlg("Kill Socket?", TMsgDlgType::Confirmation, mbYesNoCancel) == mrYes)
            conversation_.Disconnect();
        return;
    }
    conversation_.Disconnect();
    if (!groups_.Profile || !opener_.ArticlesWindowOpen(*groups_.Profile))
        host_.CloseWindow();
}

// With OpenNext the work passes to AfterGroupLeft; otherwise only this group's count is brought up
// to date.
void TGroupsWindowModel::GroupLeft(TGrpInfo& Group, bool OpenNext)
{
    if (OpenNext)
        AfterGroupLeft(Group);
    else
        conversation_.Recount(Group);
}

// ---- removing groups

void TGroupsWindowModel::FreeGroups(const std::unordered_set<const TGrpInfo*>& Gone)
{
    if (Gone.empty())
        return;
    // The conversation and the view must let go first, because the erase below destroys the
    // records that AllGroups owns. After it the pointers in Gone may no longer be followed.
    for (const TGrpInfo* g : Gone)
        conversation_.Forget(*g);
    view_.RemoveGroups(Gone);
    auto& all = groups_.AllGroups;
    all.erase(std::remove_if(all.begin(), all.end(), [&](const auto& g) { return Gone.count(g.get()) != 0; }),
              all.end());
}

// Looks on disk for the group's .hdr file, using the cache file name with its extension swapped.
// Without a profile there is no host to build a path from, so the answer is false.
bool TGroupsWindowModel::HasCacheIndex(const TGrpInfo& Group) const
{
    if (!groups_.Profile)
        return false;
    std::string path = CacheFileName(groups_.Profile->Host, Group.Name);
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot counts as an extension only after the last slash: "a.b/c.dat" becomes "a.b/c", while
    // "a.b/c" keeps its folder name whole. Both then lead to "a.b/c.hdr".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.erase(dot);
    return FileExists(path + ".hdr");
}
