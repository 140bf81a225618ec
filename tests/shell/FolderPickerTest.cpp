// "Select folder": every registry entry listed, and "O&kay" only for a
// folder the caller may take.
#include "frame/FolderList.h"
#include "frame/FolderRegistry.h"
#include "platform/TextCodec.h"
#include "shell/FolderPicker.h"
#include "tests/shell/ShellTestSupport.h"

#include <QPushButton>
#include <QTreeWidget>

namespace {

using FolderPickerTest = TFrameTest;

// Okay's state for each row, selected in turn.
std::vector<bool> OkayPerRow(TFolderPicker& picker)
{
    // Selecting moves the picker's current row and nothing puts it back, so the last row stays
    // chosen when this returns.
    std::vector<bool> out;
    for (int i = 0; i < picker.List()->topLevelItemCount(); ++i) {
        picker.List()->setCurrentItem(picker.List()->topLevelItem(i));
        out.push_back(picker.OkayButton()->isEnabled());
    }
    return out;
}

// One picker is made with no transfer source, then one for each case with a source, and OkayPerRow
// reads the button for every row.
TEST_F(FolderPickerTest, RowsAndChoices)
{
    Open();
    // Borrowed pointers: FolderList keeps ownership. The indexes rely on the order of the default
    // fixture's registry.
    const TFolderInfo* outbox = FolderList[0].second.get();
    const TFolderInfo* sent = FolderList[1].second.get();
    const TFolderInfo* keep = FolderList[2].second.get();
    {
        TFolderPicker open(nullptr, frame_.get());
        ASSERT_EQ(open.List()->topLevelItemCount(), 5);
        EXPECT_EQ(TextToBytes(open.List()->topLevelItem(3)->text(0)), "Binaries");
        EXPECT_EQ(TextToBytes(open.List()->topLevelItem(2)->text(1)), "Keep.mbx");
        // This has to come before OkayPerRow, which selects rows.
        EXPECT_FALSE(open.OkayButton()->isEnabled()); // nothing chosen yet
        EXPECT_EQ(OkayPerRow(open), (std::vector<bool>{true, true, true, true, true}));
        // OkayPerRow ended on the last of five rows, index 4.
        EXPECT_EQ(open.Chosen(), 4);
    }
    // The expected flags follow row order. The source folder is always refused: sent is row 1, so
    // its case has false there. An archive as source also rules out Outbox and Sent, and a null
    // source folder rules out every row.
    const struct {
        const char* what;
        TTransferSource src;
        std::vector<bool> okay; // Outbox, Sent, Keep, Binaries, Letters
    } cases[] = {
        {"from the Outbox", {true, true, false, false, outbox}, {false, true, true, true, true}},
        {"from Sent", {true, true, false, false, sent}, {true, false, true, true, true}},
        {"from an archive", {true, true, false, false, keep}, {false, false, false, true, true}},
        {"nothing to transfer", {true, false, false, true, nullptr}, {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        TFolderPicker picker(&c.src, frame_.get());
        EXPECT_EQ(OkayPerRow(picker), c.okay) << c.what;
    }
}

} // namespace
