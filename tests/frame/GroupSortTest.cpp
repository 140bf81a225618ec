// The orders of the groups window: three-way counts, names as ties, folders
// by their largest counts, and what a column click sorts and marks dirty.
#include "frame/GroupSort.h"

#include "tests/frame/GroupsWindowFixture.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <random>

#include <gtest/gtest.h>

namespace {

using V = std::vector<std::string>;
using T = TGroupsTab;

TGrpInfo G(const char* name, int32_t unread, int32_t total = -1)
{
    TGrpInfo g;
    g.Name = name;
    g.UnreadCount = unread;
    g.TotalCount = total;
    return g;
}

// Only the sign of a comparison counts, so its size is dropped before it is checked.
int Sign(int32_t v)
{
    return (v > 0) - (v < 0);
}

// SortGroups must give exactly the stable order of CompareGroups, whatever
// order the groups come in: mostly in order (as servers send their lists),
// reversed, shuffled, with names that differ only in letter case and with
// equal counts.
TEST(GroupSort, SortGroupsIsTheStableOrderOfCompareGroups)
{
    // The fixed seed gives the same counts on each run, so a failure can be repeated.
    std::mt19937 rng(18);
    std::vector<std::unique_ptr<TGrpInfo>> base;
    for (int i = 0; i < 3000; ++i) {
        auto g = std::make_unique<TGrpInfo>();
        // Starting at 100000 keeps the numbers at six digits, so name order is also number order.
        g->Name = "alt.g" + std::to_string(100000 + i);
        // For example i = 97 gives ALT.G100096, which ties with alt.g100096 from i = 96. i = 0
        // gives ALT.G99999, which pairs with nothing.
        if (i % 97 == 0)
            g->Name = "ALT.G" + std::to_string(100000 + i - 1); // the previous one in capitals
        // Gives -1 to 3, so 3000 groups share five values and ties are plentiful. The cast comes
        // before the subtraction because rng() is unsigned and 0 - 1 would wrap.
        g->UnreadCount = int32_t(rng() % 5) - 1;
        g->TotalCount = i % 7 == 0 ? INT_MAX : int32_t(rng() % 4);
        base.push_back(std::move(g));
    }
    auto inOrder = [](std::vector<TGrpInfo*>&) {};
    // 40 random swaps disturb the order a little, then the rotation moves the first 100 groups to
    // the end, leaving two long runs that are nearly sorted.
    auto mostly = [&](std::vector<TGrpInfo*>& v) {
        for (int i = 0; i < 40; ++i)
            std::swap(v[rng() % v.size()], v[rng() % v.size()]);
        std::rotate(v.begin(), v.begin() + 100, v.end());
    };
    auto reversed = [](std::vector<TGrpInfo*>& v) { std::reverse(v.begin(), v.end()); };
    auto shuffled = [&](std::vector<TGrpInfo*>& v) { std::shuffle(v.begin(), v.end(), rng); };
    const std::vector<std::function<void(std::vector<TGrpInfo*>&)>> arrangements = {inOrder, mostly, reversed,
                                                                                    shuffled};
    for (const TGroupSortState sort : {TGroupSortState{0, 1}, TGroupSortState{0, -1}, TGroupSortState{1, 1},
                                       TGroupSortState{1, -1}, TGroupSortState{2, 1}, TGroupSortState{2, -1}})
        for (size_t a = 0; a < arrangements.size(); ++a) {
            SCOPED_TRACE("column " + std::to_string(sort.Column) + " direction " +
                         std::to_string(sort.Direction) + " arrangement " + std::to_string(a));
            // Borrowed pointers, rebuilt from base for each round so that no arrangement starts
            // from an earlier result.
            std::vector<TGrpInfo*> groups;
            for (auto& g : base)
                groups.push_back(g.get());
            arrangements[a](groups);
            // Copied before sorting, since a stable order depends on the order the groups came in.
            std::vector<TGrpInfo*> want = groups;
            std::stable_sort(want.begin(), want.end(), [&](const TGrpInfo* x, const TGrpInfo* y) {
                return CompareGroups(*x, *y, sort) < 0;
            });
            SortGroups(groups, sort);
            // This compares pointers, not contents, so two tied groups that changed places make it
            // fail.
            EXPECT_EQ(groups, want);
        }
}

TEST(GroupSort, CountsCompareThreeWayAndNamesBreakTies)
{
    // Each state is a column and a direction: column 0 is the name, 1 the unread count and 2 the
    // total.
    const TGroupSortState byUnread{1, 1}, byUnreadDown{1, -1}, byTotal{2, 1}, byName{0, 1};
    // The direction turns name ties round as well: x against Y with 5 unread each gives -1 upwards
    // and 1 downwards. By name the counts play no part, so "same" and "SAME" give 0 despite 1 and
    // 2 unread.
    struct {
        TGrpInfo a, b;
        TGroupSortState sort;
        int want;
    } cases[] = {
        {G("a", INT_MAX), G("b", -1), byUnread, 1}, // a difference would overflow
        {G("a", -1), G("b", INT_MAX), byUnread, -1}, {G("a", INT_MAX), G("b", -1), byUnreadDown, -1},
        {G("x", 5), G("Y", 5), byUnread, -1}, // equal counts: names, any case
        {G("x", 5), G("Y", 5), byUnreadDown, 1},     {G("a", 0, INT_MAX), G("b", 0, INT_MIN), byTotal, 1},
        {G("Comp", 9), G("alt", 1), byName, 1},      {G("same", 1), G("SAME", 2), byName, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sign(CompareGroups(c.a, c.b, c.sort)), c.want) << c.a.Name << " " << c.b.Name;
}

TEST(GroupSort, FoldersGoByTheirLargestCountsWithoutNameTies)
{
    TGrpInfo a = G("a.group", 7), big = G("big", INT_MAX), small = G("small", -1);
    // An item is either a folder or a single group: the first member is set for f1 and f2, the
    // second for top.
    TTreeItem f1{std::make_unique<TGrpCat>(), nullptr}, f2{std::make_unique<TGrpCat>(), nullptr};
    f1.Folder->Name = "Zed";
    f1.Folder->Groups = {&big};
    f2.Folder->Name = "Alpha";
    f2.Folder->Groups = {&small};
    TTreeItem top{nullptr, &a};
    const TGroupSortState byUnread{1, 1}, byName{0, 1};
    // top counts as its own 7 against f1's largest, INT_MAX, so it goes first. f2's largest is -1,
    // which puts it before f1 below.
    EXPECT_LT(CompareGroupFolders(top, f1, byUnread), 0);
    EXPECT_GT(CompareGroupFolders(f1, top, byUnread), 0);
    EXPECT_GT(CompareGroupFolders(f1, f2, byUnread), 0);
    EXPECT_GT(CompareGroupFolders(f1, f2, byName), 0);
    // Both folders now have the same largest count, and the result is 0 although Zed and Alpha
    // differ.
    f2.Folder->Groups = {&big};
    EXPECT_EQ(CompareGroupFolders(f1, f2, byUnread), 0);
}

TEST(GroupSort, AClickFlipsOnlyTheSameColumn)
{
    // A fresh state takes the first click on column 1 as upwards, the second turns it round, and
    // another column starts upwards again. Column 3 is refused and leaves the state alone.
    TGroupSortState s;
    EXPECT_TRUE(s.Click(1));
    EXPECT_EQ(s.Direction, 1);
    s.Click(1);
    EXPECT_EQ(s.Direction, -1);
    s.Click(2);
    EXPECT_EQ(s.Column, 2);
    EXPECT_EQ(s.Direction, 1);
    EXPECT_FALSE(s.Click(3));
    EXPECT_EQ(s.Column, 2);
}

class GroupSortWindow : public TGroupsWindowTest {};

TEST_F(GroupSortWindow, SortingTheSubscribedViewPutsSubscribedGroupsFirst)
{
    // As the rows below show, "=Box" makes a folder and the two entries with a comma go inside it,
    // while b.sub and a.sub stay at the top level.
    Open({"z.off!", "b.sub: 1", "a.sub:", "y.off!"}, {"=Box", ",:c.in", ",:d.in", ":b.sub", ":a.sub"});
    Group("c.in")->UnreadCount = 1;
    Group("d.in")->UnreadCount = 9;
    Group("b.sub")->UnreadCount = 5;
    Group("a.sub")->UnreadCount = -1;
    Model.ColumnClicked(T::Subscribed, 1, {});
    // Upwards by unread: a.sub has -1, b.sub 5, and Box counts as its largest, 9.
    EXPECT_EQ(SubRows(), (V{"a.sub", "b.sub", "[Box]"}));
    // The same column again, so the direction turns to downwards.
    Model.ColumnClicked(T::Subscribed, 1, TKeyMods{false, true, false});
    Model.Execute(TGroupsCommand::ExpandAll);
    EXPECT_EQ(SubRows(), (V{"[Box+]", "d.in", "c.in", "b.sub", "a.sub"}));
    EXPECT_EQ(Window.Arrows[int(T::Subscribed)], -1 - 10);
    // Sorting this view marks only the folders as changed, even though AllGroups is reordered too.
    EXPECT_TRUE(Model.Groups().FoldersDirty);
    EXPECT_FALSE(Model.Groups().NewsrcDirty);
    V all;
    for (auto& g : Model.Groups().AllGroups)
        all.push_back(g->Name);
    // The subscribed groups come first, by unread downwards: 9, 5, 1, -1. The unsubscribed ones
    // follow in their old order, z.off before y.off.
    EXPECT_EQ(all, (V{"d.in", "b.sub", "c.in", "a.sub", "z.off", "y.off"}));
    // Columns past Total do not sort.
    Model.ColumnClicked(T::Subscribed, 3, {});
    EXPECT_EQ(Model.SortState().Column, 1);
}

TEST_F(GroupSortWindow, SortingAllGroupsAsksAndMarksTheNewsrc)
{
    Open({"b.sub:", "c.off!", "a.off!"});
    Model.Execute(TGroupsCommand::SwitchTab);
    Model.ColumnClicked(T::All, 0, {}); // the default answer is Cancel
    EXPECT_EQ(Rows(T::All), (V{"b.sub", "c.off", "a.off"}));
    boxes_.Answers = {mrYes};
    Model.ColumnClicked(T::All, 0, {});
    // b.sub stays ahead of a.off because subscribed groups come first, and names decide only
    // within each part.
    EXPECT_EQ(Rows(T::All), (V{"b.sub", "a.off", "c.off"}));
    EXPECT_TRUE(Model.Groups().NewsrcDirty);
    // Filtered rows sort without a question and touch nothing else.
    Model.FilterChanged("off", false);
    // The same column again, so the filtered rows turn to downwards. No answer is queued for a
    // question here.
    Model.ColumnClicked(T::All, 0, {});
    EXPECT_EQ(Rows(T::All), (V{"c.off", "a.off"}));
    Model.ClearFilter();
    // Without the filter the confirmed order is back, so the filtered sort never reached the full
    // list.
    EXPECT_EQ(Rows(T::All), (V{"b.sub", "a.off", "c.off"}));
}

} // namespace
