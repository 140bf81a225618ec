// The kill-list editor's commands over a real kill list: adding through the
// input boxes, duplicates refused, in-place changes keeping the expiry,
// deleting selected rows for good, and type-ahead.
#include "dialogs/PlonkEditor.h"

#include "model/Startup.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "scoring/Plonker.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the editor's commands over a real list kept in a temporary directory, with a fixed clock
// for today and fake boxes answering for the user. A test starts from an empty plonker.ini, works
// through editor_, and reads the outcome from the row texts, the list's own entries, or a fresh
// pair of objects made by Reopen. The editor is built on the list, so the list has to be made
// first and destroyed last. The clock is installed before either exists and taken away after both
// are gone.
class TFixedClock final : public IClock {
public:
    // The whole part is the day number and .5 is noon. Expiry dates are expected as whole days, so
    // 10 days from now is 45010 and not 45010.5.
    TDateTime NowLocal() override { return 45000.5; }
};

class PlonkEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetClock(&clock_);
        ShortDateFormat = "yyyy-MM-dd";
        dir_.Write("plonker.ini", "");
        Reopen();
    }
    void TearDown() override
    {
        // clock_ is a member of the fixture, so the global pointer to it must be cleared before
        // the fixture dies, but not while the list or the editor may still ask for the time.
        editor_.reset();
        list_.reset();
        SetClock(nullptr);
    }
    // Saves the list and reads the file again, as a new run would.
    void Reopen()
    {
        editor_.reset();
        // The old list must be gone before the new one is built. Assigning make_unique straight
        // away would construct the new list, and read the file, before the old list's destructor
        // had written it.
        list_.reset();
        list_ = std::make_unique<TPlonker>(dir_.File("plonker.ini"));
        editor_ = std::make_unique<TPlonkEditor>(*list_);
    }
    std::vector<std::string> Names() const
    {
        // The third column, the expiry text, is left out, so the comparisons do not depend on the
        // date format.
        std::vector<std::string> out;
        for (size_t i = 0; i < editor_->RowCount(); ++i)
            out.push_back(editor_->RowTexts(i)[0] + "/" + editor_->RowTexts(i)[1]);
        return out;
    }
    void AddThree()
    {
        // The rows come out sorted whatever the order of adding: amy 0, bob 1, fox 2. Fox alone
        // gets an expiry, 45000 + 10 = 45010. A failed ASSERT here leaves this helper but does not
        // stop the calling test.
        ASSERT_GE(editor_->AddEntry("Bob", "bob@x", 0), 0);
        ASSERT_GE(editor_->AddEntry("Fox", "fox@x", 10), 0);
        ASSERT_GE(editor_->AddEntry("Amy", "amy@x", 0), 0);
    }

    TTempDir dir_;
    TFakeBoxes boxes_;
    TFixedClock clock_;
    std::unique_ptr<TPlonker> list_;
    std::unique_ptr<TPlonkEditor> editor_;
};

TEST_F(PlonkEditorTest, AddAsksThreeQuestionsAndStoresLowerCase)
{
    // The inputs answer name, address and days in that order. Zero days means no expiry, which is
    // why the third column is empty.
    boxes_.Inputs = {"Mixed Case", "Some@Example.COM", "0"};
    const int32_t row = editor_->Add();
    ASSERT_EQ(row, 0);
    EXPECT_EQ(editor_->RowTexts(0), (std::array<std::string, 3>{"mixed case", "some@example.com", ""}));
    EXPECT_TRUE(list_->Modified());

    // The same pair in other letters is refused.
    boxes_.Inputs = {"MIXED case", "some@example.com", "5"};
    // The days differ from the first entry's (5 against 0), yet the entry is refused: name and
    // address alone make a duplicate.
    EXPECT_EQ(editor_->Add(), -1);
    EXPECT_EQ(boxes_.Errors(), (std::vector<std::string>{"Duplicate entry"}));
    EXPECT_EQ(editor_->RowCount(), 1u);

    // Days count from today; a cancelled question adds nothing.
    boxes_.Inputs = {"later", "l@x", "100"};
    const int32_t later = editor_->Add();
    ASSERT_GE(later, 0);
    // The returned row serves as an index into the list's entries as well as the editor's rows.
    // 45000 + 100 gives 45100.
    EXPECT_EQ(list_->Entries()[size_t(later)].Expiry, 45100);
    EXPECT_FALSE(editor_->RowTexts(size_t(later))[2].empty());
    // One answer is queued for three questions, so the address question finds none and counts as
    // cancelled.
    boxes_.Inputs = {"cancelled"};
    EXPECT_EQ(editor_->Add(), -1);
    EXPECT_EQ(editor_->RowCount(), 2u);
}

TEST_F(PlonkEditorTest, ChangingACell)
{
    AddThree();
    // The same name may occur twice if the address differs. Such rows sort by address, which puts
    // fox@x before other@x.
    ASSERT_GE(editor_->AddEntry("Fox", "other@x", 0), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"amy/amy@x", "bob/bob@x", "fox/fox@x", "fox/other@x"}));
    struct TCase {
        const char* Name;
        size_t Row;
        int Column;
        const char* Text;
        bool Ok;
    };
    // The cases run in turn on one list, so a row number means the order left by the case before.
    // Renaming row 1 from bob to zed moves it to the end, for instance, and both fox rows move up
    // by one.
    const TCase cases[] = {
        {"rename onto an existing pair", 2, 1, "Other@X", false},
        {"empty text", 0, 0, "   ", false},
        {"rename to another name", 1, 0, "  Zed ", true},
        {"new address", 0, 1, "AMY@new", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const size_t before = editor_->RowCount();
        const int32_t row = editor_->ChangeCell(c.Row, c.Column, c.Text);
        EXPECT_EQ(row >= 0, c.Ok);
        EXPECT_EQ(editor_->RowCount(), before);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"amy/amy@new", "fox/fox@x", "fox/other@x", "zed/bob@x"}));
    // Two changes were refused but one error was shown: blank text is turned down without a
    // message.
    EXPECT_EQ(boxes_.Errors(), (std::vector<std::string>{"Duplicate entry"}));
    // Row 1 is now fox/fox@x, the entry added with 10 days. The rename may move it, so the
    // returned row is used to find it again.
    const int32_t fox = editor_->ChangeCell(1, 0, "Fay");
    ASSERT_GE(fox, 0);
    EXPECT_EQ(list_->Entries()[size_t(fox)].Expiry, 45010);
}

TEST_F(PlonkEditorTest, DeletedRowsStayDeletedAfterARestart)
{
    AddThree();
    ASSERT_GE(editor_->AddEntry("Dan", "dan@x", 0), 0);
    // Saving and reopening first makes the deletions act on entries read from the file, not on
    // ones just added.
    ASSERT_TRUE(list_->Save());
    Reopen();
    // Not confirmed: nothing goes.
    boxes_.Answers = {mrNo};
    EXPECT_EQ(editor_->DeleteRows({0, 1}), 0u);
    boxes_.Answers = {mrYes};
    // The numbers all refer to the rows before the deletion: 3 is fox, 0 amy, 1 bob. Removing them
    // one by one in the given order would go wrong, since once fox and amy are gone row 1 is dan.
    EXPECT_EQ(editor_->DeleteRows({3, 0, 1}), 3u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"dan/dan@x"}));
    EXPECT_TRUE(list_->Modified());
    Reopen(); // the list is written at the end of the run
    EXPECT_EQ(Names(), (std::vector<std::string>{"dan/dan@x"}));
}

TEST_F(PlonkEditorTest, TypeAheadFindsTheFirstNameWithThePrefix)
{
    AddThree();
    ASSERT_GE(editor_->AddEntry("Fob", "f@x", 0), 0);
    ASSERT_GE(editor_->AddEntry("Foo", "foo@x", 0), 0);
    // amy, bob, fob, foo, fox
    struct TCase {
        const char* Typed;
        int32_t Start;
        bool Wrap;
        int32_t Row;
    };
    // The start row and wrapping decide the "a" cases: from row 1 the search must pass the end to
    // reach amy at 0, and without wrapping it gives -1. The "q" case shows that a wrapping search
    // also ends when nothing fits.
    for (const TCase c : {TCase{"f", 0, false, 2}, TCase{"fo", 0, false, 2}, TCase{"FOO", 0, false, 3},
                          TCase{"a", 1, true, 0}, TCase{"a", 1, false, -1}, TCase{"q", 0, true, -1}}) {
        SCOPED_TRACE(c.Typed);
        EXPECT_EQ(editor_->FindRow(c.Typed, c.Start, c.Wrap), c.Row);
    }
}

} // namespace
