/*
 * Flattens the model's folder tree into a cached list of rows and keeps a second list of the
 * groups that match the filter. Opening or shutting a folder patches the cached rows in place,
 * while a change of tab rebuilds them from the tree, after reconciling it if it was marked stale.
 * Without a filter, the all-groups view has no list of its own and indexes the model's AllGroups
 * directly. Rows and filtered entries are plain pointers to objects the model owns, so groups must
 * go through RemoveGroups before they are freed.
 */
#include "frame/GroupsView.h"

#include <algorithm>
#include <unordered_set>

namespace {

char Lower(char c)
{
    // Folds ASCII letters only: 'A' (65) becomes 'a' (97). Other bytes pass unchanged, whatever
    // the locale.
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

} // namespace

bool GroupPassesFilter(std::string_view Name, std::string_view LowerText, bool MatchStart)
{
    if (LowerText.empty())
        return true;
    // Also keeps at(0) below from reading past the end of a name shorter than the text.
    if (Name.size() < LowerText.size())
        return false;
    auto at = [&](size_t from) {
        for (size_t i = 0; i < LowerText.size(); ++i)
            if (Lower(Name[from + i]) != LowerText[i])
                return false;
        return true;
    };
    if (MatchStart)
        return at(0);
    // With a 10-character name and a 4-character text, from runs from 0 to 6, so at never reads
    // beyond index 9.
    for (size_t from = 0; from + LowerText.size() <= Name.size(); ++from)
        if (at(from))
            return true;
    return false;
}

bool TGroupsView::Shows(const TGrpInfo& Group) const
{
    return Group.GetSubState() == gsSubscribed && !(HideEmpty && Group.UnreadCount == 0);
}

void TGroupsView::RebuildSubscribedRows(int Expand)
{
    subscribedRows_.clear();
    for (const TTreeItem& item : groups_.Tree) {
        if (item.Folder) {
            TGrpCat* f = item.Folder.get();
            // With folders hidden, Expand is ignored and each Expanded flag stays as it was; the
            // groups of shut folders are then listed too.
            if (ShowFolders) {
                if (Expand < 0)
                    f->Expanded = false;
                else if (Expand > 0)
                    f->Expanded = true;
                // The folder gets its row even when none of its groups passes Shows.
                subscribedRows_.push_back(TGroupRow{f, nullptr});
                if (!f->Expanded)
                    continue;
            }
            for (TGrpInfo* g : f->Groups)
                if (Shows(*g))
                    subscribedRows_.push_back(TGroupRow{nullptr, g});
        } else if (item.Group && Shows(*item.Group)) {
            subscribedRows_.push_back(TGroupRow{nullptr, item.Group});
        }
    }
}

bool TGroupsView::ExpandFolder(int32_t Row)
{
    TGrpCat* f = FolderAt(Row);
    if (!f || f->Expanded)
        return false;
    std::vector<TGroupRow> rows;
    for (TGrpInfo* g : f->Groups)
        if (Shows(*g))
            rows.push_back(TGroupRow{nullptr, g});
    // Inserted in one go straight after the folder row, in the folder's own order, the same place
    // a full rebuild would give them.
    subscribedRows_.insert(subscribedRows_.begin() + Row + 1, rows.begin(), rows.end());
    f->Expanded = true;
    return true;
}

int32_t TGroupsView::CollapseFolder(int32_t Row)
{
    TGrpCat* f = FolderAt(Row);
    if (!f) {
        TGrpInfo* g = GroupAt(TGroupsTab::Subscribed, Row);
        if (!g || !g->Category)
            return -1;
        f = g->Category;
    }
    // Gives -1 while folders are hidden, since no folder row exists then, and nothing is shut.
    const int32_t at = RowOfFolder(f);
    if (at < 0 || !f->Expanded)
        return -1;
    f->Expanded = false;
    auto first = subscribedRows_.begin() + at + 1;
    auto last = first;
    // The folder's rows end at the next folder row (Group is null) or at a top-level group
    // (Category is null). With the folder at row 2, its groups at 3 and 4 and a top-level group at
    // 5, rows 3 and 4 go and 2 is returned. This relies on Category being null for every group
    // outside a folder.
    while (last != subscribedRows_.end() && last->Group && last->Group->Category)
        ++last;
    subscribedRows_.erase(first, last);
    return at;
}

// Folder must not be null, because group rows carry a null Folder and would match.
int32_t TGroupsView::RowOfFolder(const TGrpCat* Folder) const
{
    for (size_t i = 0; i < subscribedRows_.size(); ++i)
        if (subscribedRows_[i].Folder == Folder)
            return int32_t(i);
    return -1;
}

int32_t TGroupsView::RowOfGroup(TGroupsTab Tab, const TGrpInfo* Group) const
{
    if (Tab == TGroupsTab::Subscribed) {
        // A subscribed group has no row, and gives -1, while its folder is shut or HideEmpty hides
        // it.
        for (size_t i = 0; i < subscribedRows_.size(); ++i)
            if (subscribedRows_[i].Group == Group)
                return int32_t(i);
        return -1;
    }
    if (Filtered()) {
        auto it = std::find(filtered_.begin(), filtered_.end(), Group);
        return it == filtered_.end() ? -1 : int32_t(it - filtered_.begin());
    }
    for (size_t i = 0; i < groups_.AllGroups.size(); ++i)
        if (groups_.AllGroups[i].get() == Group)
            return int32_t(i);
    return -1;
}

void TGroupsView::ReconcileTree()
{
    treeStale_ = false;
    // Starts as all subscribed groups; those met in the tree are struck out, so what remains has
    // no place in it yet.
    std::unordered_set<const TGrpInfo*> left(groups_.Subscribed.begin(), groups_.Subscribed.end());
    auto& tree = groups_.Tree;
    // Walks backwards so that erasing an entry shifts only entries already visited; the member
    // loop does the same.
    for (size_t i = tree.size(); i-- > 0;) {
        TTreeItem& item = tree[i];
        if (item.Folder) {
            auto& members = item.Folder->Groups;
            for (size_t j = members.size(); j-- > 0;) {
                if (members[j]->GetSubState() != gsSubscribed) {
                    members[j]->Category = nullptr;
                    members.erase(members.begin() + j);
                } else {
                    left.erase(members[j]);
                }
            }
        } else if (item.Group) {
            if (item.Group->GetSubState() != gsSubscribed)
                tree.erase(tree.begin() + i);
            else
                left.erase(item.Group);
        }
    }
    // Goes through Subscribed rather than the set to append in a stable order. erase returns 1
    // only the first time, so a group listed twice is added once.
    for (TGrpInfo* g : groups_.Subscribed)
        if (left.erase(g)) {
            // A null Category marks the group as top-level, which CollapseFolder uses to find
            // where a folder's rows stop.
            g->Category = nullptr;
            tree.push_back(TTreeItem{nullptr, g});
        }
}

void TGroupsView::SetFilter(std::string_view Text, bool MatchStart)
{
    filter_.clear();
    for (char c : Text)
        filter_ += Lower(c);
    matchStart_ = MatchStart;
    filtered_.clear();
    if (filter_.empty())
        return;
    for (const auto& g : groups_.AllGroups)
        if (GroupPassesFilter(g->Name, filter_, matchStart_))
            filtered_.push_back(g.get());
}

void TGroupsView::GroupAdded(TGrpInfo& Group)
{
    // Whatever was added shows in the filtered list, as it does unfiltered.
    if (Filtered())
        filtered_.push_back(&Group);
}

void TGroupsView::RemoveGroups(const std::unordered_set<const TGrpInfo*>& Groups)
{
    // Compares pointers only and never looks inside a group. AllGroups is not touched here, so
    // taking the groups out of it is left to the caller.
    auto gone = [&](const TGrpInfo* g) { return Groups.count(g) != 0; };
    filtered_.erase(std::remove_if(filtered_.begin(), filtered_.end(), gone), filtered_.end());
    subscribedRows_.erase(std::remove_if(subscribedRows_.begin(), subscribedRows_.end(),
                                         [&](const TGroupRow& r) { return r.Group && gone(r.Group); }),
                          subscribedRows_.end());
    auto& tree = groups_.Tree;
    for (TTreeItem& item : tree)
        if (item.Folder) {
            auto& m = item.Folder->Groups;
            m.erase(std::remove_if(m.begin(), m.end(), gone), m.end());
        }
    tree.erase(std::remove_if(tree.begin(), tree.end(),
                              [&](const TTreeItem& t) { return !t.Folder && t.Group && gone(t.Group); }),
               tree.end());
    auto& subs = groups_.Subscribed;
    const size_t before = subs.size();
    subs.erase(std::remove_if(subs.begin(), subs.end(), gone), subs.end());
    // The model must drop its name index once Subscribed has shrunk.
    if (subs.size() != before)
        groups_.SubscribedChanged();
}

void TGroupsView::SetTab(TGroupsTab Tab)
{
    if (tab_ == Tab)
        return;
    tab_ = Tab;
    if (Tab == TGroupsTab::Subscribed) {
        // Reconciling comes first because the rows are built from the tree. Selecting the tab
        // already showing returns earlier, so a stale tree then stays stale.
        if (treeStale_)
            ReconcileTree();
        RebuildSubscribedRows(0);
    }
}

int32_t TGroupsView::RowCount(TGroupsTab Tab) const
{
    if (Tab == TGroupsTab::Subscribed)
        return int32_t(subscribedRows_.size());
    return int32_t(Filtered() ? filtered_.size() : groups_.AllGroups.size());
}

TGrpInfo* TGroupsView::GroupAt(TGroupsTab Tab, int32_t Row) const
{
    // RowCount picks the same list that is indexed below, so this one check covers all three
    // cases.
    if (Row < 0 || Row >= RowCount(Tab))
        return nullptr;
    if (Tab == TGroupsTab::Subscribed)
        return subscribedRows_[size_t(Row)].Group;
    return Filtered() ? filtered_[size_t(Row)] : groups_.AllGroups[size_t(Row)].get();
}

TGrpCat* TGroupsView::FolderAt(int32_t Row) const
{
    if (Row < 0 || size_t(Row) >= subscribedRows_.size())
        return nullptr;
    return subscribedRows_[size_t(Row)].Folder;
}
