/*
 * Checks by table whether a window may close, what it asks first and what else the close sets off.
 * Each row of kCases holds the facts, the user's answer and the expected outcome. A single
 * parameterised test passes the facts to CloseQuestion, which names the question, and to
 * FormCloseQuery, which also asks it through fake boxes and returns the verdict; both must name
 * the same question.
 */
#include "articles/CloseQuery.h"
#include "tests/support/FakeBoxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// The starting point for the full-screen rows: with these facts a close goes back to the list.
// Each variant changes one fact, which alone is enough to let the window close.
TCloseFacts FullScreenViewer()
{
    TCloseFacts f;
    f.FullScreen = true;
    f.ViewerShown = true;
    return f;
}

// The facts are taken by value, so the caller's set stays unchanged. F is deduced from the change
// alone, which lets a row pass {} for default facts.
template <class F>
TCloseFacts With(TCloseFacts f, F change)
{
    change(f);
    return f;
}

// Rows fill the fields by position. The three flags in a row have the same type, so swapping two
// of them would still compile.
struct CloseCase {
    const char* Name;
    TCloseFacts Facts;
    int Answer; // to the confirmation, when one is asked
    TCloseQuestion Question;
    bool Close, SwitchToList, KillBatch;
    Texts Errors, Dialogs;
};

// GoogleTest prints the parameter with this when a case fails.
std::ostream& operator<<(std::ostream& os, const CloseCase& c)
{
    return os << c.Name;
}

// These must stand before kCases, whose rows copy them when the table is set up.
const std::string kBusy(kOperationInProgressText);
const std::string kEditor(kEditorOpenText);

// An open editor refuses outright, even with a connection held and a yes waiting. Cancel counts as
// no. A yes sets KillBatch only for a running batch, and a closing main window skips the return to
// the list but not the question about work in progress.
const CloseCase kCases[] = {
    {"Idle", {}, mrNone, TCloseQuestion::None, true, false, false, {}, {}},
    {"FullScreenGoesBackToTheList", FullScreenViewer(), mrNone, TCloseQuestion::SwitchToList, false, true, false,
     {}, {}},
    {"FullScreenListPaneCloses", With(FullScreenViewer(), [](auto& f) { f.ViewerShown = false; }), mrNone,
     TCloseQuestion::None, true, false, false, {}, {}},
    {"FullScreenCatchUpCloses", With(FullScreenViewer(), [](auto& f) { f.LeaveActionSet = true; }), mrNone,
     TCloseQuestion::None, true, false, false, {}, {}},
    {"FullScreenMainWindowClosing", With(FullScreenViewer(), [](auto& f) { f.FrameClosing = true; }), mrNone,
     TCloseQuestion::None, true, false, false, {}, {}},
    {"FullScreenGroupsWindowClosing", With(FullScreenViewer(), [](auto& f) { f.GroupsClosing = true; }), mrNone,
     TCloseQuestion::None, true, false, false, {}, {}},
    {"EditorOpenRefuses", With({}, [](auto& f) { f.OwnsComposer = true; f.ConnectionHeld = true; }), mrYes,
     TCloseQuestion::EditorOpen, false, false, false, {kEditor}, {}},
    {"ConnectionHeldYes", With({}, [](auto& f) { f.ConnectionHeld = true; }), mrYes,
     TCloseQuestion::OperationInProgress, true, false, false, {}, {kBusy}},
    {"ConnectionHeldNo", With({}, [](auto& f) { f.ConnectionHeld = true; }), mrNo,
     TCloseQuestion::OperationInProgress, false, false, false, {}, {kBusy}},
    {"ConnectionHeldCancel", With({}, [](auto& f) { f.ConnectionHeld = true; }), mrCancel,
     TCloseQuestion::OperationInProgress, false, false, false, {}, {kBusy}},
    {"BatchYesStopsIt", With({}, [](auto& f) { f.BatchRunning = true; }), mrYes,
     TCloseQuestion::OperationInProgress, true, false, true, {}, {kBusy}},
    {"BatchNo", With({}, [](auto& f) { f.BatchRunning = true; }), mrNo, TCloseQuestion::OperationInProgress,
     false, false, false, {}, {kBusy}},
    {"MainWindowClosingStillAsks", With({}, [](auto& f) { f.FrameClosing = true; f.ConnectionHeld = true; }),
     mrNo, TCloseQuestion::OperationInProgress, false, false, false, {}, {kBusy}},
};

class CloseQueryTable : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseQueryTable, AsksAndDecides)
{
    const CloseCase& c = GetParam();
    TFakeBoxes boxes;
    if (c.Answer != mrNone)
        boxes.Answers.push_back(c.Answer);
    EXPECT_EQ(CloseQuestion(c.Facts), c.Question);
    const TCloseVerdict v = FormCloseQuery(c.Facts, boxes);
    EXPECT_EQ(v.Question, c.Question);
    EXPECT_EQ(v.Close, c.Close);
    EXPECT_EQ(v.SwitchToList, c.SwitchToList);
    EXPECT_EQ(v.KillBatch, c.KillBatch);
    // This has no column in the table because it is the reverse of Close in each row.
    EXPECT_EQ(v.ResetClosing, !c.Close);
    EXPECT_EQ(boxes.Errors(), c.Errors);
    EXPECT_EQ(boxes.Dialogs(), c.Dialogs);
}

// The row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CloseQueryTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
