// The groups window's form over its model: the lists show the model's rows,
// the actions and keys run the model's commands, the menu follows the
// commands' states.
#include "frame/ui/GroupsWindow.h"

#include "controls/MyListView.h"
#include "frame/ConnectionPool.h"
#include "model/Settings.h"
#include "tests/frame/ui/FormTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStackedWidget>
#include <QTest>

namespace {

// Gives a test a shown, active window on a server whose groups come from a newsrc in a temporary
// directory. No server answers on the profile's port and the automatic counts are off, so the rows
// depend on that newsrc alone.
class GroupsWindowForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartFormsIn(dir_);
        // Settings is global, so it goes back to its defaults first; otherwise values left by an
        // earlier test would leak into this one. The window is created only after the overrides
        // are in place.
        Settings = TSettings();
        Settings.UpdateCountInterval = 0;
        Settings.AutoGetMsgCounts = false;
        Profile.Alias = "srv";
        Profile.Host = "127.0.0.1";
        Profile.Port = 1; // nothing listens
        Profile.NewsRC = dir_.File("srv.newsrc");
        // In a newsrc a colon marks a subscribed group and an exclamation mark an unsubscribed
        // one. The unsubscribed alt.test stands between the two subscribed groups, so a test can
        // tell file order from subscribed-first order.
        dir_.Write("srv.newsrc", "comp.lang.c: 1-10\r\nalt.test! 1-2\r\nde.comp: 1-3,5\r\n");
        window_ = std::make_unique<TGroupsWindow>(opener_, pool_, nullptr);
        window_->resize(700, 300);
        window_->show();
        window_->OpenServer(Profile);
        QApplication::setActiveWindow(window_.get());
        // Keyboard focus needs an active window, and the tests send keys to the lists. A failed
        // ASSERT here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    // The window was built on opener_ and pool_, so it goes while both still exist.
    void TearDown() override { window_.reset(); }

    static std::vector<std::string> Captions(const TMyListView& list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list.ItemCount(); ++i)
            out.push_back(list.GetItem(i).Caption.toStdString());
        return out;
    }
    // The caption comes first and the subitems follow, so entry 3 of the result is SubItems[2].
    static std::vector<std::string> Row(const TMyListView& list, int i)
    {
        const TListItem item = list.GetItem(i);
        std::vector<std::string> out{item.Caption.toStdString()};
        for (const QString& s : item.SubItems)
            out.push_back(s.toStdString());
        return out;
    }
    // The position that Find returns is used directly as an index into Actions(), so both must
    // keep the same order and the name must be a registered one.
    QAction* ActionNamed(const char* name) const
    {
        return window_->Actions()[size_t(window_->Registry().Find(name))];
    }
    // Every action's enabled and checked state against the model's.
    void ExpectStatesFollowModel(const char* when)
    {
        // Emitting the signal by hand stands in for opening the menu, so no popup has to appear on
        // the screen.
        Q_EMIT window_->GroupMenu()->aboutToShow();
        for (const TGroupsAction& a : GroupsActions()) {
            // The expected values come from the model at the time of the call, so this proves that
            // form and model agree, not which state a command should have.
            const TGroupsCommandState st = window_->Model().CommandState(a.Command);
            QAction* act = window_->Action(a.Command);
            EXPECT_EQ(act->isEnabled(), st.Enabled) << when << ": " << a.Name;
            if (act->isCheckable())
                EXPECT_EQ(act->isChecked(), st.Checked) << when << ": " << a.Name;
        }
    }

    TTempDir dir_;
    TFakeBoxes boxes_;
    TProfile Profile;
    TConnectionPool pool_;
    TRecordingGroupsOpener opener_;
    // Declared last, so that it would be destroyed before the pool and the opener even without
    // TearDown.
    std::unique_ptr<TGroupsWindow> window_;
};

TEST_F(GroupsWindowForm, ListsShowTheModelsRows)
{
    TMyListView& subs = *window_->SubscribedList();
    EXPECT_EQ(Captions(subs), (std::vector<std::string>{"comp.lang.c", "de.comp"}));
    // Counts not fetched yet are empty cells; the read field as stored.
    EXPECT_EQ(Row(subs, 1), (std::vector<std::string>{"de.comp", "", "", "1-3,5", "", "", ""}));
    EXPECT_EQ(subs.ColumnAt(0)->Caption(), QStringLiteral("Subscribed"));
    EXPECT_EQ(window_->StatusText(), QStringLiteral("3 total. 2 subscribed."));

    ActionNamed("acgSwitchTab")->trigger();
    TMyListView& all = *window_->AllList();
    EXPECT_EQ(window_->CurrentList(), &all);
    // Subscribed groups stand first, as the newsrc is written.
    EXPECT_EQ(Captions(all), (std::vector<std::string>{"comp.lang.c", "de.comp", "alt.test"}));
    EXPECT_EQ(all.ColumnAt(0)->Caption(), QStringLiteral("All Groups"));

    // The filter box narrows the rows the list shows.
    auto* filter = window_->findChild<QComboBox*>(QStringLiteral("coFilter"));
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->isVisibleTo(window_.get()));
    // The text matches anywhere in a name: "comp" keeps de.comp as well as comp.lang.c and drops
    // alt.test.
    filter->setEditText(QStringLiteral("comp"));
    EXPECT_EQ(Captions(all), (std::vector<std::string>{"comp.lang.c", "de.comp"}));
    EXPECT_EQ(window_->StatusText(), QStringLiteral("2 filtered."));
    filter->setEditText(QString());
    EXPECT_EQ(all.ItemCount(), 3);
}

TEST_F(GroupsWindowForm, ActionsAndKeysReachTheModel)
{
    TMyListView& subs = *window_->SubscribedList();
    subs.setFocus();
    // Row 1 is de.comp. Unsubscribing it leaves comp.lang.c as the single subscribed group, which
    // the loop checks in the model and the status text in the form.
    subs.FocusItem(1);
    ActionNamed("acgUnSubs")->trigger();
    for (const auto& g : window_->Model().Groups().AllGroups)
        EXPECT_EQ(g->GetSubState(), g->Name == "comp.lang.c" ? gsSubscribed : gsUnsubscribed) << g->Name;
    EXPECT_EQ(window_->StatusText(), QStringLiteral("3 total. 1 subscribed."));

    // Enter opens the focused group through the main window.
    subs.FocusItem(0);
    QTest::keyClick(&subs, Qt::Key_Return);
    // Comparing the whole vector also proves that one Return opens the group once. With Shift the
    // same group is recorded with 5 in place of 0.
    EXPECT_EQ(opener_.Opened, (std::vector<std::string>{"comp.lang.c/0"}));
    QTest::keyClick(&subs, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(opener_.Opened.back(), "comp.lang.c/5");

    // A default key: F4 switches to the all-groups page.
    QTest::keyClick(&subs, Qt::Key_F4);
    // The key has to move both the model's tab and the visible page, so the two are checked
    // separately.
    EXPECT_EQ(window_->Model().Tab(), TGroupsTab::All);
    EXPECT_EQ(window_->findChild<QStackedWidget*>()->currentWidget(), window_->AllList());
}

TEST_F(GroupsWindowForm, MenuStatesFollowTheCommands)
{
    // Separators become "-", so the comparison fixes the grouping and order of the items as well
    // as their object names. An item added to the menu has to be added here too.
    const std::vector<std::string> menu = [&] {
        std::vector<std::string> out;
        for (QAction* a : window_->GroupMenu()->actions())
            out.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
        return out;
    }();
    EXPECT_EQ(menu, (std::vector<std::string>{"acgPost",
                                              "acgFind",
                                              "acgFindAgain",
                                              "acgXPAT",
                                              "acgCopy",
                                              "-",
                                              "acgSubs",
                                              "acgUnSubs",
                                              "acgCatchUp",
                                              "acgClearKeep",
                                              "acgUnCatchUp",
                                              "-",
                                              "acgMsgCount",
                                              "acgAllMsgCount",
                                              "acgListNew",
                                              "acgListAll",
                                              "-",
                                              "acgNewFolder",
                                              "acgReloadDovraRC",
                                              "acgHideEmpty"}));
    TMyListView& subs = *window_->SubscribedList();
    subs.FocusItem(0);
    ExpectStatesFollowModel("one subscribed group");
    EXPECT_TRUE(ActionNamed("acgShowFolders")->isChecked());

    // Focusing a row also selects it, so the selection has to be removed explicitly to reach this
    // case.
    subs.SetSelected(0, false);
    subs.clearSelection();
    ExpectStatesFollowModel("nothing selected");

    ActionNamed("acgHideEmpty")->trigger();
    EXPECT_TRUE(ActionNamed("acgHideEmpty")->isChecked());
    ActionNamed("acgSwitchTab")->trigger();
    window_->AllList()->FocusItem(1);
    ExpectStatesFollowModel("an unsubscribed group");

    // The popup holds the fixed items and follows the same states.
    std::vector<std::string> popup;
    for (QAction* a : window_->Popup()->actions())
        popup.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
    EXPECT_EQ(popup, (std::vector<std::string>{"miOpen", "miReload", "miOffline", "-", "miRename",
                                               "miEditRead", "miAdd", "miDel"}));
}

TEST_F(GroupsWindowForm, FindBoxAndDragPayload)
{
    // F2 asks for the text and focuses the next group whose name holds it.
    TMyListView& subs = *window_->SubscribedList();
    subs.setFocus();
    subs.FocusItem(0);
    QApplication::processEvents();
    // The answer must be queued before the key press, because the box is asked for while keyClick
    // runs. The upper case text shows that the search ignores case.
    boxes_.Inputs = {"COMP"};
    QTest::keyClick(&subs, Qt::Key_F2);
    // Row 0, comp.lang.c, holds the text too, so landing on row 1 shows that the search starts
    // after the focused row.
    EXPECT_EQ(subs.FocusedIndex(), 1);

    // The selected groups are what a drag carries.
    subs.SetSelected(0, true);
    std::string names;
    ASSERT_EQ(window_->Model().GetSelectedGroups(names), 2);
    // The caller owns the returned object. The names stand in list order, although row 0 was
    // selected last, and the same bytes go out as plain text and under the groups' own type.
    std::unique_ptr<QMimeData> data(GroupsDragData(names));
    EXPECT_EQ(data->text(), QStringLiteral("comp.lang.c,de.comp"));
    EXPECT_EQ(data->data(QString::fromLatin1(kGroupsDragMimeType)), QByteArray("comp.lang.c,de.comp"));
}

} // namespace
