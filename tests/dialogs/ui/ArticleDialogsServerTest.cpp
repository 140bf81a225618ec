// The real dialogs driving an articles window's model against INN: Open
// Special downloads the range chosen in the download range dialog, a rule
// added from an article goes into score.ini (escaped, after a backup) and
// the rescored list shows it, and a filter with a regular expression
// keeps the pattern's case.
#include "dialogs/ui/AddScoreForm.h"
#include "dialogs/ui/FilterForm.h"
#include "dialogs/ui/StatsForm.h"

#include "articles/ArticlesWindowModel.h"
#include "articles/GroupState.h"
#include "controls/MyCheckBox.h"
#include "controls/MyComboBox.h"
#include "frame/ConnectionPool.h"
#include "frame/GroupsModel.h"
#include "frame/ServerNewsrcLink.h"
#include "model/GroupRecords.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "scoring/ScoreFile.h"
#include "tests/articles/InnGroup.h"
#include "tests/articles/RecordingHost.h"
#include "tests/servers/InnPoster.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServers.h"
#include "tests/support/WaitUntil.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Posts ten articles to a new group and takes one window model through download, scoring and
// filtering, each stage working on what the one before left. The host's callbacks stand in for the
// user: when the model asks for a dialog, they build the real form on the model's data, operate it
// and hand back the outcome. The model holds a pointer to the score sections, so reloading them in
// place is enough for the next rescoring. DataDir and Settings are globals and must be set before
// the model is made.
TEST(ArticleDialogsServer, RangeScoreRuleAndFilterDriveTheWindow)
{
    REQUIRE_NNTP();
    // A static initialiser runs once per process, so repeating the test does not repeat the
    // startup.
    static const bool started = [] {
        InitStartup({});
        return true;
    }();
    static_cast<void>(started);
    const std::string name = TTestServers::NewGroup("dovra.test.dialogs");
    ASSERT_FALSE(name.empty());
    // The last part of the group's name goes into the Message-IDs, because a news server refuses
    // an ID it already has.
    const std::string tag = name.substr(name.rfind('.') + 1);
    auto id = [&](int i) { return "<d" + std::to_string(i) + "." + tag + "@dialogs.dovra.test>"; };
    // Odd articles have subjects without a digit (and with pattern
    // characters), even ones only digits.
    const char* words[] = {"alpha", "bravo", "charlie", "delta", "echo"};
    // Integer division picks the word: 7 / 2 is 3, delta, and 9 / 2 is 4, echo. An even number
    // such as 8 gives "20248". The newest four are thus delta, 20248, echo and 20250.
    auto subject = [&](int i) {
        return i % 2 ? "Re: Cost (" + std::string(words[i / 2]) + ") [x]*$" : std::to_string(20240 + i);
    };
    TInnPoster inn;
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(inn.Post(name, "Poster <p" + std::to_string(i) + "@d.example>", subject(i), id(i)));
    // A post that was accepted need not be counted in the group at once, and the range offered
    // later depends on all ten being there.
    ASSERT_TRUE(WaitUntil([&] { return inn.Count(name) >= 10; }, 20000));

    TTempDir dir;
    DataDir = dir.Path();
    std::filesystem::create_directories(dir.Path() + "data");
    Settings = TSettings();
    Settings.StorageExp = 0;
    Settings.DateFmtLong = "yyyy-mm-dd hh:nn";
    const std::string scoreFile = dir.File("score.ini");
    // This section is for other groups, so the scores checked later come from the added rule
    // alone. Its text also serves to show that existing rules stay as they are.
    dir.Write("score.ini", "% my rules\r\n[^comp\\.]\r\nScore: 5\r\n  Lines: 0\r\n");
    TScoreSectionList sections;
    ASSERT_TRUE(LoadScoreFile(sections, scoreFile));
    TFakeBoxes boxes;

    TInnGroup subscribed(name);
    TProfile& profile = subscribed.profile;
    TServerNewsrcLink& newsrc = subscribed.newsrc;
    TGrpInfo* group = subscribed.group;
    group->SetStorageMode(smHeaders);
    TConnectionPool pool;
    TRecordingHost host;

    // Open Special: the range dialog, the newest four articles, headers only.
    int32_t low = 0, high = 0;
    auto model = std::make_unique<TArticlesWindowModel>(&host);
    // The callback runs inside doConnect and reaches model, low and high by reference, so they
    // have to be alive until the connection is done.
    host.StatsForm = [&](TStatsFormData& d) {
        // The window's own sets, bit 0 standing for the group's first number.
        TGroupState& state = model->PrepareState();
        TStatsForm form(d, {&state.PresentSet, &state.ReadSet, &state.KilledSet});
        low = d.Min;
        high = d.Max;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Set number of headers to download"));
        EXPECT_EQ(form.lbTo->text(), QString::number(d.Max));
        form.edTotal->setText(QString());
        // setText does not count as editing in Qt, whereas insert goes the same way as typing and
        // makes the form recalculate the set point.
        form.edTotal->insert(QStringLiteral("4"));
        // Four headers ending at Max begin at Max - 4 + 1.
        EXPECT_EQ(form.edNum->value(), d.Max - 3);
        form.rgOptions[1]->click();
        form.bOkay->click();
        return form.result() == QDialog::Accepted;
    };
    model->SetPool(&pool);
    model->SetScoreSections(&sections);
    model->doConnect(&newsrc, profile, *group, omSpecial);
    // doConnect returns before the download has finished. The lists are complete once the model
    // has given its connection back.
    ASSERT_TRUE(WaitUntil([&] { return !model->ConnectionHeld(); }, 20000));
    ASSERT_GE(high - low, 9);
    std::vector<int32_t> numbers;
    for (const auto& a : model->Lists().Articles)
        numbers.push_back(a->Number);
    // The list keeps the window's order, not the numbers' order, so they are sorted before
    // comparing.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int32_t>{high - 3, high - 2, high - 1, high}));
    EXPECT_TRUE(boxes.Errors().empty());

    // "Add to score file" from the last odd article.
    TArticle* target = nullptr;
    for (const auto& a : model->Lists().Articles)
        if (a->MessageId() == id(9))
            target = a.get();
    ASSERT_NE(target, nullptr);
    TAddScoreArticle fields;
    fields.GroupName = name;
    fields.Subject = std::string(target->Subject());
    fields.FromName = std::string(target->FromName());
    fields.FromAddress = std::string(target->FromAddress());
    fields.MessageId = std::string(target->MessageId());
    fields.References = std::string(target->References());
    fields.XRef = std::string(target->Newsgroups());
    fields.Lines = target->Lines;
    const std::string before = dir.Read("score.ini");
    TAddScoreModel addScore;
    addScore.Prepare(fields, sections);
    {
        TAddScoreForm form(addScore, scoreFile);
        EXPECT_TRUE(form.rbNew->isChecked());
        form.Toggles[shSubject]->click();
        form.edScore->setValue(250);
        form.rbAnd->click();
        form.bApply->click();
        EXPECT_EQ(form.Result(), TAddScoreResult::AppliedRescore);
    }
    // The backup must equal the old file byte for byte, and the new file must begin with that same
    // text: the rule is appended and nothing before it is rewritten.
    EXPECT_EQ(dir.Read("score.bak.ini"), before);
    const std::string after = dir.Read("score.ini");
    EXPECT_EQ(after.substr(0, before.size()), before);
    // With its dots escaped and both ends anchored, the section covers this group and no group
    // whose name merely contains it.
    const std::string section = "[^" + EscapeRegex(name) + "$]\r\n";
    EXPECT_NE(after.find(section), std::string::npos) << after;
    EXPECT_NE(after.find("\r\n    Score: 250\r\n"), std::string::npos) << after;
    // The "Re: " is dropped so that the rule also fits the thread's first article. The brackets,
    // star and dollar are escaped so that they match themselves.
    EXPECT_NE(after.find("\r\n        Subject: Cost \\(echo\\) \\[x\\]\\*\\$\r\n"), std::string::npos) << after;

    // The caller's part: reload the file, rescore the window.
    ASSERT_TRUE(LoadScoreFile(sections, scoreFile));
    addScore.MarkStale();
    model->ReApplyScores();
    // The delta article has nearly the same subject but stays at 0, as the pattern names echo.
    for (const auto& a : model->Lists().Articles)
        EXPECT_EQ(a->Score(), a.get() == target ? 250 : 0) << a->Subject();

    // A filter with the pattern ^\D+$: the subjects without digits stay.
    host.EditCriteria = [&](TFilterCriteria& c) {
        TFilterForm form(c, false, false);
        form.coSubj->setEditText(QStringLiteral("^\\D+$"));
        form.cbRegEx->setChecked(true);
        form.bApply->click();
        // The form writes the criteria itself, but the button pressed reaches the model through
        // the host's DialogResult.
        host.DialogResult = form.Result();
    };
    model->Lists().acvFilterExecute();
    // Lowering the case would turn \D into \d, which means the opposite: the filter would then
    // keep 20248 and 20250.
    EXPECT_EQ(model->Lists().FilterCriteria.SubjectText, "^\\D+$");
    std::vector<std::string> shown;
    for (const TNode* n : model->Lists().Rows)
        shown.emplace_back(n->Subject());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"Re: Cost (delta) [x]*$", "Re: Cost (echo) [x]*$"}));

    // The model works with the pool, the host and the sections through pointers, so it is shut
    // down while they still exist.
    model->Close();
    model.reset();
    EXPECT_TRUE(boxes.Errors().empty());
    Settings = TSettings();
}

} // namespace
