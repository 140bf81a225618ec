// The groups window's commands: subscriptions, catch-up and clearing,
// opening groups, adding and deleting, folders, the read field, posting,
// copying, drag and drop, and the commands' enabled states.
#include "frame/GroupsWindowModel.h"

#include "frame/GroupsWindowHost.h"
#include "model/Settings.h"
#include "model/TextUtils.h"
#include "platform/MessageBoxes.h"
#include "platform/IniFile.h"
#include "platform/NameCheck.h"

#include <algorithm>

namespace {

// Carries out the groups window's commands on the group records, the folder tree and the rows
// shown. Execute asks CommandState whether a command is enabled and then hands it to one handler,
// which works on the focused row or the selection of the tab showing. Handlers that change data
// mark FoldersDirty or the newsrc dirty and then repaint or rebuild rows. AllGroups owns the
// records and Tree owns the folders; Subscribed, folder members and rows are plain pointers into
// them. Rows must therefore let go of a record before it is freed, and row indexes do not outlive
// a rebuild.
constexpr int32_t kMaxCrosspost = 10;

bool SameNameAnyCase(std::string_view a, std::string_view b)
{
    return SameTextAscii(a, b);
}

// Cuts the text at commas, trims each piece and drops empty ones, so " a.b, ,c.d," gives a.b and
// c.d. Repeated names are kept, and blank text gives an empty list.
std::vector<std::string> SplitNames(const std::string& text)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        // After a trailing comma from equals the text's length, which substr accepts and answers
        // with an empty piece.
        std::string_view item = std::string_view(text).substr(from, comma == std::string::npos ? std::string::npos
                                                                                              : comma - from);
        item = TrimBlankAndControl(item);
        if (!item.empty())
            out.emplace_back(item);
        if (comma == std::string::npos)
            return out;
        from = comma + 1;
    }
}

} // namespace

// Walks the text once with a single cursor shared by the two lambdas and accepts comma-separated
// numbers and ranges, with spaces around them. "1-120, 125" passes, while "5-3", "0-4", "1,,2" and
// "1," fail. The text itself is not changed, sorted or merged.
bool IsValidRangeList(std::string_view Text)
{
    const char* p = Text.data();
    const char* end = p + Text.size();
    auto blanks = [&] {
        while (p != end && *p == ' ')
            ++p;
    };
    // Returns false both when no digit stands at the cursor and when the number is too large.
    // Blanks on either side are consumed, so the caller next sees a dash, a comma or the end.
    auto number = [&](int64_t& n) {
        blanks();
        const char* start = p;
        n = 0;
        while (p != end && *p >= '0' && *p <= '9') {
            n = n * 10 + (*p - '0');
            // Tested after each digit, so n stays below about ten times the limit and the 64-bit
            // arithmetic cannot overflow, however many digits are typed.
            if (n > 2147483647)
                return false;
            ++p;
        }
        blanks();
        return p != start;
    };
    blanks();
    // An empty or blank list is valid, which is how the read field can be emptied.
    if (p == end)
        return true;
    for (;;) {
        int64_t a = 0, b = 0;
        if (!number(a))
            return false;
        if (p != end && *p == '-') {
            ++p;
            // Equal ends such as 7-7 are allowed. Zero is refused only as the start of a range; a
            // lone 0 passes.
            if (!number(b) || b < a || a == 0)
                return false;
        }
        if (p == end)
            return true;
        if (*p != ',')
            return false;
        // A comma has to be followed by another number, because the next pass fails when it finds
        // no digit.
        ++p;
    }
}

void TGroupsWindowModel::Execute(TGroupsCommand Command, TKeyMods Mods)
{
    using C = TGroupsCommand;
    // The state is asked anew at the moment of the command, so a shortcut pressed after focus or
    // selection changed cannot run a command that no longer applies.
    if (!CommandState(Command).Enabled)
        return;
    switch (Command) {
    case C::Post:
        Post();
        break;
    case C::Find:
        break; // the form shows its find box, which calls FindText
    case C::FindAgain:
        if (!findText_.empty())
            FindText(findText_);
        break;
    case C::Xpat:
        if (TGrpInfo* g = view_.GroupAt(view_.Tab(), Focused()))
            Open(*g, TGroupOpenMode::Xpat);
        break;
    case C::Copy:
        Copy();
        break;
    case C::Subscribe:
    case C::Unsubscribe:
    case C::CatchUp:
    case C::ClearKeep:
    case C::ClearReadKeep:
        GroupCommand(Command);
        break;
    case C::MsgCount:
        // Resetting the walk makes counting start from the beginning of the selection.
        // NextSelectedGroup later draws the following groups from the same countWalk_, so the
        // reset must come before the first WalkNext.
        countWalk_ = {};
        conversation_.CountSelection(WalkNext(countWalk_, false));
        break;
    case C::AllMsgCount:
        AllMsgCount(true);
        break;
    case C::ListNew:
        ListCommand(false);
        break;
    case C::ListAll:
        ListCommand(true);
        break;
    case C::NewFolder:
        NewFolder();
        break;
    case C::ReloadFolders:
        groups_.ReloadDovraRC();
        break;
    case C::HideEmpty:
        // The option lives in the view. Its check mark is refreshed and the rows are rebuilt, but
        // Settings is not touched here.
        view_.HideEmpty = !view_.HideEmpty;
        host_.ShowViewOptions(view_.HideEmpty, view_.ShowFolders);
        RebuildRows(0);
        break;
    case C::ShowFolders:
        view_.ShowFolders = !view_.ShowFolders;
        host_.ShowViewOptions(view_.HideEmpty, view_.ShowFolders);
        RebuildRows(0);
        break;
    case C::SwitchTab:
        SetTab(view_.Tab() == TGroupsTab::Subscribed ? TGroupsTab::All : TGroupsTab::Subscribed);
        break;
    case C::ExpandAll:
        // 1 asks the rebuild to open all folders and -1 to shut them; the other rebuilds pass 0.
        RebuildRows(1);
        break;
    case C::CollapseAll:
        RebuildRows(-1);
        break;
    case C::NextGroup:
    case C::PrevFolder:
    case C::NextFolder:
        GotoNext(Command);
        break;
    case C::OpenSpecial:
        OpenFocusedIn(TGroupOpenMode::Special);
        break;
    case C::OpenReload:
        OpenFocusedIn(TGroupOpenMode::Reload);
        break;
    case C::OpenOffline:
        OpenFocusedIn(TGroupOpenMode::Offline);
        break;
    case C::RenameFolder:
        RenameFolder();
        break;
    case C::EditRead:
        EditRead();
        break;
    case C::AddGroups:
        AddGroupsByHand();
        break;
    case C::Delete:
        ConfirmDelete();
        break;
    case C::Count_:
        break;
    }
}

// Starts from enabled and lets the switch narrow it, so a command without a case, such as CatchUp
// or AddGroups, stays enabled. Some commands need only a focused row, others exactly one selected
// row that is also a group or a folder.
TGroupsCommandState TGroupsWindowModel::CommandState(TGroupsCommand Command) const
{
    using C = TGroupsCommand;
    const TGroupsTab tab = view_.Tab();
    const int32_t focused = host_.FocusedRow(tab);
    // The host reports -1 when no row has the focus, so both ends of the range are checked.
    const bool hasFocus = focused >= 0 && focused < view_.RowCount(tab);
    const bool one = host_.SelectedCount(tab) == 1;
    const TGrpInfo* group = view_.GroupAt(tab, focused);
    const bool folder = tab == TGroupsTab::Subscribed && view_.FolderAt(focused);
    const bool subscribedView = tab == TGroupsTab::Subscribed;
    TGroupsCommandState s;
    s.Enabled = true;
    switch (Command) {
    case C::Subscribe:
    case C::Unsubscribe:
    case C::MsgCount:
    case C::Copy:
    case C::Post:
    case C::Delete:
        s.Enabled = hasFocus;
        break;
    case C::Xpat:
        s.Enabled = group != nullptr;
        break;
    case C::RenameFolder:
        s.Enabled = one && folder;
        break;
    case C::OpenSpecial:
    case C::EditRead:
        s.Enabled = one && group;
        break;
    case C::OpenReload:
        s.Enabled = one && group;
        // Only the caption depends on the setting; the command opens the group in Reload mode
        // either way.
        s.Caption = Settings.LoadReadArticles ? "Open Normally\tShift+Enter" : "Reload Read Articles\tShift+Enter";
        break;
    case C::OpenOffline:
        // The order matters: group must be known to be non-null before it is dereferenced, and the
        // file lookup is skipped when the command is disabled anyway.
        s.Enabled = one && group && HasCacheIndex(*group);
        break;
    case C::NewFolder:
    case C::ReloadFolders:
        s.Enabled = subscribedView;
        break;
    case C::HideEmpty:
        s.Enabled = subscribedView;
        s.Checked = view_.HideEmpty;
        break;
    case C::ShowFolders:
        s.Enabled = subscribedView;
        s.Checked = view_.ShowFolders;
        break;
    case C::PrevFolder:
    case C::NextFolder:
        s.Enabled = subscribedView;
        break;
    default:
        break;
    }
    return s;
}

// Entry i belongs to the command with value i, so callers can index the result by the enum. This
// relies on the values running from 0 without gaps and on Count_ being last.
std::vector<TGroupsCommandState> TGroupsWindowModel::UpdateMenu() const
{
    std::vector<TGroupsCommandState> states;
    for (size_t i = 0; i < size_t(TGroupsCommand::Count_); ++i)
        states.push_back(CommandState(TGroupsCommand(i)));
    return states;
}

// How above 0 subscribes, below 0 unsubscribes and 0 flips the present state. A group already in
// the wanted state returns at once, so nothing is marked dirty for a command that changes nothing.
void TGroupsWindowModel::doSubscribe(TGrpInfo& Group, int How)
{
    const bool subscribed = Group.GetSubState() == gsSubscribed;
    if ((How > 0 && subscribed) || (How < 0 && !subscribed))
        return;
    auto& subs = groups_.Subscribed;
    if (subscribed) {
        Group.SetSubState(gsUnsubscribed);
        subs.erase(std::remove(subs.begin(), subs.end(), &Group), subs.end());
    } else {
        Group.SetSubState(gsSubscribed);
        // Keeps the list free of duplicates, so that the subscribed total in the status line stays
        // right.
        if (std::find(subs.begin(), subs.end(), &Group) == subs.end())
            subs.push_back(&Group);
    }
    groups_.SubscribedChanged();
    groups_.FoldersDirty = true;
    groups_.SetNewsrcDirty(true);
    view_.MarkTreeStale();
    // Empty text brings back the default status, whose subscribed total has just changed.
    ShowStatus({});
    RedrawGroup(Group);
}

void TGroupsWindowModel::GroupCommand(TGroupsCommand Command)
{
    using C = TGroupsCommand;
    const TGroupsTab tab = view_.Tab();
    // Read once before the walk, so the first and the following calls get the same value even if
    // the selection changes on the way.
    const bool moveOn = host_.SelectedCount(tab) == 1;
    host_.SetBusyCursor(true);
    for (TGrpInfo* g = FirstSelectedGroup(moveOn); g; g = NextSelectedGroup(moveOn)) {
        switch (Command) {
        case C::Subscribe:
            doSubscribe(*g, 1);
            break;
        case C::Unsubscribe:
            doSubscribe(*g, -1);
            break;
        case C::CatchUp:
            // A negative High leaves the group untouched, ranges and counts included.
            if (g->High >= 0) {
                // High 250 gives "1-250". For High 0 the ranges stay as they are, since "1-0"
                // would be a reversed range that IsValidRangeList refuses; only the unread count
                // goes to 0.
                if (g->High > 0)
                    g->ReadRanges = "1-" + std::to_string(g->High);
                g->UnreadCount = 0;
                groups_.SetNewsrcDirty(true);
            }
            break;
        case C::ClearKeep:
            g->KeptRanges.clear();
            groups_.SetNewsrcDirty(true);
            break;
        case C::ClearReadKeep:
            g->ReadRanges.clear();
            g->KeptRanges.clear();
            // With no read ranges left, all articles count as unread again.
            g->UnreadCount = g->TotalCount;
            groups_.SetNewsrcDirty(true);
            break;
        default:
            break;
        }
    }
    // The cursor goes back to what the conversation needs rather than simply off, because a
    // request may still be running.
    host_.SetBusyCursor(conversation_.Busy());
    const int32_t rows = view_.RowCount(tab);
    if (rows > 0)
        host_.RedrawRows(tab, 0, rows - 1);
}

void TGroupsWindowModel::Open(TGrpInfo& Group, TGroupOpenMode Mode)
{
    if (groups_.Profile)
        opener_.OpenGroupWindow(*groups_.Profile, Group, Mode);
}

void TGroupsWindowModel::OpenFocusedIn(TGroupOpenMode Mode)
{
    TGrpInfo* g = view_.GroupAt(view_.Tab(), Focused());
    if (!g)
        return;
    // Alt+Enter reaches this through OpenFocused without passing CommandState, so the cache index
    // is checked here as well.
    if (Mode == TGroupOpenMode::Offline && !HasCacheIndex(*g))
        return;
    Open(*g, Mode);
}

// A folder row is toggled whatever keys are held. For a group the first match in the order Shift,
// Ctrl, Alt decides, so Ctrl+Shift opens it in Reload mode.
void TGroupsWindowModel::OpenFocused(TKeyMods Mods)
{
    const int32_t row = Focused();
    if (row < 0)
        return;
    if (view_.Tab() == TGroupsTab::Subscribed && view_.FolderAt(row)) {
        ToggleFolder(row);
        return;
    }
    OpenFocusedIn(Mods.Shift  ? TGroupOpenMode::Reload
                  : Mods.Ctrl ? TGroupOpenMode::Special
                  : Mods.Alt  ? TGroupOpenMode::Offline
                              : TGroupOpenMode::New);
}

// The icon is a switch: on a folder it toggles the folder, on a group it flips the subscription,
// which is what the 0 passed to doSubscribe means.
void TGroupsWindowModel::IconClicked(int32_t Row)
{
    const TGroupsTab tab = view_.Tab();
    if (tab == TGroupsTab::Subscribed && view_.FolderAt(Row)) {
        ToggleFolder(Row);
        return;
    }
    if (TGrpInfo* g = view_.GroupAt(tab, Row)) {
        doSubscribe(*g, 0);
        host_.RedrawRows(tab, Row, Row);
    }
}

// Looks the name up without regard to case. A name not yet known is added as a subscribed group
// and then opened, while one that fails IsSafeGroupName is dropped without a message.
void TGroupsWindowModel::OpenGroupByName(const std::string& Name)
{
    TGrpInfo* found = nullptr;
    for (const auto& g : groups_.AllGroups)
        if (SameNameAnyCase(g->Name, Name)) {
            found = g.get();
            break;
        }
    if (!found) {
        if (!IsSafeGroupName(Name))
            return;
        found = &AddNewGroup(Name);
    }
    Open(*found, TGroupOpenMode::New);
}

// Enters the group in all the places that must agree: the owning list, the subscribed list, the
// top level of the tree and the views. It does not check the name, so callers must first make sure
// that it is valid and not yet present.
TGrpInfo& TGroupsWindowModel::AddNewGroup(const std::string& Name)
{
    auto added = std::make_unique<TGrpInfo>();
    added->Name = Name;
    added->SetSubState(gsSubscribed);
    // Taken before the move. The record stays at the same address when its owner moves into
    // AllGroups, so the reference and the plain pointers made from it remain good.
    TGrpInfo& g = *added;
    groups_.AllGroups.push_back(std::move(added));
    groups_.Subscribed.push_back(&g);
    groups_.SubscribedChanged();
    groups_.Tree.push_back(TTreeItem{nullptr, &g});
    // The tree gets the group in any case, but a row appears only if the view's options let it
    // show.
    if (view_.Shows(g))
        view_.MutableSubscribedRows().push_back(TGroupRow{nullptr, &g});
    view_.GroupAdded(g);
    view_.MarkTreeStale();
    groups_.FoldersDirty = true;
    groups_.SetNewsrcDirty(true);
    UpdateRowCounts();
    const int32_t rows = view_.RowCount(view_.Tab());
    if (rows > 0)
        host_.FocusRow(view_.Tab(), rows - 1);
    return g;
}

// Names are handled one by one, so a bad one does not stop the rest. AllGroups is searched again
// for each name, so "a.b,A.B" adds the first and reports the second as existing. An existing group
// is subscribed after the message.
void TGroupsWindowModel::AddGroupsByHand()
{
    std::string text;
    if (!InputText("Add group(s) manually", "Enter group name(s) separated by commas", text))
        return;
    for (const std::string& name : SplitNames(text)) {
        TGrpInfo* existing = nullptr;
        for (const auto& g : groups_.AllGroups)
            if (SameNameAnyCase(g->Name, name)) {
                existing = g.get();
                break;
            }
        if (existing) {
            ShowError(name + " already exists.");
            doSubscribe(*existing, 1);
        } else if (!IsSafeGroupName(name)) {
            ShowError(name + " is not a valid group name.");
        } else {
            AddNewGroup(name);
        }
    }
}

void TGroupsWindowModel::ConfirmDelete()
{
    if (host_.SelectedCount(view_.Tab()) < 1)
        return;
    if (Boxes().MessageDlg("Confirm delete?", TMsgDlgType::Confirmation, mbYesNoCancel) == mrYes)
        DeleteGroups();
}

// Works in two passes: picked rows are copied first, then the tree is changed. Deleting a folder
// only dissolves it and its groups stay, whereas a deleted group's record is freed.
void TGroupsWindowModel::DeleteGroups()
{
    const TGroupsTab tab = view_.Tab();
    const int32_t rows = view_.RowCount(tab);
    int32_t firstRow = -1;
    // Holds copies, because the view's own rows are rebuilt before this method ends.
    std::vector<TGroupRow> picked;
    for (int32_t r = 0; r < rows; ++r) {
        if (!host_.IsSelected(tab, r))
            continue;
        if (firstRow < 0)
            firstRow = r;
        TGroupRow row;
        if (tab == TGroupsTab::Subscribed)
            row = view_.SubscribedRows()[size_t(r)];
        else
            row.Group = view_.GroupAt(tab, r);
        if (row.Group && groups_.Profile && opener_.IsGroupShown(*groups_.Profile, *row.Group))
            continue; // stays, and stays selected
        host_.SetSelected(tab, r, false);
        picked.push_back(row);
    }
    if (picked.empty())
        return;
    std::unordered_set<const TGrpInfo*> gone;
    auto& tree = groups_.Tree;
    for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
        if (TGrpCat* f = it->Folder) {
            auto at = std::find_if(tree.begin(), tree.end(), [&](const TTreeItem& t) { return t.Folder.get() == f; });
            if (at == tree.end())
                continue;
            std::vector<TTreeItem> members;
            for (TGrpInfo* g : f->Groups) {
                // The folder is about to be destroyed, so its members must stop pointing at it,
                // and they have to be collected before the erase.
                g->Category = nullptr;
                members.push_back(TTreeItem{nullptr, g});
            }
            // An index survives the erase, which invalidates the iterator. A tree of A, F(x, y), B
            // becomes A, x, y, B, so the members take the folder's place in their old order.
            const size_t index = size_t(at - tree.begin());
            tree.erase(at);
            tree.insert(tree.begin() + ptrdiff_t(index), std::make_move_iterator(members.begin()),
                        std::make_move_iterator(members.end()));
            groups_.FoldersDirty = true;
        } else if (TGrpInfo* g = it->Group) {
            // A group found neither in a folder nor at the top level does not change the folder
            // layout, so FoldersDirty is left as it is.
            const bool inTree = g->Category ||
                                std::any_of(tree.begin(), tree.end(), [&](const TTreeItem& t) { return t.Group == g; });
            if (inTree)
                groups_.FoldersDirty = true;
            gone.insert(g);
        }
    }
    // The view lets go of the rows before the records are freed.
    view_.RebuildSubscribedRows(0);
    FreeGroups(gone);
    if (!gone.empty())
        groups_.SetNewsrcDirty(true);
    UpdateRowCounts();
    RebuildRows(0);
    const int32_t now = view_.RowCount(tab);
    // Focus returns to the row where the deletion began, or to the last one if the list is now
    // shorter: deleting groups in rows 8 and 9 of 10 leaves 8 rows and focuses row 7.
    if (now > 0)
        host_.FocusRow(tab, std::min(firstRow, now - 1));
    ShowStatus({});
}

void TGroupsWindowModel::NewFolder()
{
    std::string name;
    if (!InputText("Create new subscription folder", "Folder name", name))
        return;
    // Folder names are compared without regard to case, so "News" is refused when "news" exists.
    for (const TTreeItem& t : groups_.Tree)
        if (t.Folder && SameNameAnyCase(t.Folder->Name, name)) {
            ShowError(name + " already exists");
            return;
        }
    auto folder = std::make_unique<TGrpCat>();
    folder->Name = name;
    folder->Expanded = false;
    // The plain pointer is needed for the row below, since folder is null once it has moved into
    // the tree.
    TGrpCat* f = folder.get();
    groups_.Tree.push_back(TTreeItem{std::move(folder), nullptr});
    // With folders hidden the new one exists in the tree only and gets its row when they are shown
    // again.
    if (view_.ShowFolders)
        view_.MutableSubscribedRows().push_back(TGroupRow{f, nullptr});
    groups_.FoldersDirty = true;
    const int32_t rows = view_.RowCount(TGroupsTab::Subscribed);
    host_.SetRowCount(TGroupsTab::Subscribed, rows);
    if (rows > 0)
        host_.FocusRow(TGroupsTab::Subscribed, rows - 1);
}

void TGroupsWindowModel::RenameFolder()
{
    const int32_t row = Focused();
    TGrpCat* f = view_.FolderAt(row);
    if (!f)
        return;
    std::string name = f->Name;
    if (!InputText("Rename folder", "Enter new name", name))
        return;
    f->Name = name;
    host_.RedrawRows(TGroupsTab::Subscribed, row, row);
    groups_.FoldersDirty = true;
}

void TGroupsWindowModel::EditRead()
{
    const TGroupsTab tab = view_.Tab();
    const int32_t row = Focused();
    TGrpInfo* g = view_.GroupAt(tab, row);
    if (!g)
        return;
    // Kept outside the loop, so a refused entry is offered again for correction instead of being
    // lost. Cancelling leaves the record unchanged.
    std::string text = g->ReadRanges;
    for (;;) {
        if (!InputText("Edit read", "Enter new read", text))
            return;
        if (IsValidRangeList(text))
            break;
        ShowError(text + " is not a list of article numbers and ranges such as 1-120,125.");
    }
    g->ReadRanges = text;
    // The check lets unsorted or overlapping ranges such as "5,1-10" through, so the record is
    // flagged as still to be normalized.
    g->SetNormalizePending(true);
    host_.RedrawRows(tab, row, row);
    groups_.SetNewsrcDirty(true);
    conversation_.Recount(*g);
}

// Takes text typed straight into a row. Unchanged text returns early and marks nothing dirty; an
// invalid list is reported and the old ranges stay.
void TGroupsWindowModel::ReadEdited(int32_t Row, const std::string& Text)
{
    const TGroupsTab tab = view_.Tab();
    TGrpInfo* g = view_.GroupAt(tab, Row);
    if (!g || Text == g->ReadRanges)
        return;
    if (!IsValidRangeList(Text)) {
        ShowError(Text + " is not a list of article numbers and ranges such as 1-120,125.");
        return;
    }
    g->ReadRanges = Text;
    host_.RedrawRows(tab, Row, Row);
    groups_.SetNewsrcDirty(true);
    conversation_.Recount(*g);
}

void TGroupsWindowModel::Post()
{
    std::string names;
    const int32_t n = GetSelectedGroups(names);
    // Exactly ten groups may be posted to; the eleventh makes the whole command stop before a post
    // window opens.
    if (n > kMaxCrosspost) {
        ShowError("Sorry, you are not allowed to crosspost to more than " + std::to_string(kMaxCrosspost) +
                  " groups");
        return;
    }
    if (n > 0 && groups_.Profile)
        opener_.NewPost(*groups_.Profile, names);
}

void TGroupsWindowModel::Copy()
{
    std::string names;
    // Returning here leaves the clipboard's present contents alone when no group is selected.
    if (GetSelectedGroups(names) == 0)
        return;
    host_.CopyToClipboard(names);
    Boxes().Beep(TBeep::Default);
}

// Moves the focused row next to the target, after it by default and before it with Shift. A group
// can change folders this way: dropped on a folder it goes inside, with Shift it lands at the top
// level ahead of that folder. Folders move only within the top level.
void TGroupsWindowModel::Drop(int32_t Target, TKeyMods Mods)
{
    if (view_.Tab() != TGroupsTab::Subscribed)
        return;
    const int32_t source = host_.FocusedRow(TGroupsTab::Subscribed);
    const int32_t rows = view_.RowCount(TGroupsTab::Subscribed);
    if (source < 0 || Target < 0 || source >= rows || Target >= rows || source == Target)
        return;
    // Both rows are copied, because RebuildRows replaces the view's rows before they are last
    // used.
    const TGroupRow from = view_.SubscribedRows()[size_t(source)];
    const TGroupRow to = view_.SubscribedRows()[size_t(Target)];
    auto& tree = groups_.Tree;
    // Searches the top level only. A group that sits inside a folder is not found and gives end().
    auto itemOf = [&](const TGroupRow& r) {
        return std::find_if(tree.begin(), tree.end(), [&](const TTreeItem& t) {
            return r.Folder ? t.Folder.get() == r.Folder : (!t.Folder && t.Group == r.Group);
        });
    };
    if (from.Group) {
        TGrpInfo* g = from.Group;
        // Out of its place first.
        if (g->Category) {
            auto& m = g->Category->Groups;
            // Depends on the rule that a group with Category set is listed in that folder's
            // Groups, so both sides must be updated together, as the branches below do.
            m.erase(std::find(m.begin(), m.end(), g));
        } else {
            auto at = itemOf(from);
            if (at != tree.end())
                tree.erase(at);
        }
        // The target is looked up only after the removal, which may have shifted it. In a folder
        // x, y, z, dropping x on z gives y, z, x, and with Shift y, x, z.
        if (to.Group && to.Group->Category) {
            auto& m = to.Group->Category->Groups;
            auto at = std::find(m.begin(), m.end(), to.Group);
            m.insert(Mods.Shift ? at : (at == m.end() ? at : at + 1), g);
            g->Category = to.Group->Category;
        } else if (to.Folder && !Mods.Shift) {
            // The group becomes the first member, directly below the folder it was dropped on.
            to.Folder->Groups.insert(to.Folder->Groups.begin(), g);
            g->Category = to.Folder;
        } else {
            auto at = itemOf(to);
            if (at != tree.end() && !Mods.Shift)
                ++at;
            tree.insert(at, TTreeItem{nullptr, g});
            g->Category = nullptr;
        }
    } else if (from.Folder) {
        if (to.Group && to.Group->Category)
            return; // folders do not nest
        auto at = itemOf(from);
        if (at == tree.end())
            return;
        // The item owns the folder, so it is moved out before its slot is erased; otherwise the
        // folder would be destroyed. Its address stays the same, and from.Folder is still usable
        // for the focus below.
        TTreeItem moved = std::move(*at);
        tree.erase(at);
        auto target = itemOf(to);
        if (target != tree.end() && !Mods.Shift)
            ++target;
        tree.insert(target, std::move(moved));
    }
    groups_.FoldersDirty = true;
    RebuildRows(0);
    int32_t focus = from.Folder ? view_.RowOfFolder(from.Folder) : view_.RowOfGroup(TGroupsTab::Subscribed, from.Group);
    // A moved row may have no place on screen, for instance inside a collapsed folder; the focus
    // then goes to the target.
    if (focus < 0)
        focus = to.Folder ? view_.RowOfFolder(to.Folder) : view_.RowOfGroup(TGroupsTab::Subscribed, to.Group);
    if (focus >= 0)
        host_.FocusRow(TGroupsTab::Subscribed, focus);
}
