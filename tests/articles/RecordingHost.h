/*
 * Stands in for the window by keeping what it is told in public fields that a test reads
 * afterwards. Most setters keep the last value, counters and vectors keep repeats, and Log keeps
 * the order of focus, goto, scroll and filter box calls. Queries return fields the test may set
 * beforehand, and the std::function members let a test act in the middle of a call. An empty
 * function is skipped, so a test sets just the ones it needs.
 */
#pragma once
// The window the articles tests put around the header lists and the window
// model: it answers neutral values (no focus, nothing selected, dialogs
// cancelled) unless a test sets an answer, and records the calls the tests
// look at.
#include "articles/ArticlesWindowHost.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TRecordingHost final : public IArticlesWindowHost {
public:
    // ---- the header lists' calls

    // The rows' changes: paired, never nested, and no row read or focused
    // inside one (Faults counts the breaks).
    void RowsAboutToChange() override
    {
        // A break is counted and the call carries on, so a test can compare RowFaults with zero at
        // its end.
        if (RowsChanging)
            ++RowFaults;
        RowsChanging = true;
        ++RowChanges;
        // Runs with RowsChanging already set, so a FocusRow made from this hook counts as a fault.
        if (OnRowsAboutToChange)
            OnRowsAboutToChange();
    }
    void RowsChanged() override
    {
        if (!RowsChanging)
            ++RowFaults;
        RowsChanging = false;
        // Runs after the flag is cleared, so this hook may focus rows without a fault.
        if (OnRowsChanged)
            OnRowsChanged();
    }
    void SetItemCount(int32_t Count, bool) override { ItemCount = Count; }
    void SetSortIndicator(int32_t Column, TSortIndicator Indicator) override
    {
        SortIndicator = {Column, Indicator};
    }
    void RedrawRows(int32_t, int32_t) override {}
    void FocusRow(int32_t Row) override
    {
        // A focus at the wrong moment is still stored and logged, so the other checks of the test
        // keep their meaning.
        if (RowsChanging)
            ++RowFaults;
        Focused = Row;
        Log.push_back("focus " + std::to_string(Row));
    }
    int32_t FocusedRow() override { return Focused; }
    int32_t VisibleRowCount() override { return 0; }
    void SetGauge(std::string_view Text, int32_t) override { Gauge = std::string(Text); }
    void ShowPanel1(std::string_view Text) override { Panel1 = std::string(Text); }
    void ShowPanel2(std::string_view Text) override { Panel2 = std::string(Text); }
    void ShowStats() override {}
    void UpdateMenu() override {}
    void ThreadedChanged(bool) override {}
    void AllExpandedChanged(bool) override {}
    void FilterStateChanged() override {}
    void SetFilterBoxText(std::string_view Text) override { FilterBox = std::string(Text); }
    void FilterBoxEntered(bool Threaded) override { Log.push_back(Threaded ? "enter threaded" : "enter"); }
    bool GotoArticle(TGotoKind Kind) override
    {
        // Indexed by the value of the kind, so the order must follow the enumerators and a new
        // kind needs a name here, or the read goes past the array.
        static const char* names[] = {"hiscore", "score", "new"};
        Log.push_back(std::string("goto ") + names[int(Kind)]);
        // Runs before the answer is taken, so the hook can still queue the answer for this very
        // call.
        if (OnGoto)
            OnGoto(Kind);
        if (GotoAnswers.empty())
            return false;
        // Answers are used up in order: with {true, false} queued the first call gives true, the
        // second false, and later ones false because the queue is empty.
        const bool r = GotoAnswers.front();
        GotoAnswers.pop_front();
        return r;
    }
    void ScrollToArt(TArticle*) override { Log.push_back("scroll"); }
    void CheckAutoCollapse(TNode*) override
    {
        if (OnAutoCollapse)
            OnAutoCollapse();
    }
    TArticle* ReconstructTarget() override { return Target; }
    bool ReconstructingThread() override { return Reconstructing; }
    void ClearReconstructMark() override {}
    const TArticle* BatchCurrentArticle() override { return BatchCurrent; }
    TFilterDialogResult RunFilterDialog(TFilterCriteria& Criteria, bool RemoveEnabled, bool) override
    {
        DialogRemoveEnabled = RemoveEnabled;
        // Plays the user's editing. The changes reach the caller's criteria whatever DialogResult
        // says, Cancel included, so a test can see whether the caller drops them.
        if (EditCriteria)
            EditCriteria(Criteria);
        return DialogResult;
    }

    // ---- the window model's calls

    void ShowProgressBar(std::string_view Text, int32_t, int32_t) override { Progress = std::string(Text); }
    void ClearGauge() override { Gauge.clear(); }
    void EnableServerActions(bool Enable) override { ServerActions = Enable; }
    void SetStopEnabled(bool) override {}
    void RefreshNode(TNode*) override { ++Refreshes; }
    bool AutoResumeChecked() override { return AutoResume; }
    bool EnableScoringChecked() override { return EnableScoring; }
    bool HardKillChecked() override { return HardKill; }
    void StartReconTimer() override { ++ReconStarts; }
    void StopReconTimer() override {}
    void ResumeRead(TNode*) override {}
    void ResumeReference(const std::string&) override {}
    void ResumeBatch() override {}
    void ApplyGroupProperties(const TGrpProp&) override {}
    // The list is copied as it stands and handed back unchanged.
    void RunAutoexecList(std::string& List) override { Autoexec.push_back(List); }
    void CloseWindow() override
    {
        // Counted before the hook runs, so OnClose already sees its own request in the number.
        ++CloseRequests;
        if (OnClose)
            OnClose();
    }
    void ExecutePatternSearch() override { ++PatternSearches; }
    // Without a StatsForm function the form counts as cancelled and Data stays untouched.
    bool RunStatsForm(TStatsFormData& Data) override { return StatsForm ? StatsForm(Data) : false; }
    void GroupLeft(bool OpenNext) override { GroupsLeft.push_back(OpenNext); }
    void ShowBanner(std::string_view Text) override { Banner = std::string(Text); }
    void StartArticle() override {}
    bool ViewerFocused() override { return Viewer; }
    void GotoNextUnread() override { ++NextUnread; }
    std::vector<int32_t> SelectedRows() override { return Selection; }
    bool Dragging() override { return false; }
    void JobData(TNNTP& Conn) override
    {
        // Lends the connection to the test for the length of the call; a test with a reader passes
        // it on to that reader here.
        if (OnJobData)
            OnJobData(Conn);
    }
    // Keeps the reply code alone, so the size of Missing tells how many articles were reported.
    void ArticleMissing(TNNTPJob, int32_t Code) override { Missing.push_back(Code); }
    void BatchArticleMissing(TNNTP&) override {}
    void ReadJobBroken() override {}
    void BatchBroken(bool) override {}
    void FetchingDone() override {}

    // ---- what was asked, and the answers the tests set

    int32_t ItemCount = -1;
    bool RowsChanging = false;
    int RowChanges = 0;
    int RowFaults = 0;
    std::function<void()> OnRowsAboutToChange, OnRowsChanged;
    std::pair<int32_t, TSortIndicator> SortIndicator{-1, TSortIndicator::Ascending};
    int32_t Focused = -1;
    // FilterBox starts as "unset" to tell a box cleared to empty text from one the lists did not
    // touch.
    std::string Gauge, Panel1, Panel2, Progress, Banner, FilterBox = "unset";
    std::vector<std::string> Log;
    // Filled by the test before the calls, or from OnGoto; GotoArticle removes one answer per
    // call.
    std::deque<bool> GotoAnswers;
    std::function<void(TGotoKind)> OnGoto;
    std::function<void()> OnAutoCollapse;
    // Not owned: the test must keep the article alive as long as the lists may ask for it. The
    // same goes for BatchCurrent.
    TArticle* Target = nullptr;
    bool Reconstructing = false;
    const TArticle* BatchCurrent = nullptr;
    std::function<void(TFilterCriteria&)> EditCriteria;
    TFilterDialogResult DialogResult = TFilterDialogResult::Cancel;
    bool DialogRemoveEnabled = false;

    bool ServerActions = true;
    int Refreshes = 0;
    bool AutoResume = false;
    // Scoring and hard kill start switched on, so a test of the unticked state must clear them.
    bool EnableScoring = true;
    bool HardKill = true;
    int ReconStarts = 0;
    int CloseRequests = 0;
    std::function<void()> OnClose;
    int PatternSearches = 0;
    std::function<bool(TStatsFormData&)> StatsForm;
    // One entry per call holding its OpenNext, so both the number of leavings and their kind can
    // be checked.
    std::vector<bool> GroupsLeft;
    bool Viewer = false;
    int NextUnread = 0;
    std::vector<int32_t> Selection;
    std::function<void(TNNTP&)> OnJobData;
    std::vector<int32_t> Missing;
    std::vector<std::string> Autoexec;
};
