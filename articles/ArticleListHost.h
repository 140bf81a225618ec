#pragma once
// What the header lists ask of the window that shows them: repaints, the
// status bar, the focus, and the few window routines that threading and the
// filters end in. The articles window implements every call; tests fake
// it.
#include "articles/FilterCriteria.h"
#include "model/Article.h"

#include <cstdint>
#include <string_view>

// The moves to the first interesting article after a threading pass.
enum class TGotoKind { NextHiScore, NextScore, NextNew };

// The sort mark on a column header.
enum class TSortIndicator : uint8_t { Ascending, Descending };

// How the filter dialog was closed.
enum class TFilterDialogResult : uint8_t {
    Cancel,    // nothing changes
    Apply,     // the criteria apply
    RemoveAll, // every filter goes
};

class IArticleListHost {
public:
    virtual ~IArticleListHost() = default;

    // The list control.
    // The rows are about to be freed or rebuilt: until RowsChanged the view
    // reads no row, paints none and holds its count (a SetItemCount in
    // between is applied at RowsChanged). Calls come in pairs and do not
    // nest.
    virtual void RowsAboutToChange() = 0;
    // The rows stand again.
    virtual void RowsChanged() = 0;
    virtual void SetItemCount(int32_t Count, bool KeepScroll) = 0;
    virtual void SetSortIndicator(int32_t Column, TSortIndicator Indicator) = 0;
    virtual void RedrawRows(int32_t First, int32_t Last) = 0;
    virtual void FocusRow(int32_t Row) = 0;
    virtual int32_t FocusedRow() = 0;
    // Rows that fit on one screen of the list.
    virtual int32_t VisibleRowCount() = 0;

    // The status bar: the gauge text (Position -1 leaves the bar as it is),
    // the counts panel and the transfer panel.
    virtual void SetGauge(std::string_view Text, int32_t Position = -1) = 0;
    virtual void ShowPanel1(std::string_view Text) = 0;
    virtual void ShowPanel2(std::string_view Text) = 0;
    // The counts from AllStats or FilterStats.
    virtual void ShowStats() = 0;
    // The enabled state of every command.
    virtual void UpdateMenu() = 0;

    // The check marks and enabled states that follow Threaded and AllExpanded.
    virtual void ThreadedChanged(bool Threaded) = 0;
    virtual void AllExpandedChanged(bool AllExpanded) = 0;
    // The filter panel, the filter commands and the filter box caption after
    // a change of the filter state.
    virtual void FilterStateChanged() = 0;
    // Sets the text of the filter box without running its change handler.
    virtual void SetFilterBoxText(std::string_view Text) = 0;
    // After Enter in the filter box: the focus goes to the list (or the
    // viewer when the list is hidden) when Threaded, and the box's text is
    // selected when it keeps the focus.
    virtual void FilterBoxEntered(bool Threaded) = 0;

    // Navigation: false when nothing was found.
    virtual bool GotoArticle(TGotoKind Kind) = 0;
    virtual void ScrollToArt(TArticle* Article) = 0;
    // Collapses the last expanded thread when Auto Collapse applies.
    virtual void CheckAutoCollapse(TNode* Node) = 0;

    // The article a finished thread reconstruction brings into view (only
    // while pattern-search hits are shown); nil otherwise.
    virtual TArticle* ReconstructTarget() = 0;
    // A thread reconstruction is under way (the reconstruction mark is set).
    virtual bool ReconstructingThread() = 0;
    virtual void ClearReconstructMark() = 0;
    // The article the batch is working on; nil when it is idle.
    virtual const TArticle* BatchCurrentArticle() = 0;

    // The filter dialog, shown modally on the criteria.
    virtual TFilterDialogResult RunFilterDialog(TFilterCriteria& Criteria, bool RemoveEnabled,
                                                bool CumulativeEnabled) = 0;
};
