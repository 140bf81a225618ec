#include "frame/GroupSort.h"

#include "model/TextUtils.h"

#include <algorithm>

namespace {

int32_t ThreeWay(int64_t a, int64_t b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

int32_t CompareNames(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = UpperAscii(a[i]), y = UpperAscii(b[i]);
        if (x != y)
            return uint8_t(x) < uint8_t(y) ? -1 : 1;
    }
    return ThreeWay(int64_t(a.size()), int64_t(b.size()));
}

int32_t CountOf(const TGrpInfo& g, int32_t column)
{
    return column == 1 ? g.UnreadCount : g.TotalCount;
}

int32_t CountOf(const TGrpCat& f, int32_t column)
{
    return column == 1 ? f.MaxUnread() : f.MaxTotal();
}

} // namespace

bool TGroupSortState::Click(int32_t Clicked)
{
    if (Clicked < 0 || Clicked > 2)
        return false;
    Direction = Clicked == Column ? -Direction : 1;
    Column = Clicked;
    return true;
}

int32_t CompareGroups(const TGrpInfo& A, const TGrpInfo& B, const TGroupSortState& Sort)
{
    if (Sort.Column == 1 || Sort.Column == 2)
        if (int32_t c = ThreeWay(CountOf(A, Sort.Column), CountOf(B, Sort.Column)))
            return c * Sort.Direction;
    return CompareNames(A.Name, B.Name) * Sort.Direction;
}

int32_t CompareGroupFolders(const TTreeItem& A, const TTreeItem& B, const TGroupSortState& Sort)
{
    const TGrpCat* fa = A.Folder.get();
    const TGrpCat* fb = B.Folder.get();
    if (!fa && !fb)
        return CompareGroups(*A.Group, *B.Group, Sort);
    const std::string& na = fa ? fa->Name : A.Group->Name;
    const std::string& nb = fb ? fb->Name : B.Group->Name;
    if (Sort.Column != 1 && Sort.Column != 2)
        return CompareNames(na, nb) * Sort.Direction;
    const int32_t ca = fa ? CountOf(*fa, Sort.Column) : CountOf(*A.Group, Sort.Column);
    const int32_t cb = fb ? CountOf(*fb, Sort.Column) : CountOf(*B.Group, Sort.Column);
    return ThreeWay(ca, cb) * Sort.Direction;
}

void SortGroups(std::vector<TGrpInfo*>& Groups, const TGroupSortState& Sort)
{
    std::stable_sort(Groups.begin(), Groups.end(),
                     [&](const TGrpInfo* a, const TGrpInfo* b) { return CompareGroups(*a, *b, Sort) < 0; });
}

void SortTree(std::vector<TTreeItem>& Tree, const TGroupSortState& Sort, bool InsideFolders)
{
    if (InsideFolders)
        for (TTreeItem& item : Tree)
            if (item.Folder)
                SortGroups(item.Folder->Groups, Sort);
    std::stable_sort(Tree.begin(), Tree.end(), [&](const TTreeItem& a, const TTreeItem& b) {
        return CompareGroupFolders(a, b, Sort) < 0;
    });
}

void SubscribedFirst(std::vector<std::unique_ptr<TGrpInfo>>& AllGroups, const TGroupSortState& Sort)
{
    auto mid = std::stable_partition(AllGroups.begin(), AllGroups.end(),
                                     [](const auto& g) { return g->GetSubState() == gsSubscribed; });
    std::stable_sort(AllGroups.begin(), mid, [&](const auto& a, const auto& b) {
        return CompareGroups(*a, *b, Sort) < 0;
    });
}
