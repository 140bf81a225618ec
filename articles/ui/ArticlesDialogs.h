#pragma once
// The dialogs an articles window opens, reached through the main window so
// that this library never links the dialogs' forms. Each takes the
// widget-free data of its dialog; tests give answers of their own.
#include "articles/ArticlesWindowHost.h"
#include "articles/FilterCriteria.h"
#include "dialogs/AddScoreModel.h"
#include "dialogs/CacheOptionsModel.h"
#include "dialogs/DecodeDirModel.h"
#include "dialogs/XPatModel.h"

class TScoreSectionList;

class IArticlesDialogs {
public:
    virtual ~IArticlesDialogs() = default;
    // The filter dialog on the criteria.
    virtual TFilterDialogResult RunFilterDialog(TFilterCriteria& Criteria, bool RemoveEnabled,
                                                bool CumulativeEnabled) = 0;
    // The statistics and download range form; true for OK.
    virtual bool RunStatsForm(TStatsFormData& Data) = 0;
    // "Add to score file" from the article. On Applied or AppliedRescore the
    // rule is in the score file and the file has been loaded again; the
    // window rescores itself for AppliedRescore.
    virtual TAddScoreResult RunAddScoreDialog(const TAddScoreArticle&, const TScoreSectionList&)
    {
        return TAddScoreResult::Cancelled;
    }
    // "XPAT Search"; true on OK with a pattern that can be sent.
    virtual bool RunXPatDialog(TXPatFormData&) { return false; }
    // "Storage Options" over the cache's state.
    virtual TCacheOptionsResult RunCacheOptionsDialog(TCacheOptionsData&) { return TCacheOptionsResult::Cancel; }
    // "Select directory" before a decode run; false for Cancel. Without a
    // dialog the folder stays as given.
    virtual bool RunDecodeDirDialog(TDecodeDirData&) { return true; }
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
