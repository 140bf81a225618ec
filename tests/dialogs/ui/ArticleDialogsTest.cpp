// The articles window's dialogs on the offscreen platform: what only the
// forms show (colours, the drawn bars, enabled buttons, what closing
// leaves), and a picture of each for scripts/screens.sh.
#include "dialogs/ui/AddScoreForm.h"
#include "dialogs/ui/ArticleDialogs.h"
#include "dialogs/ui/FilterForm.h"
#include "dialogs/ui/SmallForms.h"
#include "dialogs/ui/StatsForm.h"

#include "controls/MyCheckBox.h"
#include "controls/MyComboBox.h"
#include "controls/TrackBarNoSel.h"
#include "model/Perlre.h"
#include "model/Settings.h"
#include "scoring/ScoreFile.h"
#include "tests/scoring/ScoringFixture.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Builds each dialog over the caller's data or model, operates its widgets by code and checks both
// what they show and what is handed back. A form writes its answers into the caller's data when a
// closing button is clicked, so that data must outlive the form. Tests that check patterns call
// EnsureRegex first, which sets the engine up once and lets them run in any order. Those that
// change the global Settings put the defaults back at the end.
void EnsureRegex()
{
    if (!SharedRegex)
        InitRegex();
}

// With DOVRA_SCREENS_DIR set, the form is saved there as NAME.png.
void SavePicture(QWidget& w, const char* name)
{
    const char* dir = std::getenv("DOVRA_SCREENS_DIR");
    // Without the variable the form is not even shown, so no check may depend on this function
    // having been called.
    if (!dir)
        return;
    w.show();
    // Pending layout and paint events must be handled first, or the picture could catch the form
    // half arranged.
    QApplication::processEvents();
    const QString file = QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    EXPECT_TRUE(w.grab().save(file)) << file.toStdString();
    // Hiding the form again leaves it as it was, so later steps behave the same with and without
    // pictures.
    w.hide();
}

TEST(FilterForm, ClosingKeepsAPatternsCaseAndLowersASubstring)
{
    TFilterCriteria criteria;
    {
        // With both flags false there is nothing to remove and nothing to add to, so those two
        // controls are disabled.
        TFilterForm form(criteria, false, false);
        EXPECT_TRUE(form.Switch(fsSubject)->isChecked());
        EXPECT_FALSE(form.bRemove->isEnabled());
        EXPECT_FALSE(form.cbCumulative->isEnabled());
        form.coSubj->setEditText(QStringLiteral("\\D+Part"));
        form.cbRegEx->setChecked(true);
        form.coFrom->setEditText(QStringLiteral("Ann"));
        // setChecked does not send the clicked signal, so Subject stays on beside From. A click
        // that switches a criterion on makes it the only one, which is why the second click below
        // turns Subject off.
        form.Switch(fsFrom)->setChecked(true);
        form.Switch(fsFrom)->click(); // off again: From stays out
        form.Switch(fsFrom)->click(); // alone now
        EXPECT_FALSE(form.Switch(fsSubject)->isChecked());
        EXPECT_TRUE(form.Group(fsFrom)->font().bold());
        form.show();
        // Focus goes to widgets of the active window, so the form has to be shown and activated
        // before setFocus can switch the criterion on. Unlike a click, entering a group leaves the
        // other criteria alone.
        QApplication::setActiveWindow(&form);
        form.coSubj->setFocus(); // entering a group switches its criterion on
        QApplication::processEvents();
        EXPECT_TRUE(form.Switch(fsSubject)->isChecked());
        EXPECT_TRUE(form.Switch(fsFrom)->isChecked());
        form.bApply->click();
        EXPECT_EQ(form.Result(), TFilterDialogResult::Apply);
    }
    EXPECT_TRUE(criteria.Subject);
    // The subject is a pattern, where \D and \d differ, so its letters are kept. From is a plain
    // substring and is stored in lower case.
    EXPECT_EQ(criteria.SubjectText, "\\D+Part");
    EXPECT_EQ(criteria.FromText, "ann");

    // The last criteria come back; the score field and bar follow each other.
    TFilterForm again(criteria, true, true);
    EXPECT_EQ(again.coSubj->currentText(), QStringLiteral("\\D+Part"));
    EXPECT_TRUE(again.cbCumulative->isEnabled());
    again.edFrom->setValue(2500);
    // The bar counts in thousands and drops the rest: 2500 gives 2.
    EXPECT_EQ(again.BarFrom->Position(), 2);
    // The lower limit may not exceed the upper one, so lowering To from above pulls From down from
    // 2500 to -3000, and the bar goes with it to -3.
    again.edTo->setValue(-3000);
    EXPECT_EQ(again.edFrom->value(), -3000);
    EXPECT_EQ(again.BarFrom->Position(), -3);
    again.bRemove->click();
    EXPECT_EQ(again.Result(), TFilterDialogResult::RemoveAll);
    SavePicture(again, "dialog-filter");
}

TEST(StatsForm, SetPointBarsAndClear)
{
    TStatsFormData data;
    data.Caption = "Set number of headers to download";
    data.Min = 1000;
    data.Max = 1999;
    data.Estimate = 987;
    data.Position = 1500;
    data.Option = TRangeMode::LoadOnly;
    data.AllFigures[1] = "1000";
    // Each set has one bit for each number from 1000 to 1999, with bit 0 for 1000. Bit 500 is
    // therefore article 1500, which is also the set point.
    TBitSet retrieved(1000), read(1000), killed(1000);
    retrieved.SetRange(0, 999);
    read.SetRange(0, 499);
    killed.Set(500);
    TStatsForm form(data, {&retrieved, &read, &killed});
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Set number of headers to download"));
    EXPECT_EQ(form.edTotal->text(), QStringLiteral("500"));
    EXPECT_EQ(form.Trackbar->PageSize(), 196);
    EXPECT_EQ(form.AllFigures[1]->text(), QStringLiteral("1000"));
    EXPECT_TRUE(form.rgOptions[1]->isChecked());

    // Two of the 202 columns are frame, leaving 200 for 1000 bits. Bit 500 falls in column 1 + 500
    // * 200 / 1000 = 101, and a single bit paints just that one column.
    form.imKills->resize(202, 10);
    QImage picture = form.imKills->grab().toImage();
    int red = 0;
    for (int x = 0; x < picture.width(); ++x)
        red += picture.pixelColor(x, 5) == QColor(Qt::red);
    EXPECT_EQ(red, 1);
    EXPECT_EQ(picture.pixelColor(0, 5), QColor(Qt::black));
    form.bClear->click();
    // The form works on the caller's sets through pointers, so Clear empties killed itself and not
    // a copy.
    EXPECT_EQ(killed.Count(), 0);
    // The earlier image is a snapshot, so the bar has to be grabbed again to see column 101 turn
    // black.
    picture = form.imKills->grab().toImage();
    EXPECT_EQ(picture.pixelColor(101, 5), QColor(Qt::black));

    form.edTotal->setText(QString());
    // insert counts as editing, which setText does not. The range holds 1000 headers, so 2000 is
    // cut to 1000 and the set point goes to the minimum.
    form.edTotal->insert(QStringLiteral("2000"));
    EXPECT_EQ(form.edNum->value(), 1000);
    EXPECT_EQ(form.edTotal->text(), QStringLiteral("1000"));
    form.rgOptions[0]->setChecked(true);
    SavePicture(form, "dialog-statistics");
    form.bOkay->click();
    EXPECT_EQ(data.Position, 1000);
    EXPECT_EQ(data.Option, TRangeMode::MarkAndLoad);
}

TEST(AddScoreForm, PatternErrorsShowAndApplyWritesTheFile)
{
    EnsureRegex();
    TTempDir dir;
    TFakeBoxes boxes;
    // The rule written to the file carries the day's date, so the clock is fixed to let the whole
    // text be compared.
    TFixedClock clock(EncodeDate(2024, 3, 15) + 0.5);
    Settings.DateFmtLong = "yyyy-mm-dd";
    TScoreSectionList sections;
    TAddScoreArticle article;
    article.GroupName = "alt.test";
    article.Subject = "Re: Foo (bar)";
    article.FromName = "Ann";
    article.FromAddress = "ann@x.example";
    article.MessageId = "<m2@x.example>";
    article.References = "<m1@x.example>";
    article.Lines = 7;
    TAddScoreModel model;
    model.Prepare(article, sections);
    TAddScoreForm form(model, dir.File("score.ini"));
    EXPECT_TRUE(form.rbNew->isChecked());
    // The section list is empty, so there is no existing section to choose.
    EXPECT_FALSE(form.rbExisting->isEnabled());
    EXPECT_EQ(form.Patterns[shSubject]->currentText(), QStringLiteral("Foo \\(bar\\)"));
    EXPECT_EQ(form.Patterns[shSubject]->count(), 2);
    EXPECT_FALSE(form.Panels[shSubject]->isEnabled());
    // A rule needs at least one criterion, and none is switched on yet.
    EXPECT_FALSE(form.bApply->isEnabled());

    form.Toggles[shSubject]->click();
    EXPECT_TRUE(form.Panels[shSubject]->isEnabled());
    EXPECT_TRUE(form.bApply->isEnabled());
    // The open bracket makes the pattern invalid. That blocks Copy as well as Apply, since both
    // would hand out the broken rule.
    form.Patterns[shSubject]->setEditText(QStringLiteral("Foo (bar"));
    EXPECT_FALSE(form.bApply->isEnabled());
    EXPECT_FALSE(form.bCopy->isEnabled());
    EXPECT_FALSE(form.lbErr->text().isEmpty());
    EXPECT_EQ(form.Patterns[shSubject]->palette().color(QPalette::Text), QColor(Qt::red));
    form.Patterns[shSubject]->setEditText(QStringLiteral("Foo \\(bar\\)"));
    EXPECT_TRUE(form.bApply->isEnabled());
    EXPECT_TRUE(form.lbErr->text().isEmpty());

    form.rbm9999->click();
    EXPECT_FALSE(form.edScore->isEnabled());
    form.rbAssign->click();
    EXPECT_TRUE(form.edScore->isEnabled());
    // The kind of score and its value are separate choices, so picking -9999 leaves Assign
    // checked. Together they give the "=-9999" in the file below.
    form.rbm9999->click();
    EXPECT_TRUE(form.rbAssign->isChecked());
    // After this click the expiry field is off, and the text written below has no expiry line.
    form.cbExpires->click();
    EXPECT_FALSE(form.edExpires->isEnabled());
    SavePicture(form, "dialog-add-score");

    form.bApply->click();
    EXPECT_EQ(form.Result(), TAddScoreResult::AppliedRescore);
    EXPECT_EQ(dir.Read("score.ini"), "[^alt\\.test$]\r\n    % generated by Dovra on 2024-03-15\r\n"
                                     "    Score:: =-9999\r\n        Subject: Foo \\(bar\\)\r\n\r\n\r\n");

    // A preset; Copy puts the text on the clipboard and beeps.
    TAddScoreForm second(model, dir.File("score.ini"));
    // A preset sets several controls at once and locks the pattern it has chosen.
    second.rgPresets[0]->click();
    EXPECT_TRUE(second.Toggles[shRefs]->isChecked());
    EXPECT_TRUE(second.rbTop->isChecked());
    EXPECT_FALSE(second.Patterns[shRefs]->isEnabled());
    EXPECT_TRUE(second.rbm9999->isChecked());
    second.bCopy->click();
    // Copy is not a way of applying: the form's result stays Cancelled.
    EXPECT_EQ(second.Result(), TAddScoreResult::Cancelled);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QStringLiteral("References: <m1@x\\.example>"))) << copied.toStdString();
    // back() on an empty list is undefined, so the test has to stop here if nothing was recorded.
    ASSERT_FALSE(boxes.Shown.empty());
    EXPECT_EQ(boxes.Shown.back().Kind, "beep");
    Settings = TSettings();
}

TEST(XPatForm, RangeEnablesOkayAndLineBreaksAreRefused)
{
    EnsureRegex();
    TFakeBoxes boxes;
    TXPatFormData data;
    data.ServerRange = "1-250";
    data.Score = 50;
    TXPatForm form(data);
    EXPECT_EQ(form.lbRange->text(), QStringLiteral("1-250"));
    EXPECT_TRUE(form.bOkay->isEnabled());
    struct Case {
        const char* text;
        bool ok;
    };
    for (const Case& c : {Case{"100", true}, Case{"100-", true}, Case{"100-200", true}, Case{"abc", false},
                          Case{"100-200x", false}, Case{"", false}}) {
        // The button follows the text however it is changed, so setText is enough here.
        form.edRange->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(form.bOkay->isEnabled(), c.ok) << c.text;
    }
    form.edRange->setText(QStringLiteral("10-"));
    form.rgHeader[xhFrom]->setChecked(true);
    form.coXPat->setEditText(QStringLiteral("*a*\nGROUP x"));
    // The refusal shows one message and leaves the form open, so the pattern can be corrected and
    // OK clicked again below.
    form.bOkay->click();
    EXPECT_FALSE(form.Accepted());
    EXPECT_EQ(boxes.Dialogs().size(), 1u);
    SavePicture(form, "dialog-xpat");
    form.coXPat->setEditText(QStringLiteral("*dovra*"));
    form.bOkay->click();
    EXPECT_TRUE(form.Accepted());
    EXPECT_EQ(data.Pattern, "*dovra*");
    EXPECT_EQ(data.Header, xhFrom);
    EXPECT_EQ(data.Range, "10-");
    EXPECT_EQ(data.Score, 50);
    // The accepted pattern is the first in the history, so the refused one was not kept ahead of
    // it.
    EXPECT_EQ(form.coXPat->History().value(0), QStringLiteral("*dovra*"));
}

TEST(CacheForm, PurgeOptionsFollowTheSaveOption)
{
    TCacheOptionsData data;
    data.SaveNothing = true;
    data.HasDeadSpace = true;
    TCacheForm form(data);
    EXPECT_TRUE(form.rgSave[2]->isChecked());
    // isHidden tells whether the box itself was hidden. isVisible would be false for any part of a
    // form that has not been shown.
    EXPECT_TRUE(form.rgPurge->isHidden());
    EXPECT_TRUE(form.bCompact->isEnabled());
    form.rgSave[0]->click();
    EXPECT_FALSE(form.rgPurge->isHidden());
    EXPECT_TRUE(form.rbNever->isChecked());
    EXPECT_FALSE(form.edDays->isEnabled());
    form.rbSome->click();
    EXPECT_TRUE(form.edDays->isEnabled());
    form.edDays->setValue(12);
    SavePicture(form, "dialog-storage-options");
    // Compact closes the form with its own result but still stores the chosen options, as the
    // checks on data show.
    form.bCompact->click();
    EXPECT_EQ(form.Result(), TCacheOptionsResult::Compact);
    EXPECT_EQ(data.Save, TCacheSave::HeadersOnly);
    EXPECT_TRUE(data.PurgeSome);
    EXPECT_EQ(data.Days, 12);
}

TEST(RegexForm, MatchShowsTheGroupsAndAnErrorKeepsTheHistories)
{
    TRegexForm form;
    form.coRegex->setEditText(QStringLiteral("(a)(b)?"));
    form.coStr->setEditText(QStringLiteral("a"));
    form.bMatch->click();
    EXPECT_EQ(form.edResult->text(), QStringLiteral("** Match **"));
    // The lines are the whole match, group 1 and an empty one for group 2, which took no part;
    // hence the line break at the end.
    EXPECT_EQ(form.Memo->toPlainText(), QStringLiteral("a\na\n"));
    EXPECT_EQ(form.coRegex->History().size(), 1);
    SavePicture(form, "dialog-test-regex");
    form.coRegex->setEditText(QStringLiteral("(x"));
    form.bMatch->click();
    EXPECT_FALSE(form.edResult->text().isEmpty());
    EXPECT_NE(form.edResult->text(), QStringLiteral("No match"));
    EXPECT_TRUE(form.Memo->toPlainText().isEmpty());
    // A pattern that does not compile clears the groups and is not added to the history, so the
    // count stays at 1.
    EXPECT_EQ(form.coRegex->History().size(), 1);
}

TEST(AboutForm, ShowsTheVersionAndTheLink)
{
    TAboutForm form;
    EXPECT_TRUE(form.Label1->text().startsWith(QStringLiteral("Dovra/")));
    // As plain text the label shows its characters as they are; Qt would otherwise guess whether
    // they are rich text.
    EXPECT_EQ(form.Label4->textFormat(), Qt::PlainText);
    // grab draws the form without showing it, so the colour can be read whether or not pictures
    // are being saved.
    const QImage picture = form.grab().toImage();
    EXPECT_EQ(picture.pixelColor(19, 19), QColor(0, 187, 255));
    SavePicture(form, "dialog-about");
}

} // namespace
