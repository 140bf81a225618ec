#pragma once
// The articles windows' dialogs as the real forms: each call shows its form
// modally over the main window. After a rule was added to the score file
// the file is loaded again (every window takes its sections anew) before
// the window hears the result.
#include "articles/ui/ArticlesDialogs.h"

#include <functional>

class QWidget;

class TArticlesDialogsBridge final : public IArticlesDialogs {
public:
    explicit TArticlesDialogsBridge(QWidget* Parent) : parent_(Parent) {}

    // Loads the score file again without rescoring a window.
    std::function<void()> ReloadScoreFile;

    TFilterDialogResult RunFilterDialog(TFilterCriteria& Criteria, bool RemoveEnabled,
                                        bool CumulativeEnabled) override;
    bool RunStatsForm(TStatsFormData& Data) override;
    TAddScoreResult RunAddScoreDialog(const TAddScoreArticle& Article, const TScoreSectionList& Sections) override;
    bool RunXPatDialog(TXPatFormData& Data) override;
    TCacheOptionsResult RunCacheOptionsDialog(TCacheOptionsData& Data) override;
    bool RunDecodeDirDialog(TDecodeDirData& Data) override;

private:
    QWidget* parent_;
};
