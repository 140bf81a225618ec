// The real articles window's dialogs against INN, answered as a user
// would: Open Special downloads exactly the range chosen in the real
// statistics form; "Add to score file" puts the rule into score.ini, the
// file is loaded again and the list shows the new score; Save Newsrc
// commits the window's read marks.
#include "articles/ui/ArticlesWindow.h"
#include "controls/MyCheckBox.h"
#include "controls/MyListView.h"
#include "dialogs/ui/AddScoreForm.h"
#include "dialogs/ui/StatsForm.h"
#include "frame/Profiles.h"
#include "frame/ui/GroupsWindow.h"
#include "model/Settings.h"
#include "shell/ChildForm.h"
#include "shell/WindowOpeners.h"
#include "tests/servers/LineClient.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServers.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

class ArticlesWindowDialogsServer : public TFrameTest {
protected:
    // A new group of eight articles, the seventh about quokkas.
    bool PostGroup()
    {
        name_ = TTestServers::NewGroup("dovra.test.awd");
        if (name_.empty())
            return false;
        TLineClient conn;
        conn.Connect(TTestServers::NntpHost(), TTestServers::NntpPort());
        conn.ReadLine();
        conn.Command("MODE READER");
        const std::string tag = name_.substr(name_.rfind('.') + 1);
        for (int i = 1; i <= 8; ++i) {
            if (conn.Command("POST") != 340)
                return false;
            const std::string subject = i == 7 ? "Quokka sighting" : "Article " + std::to_string(i);
            conn.Send("From: Poster <poster@p.example>\r\nNewsgroups: " + name_ + "\r\nSubject: " + subject +
                      "\r\nMessage-ID: <" + std::to_string(i) + "." + tag + "@awd.dovra.test>\r\n\r\nBody " +
                      std::to_string(i) + ".\r\n.\r\n");
            if (conn.Command({}) != 240)
                return false;
        }
        return WaitUntil(
            [&] {
                std::string reply;
                return conn.Command("GROUP " + name_, &reply) == 211 && std::atoll(reply.c_str() + 4) >= 8;
            },
            20000);
    }
    void Start()
    {
        Copy("main");
        dir_.Write("score.ini", "% rules\r\n");
        Open({});
        TChildForm* child = frame_->FindChild(TChildIdentity::Groups("local"));
        ASSERT_NE(child, nullptr);
        groups_ = qobject_cast<TGroupsWindow*>(child->Content());
        ASSERT_NE(groups_, nullptr);
    }
    TArticlesWindow* Window() const
    {
        TChildForm* c = frame_->FindChild(TChildIdentity::Newsgroup("local", name_));
        return c ? qobject_cast<TArticlesWindow*>(c->Content()) : nullptr;
    }
    // Runs Body against the modal form of type TForm once it is up: looked
    // for by a timer, since the form may open inside any wait of the test.
    template <class TForm>
    static void WhenShown(std::function<void(TForm&)> Body)
    {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, Body] {
            auto* f = dynamic_cast<TForm*>(QApplication::activeModalWidget());
            if (!f)
                return;
            poll->stop();
            poll->deleteLater();
            Body(*f);
        });
        poll->start(20);
    }

    std::string name_;
    TGroupsWindow* groups_ = nullptr;
};

TEST_F(ArticlesWindowDialogsServer, OpenSpecialScoreRuleAndSaveNewsrc)
{
    REQUIRE_NNTP();
    ASSERT_TRUE(PostGroup());
    Start();
    TGrpInfo& group = groups_->Model().AddNewGroup(name_);

    // The range form: the last three numbers, headers only.
    int32_t chosen = -1;
    WhenShown<TStatsForm>([&chosen](TStatsForm& f) {
        f.edNum->setValue(f.edNum->maximum() - 2);
        Q_EMIT f.edNum->editingFinished();
        chosen = f.edNum->value();
        f.rgOptions[size_t(TRangeMode::LoadOnly)]->setChecked(true);
        f.bOkay->click();
    });
    frame_->Openers().OpenGroupWindow(*FindProfile("local"), group, TGroupOpenMode::Special);
    ASSERT_TRUE(
        WaitUntil([&] { return chosen >= 0 && Window() && !Window()->Model().ConnectionHeld(); }, 20000));
    TArticlesWindow& w = *Window();
    const TArticleLists& lists = w.Model().Lists();
    const int32_t high = w.Model().State().GroupCopy->High;
    ASSERT_GE(high, chosen);
    ASSERT_EQ(lists.Articles.size(), size_t(high - chosen + 1));
    for (const auto& a : lists.Articles)
        EXPECT_GE(a->Number, chosen);

    // A rule from the quokka article, one of those downloaded.
    const TArticle* quokka = nullptr;
    for (const auto& a : lists.Articles)
        if (a->Subject() == "Quokka sighting")
            quokka = a.get();
    ASSERT_NE(quokka, nullptr);
    ASSERT_GE(quokka->Row, 0);
    QApplication::setActiveWindow(frame_.get());
    frame_->MdiArea()->setActiveSubWindow(
        frame_->SubWindowOf(frame_->FindChild(TChildIdentity::Newsgroup("local", name_))));
    w.Hdrs()->setFocus();
    QApplication::processEvents();
    w.Hdrs()->FocusItem(quokka->Row);
    w.UpdateActions();
    QAction* add = w.Action("acaAddToScore");
    ASSERT_TRUE(add->isEnabled());
    WhenShown<TAddScoreForm>([](TAddScoreForm& f) {
        f.Toggles[shSubject]->click();
        f.rb9999->click();
        f.bApply->click();
    });
    add->trigger();
    const std::string file = ReadFile(Settings.ScoreFileName);
    EXPECT_NE(file.find("Subject: Quokka sighting"), std::string::npos) << file;
    EXPECT_EQ(quokka->EffectiveScore(), 9999);
    for (const auto& a : lists.Articles) {
        if (a.get() != quokka) {
            EXPECT_EQ(a->EffectiveScore(), 0) << a->Subject();
        }
    }
    EXPECT_TRUE(boxes_.Errors().empty());

    // Save Newsrc: the read mark reaches the group's record first.
    w.Model().MarkRead(const_cast<TArticle*>(quokka), true, true);
    frame_->acmSaveNewsrcExecute(false);
    EXPECT_NE(group.ReadRanges.find(std::to_string(quokka->Number)), std::string::npos) << group.ReadRanges;
}

} // namespace
