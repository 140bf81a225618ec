// The rows of the groups window's two views, their cells, folders opened
// and shut, the filter and the tree brought up to date at the tab switch.
#include "frame/GroupsView.h"

#include "frame/GroupRows.h"
#include "tests/frame/GroupsWindowFixture.h"

#include <gtest/gtest.h>

namespace {

using V = std::vector<std::string>;
using T = TGroupsTab;

// Adds one common set of groups to the window fixture, so that the expected rows of the tests can
// be compared with each other.
class GroupsView : public TGroupsWindowTest {
protected:
    // Three groups are subscribed and two are not. Binaries starts open and Local shut, each with
    // one group, and comp.lang.x stands outside the folders.
    void OpenSample()
    {
        Open({"alt.binaries.x: 1-5", "my.local.group:", "comp.lang.x: 1-10", "misc.old!", "comp.lang.c!"},
             {"+Binaries", ",#alt.binaries.x", "=Local", ",:my.local.group", ":comp.lang.x"});
    }
};

TEST_F(GroupsView, SubscribedRowsWithAndWithoutFolders)
{
    OpenSample();
    // The plus in a row's text marks an open folder. Local is shut, so my.local.group has no row
    // here, though the other view lists it.
    EXPECT_EQ(SubRows(), (V{"[Binaries+]", "alt.binaries.x", "[Local]", "comp.lang.x"}));
    EXPECT_EQ(Rows(T::All), (V{"alt.binaries.x", "my.local.group", "comp.lang.x", "misc.old", "comp.lang.c"}));
    EXPECT_EQ(Window.lists[0].Count, 4);
    EXPECT_EQ(Window.Status, "5 total. 3 subscribed.");
    // The command is a switch. With folders off, the list is flat and also shows the group of the
    // shut folder.
    Model.Execute(TGroupsCommand::ShowFolders);
    EXPECT_EQ(SubRows(), (V{"alt.binaries.x", "my.local.group", "comp.lang.x"}));
    // No folder rows: Expand All changes no folder.
    Model.Execute(TGroupsCommand::CollapseAll);
    // Binaries is still open, as the Collapse All given without folder rows did nothing.
    Model.Execute(TGroupsCommand::ShowFolders);
    EXPECT_EQ(SubRows(), (V{"[Binaries+]", "alt.binaries.x", "[Local]", "comp.lang.x"}));
    Model.Execute(TGroupsCommand::ExpandAll);
    EXPECT_EQ(SubRows(), (V{"[Binaries+]", "alt.binaries.x", "[Local+]", "my.local.group", "comp.lang.x"}));
    // Opening all folders at once does not mark the folder file for saving, unlike a click on a
    // single folder.
    EXPECT_FALSE(Model.Groups().FoldersDirty);
    Model.Execute(TGroupsCommand::CollapseAll);
    EXPECT_EQ(SubRows(), (V{"[Binaries]", "[Local]", "comp.lang.x"}));
}

TEST_F(GroupsView, HideEmptyShowsGroupsNeverCounted)
{
    OpenSample();
    Model.Execute(TGroupsCommand::ExpandAll);
    // Only a count known to be zero hides a group. my.local.group was given no count and stays,
    // and Binaries keeps its row with nothing under it.
    Group("alt.binaries.x")->UnreadCount = 0;
    Group("comp.lang.x")->UnreadCount = 4;
    Model.Execute(TGroupsCommand::HideEmpty);
    EXPECT_EQ(SubRows(), (V{"[Binaries+]", "[Local+]", "my.local.group", "comp.lang.x"}));
    EXPECT_TRUE(Model.CommandState(TGroupsCommand::HideEmpty).Checked);
}

TEST_F(GroupsView, FoldersOpenAndShutOneAtATime)
{
    OpenSample();
    // Local was shut, so the click opens it and brings its group into the list: four rows become
    // five.
    Model.IconClicked(RowOf("[Local]"));
    EXPECT_EQ(SubRows(), (V{"[Binaries+]", "alt.binaries.x", "[Local+]", "my.local.group", "comp.lang.x"}));
    EXPECT_TRUE(Model.Groups().FoldersDirty);
    EXPECT_EQ(Window.lists[0].Count, 5);
    // Enter on a group of a folder opens the group; on the folder it shuts it.
    Focus("[Binaries+]");
    // Acts on the focused row, which is why the focus is set before each call.
    Model.OpenFocused({});
    EXPECT_EQ(SubRows(), (V{"[Binaries]", "[Local+]", "my.local.group", "comp.lang.x"}));
    Focus("my.local.group");
    Model.OpenFocused({});
    EXPECT_EQ(Opener.Opened, (V{"my.local.group/0"}));
}

TEST_F(GroupsView, CellsOfGroupAndFolderRows)
{
    OpenSample();
    TGrpInfo* g = Group("alt.binaries.x");
    g->UnreadCount = 3;
    g->Low = 1;
    g->High = 9;
    g->KeptRanges = std::string(1200, '1');
    // Taken from the view's own rows, as the first row of the sample is the open folder Binaries.
    const TGroupRow folder = Model.View().SubscribedRows()[0];
    // A row holds a folder or a group, and the other pointer is null.
    const TGroupRow group{nullptr, g};
    // For a folder the total column gives its number of groups in brackets. A group is indented by
    // 2 only when folders are shown and it is in one, so misc.old stays at 0. Kept ranges of 1200
    // characters are cut to 1000 and get a sign that more follows.
    struct {
        TGroupRow row;
        int32_t column;
        bool showFolders;
        std::string text;
        TGroupImage image;
        int32_t indent;
    } cases[] = {
        {folder, gcName, true, "Binaries", TGroupImage::FolderOpen, 0},
        {folder, gcUnread, true, "", TGroupImage::None, 0},
        {folder, gcTotal, true, "[1]", TGroupImage::None, 0},
        {group, gcName, true, "alt.binaries.x", TGroupImage::Subscribed, 2},
        {group, gcName, false, "alt.binaries.x", TGroupImage::Subscribed, 0},
        {group, gcUnread, true, "3", TGroupImage::None, 0},
        {group, gcTotal, true, "", TGroupImage::None, 0},
        {group, gcRead, true, "1-5", TGroupImage::None, 0},
        {group, gcFirst, true, "1", TGroupImage::None, 0},
        {group, gcLast, true, "9", TGroupImage::None, 0},
        {group, gcKeep, true, std::string(1000, '1') + " (...)", TGroupImage::None, 0},
        {TGroupRow{nullptr, Group("misc.old")}, gcName, true, "misc.old", TGroupImage::Unsubscribed, 0},
    };
    for (const auto& c : cases) {
        TGroupCell cell = GroupCell(c.row, c.column, c.showFolders);
        EXPECT_EQ(cell.Text, c.text) << c.column;
        EXPECT_EQ(cell.Image, c.image) << c.column;
        EXPECT_EQ(cell.Indent, c.indent) << c.column;
    }
    EXPECT_STREQ(GroupColumnCaption(T::All, gcName), "All Groups");
}

TEST_F(GroupsView, FilterContainsOrStartsWith)
{
    OpenSample();
    Model.Execute(TGroupsCommand::SwitchTab);
    EXPECT_EQ(Window.Shown, T::All);
    // The flag chooses between names that contain the text and names that start with it, and case
    // does not matter. So lang finds two groups with false and none with true.
    Model.FilterChanged("COMP", false);
    EXPECT_EQ(Rows(T::All), (V{"comp.lang.x", "comp.lang.c"}));
    EXPECT_EQ(Window.Status, "2 filtered.");
    EXPECT_TRUE(Window.FilterActive);
    Model.FilterChanged("lang", false);
    EXPECT_EQ(Rows(T::All).size(), 2u);
    Model.FilterChanged("lang", true);
    EXPECT_TRUE(Rows(T::All).empty());
    // A group added by hand while filtered shows in the filtered rows.
    boxes_.Inputs = {"new.one"};
    // The name comes from the queued input. It does not match the filter still in force but is
    // shown, so the user sees what was added.
    Model.Execute(TGroupsCommand::AddGroups);
    EXPECT_EQ(Rows(T::All), (V{"new.one"}));
    Model.ClearFilter();
    EXPECT_EQ(Rows(T::All).size(), 6u);
    EXPECT_FALSE(Window.FilterActive);
    // The count of subscribed groups went from three to four, so a group added by hand is
    // subscribed at once.
    EXPECT_EQ(Window.Status, "6 total. 4 subscribed.");
}

TEST_F(GroupsView, SubscriptionChangesReachTheTreeAtTheSwitch)
{
    OpenSample();
    Model.Execute(TGroupsCommand::SwitchTab);
    // Rows are chosen by their place in the view now shown, so the tab has to be switched first.
    Window.Select(T::All, {RowOf("comp.lang.c")});
    Model.Execute(TGroupsCommand::Subscribe);
    Window.Select(T::All, {RowOf("my.local.group")});
    Model.Execute(TGroupsCommand::Unsubscribe);
    // Both changes are only noted here; the tree is brought up to date when the other tab is
    // shown.
    EXPECT_TRUE(Model.View().TreeStale());
    Model.Execute(TGroupsCommand::SwitchTab);
    Model.Execute(TGroupsCommand::ExpandAll);
    // The new group goes to the end, outside the folders, and Local stays although its only group
    // has left.
    EXPECT_EQ(SubRows(), (V{"[Binaries+]", "alt.binaries.x", "[Local+]", "comp.lang.x", "comp.lang.c"}));
    EXPECT_FALSE(Model.View().TreeStale());
}

} // namespace
