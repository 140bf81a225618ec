/*
 * Builds each modal form on the stack over parent, runs it with exec() and reads the outcome
 * before the form goes out of scope. Two things outlive a call: the score-rule model, which
 * RunAddScoreDialog and MarkAddScoreStale share, and the regex tester, which is shown without
 * blocking and reused while it exists.
 */
#include "dialogs/ui/ArticleDialogs.h"

#include "dialogs/ui/AddScoreForm.h"
#include "dialogs/ui/DecodeDirForm.h"
#include "dialogs/ui/FilterForm.h"
#include "dialogs/ui/SmallForms.h"
#include "dialogs/ui/StatsForm.h"

#include <QPointer>

namespace {

// One score-rule dialog for the run: its choices outlive each showing.
TAddScoreModel& AddScoreModel()
{
    static TAddScoreModel model;
    return model;
}

} // namespace

TFilterDialogResult RunFilterDialog(QWidget* parent, TFilterCriteria& Criteria, bool RemoveEnabled,
                                    bool CumulativeEnabled)
{
    TFilterForm form(Criteria, RemoveEnabled, CumulativeEnabled, parent);
    form.exec();
    return form.Result();
}

bool RunStatsForm(QWidget* parent, TStatsFormData& Data, const TStatsBits& Bits)
{
    TStatsForm form(Data, Bits, parent);
    return form.exec() == QDialog::Accepted;
}

TAddScoreResult RunAddScoreDialog(QWidget* parent, const TAddScoreArticle& Article,
                                  const TScoreSectionList& Sections, const std::string& FileName)
{
    TAddScoreModel& model = AddScoreModel();
    // Prepare comes before the form is built, so the form is handed a model already set for this
    // article.
    model.Prepare(Article, Sections);
    TAddScoreForm form(model, FileName, parent);
    form.exec();
    return form.Result();
}

void MarkAddScoreStale()
{
    AddScoreModel().MarkStale();
}

bool RunXPatDialog(QWidget* parent, TXPatFormData& Data)
{
    TXPatForm form(Data, parent);
    form.exec();
    return form.Accepted();
}

TCacheOptionsResult RunCacheOptionsDialog(QWidget* parent, TCacheOptionsData& Data)
{
    TCacheForm form(Data, parent);
    form.exec();
    return form.Result();
}

bool RunDecodeDirDialog(QWidget* parent, TDecodeDirData& Data)
{
    TDecodeDirForm form(Data, parent);
    return form.exec() == QDialog::Accepted;
}

void ShowRegexTester(QObject* Owner)
{
    // QPointer turns null when the form is deleted, so a later call builds a new one and the
    // handler below can at worst delete null. Only the Owner of the call that builds the form is
    // connected.
    static QPointer<TRegexForm> form;
    if (!form) {
        form = new TRegexForm(nullptr);
        if (Owner)
            QObject::connect(Owner, &QObject::destroyed, [] { delete form.data(); });
    }
    form->show();
    form->raise();
    form->activateWindow();
}

void RunAboutBox(QWidget* parent)
{
    TAboutForm form(parent);
    form.exec();
}
