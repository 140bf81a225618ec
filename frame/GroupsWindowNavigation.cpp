// The groups window's moves over its rows: the walk over the selected
// groups, find and type-ahead, sorting by a column, opening and shutting
// folders, and the moves to the next group with news.
#include "frame/GroupsWindowModel.h"

#include "frame/GroupsWindowHost.h"
#include "frame/UnreadCount.h"
#include "model/TextUtils.h"
#include "platform/IniFile.h"
#include "platform/MessageBoxes.h"

#include <algorithm>

namespace {

bool HasNews(const TGrpInfo& g)
{
    // A count not fetched yet (-1) may hide news.
    return g.UnreadCount != 0;
}

std::string Upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = UpperAscii(c);
    return out;
}

bool StartsWithAnyCase(std::string_view name, std::string_view prefix)
{
    // The size test comes first so that a name shorter than the prefix never matches on its own
    // full length.
    return name.size() >= prefix.size() && SameTextAscii(name.substr(0, prefix.size()), prefix);
}

} // namespace

// ---- the selection walk

TGrpInfo* TGroupsWindowModel::FirstSelectedGroup(bool MoveOn)
{
    // The position lives in commandWalk_ between calls, so this must run before NextSelectedGroup,
    // and starting a second command walk ends the first.
    commandWalk_ = {};
    return WalkNext(commandWalk_, MoveOn);
}

TGrpInfo* TGroupsWindowModel::NextSelectedGroup(bool MoveOn)
{
    return WalkNext(commandWalk_, MoveOn);
}

// Hands out one group per call and returns null when no selected row is left. Walk.Folder is set
// while a folder's groups are being handed out; otherwise the scan goes on at the row after
// Walk.Row. With MoveOn each row is deselected as it is passed, so the selection shrinks as the
// command proceeds.
TGrpInfo* TGroupsWindowModel::WalkNext(TSelectionWalk& Walk, bool MoveOn)
{
    const TGroupsTab tab = view_.Tab();
    for (;;) {
        if (Walk.Folder) {
            ++Walk.Member;
            if (size_t(Walk.Member) < Walk.Folder->Groups.size()) {
                TGrpInfo* g = Walk.Folder->Groups[size_t(Walk.Member)];
                // In an open folder the groups have rows of their own, so Walk.Row follows them
                // and the scan later resumes below the last one. In a shut folder, or without
                // MoveOn, it stays on the folder's row.
                if (MoveOn && Walk.Folder->Expanded) {
                    const int32_t row = view_.RowOfGroup(tab, g);
                    if (row >= 0) {
                        Walk.Row = row;
                        host_.SetSelected(tab, row, false);
                    }
                }
                return g;
            }
            Walk.Folder = nullptr;
        }
        const int32_t rows = view_.RowCount(tab);
        int32_t r = Walk.Row + 1;
        while (r < rows && !host_.IsSelected(tab, r))
            ++r;
        if (r >= rows) {
            // The focus lands just below the last row handled, kept inside the list: after row 4
            // of 10 it goes to row 5, after row 9 it stays on 9.
            if (MoveOn && rows > 0)
                host_.FocusRow(tab, std::min(Walk.Row + 1, rows - 1));
            return nullptr;
        }
        Walk.Row = r;
        if (MoveOn)
            host_.SetSelected(tab, r, false);
        host_.RedrawRows(tab, r, r);
        if (TGrpInfo* g = view_.GroupAt(tab, r))
            return g;
        TGrpCat* f = view_.FolderAt(r);
        if (!f)
            continue;
        // A selected open folder stands for all its groups only when none of them is selected.
        // With the folder on row 3 and its groups on 4 to 6, selecting 3 alone gives all three
        // groups, while selecting 3 and 5 gives only the group on 5. Without this test that group
        // would come twice.
        bool memberSelected = false;
        if (f->Expanded)
            for (int32_t m = r + 1; m < rows; ++m) {
                const TGrpInfo* g = view_.GroupAt(tab, m);
                if (!g || g->Category != f)
                    break;
                if (host_.IsSelected(tab, m)) {
                    memberSelected = true;
                    break;
                }
            }
        if (memberSelected)
            continue; // its selected groups come as rows of their own
        Walk.Folder = f;
        Walk.Member = -1;
    }
}

int32_t TGroupsWindowModel::GetSelectedGroups(std::string& Groups)
{
    Groups.clear();
    int32_t n = 0;
    // A local walk without MoveOn leaves both the selection and a command walk in progress as they
    // are.
    TSelectionWalk walk;
    for (TGrpInfo* g = WalkNext(walk, false); g; g = WalkNext(walk, false)) {
        if (n++)
            Groups += ',';
        Groups += g->Name;
    }
    return n;
}

// ---- find and type-ahead

void TGroupsWindowModel::FindText(const std::string& Text)
{
    findText_ = Text;
    const TGroupsTab tab = view_.Tab();
    const std::string wanted = Upper(Text);
    const int32_t rows = view_.RowCount(tab);
    if (rows == 0) {
        Boxes().Beep(TBeep::Information);
        return;
    }
    if (host_.FocusedRow(tab) < 0)
        host_.FocusRow(tab, 0);
    // The row count is read afresh on each pass because ExpandRow can lengthen the list during the
    // search.
    for (int32_t r = host_.FocusedRow(tab) + 1; r < view_.RowCount(tab); ++r) {
        if (const TGrpInfo* g = view_.GroupAt(tab, r)) {
            if (Upper(g->Name).find(wanted) != std::string::npos) {
                host_.FocusRow(tab, r);
                return;
            }
            continue;
        }
        TGrpCat* f = view_.FolderAt(r);
        if (!f)
            continue;
        // Folders are matched through their groups, not by their own names. Groups the view does
        // not show are passed over, and a shut folder is opened only once a match is found, since
        // the group has no row to focus before that.
        for (TGrpInfo* g : f->Groups) {
            if (!view_.Shows(*g) || Upper(g->Name).find(wanted) == std::string::npos)
                continue;
            if (!f->Expanded)
                ExpandRow(r);
            const int32_t at = view_.RowOfGroup(tab, g);
            if (at >= 0) {
                host_.FocusRow(tab, at);
                return;
            }
        }
    }
    Boxes().Beep(TBeep::Information);
}

int32_t TGroupsWindowModel::FindRowByPrefix(std::string_view Text, int32_t Start, bool Wrap) const
{
    const TGroupsTab tab = view_.Tab();
    const int32_t rows = view_.RowCount(tab);
    // An empty list must leave here: std::clamp below would get an upper bound of -1 under its
    // lower bound of 0, which is undefined.
    if (rows == 0)
        return -1;
    Start = std::clamp(Start, 0, rows - 1);
    // Unlike FindText, this compares folder names too and does not look inside shut folders.
    auto matches = [&](int32_t r) {
        if (const TGrpInfo* g = view_.GroupAt(tab, r))
            return StartsWithAnyCase(g->Name, Text);
        const TGrpCat* f = view_.FolderAt(r);
        return f && StartsWithAnyCase(f->Name, Text);
    };
    for (int32_t r = Start; r < rows; ++r)
        if (matches(r))
            return r;
    // The second pass stops before Start, so no row is tried twice: with 10 rows and Start 7 the
    // order is 7 to 9, then 0 to 6.
    if (Wrap)
        for (int32_t r = 0; r < Start; ++r)
            if (matches(r))
                return r;
    return -1;
}

// ---- sorting

void TGroupsWindowModel::ColumnClicked(TGroupsTab View, int32_t Column, TKeyMods Mods)
{
    if (Column < 0 || Column > 2 || View != view_.Tab())
        return;
    const bool allUnfiltered = View == TGroupsTab::All && !view_.Filtered();
    if (allUnfiltered &&
        Boxes().MessageDlg("Sort all groups?", TMsgDlgType::Confirmation, mbYesNoCancel) != mrYes)
        return;
    ShowStatus("Sorting...");
    // The sort state changes only after the question has been answered with Yes, so a refusal
    // leaves column and direction alone.
    sort_.Click(Column);
    const bool ascending = sort_.Direction > 0;
    // With a filter on, only the filtered list is reordered; the full list, the subscribed groups
    // and the dirty flags stay untouched.
    if (View == TGroupsTab::All && view_.Filtered()) {
        SortGroups(view_.MutableFilteredGroups(), sort_);
        host_.SetRowCount(TGroupsTab::All, view_.RowCount(TGroupsTab::All));
        host_.RedrawRows(TGroupsTab::All, 0, view_.RowCount(TGroupsTab::All) - 1);
        host_.SetSortIndicator(TGroupsTab::All, Column, ascending);
        ShowStatus({});
        return;
    }
    if (View == TGroupsTab::Subscribed) {
        SortTree(groups_.Tree, sort_, Mods.Ctrl);
    } else {
        SortGroups(groups_.AllGroups, sort_);
        host_.SetSortIndicator(TGroupsTab::All, Column, ascending);
    }
    // Both remaining cases meet here: whichever view was clicked, the full list and the subscribed
    // list are brought in line with the new order before the rows are rebuilt.
    SubscribedFirst(groups_.AllGroups, sort_);
    SortGroups(groups_.Subscribed, sort_);
    groups_.SubscribedChanged();
    host_.SetSortIndicator(TGroupsTab::Subscribed, Column, ascending);
    host_.SetRowCount(TGroupsTab::All, view_.RowCount(TGroupsTab::All));
    host_.RedrawRows(TGroupsTab::All, 0, view_.RowCount(TGroupsTab::All) - 1);
    RebuildRows(0);
    // Reordering the full list marks the newsrc as changed; a sort of the subscribed view marks
    // only the folders.
    if (allUnfiltered)
        groups_.SetNewsrcDirty(true);
    else
        groups_.FoldersDirty = true;
    ShowStatus({});
}

// ---- folders open and shut

void TGroupsWindowModel::ExpandRow(int32_t Row)
{
    if (!view_.ExpandFolder(Row))
        return;
    const int32_t rows = view_.RowCount(TGroupsTab::Subscribed);
    host_.SetRowCount(TGroupsTab::Subscribed, rows);
    // Everything from the folder down is redrawn, because the rows below it have moved.
    host_.RedrawRows(TGroupsTab::Subscribed, Row, rows - 1);
    groups_.FoldersDirty = true;
}

void TGroupsWindowModel::CollapseRow(int32_t Row)
{
    // Redrawing starts at the row the view returns, which need not be Row; a negative result means
    // nothing was shut.
    const int32_t at = view_.CollapseFolder(Row);
    if (at < 0)
        return;
    const int32_t rows = view_.RowCount(TGroupsTab::Subscribed);
    host_.SetRowCount(TGroupsTab::Subscribed, rows);
    host_.RedrawRows(TGroupsTab::Subscribed, at, std::max(at, rows - 1));
    groups_.FoldersDirty = true;
}

void TGroupsWindowModel::ToggleFolder(int32_t Row)
{
    const TGrpCat* f = view_.FolderAt(Row);
    if (!f)
        return;
    if (f->Expanded)
        CollapseRow(Row);
    else
        ExpandRow(Row);
}

// ---- the next group with news

void TGroupsWindowModel::GotoNext(TGroupsCommand Command)
{
    using C = TGroupsCommand;
    const TGroupsTab tab = view_.Tab();
    if (tab == TGroupsTab::All && Command != C::NextGroup)
        return;
    const int32_t rows = view_.RowCount(tab);
    if (rows == 0)
        return;
    // A missing or outdated focus counts as the last row.
    int32_t start = host_.FocusedRow(tab);
    if (start < 0 || start >= rows)
        start = rows - 1;

    TGrpInfo* result = nullptr;
    int32_t shutFolderRow = -1; // the result lies in this shut folder
    auto firstWithNews = [&](const TGrpCat& f) -> TGrpInfo* {
        for (TGrpInfo* g : f.Groups)
            if (view_.Shows(*g) && HasNews(*g))
                return g;
        return nullptr;
    };
    // Tells a group listed under a folder from a loose one. The folder moves skip the former, so
    // they stop only at folders and loose groups.
    auto inFolderRow = [&](int32_t r) {
        const TGrpInfo* g = view_.GroupAt(tab, r);
        return tab == TGroupsTab::Subscribed && view_.ShowFolders && g && g->Category;
    };
    // From a row: a shut folder there gives its first group with news,
    // else the rows after it are scanned.
    auto nextFrom = [&](int32_t from) {
        // An open folder needs no look inside, here or in the loop, because its groups follow as
        // rows of their own.
        if (TGrpCat* f = view_.FolderAt(from); f && !f->Expanded)
            if ((result = firstWithNews(*f)))
                shutFolderRow = from;
        for (int32_t r = from + 1; !result && r < rows; ++r) {
            if (TGrpInfo* g = view_.GroupAt(tab, r)) {
                if (HasNews(*g))
                    result = g;
            } else if (TGrpCat* f = view_.FolderAt(r); f && !f->Expanded) {
                if ((result = firstWithNews(*f)))
                    shutFolderRow = r;
            }
        }
    };

    if (Command == C::NextGroup) {
        nextFrom(start);
    } else if (Command == C::NextFolder) {
        for (int32_t r = start + 1; !result && r < rows; ++r) {
            if (view_.FolderAt(r)) {
                // The first folder below takes over the search, and nextFrom runs on to the end of
                // the list if that folder has no news; hence the break whatever the outcome.
                nextFrom(r);
                break;
            }
            if (inFolderRow(r))
                continue;
            if (TGrpInfo* g = view_.GroupAt(tab, r); g && HasNews(*g))
                result = g;
        }
    } else {
        const TGrpInfo* startGroup = view_.GroupAt(tab, start);
        const TGrpCat* own = startGroup ? startGroup->Category : nullptr;
        for (int32_t r = start - 1; !result && r >= 0; --r) {
            if (TGrpCat* f = view_.FolderAt(r)) {
                // Starting from a group inside a folder, the heading above it is its own folder,
                // which is passed over so that the move reaches an earlier one.
                if (f == own)
                    continue;
                // This takes the folder's first group with news even when the folder is open; only
                // a shut one has to be opened afterwards.
                if ((result = firstWithNews(*f)) && !f->Expanded)
                    shutFolderRow = r;
                continue;
            }
            if (inFolderRow(r))
                continue;
            if (TGrpInfo* g = view_.GroupAt(tab, r); g && HasNews(*g))
                result = g;
        }
    }

    if (!result) {
        Boxes().Beep(TBeep::Default);
        return;
    }
    // The folder must open before the row lookup, since a group in a shut folder has no row and
    // opening shifts the rows below.
    if (shutFolderRow >= 0)
        ExpandRow(shutFolderRow);
    const int32_t row = view_.RowOfGroup(tab, result);
    if (row >= 0) {
        host_.FocusRow(tab, row);
        host_.RedrawRows(tab, 0, view_.RowCount(tab) - 1);
    }
    // A group found in a shut folder is only revealed and focused; it is not opened by the same
    // command.
    if (Command == C::NextGroup && shutFolderRow < 0)
        Open(*result, TGroupOpenMode::New);
}

void TGroupsWindowModel::AfterGroupLeft(TGrpInfo& Group)
{
    // A negative bound leaves the old count in place. The number range can include articles that
    // no longer exist, so a known total caps the result: 40 unread with a total of 30 becomes 30.
    if (Group.Low >= 0 && Group.High >= 0) {
        Group.UnreadCount = CountUnread(Group.ReadRanges, Group.Low, Group.High);
        if (Group.TotalCount >= 0)
            Group.UnreadCount = std::min(Group.UnreadCount, Group.TotalCount);
    }
    const TGroupsTab tab = view_.Tab();
    int32_t row = view_.RowOfGroup(tab, &Group);
    // A group in a shut folder has no row yet, so its folder is opened and the lookup repeated. If
    // there is still no row, no next group is sought.
    if (row < 0 && tab == TGroupsTab::Subscribed && Group.Category) {
        const int32_t folderRow = view_.RowOfFolder(Group.Category);
        if (folderRow >= 0) {
            ExpandRow(folderRow);
            row = view_.RowOfGroup(tab, &Group);
        }
    }
    if (row < 0)
        return;
    // GotoNext searches below the focused row, so the focus has to be on the group just left
    // first.
    host_.FocusRow(tab, row);
    GotoNext(TGroupsCommand::NextGroup);
}
