/*
 * Puts groups and tree entries in order by name or by one of two counts, in either direction.
 * Lists of groups go through SortByKeys, which asks SortedOrder for a permutation and then moves
 * the items once; the tree is sorted directly with CompareGroupFolders. SortedOrder does not call
 * CompareGroups but repeats its rules on copied keys, so a change to one has to be made in the
 * other too.
 */
#include "frame/GroupSort.h"

#include "model/TextUtils.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace {

int32_t ThreeWay(int64_t a, int64_t b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

// Bytes are compared unsigned after folding, so a byte above 127 sorts behind ASCII whether or not
// char is signed. When one name begins the other, the shorter comes first: "comp.lang" before
// "comp.lang.c".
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

// Callers pass column 1 or 2; anything but 1 yields the total.
int32_t CountOf(const TGrpInfo& g, int32_t column)
{
    return column == 1 ? g.UnreadCount : g.TotalCount;
}

int32_t CountOf(const TGrpCat& f, int32_t column)
{
    return column == 1 ? f.MaxUnread() : f.MaxTotal();
}

// The order CompareGroups gives, stable, as positions into the groups.
// With a hundred thousand groups and more the comparisons would spend their
// time fetching names from all over the heap and folding their case letter
// by letter; here the names are folded once into one block and compared
// with memcmp, the counts copied beside them, and ties go by position.
template <class GroupAt>
std::vector<uint32_t> SortedOrder(size_t Count, GroupAt At, const TGroupSortState& Sort)
{
    struct TKey {
        // Four 32-bit fields keep a key at 16 bytes. Offsets in this width need the names to stay
        // below 4 GiB together.
        uint32_t Offset;
        uint32_t Length;
        int32_t Count;
        uint32_t Index;
    };
    // The lengths are summed first so that the block is allocated once and filled in place.
    size_t bytes = 0;
    for (size_t i = 0; i < Count; ++i)
        bytes += At(i).Name.size();
    std::string names;
    names.resize(bytes);
    std::vector<TKey> keys(Count);
    const bool byCount = Sort.Column == 1 || Sort.Column == 2;
    size_t at = 0;
    for (size_t i = 0; i < Count; ++i) {
        const TGrpInfo& g = At(i);
        char* out = names.data() + at;
        for (char c : g.Name)
            *out++ = UpperAscii(c);
        // When sorting by name every key gets count 0, so the count test in before() decides
        // nothing.
        keys[i] = {uint32_t(at), uint32_t(g.Name.size()), byCount ? CountOf(g, Sort.Column) : 0, uint32_t(i)};
        at += g.Name.size();
    }
    const char* base = names.data();
    const int32_t dir = Sort.Direction;
    auto before = [&](const TKey& a, const TKey& b) {
        if (a.Count != b.Count)
            return (a.Count < b.Count ? -dir : dir) < 0;
        const int c = std::memcmp(base + a.Offset, base + b.Offset, std::min(a.Length, b.Length));
        if (c != 0)
            return (c < 0 ? -dir : dir) < 0;
        if (a.Length != b.Length)
            return (a.Length < b.Length ? -dir : dir) < 0;
        // Position ignores the direction: equal groups keep their former order in a descending
        // sort as well.
        return a.Index < b.Index;
    };
    // Servers often send their lists largely in order. With ties going by
    // position no two keys are equal, so the longest stretch already in
    // order may stay as it is: only the rest is sorted, then merged in.
    size_t runStart = 0, runLength = 1;
    // The turn with i == Count closes the last run. For keys 1 2 5 3 4 the run 1 2 5 is found at
    // start 0 with length 3; 3 4 is shorter and becomes the rest.
    for (size_t i = 1, start = 0; i <= Count; ++i)
        if (i == Count || !before(keys[i - 1], keys[i])) {
            if (i - start > runLength) {
                runStart = start;
                runLength = i - start;
            }
            start = i;
        }
    // A run below a quarter of the list is not worth the second vector. Of 8 keys, a run of 2 is
    // still merged.
    if (runLength < Count / 4) {
        std::sort(keys.begin(), keys.end(), before);
    } else {
        std::vector<TKey> rest;
        rest.reserve(Count - runLength);
        // Joining the parts before and behind the run loses no tie order, as each key carries its
        // original index.
        rest.insert(rest.end(), keys.begin(), keys.begin() + std::ptrdiff_t(runStart));
        rest.insert(rest.end(), keys.begin() + std::ptrdiff_t(runStart + runLength), keys.end());
        std::sort(rest.begin(), rest.end(), before);
        std::vector<TKey> merged(Count);
        std::merge(keys.begin() + std::ptrdiff_t(runStart),
                   keys.begin() + std::ptrdiff_t(runStart + runLength), rest.begin(), rest.end(),
                   merged.begin(), before);
        keys = std::move(merged);
    }
    std::vector<uint32_t> order(Count);
    for (size_t i = 0; i < Count; ++i)
        order[i] = keys[i].Index;
    return order;
}

template <class T, class GroupAt>
void SortByKeys(std::vector<T>& Items, GroupAt At, const TGroupSortState& Sort)
{
    // SortedOrder needs at least one item: its run length starts at 1, so for an empty list Count
    // - runLength would wrap around.
    if (Items.size() < 2)
        return;
    const std::vector<uint32_t> order = SortedOrder(
        Items.size(), [&](size_t i) -> const TGrpInfo& { return At(Items[i]); }, Sort);
    std::vector<T> sorted;
    sorted.reserve(Items.size());
    for (uint32_t i : order)
        sorted.push_back(std::move(Items[i]));
    Items = std::move(sorted);
}

} // namespace

bool TGroupSortState::Click(int32_t Clicked)
{
    if (Clicked < 0 || Clicked > 2)
        return false;
    // Direction must be worked out before Column is overwritten. From column 1 ascending, a click
    // on 1 gives -1, and a click on 0 then gives 1.
    Direction = Clicked == Column ? -Direction : 1;
    Column = Clicked;
    return true;
}

int32_t CompareGroups(const TGrpInfo& A, const TGrpInfo& B, const TGroupSortState& Sort)
{
    // Equal counts fall through to the names, which follow the same direction.
    if (Sort.Column == 1 || Sort.Column == 2)
        if (int32_t c = ThreeWay(CountOf(A, Sort.Column), CountOf(B, Sort.Column)))
            return c * Sort.Direction;
    return CompareNames(A.Name, B.Name) * Sort.Direction;
}

int32_t CompareGroupFolders(const TTreeItem& A, const TTreeItem& B, const TGroupSortState& Sort)
{
    const TGrpCat* fa = A.Folder.get();
    const TGrpCat* fb = B.Folder.get();
    // An entry without a folder must hold a group, which is dereferenced here and below without a
    // test.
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
    SortByKeys(
        Groups, [](const TGrpInfo* g) -> const TGrpInfo& { return *g; }, Sort);
}

void SortGroups(std::vector<std::unique_ptr<TGrpInfo>>& Groups, const TGroupSortState& Sort)
{
    SortByKeys(
        Groups, [](const std::unique_ptr<TGrpInfo>& g) -> const TGrpInfo& { return *g; }, Sort);
}

void SortTree(std::vector<TTreeItem>& Tree, const TGroupSortState& Sort, bool InsideFolders)
{
    // The order within a folder has no effect on where the folder itself goes.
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
    if (mid - AllGroups.begin() < 2)
        return;
    // Until the sorted groups are moved back, the first slots of AllGroups hold null pointers.
    std::vector<std::unique_ptr<TGrpInfo>> front(std::make_move_iterator(AllGroups.begin()),
                                                 std::make_move_iterator(mid));
    SortGroups(front, Sort);
    std::move(front.begin(), front.end(), AllGroups.begin());
}
