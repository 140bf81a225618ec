// The articles windows' dialogs through the main window's bridge, with the
// real forms answered from the event loop: what each form was given and
// what it gives back, the score file loaded again after a rule was added;
// and the main window's commands reaching a real articles window: Save
// Newsrc commits its read state, a score reload takes its sections anew
// without rescoring, Rescore scores again, and a search hit opens its
// folder with the match selected.
#include "articles/ui/ArticlesWindow.h"
#include "controls/MyCheckBox.h"
#include "controls/MyComboBox.h"
#include "controls/MyRichEdit.h"
#include "dialogs/ui/AddScoreForm.h"
#include "dialogs/ui/SmallForms.h"
#include "dialogs/ui/StatsForm.h"
#include "frame/ArticlesChild.h"
#include "frame/FolderList.h"
#include "frame/Profiles.h"
#include "frame/ui/GroupsWindow.h"
#include "model/Folder.h"
#include "model/Settings.h"
#include "platform/Stream.h"
#include "scoring/ScoreFile.h"
#include "shell/ChildForm.h"
#include "shell/WindowOpeners.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QMdiArea>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCursor>
#include <QTimer>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

class ArticlesDialogsBridge : public TFrameTest {
protected:
    // Runs Body against the modal form once it is up.
    template <class TForm>
    static void WhenShown(std::function<void(TForm&)> Body)
    {
        QTimer::singleShot(0, [Body] {
            ASSERT_TRUE(WaitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
            auto* f = dynamic_cast<TForm*>(QApplication::activeModalWidget());
            ASSERT_NE(f, nullptr);
            Body(*f);
        });
    }
    TArticlesWindow* WindowOf(const std::string& Group) const
    {
        TChildForm* c = frame_->FindChild(TChildIdentity::Newsgroup("local", Group));
        return c ? qobject_cast<TArticlesWindow*>(c->Content()) : nullptr;
    }
};

TEST_F(ArticlesDialogsBridge, RealFormsAnswerThroughTheBridge)
{
    Open();
    IArticlesDialogs& dialogs = frame_->Openers().ArticlesDialogs();

    // The statistics bars come with the data; Clear clears the killed ones.
    TStatsFormData stats;
    stats.Caption = "Set number of headers to download";
    stats.Min = 1;
    stats.Max = 100;
    stats.Position = 50;
    stats.Option = TRangeMode::LoadOnly;
    TBitSet present(100), read(100), killed(100);
    present.SetRange(0, 99);
    killed.Set(10);
    stats.PresentSet = &present;
    stats.ReadSet = &read;
    stats.KilledSet = &killed;
    WhenShown<TStatsForm>([](TStatsForm& f) {
        EXPECT_TRUE(f.bClear->isEnabled());
        f.bClear->click();
        f.edNum->setValue(90);
        Q_EMIT f.edNum->editingFinished();
        f.bOkay->click();
    });
    EXPECT_TRUE(dialogs.RunStatsForm(stats));
    EXPECT_EQ(killed.Count(), 0);
    EXPECT_EQ(stats.Position, 90);
    EXPECT_EQ(stats.Option, TRangeMode::LoadOnly);

    TXPatFormData xpat;
    xpat.ServerRange = "1-100";
    WhenShown<TXPatForm>([](TXPatForm& f) {
        f.coXPat->setEditText(QStringLiteral("*quokka*"));
        f.bOkay->click();
    });
    EXPECT_TRUE(dialogs.RunXPatDialog(xpat));
    EXPECT_EQ(xpat.Pattern, "*quokka*");

    TCacheOptionsData cache;
    cache.HasDeadSpace = true;
    WhenShown<TCacheForm>([](TCacheForm& f) { f.bCompact->click(); });
    EXPECT_EQ(dialogs.RunCacheOptionsDialog(cache), TCacheOptionsResult::Compact);

    // A rule applied: in the file, and the file loaded again.
    ASSERT_NE(ScoreSectionList, nullptr);
    const size_t before = ScoreSectionList->Count();
    TAddScoreArticle article;
    article.GroupName = "dovra.test.bridge";
    article.Subject = "Re: Quokka news";
    article.FromName = "Ann";
    article.FromAddress = "ann@a.example";
    article.MessageId = "<q1@a.example>";
    WhenShown<TAddScoreForm>([](TAddScoreForm& f) {
        f.Toggles[shSubject]->click();
        if (f.cbRescore->isChecked())
            f.cbRescore->click();
        f.bApply->click();
    });
    EXPECT_EQ(dialogs.RunAddScoreDialog(article, *ScoreSectionList), TAddScoreResult::Applied);
    EXPECT_NE(ReadFile(Settings.ScoreFileName).find("Subject: Quokka news"), std::string::npos);
    EXPECT_EQ(ScoreSectionList->Count(), before + 1);
    EXPECT_TRUE(boxes_.Errors().empty());
}

TEST_F(ArticlesDialogsBridge, MainWindowCommandsReachTheRealArticlesWindow)
{
    Open();
    TChildForm* groupsChild = frame_->FindChild(TChildIdentity::Groups("local"));
    ASSERT_NE(groupsChild, nullptr);
    auto* groups = qobject_cast<TGroupsWindow*>(groupsChild->Content());
    ASSERT_NE(groups, nullptr);
    const std::string name = "dovra.test.bridge";
    TGrpInfo& group = groups->Model().AddNewGroup(name);
    frame_->OpenGroupWindow(*FindProfile("local"), group, 1); // offline: no server asked
    TArticlesWindow* w = WindowOf(name);
    ASSERT_NE(w, nullptr);
    TChildForm* child = frame_->FindChild(TChildIdentity::Newsgroup("local", name));
    EXPECT_EQ(frame_->ArticlesOf(*child), static_cast<IArticlesChild*>(w));

    // The window as a download leaves it: numbers 1 to 10, the third read.
    TGroupState& s = w->Model().PrepareState();
    s.NewsrcLoaded = true;
    s.GroupCopy->Low = 1;
    s.GroupCopy->High = 10;
    s.LastNumber = 10;
    s.ReadSet.SetSize(10);
    s.KilledSet.SetSize(10);
    s.KeptSet.SetSize(10);
    s.PresentSet.SetSize(10);
    s.ReadSet.Set(2);
    frame_->acmSaveNewsrcExecute(false);
    EXPECT_EQ(group.ReadRanges, "3");

    // A score file for the group: reloading takes its section without
    // rescoring; Rescore scores the window's article.
    TArticleLists& l = w->Model().Lists();
    auto a = l.NewArticle();
    a->SetSubject("Quokka news");
    a->SetMessageId("<q1@a.example>");
    a->Number = 4;
    l.Articles.push_back(std::move(a));
    l.ThreadArticles(false, false, false, fkNone);
    std::ofstream(Settings.ScoreFileName, std::ios::binary)
        << "[dovra\\.test\\.]\r\nScore: 300\r\nSubject: quokka\r\n";
    frame_->acmReloadScoreExecute(false);
    EXPECT_EQ(w->Model().State().SelectedSections.Count(), 1u);
    EXPECT_EQ(l.Articles.front()->EffectiveScore(), 0);
    frame_->MdiArea()->setActiveSubWindow(frame_->SubWindowOf(child));
    QApplication::processEvents();
    ASSERT_EQ(frame_->ActiveChild(), child);
    frame_->acmRescoreExecute();
    EXPECT_EQ(l.Articles.front()->EffectiveScore(), 300);
}

TEST_F(ArticlesDialogsBridge, SearchHitOpensTheFolderAndSelectsTheMatch)
{
    Open();
    const std::string text = "Subject: x\r\n\r\nthe quokka was here\r\n";
    int64_t offset = -1;
    {
        TFolder sent(*FolderList[1].second);
        TArticle a;
        a.SetSubject("x");
        a.SetMessageId("<s1@a.example>");
        TMemoryStream s;
        s.WriteBuffer(text.data(), int64_t(text.size()));
        ASSERT_TRUE(sent.AppendMessage(a, &s, int32_t(text.size()), ""));
        offset = a.BodyOffset;
    }
    // As the search window's hit list does: the folder's window, then the hit.
    frame_->OpenFolderWindow(*FolderList[1].second, true);
    TChildForm* active = frame_->ActiveChild();
    ASSERT_NE(active, nullptr);
    IArticlesChild* child = frame_->ArticlesOf(*active);
    ASSERT_NE(child, nullptr);
    child->ShowSearchHit(offset, int32_t(text.find("quokka") + 1), 6);
    auto* w = qobject_cast<TArticlesWindow*>(active->Content());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Memo()->textCursor().selectedText(), QStringLiteral("quokka"));
    ASSERT_NE(w->Model().ViewedArticle(), nullptr);
    EXPECT_EQ(w->Model().ViewedArticle()->MessageId(), "<s1@a.example>");
}

} // namespace
