/*
 * Checks how an articles window decides which commands are hidden, enabled and runnable, and that
 * the action table agrees with those commands. The table tests build a TMenuInputs, hide the
 * commands that the mailbox kind lacks, run UpdateMenu over the same state, and compare the names
 * left enabled with an expected set. Hiding has to come first, because UpdateMenu works on a state
 * that already carries the hidden commands. Later tests cover the storage button, the lists of
 * hidden names, the inputs read from a real model, and the names and shortcuts in the registry.
 */
#include "articles/ArticlesActions.h"
#include "articles/ArticlesCommandState.h"
#include "articles/ArticlesWindowModel.h"
#include "model/CacheBox.h"
#include "model/Folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using C = TArticlesCommand;
using Names = std::set<std::string>;

// Inputs for a focused viewer on an article with complete headers in a list of five rows. Passing
// false leaves the headers but takes the body away, which in the table costs acaPrint and
// acaSaveAs. IsNewsgroup is left at its default here, and the table test fills it in.
TMenuInputs Viewer(bool Body = true)
{
    TMenuInputs in;
    in.FocusedPane = TPane::Memo;
    in.HeadersComplete = true;
    in.BodyShown = Body;
    in.RowCount = 5;
    in.ArticlesEmpty = false;
    return in;
}

// Inputs for a focused article list of five rows with the given number selected. Zero is a useful
// value too: the list has rows but nothing to act on, so commands must come from the batch queue
// or from the folder itself.
TMenuInputs ListRows(int32_t Selected)
{
    TMenuInputs in;
    in.FocusedPane = TPane::Hdrs;
    in.SelectedRows = Selected;
    in.RowCount = 5;
    in.ArticlesEmpty = false;
    return in;
}

// Takes the inputs by value, so a change made for one table row cannot leak into another. The
// callable gets a reference to that copy, which is why the lambdas can declare their parameter as
// auto& and return nothing.
template <class F>
TMenuInputs With(TMenuInputs in, F change)
{
    change(in);
    return in;
}

// One row of the table: the inputs, the mailbox they apply to, and the expected result. Name also
// becomes part of the generated test's name, so it must be unique among the rows and hold just
// letters, digits and underscores.
struct MenuCase {
    const char* Name;
    TMenuInputs In;
    bool IsNewsgroup;
    TMailboxKind Kind;
    Names Enabled; // the enabled commands, every other one disabled
};

// GoogleTest finds this overload when it prints a parameter, so a failure shows the row's name and
// not a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const MenuCase& c)
{
    return os << c.Name;
}

// Collects the enabled commands as a set, so table rows can list names in any order. Refresh and
// FollowUpItem are left out, and no row mentions them. Visibility is not consulted: a hidden
// command that is still enabled appears here, as acaDecode does in OutboxOneRow.
Names EnabledNames(const TArticlesCommandState& s)
{
    Names out;
    // Count_ is the end marker of the enum, so the loop covers a command added before it without a
    // change here. Such a command then fails each row that enables it without listing it.
    for (size_t i = 0; i < size_t(C::Count_); ++i)
        if (s.Enabled[i] && C(i) != C::Refresh && C(i) != C::FollowUpItem)
            out.insert(std::string(ArticlesCommandName(C(i))));
    return out;
}

// What a newsgroup window offers with the viewer ready on a whole article.
const Names kViewerWhole = {"acaPrint", "acaReConsThread", "bRef", "acaFollowUp", "acaMail",
                            "acaFollowUpMail", "acaForw", "acaSaveAs", "acaKill", "acaAddToScore"};

// Neighbouring rows differ by one or two inputs, so a pair shows what an input does. OneRow
// against RowsOneConnectionIdle: a second selected row removes acaEditSubject, acaReConsThread,
// bRef, acaKill and acaAddToScore, while one busy connection costs nothing more. With both
// connections busy just miQueue is left. A running batch likewise blocks the list's transfers, but
// BatchRunningKeepsSaveAsForTheViewer still expects the full viewer set.
const MenuCase kCases[] = {
    {"NothingFocused", With(TMenuInputs{}, [](auto& in) { in.RowCount = 3; }), true, mkCache, {}},
    {"ViewerWholeArticle", Viewer(), true, mkCache, kViewerWhole},
    {"ViewerHeaderOnly", Viewer(false), true, mkCache,
     {"acaReConsThread", "bRef", "acaFollowUp", "acaMail", "acaFollowUpMail", "acaForw", "acaKill",
      "acaAddToScore"}},
    {"ViewerWhileFetching", With(Viewer(), [](auto& in) { in.Fetching = true; }), true, mkCache, {}},
    {"ViewerHeadersIncomplete", With(Viewer(), [](auto& in) { in.HeadersComplete = false; }), true, mkCache, {}},
    {"ViewerWithParent", With(Viewer(), [](auto& in) { in.HasLastReference = true; }), true, mkCache,
     {"acaPrint", "acaReConsThread", "acaParent", "bRef", "acaFollowUp", "acaMail", "acaFollowUpMail",
      "acaForw", "acaSaveAs", "acaKill", "acaAddToScore"}},
    {"ViewerOwnMessageCanBeCancelled", With(Viewer(), [](auto& in) { in.OwnMessage = true; }), true, mkCache,
     {"acaPrint", "acaReConsThread", "bRef", "acaFollowUp", "acaMail", "acaFollowUpMail", "acaForw",
      "acaSaveAs", "acaKill", "acaAddToScore", "acaSupersede", "acaCancel"}},
    {"ViewerOwnMessageDuringCancelBatch",
     With(Viewer(), [](auto& in) { in.OwnMessage = true; in.Batch = TBatchRun::Cancel; }), true, mkCache,
     {"acaPrint", "acaReConsThread", "bRef", "acaFollowUp", "acaMail", "acaFollowUpMail", "acaForw",
      "acaSaveAs", "acaKill", "acaAddToScore", "acaSupersede"}},
    {"ViewerArchiveNamed", With(Viewer(), [](auto& in) { in.HasArchive = true; }), true, mkCache,
     {"acaPrint", "acaReConsThread", "bRef", "acaFollowUp", "acaMail", "acaFollowUpMail", "acaForw",
      "acaSaveAs", "acaArchive", "bArchive", "acaKill", "acaAddToScore"}},
    {"OneRow", ListRows(1), true, mkCache,
     {"acaEditSubject", "miQueue", "acaDecode", "acaFetch", "acaReConsThread", "bRef", "acaSaveAs",
      "acaKill", "acaAddToScore", "acaCancel"}},
    {"TwoRowsWithArchiveAndQueue",
     With(ListRows(2), [](auto& in) { in.HasArchive = true; in.HasQueue = true; }), true, mkCache,
     {"miQueue", "acaDecode", "acaFetch", "acaSaveAs", "acaArchive", "acaQArchive", "bArchive", "acaCancel"}},
    {"RowsWhileBatchRuns", With(ListRows(2), [](auto& in) { in.Batch = TBatchRun::Decode; }), true, mkCache,
     {"miQueue"}},
    {"RowsBothConnectionsBusy",
     With(ListRows(2), [](auto& in) { in.PrimaryBusy = true; in.SecondaryBusy = true; }), true, mkCache,
     {"miQueue"}},
    {"RowsOneConnectionIdle", With(ListRows(2), [](auto& in) { in.PrimaryBusy = true; }), true, mkCache,
     {"miQueue", "acaDecode", "acaFetch", "acaSaveAs", "acaCancel"}},
    {"RowsWhileACancelJobRuns", With(ListRows(2), [](auto& in) { in.CancelJobRunning = true; }), true, mkCache,
     {"miQueue", "acaDecode", "acaFetch", "acaSaveAs"}},
    {"NoSelectionButAQueue",
     With(ListRows(0), [](auto& in) { in.BatchQueueEmpty = false; }), true, mkCache,
     {"acaDecode", "acaFetch", "acaSaveAs", "acaCancel"}},
    {"BatchRunningKeepsSaveAsForTheViewer", With(Viewer(), [](auto& in) { in.Batch = TBatchRun::SaveAll; }),
     true, mkCache, kViewerWhole},
    {"UserFolderOneRow", ListRows(1), false, mkFolder,
     {"acaEditSubject", "miQueue", "acaDecode", "acaSaveAs", "acaKill", "acaAddToScore", "acaPurge", "bPurge"}},
    {"UserFolderEmpty", With(ListRows(0), [](auto& in) { in.ArticlesEmpty = true; in.RowCount = 0; }), false,
     mkFolder, {}},
    {"UserFolderWithDeadSpace", With(ListRows(0), [](auto& in) { in.HasDeadSpace = true; }), false, mkFolder,
     {"acaCompact", "acaPurge", "bPurge"}},
    {"OutboxOneRow", ListRows(1), false, mkOutbox,
     {"acaEditSubject", "miQueue", "acaDecode", "acaSaveAs", "acaEdit", "acaKill", "acaAddToScore", "acaSend", "acaPurge", "bPurge"}},
    {"OutboxEditWaitsForTheBatch", With(ListRows(1), [](auto& in) { in.Batch = TBatchRun::Send; }), false,
     mkOutbox, {"acaEditSubject", "miQueue", "acaKill", "acaAddToScore", "acaSend", "acaPurge", "bPurge"}},
    {"SentFolderViewer", Viewer(), false, mkSent,
     {"acaPrint", "acaEdit", "acaSaveAs", "acaKill", "acaAddToScore", "acaPurge", "bPurge"}},
    {"QueueFolderOneRow", ListRows(1), false, mkQueue,
     {"acaEditSubject", "miQueue", "acaDecode", "acaFetch", "acaSaveAs", "acaKill", "acaAddToScore",
      "acaPurge", "bPurge"}},
};

// Adds nothing to the GoogleTest base; it exists to bind the parameter type and to give the suite
// its name.
class UpdateMenuTable : public ::testing::TestWithParam<MenuCase> {};

// Follows the order a window needs: the kind hides its commands on a fresh state, then the menu
// pass decides the rest.
TEST_P(UpdateMenuTable, EnablesExactlyTheseCommands)
{
    const MenuCase& c = GetParam();
    TArticlesCommandState state;
    HideForKind(state, c.IsNewsgroup, c.Kind);
    // The table is const and states the newsgroup flag once per row, so the flag is copied into a
    // private set of inputs. HideForKind and UpdateMenu then cannot disagree about the kind of
    // window.
    TMenuInputs in = c.In;
    in.IsNewsgroup = c.IsNewsgroup;
    UpdateMenu(in, state);
    // Comparing whole sets catches both directions: a command that should be enabled but is not,
    // and one that is enabled without being listed.
    EXPECT_EQ(EnabledNames(state), c.Enabled);
}

// The generator names each instance after its row instead of its index, so inserting a row does
// not rename the tests behind it.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateMenuTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The inputs equal those of the UserFolderWithDeadSpace row, where acaCompact, acaPurge and bPurge
// are enabled. The one difference is that Refresh was switched off in the state beforehand, so
// UpdateMenu has to read it from there and must not turn these three on by dead space alone.
TEST(UpdateMenuTest, RefreshGatesTheFolderCommands)
{
    TArticlesCommandState state;
    HideForKind(state, false, mkFolder);
    state.SetEnabled(C::Refresh, false);
    TMenuInputs in = With(ListRows(0), [](auto& i) { i.IsNewsgroup = false; i.HasDeadSpace = true; });
    UpdateMenu(in, state);
    EXPECT_FALSE(state.IsEnabled(C::Compact));
    EXPECT_FALSE(state.IsEnabled(C::Purge));
    EXPECT_FALSE(state.IsEnabled(C::PurgeButton));
}

TEST(UpdateMenuTest, StorageButtonFollowsTheCache)
{
    // Image and Hint are what the storage button shows for the two cache flags. The third row sets
    // both flags and expects image 9, so SaveNothing takes precedence over bodies that are already
    // stored.
    struct Row {
        bool SaveNothing, BodiesStored;
        int32_t Image;
        const char* Hint;
    };
    for (const Row& r : {Row{false, false, 8, "Storage: headers"},
                         Row{false, true, 7, "Storage: headers and articles"},
                         Row{true, true, 9, "Storage: none"}}) {
        TArticlesCommandState state;
        TMenuInputs in;
        in.SaveNothing = r.SaveNothing;
        in.BodiesStored = r.BodiesStored;
        UpdateMenu(in, state);
        EXPECT_EQ(StorageButtonImage(state.Storage), r.Image);
        EXPECT_EQ(StorageButtonHint(state.Storage), r.Hint);
    }
}

// CanTransfer combines the state with the batch passed to it: SaveAs enabled and the batch idle
// gives true, and losing either gives false. The second UpdateMenu reuses the state on purpose,
// since the pass must switch SaveAs off again once the body is gone, not just switch commands on.
TEST(UpdateMenuTest, CanTransferNeedsSaveAsAndNoBatch)
{
    TArticlesCommandState state;
    UpdateMenu(Viewer(), state);
    EXPECT_TRUE(CanTransfer(state, TBatchRun::Idle));
    EXPECT_FALSE(CanTransfer(state, TBatchRun::Decode));
    UpdateMenu(Viewer(false), state);
    EXPECT_FALSE(CanTransfer(state, TBatchRun::Idle));
}

// HasLastReference is the input that adds acaParent in the table's ViewerWithParent row. Here the
// command was hidden first, so the later pass must leave it disabled.
TEST(HideActionTest, HiddenIsDisabledAndStaysSo)
{
    TArticlesCommandState state;
    HideAction(state, C::Parent);
    EXPECT_FALSE(state.IsVisible(C::Parent));
    UpdateMenu(With(Viewer(), [](auto& in) { in.HasLastReference = true; }), state);
    EXPECT_FALSE(state.IsEnabled(C::Parent));
}

// Enabled and runnable are separate questions. An outbox hides Decode, yet its enabled flag is
// still computed because SaveAs depends on it, so code about to execute a command has to ask
// Runnable, which also takes the hiding into account.
TEST(HideActionTest, AHiddenCommandNeverRuns)
{
    TArticlesCommandState state;
    HideForKind(state, false, mkOutbox);
    UpdateMenu(With(ListRows(1), [](auto& in) { in.IsNewsgroup = false; }), state);
    EXPECT_TRUE(state.IsEnabled(C::Decode)); // Save As reads it
    EXPECT_TRUE(state.IsEnabled(C::SaveAs));
    EXPECT_FALSE(state.Runnable(C::Decode));
    EXPECT_TRUE(state.Runnable(C::SaveAs));
}

TEST(HideActionTest, KindsHideTheirCommands)
{
    // Hidden and Shown are samples, not complete lists, so a command missing from both is left
    // unchecked for that kind. The names are strings because HiddenForKind is searched by name.
    struct Row {
        bool IsNewsgroup;
        TMailboxKind Kind;
        std::vector<std::string> Hidden, Shown;
    };
    const Row rows[] = {
        {true, mkCache, {"acaEdit", "acaSend", "acaPurge", "bPurge", "acvAutoBrowse"}, {"acaArchive", "acaFetch", "bRef"}},
        {false, mkOutbox, {"acaFollowUp", "acaDecode", "acaArchive", "acaFetch", "bRef", "mnOverrideServer"},
         {"acaEdit", "acaSend", "bStop"}},
        {false, mkSent, {"acaMail", "acaSend", "bStop", "acaXPAT"}, {"acaEdit"}},
        {false, mkQueue, {"acaEdit", "acaSend", "acaParent"}, {"acaFetch", "acvShowCached", "bStop", "acaDecode"}},
        {false, mkFolder, {"acaEdit", "acaSend", "acaFetch", "bStop"}, {"acaDecode", "acaFollowUp"}},
    };
    for (const Row& r : rows) {
        const auto hidden = HiddenForKind(r.IsNewsgroup, r.Kind);
        // A linear search by exact name. It captures the list by reference and so must stay within
        // the loop pass that owns that list.
        auto has = [&hidden](const std::string& n) { return std::find(hidden.begin(), hidden.end(), n) != hidden.end(); };
        for (const std::string& n : r.Hidden)
            EXPECT_TRUE(has(n)) << int(r.Kind) << " " << n;
        for (const std::string& n : r.Shown)
            EXPECT_FALSE(has(n)) << int(r.Kind) << " " << n;
    }
}

// Builds one user folder and one newsgroup window without a connection, sets facts on their parts
// directly, and checks that MenuInputsFromModel carries each one over.
TEST(MenuInputsTest, TheModelsFacts)
{
    TArticlesWindowModel folder;
    const TFolderInfo info{"f", "/nonexistent/f.mbx", mkFolder};
    folder.Lists().SetKind(false, mkFolder);
    folder.PrepareState().Folder = std::make_unique<TFolder>(info);
    folder.PrepareState().Folder->HasDeadSpace = true;
    folder.Lists().Articles.push_back(folder.Lists().NewArticle());
    // Threading builds the visible rows from Articles. Adding the article alone fills the list
    // behind ArticlesEmpty, while RowCount needs this step to become 1.
    folder.Lists().ThreadArticles(false, false, false, fkNone);
    folder.SetFetching(true);
    TMenuInputs in = MenuInputsFromModel(folder);
    EXPECT_FALSE(in.IsNewsgroup);
    EXPECT_TRUE(in.HasDeadSpace);
    EXPECT_FALSE(in.ArticlesEmpty);
    EXPECT_EQ(in.RowCount, 1);
    EXPECT_TRUE(in.Fetching);
    EXPECT_FALSE(in.PrimaryBusy || in.SecondaryBusy || in.CancelJobRunning);

    // SetKind is not called on this model, so the IsNewsgroup check below also pins the default
    // kind. No article is added either, which is why ArticlesEmpty is expected.
    TArticlesWindowModel group;
    TGrpInfo record;
    group.PrepareState().CacheBox = std::make_unique<TCacheBox>("/nonexistent/g.mbx", &record);
    group.PrepareState().CacheBox->SaveNothing = false;
    group.PrepareState().CacheBox->BodiesStored = true;
    in = MenuInputsFromModel(group);
    EXPECT_TRUE(in.IsNewsgroup);
    EXPECT_TRUE(in.BodiesStored);
    EXPECT_FALSE(in.SaveNothing);
    EXPECT_TRUE(in.ArticlesEmpty);
    EXPECT_FALSE(in.HasArchive || in.HasQueue);
}

// Guards the lookup by name: a duplicate would make one of two actions unreachable through Find,
// so each name must be new to the set and must lead back to its own index.
TEST(ArticlesActionsTest, NamesAreUniqueAndKnownToTheRegistry)
{
    TActionRegistry list(ArticlesActionDefs());
    std::set<std::string> seen;
    for (size_t i = 0; i < list.Count(); ++i) {
        const TActionDef& d = list.Def(i);
        EXPECT_TRUE(seen.insert(d.Name).second) << d.Name;
        EXPECT_EQ(list.Find(d.Name), int32_t(i));
        // A zero Key means the action has no shortcut; any other value must have a text form.
        if (d.Key)
            EXPECT_FALSE(ShortCutToText(d.Key).empty()) << d.Name;
    }
    // Every action the command state decides is in the table.
    for (size_t i = 0; i < size_t(C::Count_); ++i) {
        const std::string name(ArticlesCommandName(C(i)));
        // A starts-with test. The command state also decides names such as bRef, bPurge and
        // miQueue, which lack the prefix and are not required to be in the action table.
        if (name.rfind("aca", 0) == 0)
            EXPECT_GE(list.Find(name), 0) << name;
    }
}

// Compares each default shortcut with the parsed form of its text, so the table and TextToShortCut
// must agree on punctuation keys such as the bracket and the backquote, and on modifiers.
TEST(ArticlesActionsTest, KeysAsTheKeyFilesSpellThem)
{
    TActionRegistry list(ArticlesActionDefs());
    struct Row {
        const char* Name;
        const char* Key;
    };
    for (const Row& r : {Row{"acaMarkRead", "["}, Row{"acaMarkUnkeep", "Shift+]"}, Row{"acaNextNew", "`"},
                         Row{"acaPrevUnread", "Shift+/"}, Row{"acaForw", "Ctrl+M"},
                         Row{"acvUndoFilter", "Alt+BkSp"}, Row{"acaMarkAllDelete", "Ctrl+Del"}}) {
        const int32_t i = list.Find(r.Name);
        // Has to be an assertion that ends the test: a negative index cast to size_t below would
        // become a huge one.
        ASSERT_GE(i, 0) << r.Name;
        EXPECT_EQ(list.ShortCut(size_t(i)), TextToShortCut(r.Key)) << r.Name;
    }
}

} // namespace
