/*
 * Passes each dialog request on to the free function of the same name, adding the parent widget;
 * two calls do more, one filling in the article bits and one reloading the score file. The leading
 * :: is needed, since the bare name would find the member instead.
 */
#include "shell/ArticlesDialogsBridge.h"

#include "dialogs/ui/ArticleDialogs.h"
#include "model/Settings.h"

TFilterDialogResult TArticlesDialogsBridge::RunFilterDialog(TFilterCriteria& Criteria, bool RemoveEnabled,
                                                            bool CumulativeEnabled)
{
    return ::RunFilterDialog(parent_, Criteria, RemoveEnabled, CumulativeEnabled);
}

bool TArticlesDialogsBridge::RunStatsForm(TStatsFormData& Data)
{
    TStatsBits bits;
    bits.Retrieved = Data.PresentSet;
    bits.Read = Data.ReadSet;
    bits.Killed = Data.KilledSet;
    return ::RunStatsForm(parent_, Data, bits);
}

TAddScoreResult TArticlesDialogsBridge::RunAddScoreDialog(const TAddScoreArticle& Article,
                                                          const TScoreSectionList& Sections)
{
    const TAddScoreResult result = ::RunAddScoreDialog(parent_, Article, Sections, Settings.ScoreFileName);
    // Any result but Cancelled triggers the reload, before the caller sees it. The callback is
    // tested first because calling an empty std::function throws.
    if (result != TAddScoreResult::Cancelled && ReloadScoreFile)
        ReloadScoreFile();
    return result;
}

bool TArticlesDialogsBridge::RunXPatDialog(TXPatFormData& Data)
{
    return ::RunXPatDialog(parent_, Data);
}

TCacheOptionsResult TArticlesDialogsBridge::RunCacheOptionsDialog(TCacheOptionsData& Data)
{
    return ::RunCacheOptionsDialog(parent_, Data);
}

bool TArticlesDialogsBridge::RunDecodeDirDialog(TDecodeDirData& Data)
{
    return ::RunDecodeDirDialog(parent_, Data);
}
