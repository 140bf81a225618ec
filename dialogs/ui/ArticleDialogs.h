#pragma once
// The articles window's dialogs as plain calls: widget-free data in and
// out, so that the shell can bridge them to the window's host interfaces
// without the window's library linking this one. Each modal one shows its
// form over parent and returns when it closes.
#include "articles/ArticleListHost.h"
#include "articles/ArticlesWindowHost.h"
#include "articles/FilterCriteria.h"
#include "dialogs/AddScoreModel.h"
#include "dialogs/CacheOptionsModel.h"
#include "dialogs/DecodeDirModel.h"
#include "dialogs/StatsModel.h"
#include "dialogs/XPatModel.h"

#include <string>

class QObject;
class QWidget;
class TScoreSectionList;

// "Filter" over the criteria (IArticleListHost::RunFilterDialog).
TFilterDialogResult RunFilterDialog(QWidget* parent, TFilterCriteria& Criteria, bool RemoveEnabled,
                                    bool CumulativeEnabled);

// "Statistics" or "Set number of headers to download"
// (IArticlesWindowHost::RunStatsForm); true for OK. Bits, when given, are
// drawn as the three bars, and "Clear" clears Bits.Killed.
bool RunStatsForm(QWidget* parent, TStatsFormData& Data, const TStatsBits& Bits = {});

// "Add to score file" from the article. On Apply the rule is in FileName
// (the old file kept as its backup); the caller then reloads the score
// file, and rescores its window for AppliedRescore. The dialog's choices
// are kept for the run, as one dialog is.
TAddScoreResult RunAddScoreDialog(QWidget* parent, const TAddScoreArticle& Article,
                                  const TScoreSectionList& Sections, const std::string& FileName);
// After every successful reload of the score file: the next call fills the
// dialog again.
void MarkAddScoreStale();

// "XPAT Search": true on OK with a pattern that can be sent.
bool RunXPatDialog(QWidget* parent, TXPatFormData& Data);

// "Storage Options" over the cache's state; Compact: compact the cache file now.
TCacheOptionsResult RunCacheOptionsDialog(QWidget* parent, TCacheOptionsData& Data);

// "Select directory" before a decode run; true for OK.
bool RunDecodeDirDialog(QWidget* parent, TDecodeDirData& Data);

// "Test Regex": a tool window made on first use, shown without blocking,
// and freed with Owner (the main window).
void ShowRegexTester(QObject* Owner);

// "About Dovra".
void RunAboutBox(QWidget* parent);
