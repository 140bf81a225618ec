#pragma once
// The rows of a groups window's two views, without widgets: the subscribed
// view built from the tree of subscription folders (folders opened and
// shut, groups without news hidden on request), and the all-groups view,
// narrowed by a filter text. The window shows the rows by index; it is told
// the row count after every change.
#include "frame/GroupsModel.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

enum class TGroupsTab : uint8_t { Subscribed, All };

// One row of the subscribed view: a folder or a group (a group in a folder
// has Group set and Folder nullptr; its folder is Group->Category).
struct TGroupRow {
    TGrpCat* Folder = nullptr;
    TGrpInfo* Group = nullptr;
    bool operator==(const TGroupRow&) const = default;
};

class TGroupsView {
public:
    explicit TGroupsView(TGroupsModel& Groups) : groups_(Groups) {}

    // "Show subscription folders" and "Hide Empty Groups"; the rows follow
    // at the next rebuild.
    bool ShowFolders = true;
    bool HideEmpty = false;

    // Rebuilds the subscribed rows from the tree; Expand -1 shuts every
    // folder, +1 opens every folder, 0 leaves them (with folders shown).
    void RebuildSubscribedRows(int Expand);
    // Opens a shut folder at Row (its groups follow it); false when the row
    // is no shut folder.
    bool ExpandFolder(int32_t Row);
    // Shuts the folder at Row, or the folder of the group at Row; the row of
    // the folder, -1 when nothing was shut.
    int32_t CollapseFolder(int32_t Row);
    // The row of a folder, of a group, -1 when it has none.
    int32_t RowOfFolder(const TGrpCat* Folder) const;
    int32_t RowOfGroup(TGroupsTab Tab, const TGrpInfo* Group) const;

    // The subscription changed somewhere: the tree is brought up to date at
    // the next switch to the subscribed view.
    void MarkTreeStale() { treeStale_ = true; }
    bool TreeStale() const { return treeStale_; }
    // Unsubscribed groups leave the tree, newly subscribed ones are appended
    // at its top level.
    void ReconcileTree();

    // Sets the filter (lower-cased inside); an empty text lifts it.
    void SetFilter(std::string_view Text, bool MatchStart);
    const std::string& FilterText() const { return filter_; }
    bool MatchStart() const { return matchStart_; }
    bool Filtered() const { return !filter_.empty(); }
    // A group that came into AllGroups while the filter shows.
    void GroupAdded(TGrpInfo& Group);
    // These groups are about to be freed.
    void RemoveGroups(const std::unordered_set<const TGrpInfo*>& Groups);

    // The view showing; switching to the subscribed view reconciles the tree
    // when it is stale and rebuilds the rows.
    TGroupsTab Tab() const { return tab_; }
    void SetTab(TGroupsTab Tab);

    int32_t RowCount(TGroupsTab Tab) const;
    // The group of a row (nullptr for a folder row or a row out of range).
    TGrpInfo* GroupAt(TGroupsTab Tab, int32_t Row) const;
    // The folder of a subscribed row (nullptr for a group row).
    TGrpCat* FolderAt(int32_t Row) const;
    const std::vector<TGroupRow>& SubscribedRows() const { return subscribedRows_; }
    std::vector<TGroupRow>& MutableSubscribedRows() { return subscribedRows_; }
    const std::vector<TGrpInfo*>& FilteredGroups() const { return filtered_; }
    std::vector<TGrpInfo*>& MutableFilteredGroups() { return filtered_; }

    // Would the row rule show this group in the subscribed view?
    bool Shows(const TGrpInfo& Group) const;

    TGroupsModel& Groups() const { return groups_; }

private:
    TGroupsModel& groups_;
    std::vector<TGroupRow> subscribedRows_;
    std::vector<TGrpInfo*> filtered_;
    std::string filter_;
    bool matchStart_ = false;
    bool treeStale_ = false;
    TGroupsTab tab_ = TGroupsTab::Subscribed;
};

// The filter rule: the lower-cased name contains the (lower-case) text, or
// starts with it.
bool GroupPassesFilter(std::string_view Name, std::string_view LowerText, bool MatchStart);
