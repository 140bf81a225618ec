#pragma once
// The list calls of a host that has no window: nothing is shown, no row has
// the focus, no dialog is answered. Shared by the lists' and the window
// model's stand-ins for a missing window.
#include "articles/ArticleListHost.h"

template <class THostInterface>
class TNoListCalls : public THostInterface {
public:
    void RowsAboutToChange() override {}
    void RowsChanged() override {}
    void SetItemCount(int32_t, bool) override {}
    void SetSortIndicator(int32_t, TSortIndicator) override {}
    void RedrawRows(int32_t, int32_t) override {}
    void FocusRow(int32_t) override {}
    int32_t FocusedRow() override { return -1; }
    int32_t VisibleRowCount() override { return 0; }
    void SetGauge(std::string_view, int32_t) override {}
    void ShowPanel1(std::string_view) override {}
    void ShowPanel2(std::string_view) override {}
    void ShowStats() override {}
    void UpdateMenu() override {}
    void ThreadedChanged(bool) override {}
    void AllExpandedChanged(bool) override {}
    void FilterStateChanged() override {}
    void SetFilterBoxText(std::string_view) override {}
    void FilterBoxEntered(bool) override {}
    bool GotoArticle(TGotoKind) override { return false; }
    void ScrollToArt(TArticle*) override {}
    void CheckAutoCollapse(TNode*) override {}
    TArticle* ReconstructTarget() override { return nullptr; }
    bool ReconstructingThread() override { return false; }
    void ClearReconstructMark() override {}
    const TArticle* BatchCurrentArticle() override { return nullptr; }
    TFilterDialogResult RunFilterDialog(TFilterCriteria&, bool, bool) override
    {
        return TFilterDialogResult::Cancel;
    }
};
