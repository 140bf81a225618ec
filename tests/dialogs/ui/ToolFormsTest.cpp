// The tool dialogs' forms on the offscreen platform: the mapping dialog
// following the capture box, the kill-list editor's in-place edit and
// delete, and the search window's hit list opening a message.
#include "controls/KeyCaptureBox.h"
#include "controls/MyComboBox.h"
#include "controls/MyListView.h"
#include "controls/Progress.h"
#include "dialogs/FolderSearch.h"
#include "dialogs/KeyMapModel.h"
#include "dialogs/PlonkEditor.h"
#include "dialogs/ui/KeysForm.h"
#include "dialogs/ui/PlonkForm.h"
#include "dialogs/ui/SearchForm.h"
#include "frame/ActionRegistry.h"
#include "frame/FolderList.h"
#include "model/Article.h"
#include "model/Folder.h"
#include "model/Startup.h"
#include "platform/Stream.h"
#include "scoring/Plonker.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

namespace {

// Stands for the end of a click on the list, which is when the form takes up the chosen row. The
// point (5, 5) need not lie on that row: after FocusItem(2) the form shows row 2, so it goes by
// the focus.
void Release(TMyListView& lv)
{
    // The left button is the one that changed, and none is still held, as Qt reports a release.
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(lv.viewport(), &up);
}

// Sends a key code with modifiers and no text, which suits the capture box and the Delete key; it
// would not type characters into an edit box.
void Press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &e);
}

// Two actions with keys and one without, so that a test can give a key to the third and take it
// from another. The list shows them in this order, and scCtrl | 'O' reads as "Ctrl+O".
const std::array<TActionDef, 3> kDefs = {{
    {"acmOne", "One", TShortCut(scCtrl | 'O')},
    {"acmTwo", "Two", TShortCut(scCtrl | 'T')},
    {"acmNone", "None", 0},
}};

// Follows one key from owner to owner. Controls start disabled until a row is chosen; a key in use
// names its holder and offers "Change"; applying it takes the key away from that holder.
TEST(KeysForm, FollowsTheChosenRowAndThePressedKey)
{
    TActionRegistry reg(kDefs);
    TKeyMapModel model;
    model.AddActions("Main", reg);
    TKeysForm form;
    form.Load(model);
    EXPECT_EQ(form.LV()->ItemCount(), 3);
    EXPECT_EQ(form.LV()->GetItem(0).SubItems.value(0), QStringLiteral("Ctrl+O"));
    EXPECT_FALSE(form.HotKey()->isEnabled());
    EXPECT_FALSE(form.SetButton()->isEnabled());
    EXPECT_FALSE(form.OkButton()->isEnabled());

    form.LV()->FocusItem(2);
    Release(*form.LV());
    EXPECT_EQ(form.FuncLabel()->text(), QStringLiteral("Main | None"));
    EXPECT_TRUE(form.HotKey()->isEnabled());
    // Ctrl+T belongs to acmTwo, so the label names that action while the chosen row is still
    // acmNone.
    Press(form.HotKey(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(form.UsedLabel()->text(), QStringLiteral("Main | Two"));
    EXPECT_EQ(form.SetButton()->text(), QStringLiteral("Change"));
    form.SetButton()->click();
    // Row 2 gains the key and row 1 loses it, so no two rows share Ctrl+T.
    EXPECT_EQ(form.LV()->GetItem(2).SubItems.value(0), QStringLiteral("Ctrl+T"));
    EXPECT_EQ(form.LV()->GetItem(1).SubItems.value(0), QString());
    EXPECT_TRUE(form.OkButton()->isEnabled());
    // click() does nothing on a disabled button, so the last click below also proves that new
    // input enables it again.
    EXPECT_FALSE(form.SetButton()->isEnabled());

    // A free key reads "Set"; Backspace clears the box, and Set then
    // removes the row's key.
    Press(form.HotKey(), Qt::Key_F7, Qt::AltModifier);
    EXPECT_EQ(form.UsedLabel()->text(), QString());
    EXPECT_EQ(form.SetButton()->text(), QStringLiteral("Set"));
    Press(form.HotKey(), Qt::Key_Backspace);
    form.SetButton()->click();
    EXPECT_EQ(form.LV()->GetItem(2).SubItems.value(0), QString());
}

// Builds a chain in which each part uses the one before: ini file, list, editor, form. The members
// are declared in the same order, so the form is destroyed first and the folder last.
class PlonkForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_.Write("plonker.ini", "");
        list_ = std::make_unique<TPlonker>(dir_.File("plonker.ini"));
        // Gives the rows "amy/amy@x", "bob/bob@x" and "cat/cat@x", filled in before the editor and
        // the form are set up on the list.
        for (const char* n : {"amy", "bob", "cat"})
            list_->Add(n, std::string(n) + "@x", 0, false);
        editor_ = std::make_unique<TPlonkEditor>(*list_);
        form_.Load(*editor_);
        form_.show();
    }
    // Joins the caption and the second column with a slash, as in "bob/bob@x". value(0) gives an
    // empty string when the row has no second column.
    std::string Row(int i) const
    {
        const TListItem it = form_.LV()->GetItem(i);
        return it.Caption.toStdString() + "/" + it.SubItems.value(0).toStdString();
    }

    TTempDir dir_;
    TFakeBoxes boxes_;
    std::unique_ptr<TPlonker> list_;
    std::unique_ptr<TPlonkEditor> editor_;
    TPlonkForm form_;
};

TEST_F(PlonkForm, RightButtonEditsTheCellInPlace)
{
    std::string shown;
    // Takes the place of the in-place edit box: it receives the cell's text by reference, notes
    // it, writes the new text over it and returns 1, after which the row has changed.
    form_.EditCell = [&](std::string& text, const QRect&) {
        shown = text;
        text = "Zed";
        return 1;
    };
    // Row 1, column 1 is bob's address. visualRect is in viewport coordinates, so the event below
    // goes to the viewport.
    const QRect cell = form_.LV()->visualRect(form_.LV()->model()->index(1, 1));
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(cell.center()), QPointF(cell.center()), Qt::RightButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(form_.LV()->viewport(), &down);
    EXPECT_EQ(shown, "bob@x");
    // "Zed" comes back as "zed": the address is put in lower case, and the name beside it is left
    // alone.
    EXPECT_EQ(Row(1), "bob/zed");
    EXPECT_EQ(form_.LV()->FocusedIndex(), 1);
}

// Answers No and then Yes to the same selection, so the refusal must leave both the rows and their
// selection in place for the second key press.
TEST_F(PlonkForm, DeleteRemovesTheSelectedRowsAfterAsking)
{
    form_.LV()->FocusItem(0);
    form_.LV()->SetSelected(2, true);
    boxes_.Answers = {mrNo};
    Press(form_.LV(), Qt::Key_Delete);
    EXPECT_EQ(form_.LV()->ItemCount(), 3);
    boxes_.Answers = {mrYes};
    Press(form_.LV(), Qt::Key_Delete);
    EXPECT_EQ(form_.LV()->ItemCount(), 1);
    // Removing amy moves cat from row 2 to row 1. That bob is left shows the deletion kept to the
    // selected entries while the rows shifted.
    EXPECT_EQ(Row(0), "bob/bob@x");
    // One question per key press, though two rows are selected.
    EXPECT_EQ(boxes_.Dialogs(), (std::vector<std::string>{"Confirm delete?", "Confirm delete?"}));
}

// Reports B as the one opened folder, for the test of "Opened folders", and keeps a copy of each
// hit it is asked to open.
class TRecordingSearchHost final : public ISearchHost {
public:
    std::vector<std::string> OpenedFolders() override { return {"B"}; }
    bool OpenHit(const TSearchHit& Hit) override
    {
        Opened.push_back(Hit);
        return true;
    }
    std::vector<TSearchHit> Opened;
};

// Puts one message in each of two folders and registers them in the global FolderList. Because
// that list outlives the fixture, it is reset both before filling and after the test.
class SearchForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataDir = dir_.Path();
        std::filesystem::create_directories(dir_.Path() + "folders");
        // Leaves two entries at the front, so A is at index 2 and B at index 3, here and in the
        // form's list of four.
        ResetFolderList();
        for (const char* name : {"A", "B"}) {
            auto info = std::make_unique<TFolderInfo>(TFolderInfo{name, dir_.File(std::string("folders/") + name + ".mbx"), mkFolder});
            TFolder folder(*info);
            TArticle a;
            a.SetSubject(std::string("in ") + name);
            a.SetFromName("Writer");
            // The headers and the blank line take 14 characters, so "find" begins at the 15th,
            // counted from 1. The tests below expect that 15, with a length of 4. The subject here
            // is x, while the hit list shows "in A" from the article record.
            const std::string text = "Subject: x\r\n\r\nfind me";
            TMemoryStream s;
            s.WriteBuffer(text.data(), int64_t(text.size()));
            ASSERT_TRUE(folder.AppendMessage(a, &s, int32_t(text.size()), ""));
            FolderList.emplace_back(name, std::move(info));
        }
    }
    void TearDown() override { ResetFolderList(); }

    TTempDir dir_;
    TFakeBoxes boxes_;
    TRecordingSearchHost host_;
};

TEST_F(SearchForm, TheHitListOpensTheMessage)
{
    TSearchForm form(host_);
    form.ShowSearch();
    ASSERT_EQ(form.Where()->count(), 4);
    EXPECT_FALSE(form.GoButton()->isEnabled());
    // "Opened folders" ticks the folders shown in articles windows.
    form.CheckOpened();
    EXPECT_EQ(form.Where()->item(3)->checkState(), Qt::Checked);
    EXPECT_EQ(form.Where()->item(2)->checkState(), Qt::Unchecked);
    // Only B was ticked, so inverting ticks the other three. Clearing the first two then leaves A
    // alone to be searched.
    form.InvertSelection();
    form.Where()->item(0)->setCheckState(Qt::Unchecked);
    form.Where()->item(1)->setCheckState(Qt::Unchecked);
    // Upper case on purpose: it must match "find" as long as the case box is off.
    form.Pattern()->setEditText(QStringLiteral("FIND"));
    ASSERT_TRUE(form.GoButton()->isEnabled());
    form.GoButton()->click();
    // The click only starts the run, so the hits and the gauge can't be read until it has ended.
    ASSERT_TRUE(WaitUntil([&] { return !form.Search().Running(); }));
    EXPECT_EQ(form.Gauge()->Text(), QStringLiteral("1 hits found."));
    ASSERT_EQ(form.Hits()->ItemCount(), 1);
    const TListItem row = form.Hits()->GetItem(0);
    EXPECT_EQ(row.Caption, QStringLiteral("A"));
    EXPECT_EQ(row.SubItems, (QStringList{QStringLiteral("in A"), QStringLiteral("Writer"), QStringLiteral("15"),
                                         QStringLiteral("4")}));
    const QRect cell = form.Hits()->visualRect(form.Hits()->model()->index(0, 1));
    // As a user's double click comes: press, release, then the double click.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(cell.center()), QPointF(cell.center()), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form.Hits()->viewport(), &e);
    }
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(cell.center()), QPointF(cell.center()), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.Hits()->viewport(), &dbl);
    ASSERT_EQ(host_.Opened.size(), 1u);
    EXPECT_EQ(host_.Opened[0].Folder, "A");
    EXPECT_EQ(host_.Opened[0].Pos, 15);
    // The offset depends on how the folder file is laid out, so it is compared with the search's
    // own hit and not with a fixed number.
    EXPECT_EQ(host_.Opened[0].Offset, form.Search().Hits()[0].Offset);

    // Case sensitive: the same pattern finds nothing.
    form.CaseBox()->setChecked(true);
    form.GoButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return !form.Search().Running(); }));
    // The new run drops the hit of the first one.
    EXPECT_EQ(form.Hits()->ItemCount(), 0);
    EXPECT_EQ(form.Gauge()->Text(), QStringLiteral("0 hits found."));
}

// The unclosed bracket makes the regular expression invalid. The click must report this once and
// leave the button at "&Start", as no run began.
TEST_F(SearchForm, ABadPatternIsReportedAndNothingRuns)
{
    TSearchForm form(host_);
    form.ShowSearch();
    // Ticks the folders so that the pattern is the only thing that can stop the search.
    form.CheckAll(true);
    form.Pattern()->setEditText(QStringLiteral("(unclosed"));
    form.GoButton()->click();
    EXPECT_FALSE(form.Search().Running());
    EXPECT_EQ(boxes_.Errors().size(), 1u);
    EXPECT_EQ(form.GoButton()->text(), QStringLiteral("&Start"));
}

TEST_F(SearchForm, TheStartButtonStopsARunningSearch)
{
    // Enough messages that the run takes several slices.
    {
        // Index 2 is folder A. The inner block closes the folder before the form searches it.
        TFolder folder(*FolderList[2].second);
        // 14 + 20000 + 8 = 20022 characters a message, about 6 MB for the 300.
        const std::string text = "Subject: x\r\n\r\n" + std::string(20000, 'z') + " find me";
        for (int i = 0; i < 300; ++i) {
            TArticle a;
            TMemoryStream s;
            s.WriteBuffer(text.data(), int64_t(text.size()));
            ASSERT_TRUE(folder.AppendMessage(a, &s, int32_t(text.size()), ""));
        }
    }
    TSearchForm form(host_);
    form.ShowSearch();
    form.CheckAll(true);
    // The text has no q, so this can't match, and the nested repeat makes a backtracking engine
    // try very many ways to split the run of z. That keeps the search busy until it is stopped.
    form.Pattern()->setEditText(QStringLiteral("(z+)+q"));
    form.GoButton()->click();
    ASSERT_TRUE(form.Search().Running());
    EXPECT_EQ(form.GoButton()->text(), QStringLiteral("&Stop"));
    form.GoButton()->click();
    // Checked without waiting: the stop takes effect within the click.
    EXPECT_FALSE(form.Search().Running());
    EXPECT_EQ(form.Gauge()->Text(), QStringLiteral("Stopped"));
    EXPECT_EQ(form.GoButton()->text(), QStringLiteral("&Start"));
}

} // namespace
