// The groups window's commands, selection walk, find and navigation, and
// its close, on the model with a recording window.
#include "frame/GroupsWindowModel.h"

#include "tests/frame/GroupsWindowFixture.h"

#include <gtest/gtest.h>

namespace {

using V = std::vector<std::string>;
using T = TGroupsTab;
using C = TGroupsCommand;

class GroupsWindowModel : public TGroupsWindowTest {
protected:
    void OpenFive()
    {
        // Five subscribed groups at top level and no folder file; g1 alone has read articles.
        Open({"g1: 1-10", "g2:", "g3:", "g4:", "g5:"});
    }
    void OpenFolders()
    {
        // In the folder file "=" marks a shut folder and "+" an open one, and a leading comma puts
        // a group inside the folder above it. The view therefore starts as a.top, [F1], [F2+],
        // f2.a, f2.b, z.top.
        Open({"a.top:", "f1.a:", "f1.b:", "f2.a:", "f2.b:", "z.top:"},
             {":a.top", "=F1", ",:f1.a", ",:f1.b", "+F2", ",:f2.a", ",:f2.b", ":z.top"});
    }
};

TEST_F(GroupsWindowModel, OneSelectedRowMovesTheCursorOnTwoDoNot)
{
    OpenFive();
    Focus("g2");
    Model.Execute(C::Unsubscribe);
    // With a single row selected, the command moves on to the row below, so repeating it works
    // down the list.
    EXPECT_EQ(Focused(), "g3");
    EXPECT_EQ(Group("g2")->GetSubState(), gsUnsubscribed);
    EXPECT_TRUE(Model.Groups().NewsrcDirty);
    EXPECT_TRUE(Window.SaveNewsrcEnabled);
    Focus("g5");
    Model.Execute(C::CatchUp);
    // There is no row below g5, so the focus stays where it is.
    EXPECT_EQ(Focused(), "g5");
    Window.Select(T::Subscribed, {0, 3});
    Model.Execute(C::ClearKeep);
    // With rows 0 and 3 selected the focus does not move.
    EXPECT_EQ(Window.lists[0].Focus, 0);
}

TEST_F(GroupsWindowModel, SubscribingTwiceChangesNothing)
{
    OpenFive();
    Focus("g1");
    Model.Execute(C::Subscribe);
    // The group was subscribed already, so neither file needs writing. The icon click below is a
    // toggle and does change the state.
    EXPECT_FALSE(Model.Groups().NewsrcDirty);
    EXPECT_FALSE(Model.Groups().FoldersDirty);
    Model.IconClicked(0);
    EXPECT_EQ(Group("g1")->GetSubState(), gsUnsubscribed);
}

TEST_F(GroupsWindowModel, CatchUpAndClearing)
{
    OpenFive();
    TGrpInfo* g = Group("g1");
    Focus("g1");
    Model.Execute(C::CatchUp); // never counted: unchanged
    EXPECT_EQ(g->ReadRanges, "1-10");
    // Catching up needs a known last article number: with High at 500 the read list becomes 1-500.
    g->High = 500;
    g->TotalCount = 40;
    g->KeptRanges = "7";
    // The catch-up before moved the cursor on to g2, so g1 has to be focused again. The same holds
    // before the clearing below.
    Focus("g1");
    Model.Execute(C::CatchUp);
    EXPECT_EQ(g->ReadRanges, "1-500");
    EXPECT_EQ(g->UnreadCount, 0);
    // Catching up leaves the kept articles alone; ClearReadKeep empties both lists.
    EXPECT_EQ(g->KeptRanges, "7");
    Focus("g1");
    Model.Execute(C::ClearReadKeep);
    EXPECT_EQ(g->ReadRanges, "");
    EXPECT_EQ(g->KeptRanges, "");
    // With nothing read any more, the unread count goes back to the total of 40.
    EXPECT_EQ(g->UnreadCount, 40);
}

TEST_F(GroupsWindowModel, AddingByHandSubscribesWhatExists)
{
    Open({"c.d!", "x.y:"});
    // The text is split at commas and the parts are trimmed, so " c.d" means c.d, while the space
    // inside "bad name" makes that part invalid.
    boxes_.Inputs = {"a.b, c.d,bad name"};
    Model.Execute(C::AddGroups);
    EXPECT_EQ(boxes_.Errors(), (V{"c.d already exists.", "bad name is not a valid group name."}));
    // The message about an existing group does not stop the command: c.d was unsubscribed in the
    // newsrc and is subscribed now.
    EXPECT_EQ(Group("c.d")->GetSubState(), gsSubscribed);
    ASSERT_NE(Group("a.b"), nullptr);
    EXPECT_EQ(Group("a.b")->GetSubState(), gsSubscribed);
    // The newly created group takes the focus, not the one that already existed.
    EXPECT_EQ(Focused(), "a.b");
    EXPECT_TRUE(Model.Groups().FoldersDirty);
}

TEST_F(GroupsWindowModel, DeletingAFolderKeepsItsGroupsInItsPlace)
{
    OpenFolders();
    Window.Select(T::Subscribed, {RowOf("[F1]")});
    boxes_.Answers = {mrYes};
    Model.Execute(C::Delete);
    Model.Execute(C::ExpandAll);
    // The two groups of F1 now stand at top level between a.top and F2, where the folder was, and
    // they keep their order.
    EXPECT_EQ(SubRows(), (V{"a.top", "f1.a", "f1.b", "[F2+]", "f2.a", "f2.b", "z.top"}));
    EXPECT_EQ(Group("f1.a")->GetSubState(), gsSubscribed);
    EXPECT_TRUE(Model.Groups().FoldersDirty);
}

TEST_F(GroupsWindowModel, DeletingLeavesGroupsAnArticlesWindowShows)
{
    OpenFolders();
    // An articles window shows f2.a, so that group has to survive although its row is selected
    // along with the other two.
    Opener.Shown = {"f2.a"};
    Window.Select(T::Subscribed, {RowOf("f2.a"), RowOf("f2.b"), RowOf("z.top")});
    boxes_.Answers = {mrYes};
    Model.Execute(C::Delete);
    EXPECT_EQ(SubRows(), (V{"a.top", "[F1]", "[F2+]", "f2.a"}));
    EXPECT_EQ(Group("z.top"), nullptr);
    // Six groups less f2.b and z.top leave four. Two of them, f1.a and f1.b, are in the shut
    // folder and have no row of their own.
    EXPECT_EQ(Model.Groups().Subscribed.size(), 4u);
    EXPECT_EQ(Window.Status, "4 total. 4 subscribed.");
}

TEST_F(GroupsWindowModel, DragAndDropMovesOnTheTree)
{
    OpenFolders();
    struct {
        const char* dragged;
        const char* target;
        bool shift;
        V rows;
    } cases[] = {
        // A group onto a folder row: first in that folder; with Shift before it.
        {"z.top", "[F2+]", false, {"a.top", "[F1]", "[F2+]", "z.top", "f2.a", "f2.b"}},
        {"z.top", "[F2+]", true, {"a.top", "[F1]", "z.top", "[F2+]", "f2.a", "f2.b"}},
        // A group onto a group: after it, in the target's folder.
        {"a.top", "f2.a", false, {"[F1]", "[F2+]", "f2.a", "a.top", "f2.b", "z.top"}},
        {"f2.b", "a.top", true, {"f2.b", "a.top", "[F1]", "[F2+]", "f2.a", "z.top"}},
        // A folder onto a group inside another folder: nothing.
        {"[F1]", "f2.b", false, {"a.top", "[F1]", "[F2+]", "f2.a", "f2.b", "z.top"}},
        {"[F1]", "z.top", false, {"a.top", "[F2+]", "f2.a", "f2.b", "z.top", "[F1]"}},
    };
    for (const auto& c : cases) {
        // A drop changes the tree, so each case starts from freshly written files.
        OpenFolders();
        Focus(c.dragged);
        // The dragged row is not passed: Drop acts on the selection, which Focus has just set to
        // that one row. The argument is the target's row in the view as it stands before the move.
        Model.Drop(RowOf(c.target), TKeyMods{c.shift, false, false});
        EXPECT_EQ(SubRows(), c.rows) << c.dragged << " on " << c.target;
    }
    EXPECT_TRUE(Model.Groups().FoldersDirty);
}

TEST_F(GroupsWindowModel, PostingToTenButNotEleven)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 11; ++i)
        lines.push_back("g" + std::to_string(i) + ":");
    Open(lines);
    // All eleven rows are one over the limit. The command ends with an error and the main window
    // is not asked for a post.
    Window.Select(T::Subscribed, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Model.Execute(C::Post);
    EXPECT_EQ(boxes_.Errors(), (V{"Sorry, you are not allowed to crosspost to more than 10 groups"}));
    EXPECT_TRUE(Opener.Posts.empty());
    // Row 9 is left out, which makes exactly ten. The gap also shows that the names come from the
    // selected rows and not from a range between first and last.
    Window.Select(T::Subscribed, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10});
    Model.Execute(C::Post);
    EXPECT_EQ(Opener.Posts, (V{"g0,g1,g2,g3,g4,g5,g6,g7,g8,g10"}));
    Model.Execute(C::Copy);
    EXPECT_EQ(Window.Clipboard, "g0,g1,g2,g3,g4,g5,g6,g7,g8,g10");
}

TEST_F(GroupsWindowModel, EditReadTakesOnlyARangeList)
{
    OpenFive();
    Focus("g1");
    // One command uses up all three answers: after each refused text the question comes again
    // until a valid one is given. "x" is no number and 9-3 runs backwards.
    boxes_.Inputs = {"1-5,x", "9-3", "1-5, 7 ,0,9-12"};
    Model.Execute(C::EditRead);
    EXPECT_EQ(boxes_.Errors().size(), 2u);
    // The text is stored as typed, with its spaces and the 0; the pending flag marks that it still
    // has to be put in order.
    EXPECT_EQ(Group("g1")->ReadRanges, "1-5, 7 ,0,9-12");
    EXPECT_TRUE(Group("g1")->GetNormalizePending());
    // Editing in place takes the same check, but a bad text is dropped and the old list stays.
    Model.ReadEdited(0, "3-");
    EXPECT_EQ(Group("g1")->ReadRanges, "1-5, 7 ,0,9-12");
    Model.ReadEdited(0, "1-100");
    EXPECT_EQ(Group("g1")->ReadRanges, "1-100");
    struct {
        const char* text;
        bool valid;
    } cases[] = {{"", true},      {"1", true},      {"1-120,125", true}, {" 1 - 5 ", true},
                 {"0,5", true},   {"1,", false},    {",1", false},       {"1--2", false},
                 {"5-1", false},  {"a", false},     {"1-2-3", false},    {"99999999999", false}};
    // Blank text is a valid, empty list, and spaces around numbers are allowed. A comma with
    // nothing on one side is refused, and so is 99999999999, which does not fit in 32 bits.
    for (const auto& c : cases)
        EXPECT_EQ(IsValidRangeList(c.text), c.valid) << c.text;
}

TEST_F(GroupsWindowModel, MenuStatesFollowFocusAndSelection)
{
    OpenFolders();
    // Commands that act on rows are disabled without a selection, while adding groups needs none.
    Window.Select(T::Subscribed, {});
    EXPECT_FALSE(Model.CommandState(C::Subscribe).Enabled);
    EXPECT_TRUE(Model.CommandState(C::AddGroups).Enabled);
    // A folder row allows renaming but has no read list to edit; on a group row renaming is
    // disabled instead.
    Focus("[F1]");
    EXPECT_TRUE(Model.CommandState(C::RenameFolder).Enabled);
    EXPECT_FALSE(Model.CommandState(C::EditRead).Enabled);
    Focus("a.top");
    EXPECT_FALSE(Model.CommandState(C::RenameFolder).Enabled);
    EXPECT_TRUE(Model.CommandState(C::OpenSpecial).Enabled);
    EXPECT_FALSE(Model.CommandState(C::OpenOffline).Enabled); // no cache index
    EXPECT_EQ(Model.CommandState(C::OpenReload).Caption, "Reload Read Articles\tShift+Enter");
    // Shift+Enter offers the opposite of the normal way of opening, so its caption changes with
    // this setting. UpdateMenu returns the states in command order, which is why the command's
    // number serves as index.
    Settings.LoadReadArticles = true;
    EXPECT_EQ(Model.UpdateMenu()[size_t(C::OpenReload)].Caption, "Open Normally\tShift+Enter");
    Model.Execute(C::SwitchTab);
    // The switch leads to the All tab, where making a folder is disabled.
    EXPECT_FALSE(Model.CommandState(C::NewFolder).Enabled);
}

TEST_F(GroupsWindowModel, OpeningModesByModifier)
{
    OpenFive();
    Focus("g1");
    Model.OpenFocused(TKeyMods{true, false, false});
    Model.OpenFocused(TKeyMods{false, true, false});
    Model.OpenFocused(TKeyMods{false, false, true}); // no cache index: nothing
    Model.OpenFocused({});
    Model.Execute(C::Xpat);
    // Five calls leave four entries, because the third one does nothing. The numbers after the
    // slash are the open modes of the first, second, fourth and fifth call.
    EXPECT_EQ(Opener.Opened, (V{"g1/5", "g1/3", "g1/0", "g1/7"}));
    // The name is matched without regard to case, and the group opens under its own spelling, g2.
    // A name not in the list is opened all the same.
    Model.OpenGroupByName("G2");
    Model.OpenGroupByName("brand.new");
    EXPECT_EQ(Opener.Opened.back(), "brand.new/0");
    EXPECT_EQ(Opener.Opened[4], "g2/0");
}

TEST_F(GroupsWindowModel, NewAndRenamedFolders)
{
    OpenFolders();
    // Folder names are compared without regard to case, so "f1" collides with F1.
    boxes_.Inputs = {"f1"};
    Model.Execute(C::NewFolder);
    EXPECT_EQ(boxes_.Errors(), (V{"f1 already exists"}));
    boxes_.Inputs = {"Fresh"};
    Model.Execute(C::NewFolder);
    EXPECT_EQ(SubRows().back(), "[Fresh]");
    // The new folder is added at the end, shut, and takes the focus. The rename that follows
    // relies on this and does not select it again.
    EXPECT_EQ(Focused(), "[Fresh]");
    boxes_.Inputs = {"Renamed"};
    Model.Execute(C::RenameFolder);
    EXPECT_EQ(SubRows().back(), "[Renamed]");
}

TEST_F(GroupsWindowModel, TheSelectionWalkHandsOutFolders)
{
    OpenFolders();
    // A shut folder and a top-level group: the folder's groups, then the group.
    Window.Select(T::Subscribed, {RowOf("[F1]"), RowOf("z.top")});
    std::string names;
    // The result is the number of groups, and the names are joined with commas in row order. The
    // shut folder counts for two, z.top for one.
    EXPECT_EQ(Model.GetSelectedGroups(names), 3);
    EXPECT_EQ(names, "f1.a,f1.b,z.top");
    // An open folder whose group row is selected too gives only that group.
    Window.Select(T::Subscribed, {RowOf("[F2+]"), RowOf("f2.b")});
    Model.GetSelectedGroups(names);
    EXPECT_EQ(names, "f2.b");
    // MoveOn on the last row leaves the last row focused.
    Focus("z.top");
    EXPECT_EQ(Model.FirstSelectedGroup(true)->Name, "z.top");
    // FirstSelectedGroup starts the walk and NextSelectedGroup carries it on, so they must be
    // called in this order; null marks the end.
    EXPECT_EQ(Model.NextSelectedGroup(true), nullptr);
    EXPECT_EQ(Focused(), "z.top");
}

TEST_F(GroupsWindowModel, FindLooksIntoShutFoldersBelowTheFocus)
{
    OpenFolders();
    Focus("a.top");
    Model.FindText("F1.B");
    EXPECT_EQ(Focused(), "f1.b");
    // The match was inside a shut folder and had no row, so F1 had to be opened before the focus
    // could move there.
    EXPECT_EQ(SubRows()[1], "[F1+]");
    Model.FindText("f1.b"); // the focused row itself is never matched
    EXPECT_EQ(boxes_.Shown.back().Kind, "beep");
    EXPECT_EQ(Model.FindRowByPrefix("F2", 0, false), RowOf("[F2+]"));
    // Row 0 lies above the start row 3. The last argument lets the search go on from the top, and
    // without it the result is -1.
    EXPECT_EQ(Model.FindRowByPrefix("a.t", 3, true), 0);
    EXPECT_EQ(Model.FindRowByPrefix("a.t", 3, false), -1);
}

TEST_F(GroupsWindowModel, GotoNextGroupAndFolders)
{
    OpenFolders();
    // Zero counts everywhere first, so that only the groups given a count below can be stops.
    for (auto& g : Model.Groups().AllGroups)
        g->UnreadCount = 0;
    Group("f1.b")->UnreadCount = 3;
    Group("z.top")->UnreadCount = -1; // never counted: may have news
    Focus("a.top");
    // In a shut folder: the folder opens, the group is selected, not opened.
    Model.Execute(C::NextGroup);
    EXPECT_EQ(Focused(), "f1.b");
    EXPECT_TRUE(Opener.Opened.empty());
    Model.Execute(C::NextGroup);
    EXPECT_EQ(Focused(), "z.top");
    EXPECT_EQ(Opener.Opened, (V{"z.top/0"}));
    Model.Execute(C::NextGroup);
    // f1.b still has 3 unread, but it lies above z.top. The search goes down only and beeps at the
    // end instead of starting over.
    EXPECT_EQ(boxes_.Shown.back().Kind, "beep");
    // Folder moves only select.
    Group("f2.a")->UnreadCount = 2;
    Focus("a.top");
    Model.Execute(C::NextFolder);
    // The move goes to the first group in the folder with something unread, passing f1.a with its
    // count of 0.
    EXPECT_EQ(Focused(), "f1.b");
    Model.Execute(C::NextFolder);
    EXPECT_EQ(Focused(), "f2.a");
    Focus("z.top");
    Model.Execute(C::PrevFolder);
    EXPECT_EQ(Focused(), "f2.a");
    Model.Execute(C::PrevFolder);
    EXPECT_EQ(Focused(), "f1.b");
    // The one entry is still z.top from the group moves above.
    EXPECT_EQ(Opener.Opened.size(), 1u);
}

TEST_F(GroupsWindowModel, AfterAGroupIsLeftTheNextOneOpens)
{
    OpenFolders();
    for (auto& g : Model.Groups().AllGroups)
        g->UnreadCount = 0;
    TGrpInfo* left = Group("f1.a");
    left->ReadRanges = "1-20";
    left->Low = 1;
    left->High = 20;
    left->TotalCount = 20;
    // The 7 is out of date on purpose: articles 1 to 20 are all read, so GroupLeft has to count
    // again and arrive at 0.
    left->UnreadCount = 7;
    Group("z.top")->UnreadCount = 4;
    Model.GroupLeft(*left, true);
    EXPECT_EQ(left->UnreadCount, 0);
    // F1 was shut at the start and is opened so that the group just left has a row.
    EXPECT_EQ(SubRows()[1], "[F1+]");
    // f1.b, f2.a and f2.b have nothing unread, so the next stop is z.top.
    EXPECT_EQ(Opener.Opened, (V{"z.top/0"}));
}

TEST_F(GroupsWindowModel, ClosingWritesTheNewsrcOrStaysOpen)
{
    OpenFive();
    Focus("g1");
    Model.Execute(C::Unsubscribe);
    // The articles windows close while the window says it is closing.
    bool closingSeen = false;
    Opener.OnCloseArticles = [&] { closingSeen = Model.Closing(); };
    // A refusing articles window stops the close, and the closing state must be taken back
    // afterwards, or the model would go on acting as if it were about to end.
    Opener.Refuse = true;
    EXPECT_FALSE(Model.CloseQuery());
    EXPECT_TRUE(closingSeen);
    EXPECT_FALSE(Model.Closing());
    Opener.Refuse = false;
    // A newsrc that cannot be written keeps the window open with a message.
    const std::string path = Profile.NewsRC;
    // The folders in this path do not exist, so the write fails.
    Profile.NewsRC = dir_.File("no/such/folder/srv.newsrc");
    EXPECT_FALSE(Model.CloseQuery());
    EXPECT_EQ(boxes_.Errors().size(), 1u);
    Profile.NewsRC = path;
    // The change was not lost in the failed attempt: with the old path back, the close succeeds
    // and writes it.
    EXPECT_TRUE(Model.CloseQuery());
    // The first line takes 10 characters with its CR LF and the second 5, hence 15. The "!" shows
    // that g1 is unsubscribed, with its read list kept.
    EXPECT_EQ(dir_.Read("srv.newsrc").substr(0, 15), "g1! 1-10\r\ng2:\r\n");
}

TEST_F(GroupsWindowModel, EscClosesUnlessAnArticlesWindowIsOpen)
{
    OpenFive();
    Model.EscapePressed();
    EXPECT_EQ(Window.Closes, 1);
    Opener.Shown = {"g1"};
    Model.EscapePressed();
    // The count stays at 1 from the first Esc, so the second did not close the window.
    EXPECT_EQ(Window.Closes, 1);
}

TEST_F(GroupsWindowModel, ATimerTickWithoutAnOpenConnectionLeavesTheView)
{
    OpenFive();
    Model.Execute(C::SwitchTab);
    Model.UpdateTimerTick();
    EXPECT_FALSE(Model.Conversation().Busy());
    // A tick that starts no request must not switch to the Subscribed tab either, as a count run
    // does.
    EXPECT_EQ(Model.Tab(), T::All);
}

} // namespace
