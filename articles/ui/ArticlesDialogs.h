#pragma once
// The dialogs an articles window opens, reached through the main window so
// that this library never links the dialogs' forms. Each takes the
// widget-free data of its dialog; tests give answers of their own.
#include "articles/ArticlesWindowHost.h"
#include "articles/FilterCriteria.h"

class IArticlesDialogs {
public:
    virtual ~IArticlesDialogs() = default;
    // The filter dialog on the criteria.
    virtual TFilterDialogResult RunFilterDialog(TFilterCriteria& Criteria, bool RemoveEnabled,
                                                bool CumulativeEnabled) = 0;
    // The statistics and download range form; true for OK.
    virtual bool RunStatsForm(TStatsFormData& Data) = 0;
};

// Answers every dialog with Cancel.
class TCancelArticlesDialogs final : public IArticlesDialogs {
public:
    TFilterDialogResult RunFilterDialog(TFilterCriteria&, bool, bool) override
    {
        return TFilterDialogResult::Cancel;
    }
    bool RunStatsForm(TStatsFormData&) override { return false; }
};
