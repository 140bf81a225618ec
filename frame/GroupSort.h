#pragma once
// The orders of a groups window's lists: by name, unread count or total
// count, each way. Counts are compared three-way, never by difference:
// they reach 2^31-1 and an unknown count is -1.
#include "frame/GroupsModel.h"

#include <cstdint>
#include <memory>
#include <vector>

struct TGroupSortState {
    int32_t Column = -1;   // -1 none, 0 name, 1 unread, 2 total
    int32_t Direction = 1; // 1 ascending, -1 descending

    // A click on a column: the same column flips the direction, another
    // starts ascending. False for a column that does not sort.
    bool Click(int32_t Clicked);
};

// Negative, 0 or positive. Groups with equal counts go by name.
int32_t CompareGroups(const TGrpInfo& A, const TGrpInfo& B, const TGroupSortState& Sort);
// Entries of the tree: a folder goes by its name or by the largest count of
// its groups; two folders with equal counts are not ordered by name.
int32_t CompareGroupFolders(const TTreeItem& A, const TTreeItem& B, const TGroupSortState& Sort);

// Stable, in the order of CompareGroups.
void SortGroups(std::vector<TGrpInfo*>& Groups, const TGroupSortState& Sort);
void SortGroups(std::vector<std::unique_ptr<TGrpInfo>>& Groups, const TGroupSortState& Sort);
void SortTree(std::vector<TTreeItem>& Tree, const TGroupSortState& Sort, bool InsideFolders);
// The subscribed groups of AllGroups to its front, in the group order; the
// others keep their order behind them.
void SubscribedFirst(std::vector<std::unique_ptr<TGrpInfo>>& AllGroups, const TGroupSortState& Sort);
