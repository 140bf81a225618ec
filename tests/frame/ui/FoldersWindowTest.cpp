// The folders window's form over its model: the registry's rows, the
// "&Organize" menu's states, Enter opening the folder, a rename reaching the
// main window.
#include "frame/ui/FoldersWindow.h"

#include "controls/MyListView.h"
#include "model/Settings.h"
#include "tests/frame/ui/FormTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

namespace {

// Writes each request to the main window as one line in Calls, so a test can check the requests
// and their order.
class TRecordingFoldersOpener final : public IFoldersWindowOpener {
public:
    bool NewFolder(bool IsQueue, const std::string& Name) override
    {
        Calls.push_back(std::string(IsQueue ? "queue " : "archive ") + Name);
        return false;
    }
    void UpdateFolders() override { Calls.push_back("update"); }
    void OpenFolderWindow(TFolderInfo& Folder) override { Calls.push_back("open " + Folder.Name); }
    bool IsFolderOpen(const TFolderInfo&) override { return false; }
    std::vector<std::string> Calls;
};

class FoldersWindowForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Start-up comes first; the global Settings are then set to their defaults, so that no
        // earlier test shows through.
        StartFormsIn(dir_);
        Settings = TSettings();
        // The alias in the list and the record's Name must agree. FileName is the full path, of
        // which the window shows only the last part.
        auto add = [&](const char* name, const char* file, TMailboxKind kind) {
            auto f = std::make_unique<TFolderInfo>();
            f->Name = name;
            f->FileName = dir_.File(std::string("folders/") + file);
            f->Kind = kind;
            folders_.emplace_back(name, std::move(f));
        };
        add("Outbox", "Outbox.mbx", mkOutbox);
        add("Sent", "Sent.mbx", mkSent);
        add("Keep", "Keep.mbx", mkFolder);
        add("Binaries", "Binaries.mbx", mkQueue);
        window_ = std::make_unique<TFoldersWindow>(folders_, opener_, nullptr);
        window_->resize(500, 200);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        // Activation takes effect through the event loop, and the key presses below need a window
        // that has the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    // The window was given folders_ and opener_, so it is destroyed while both still exist.
    void TearDown() override { window_.reset(); }
    void ExpectStatesFollowModel(const char* when)
    {
        // Emitted by hand in place of opening the menu, so that the actions are brought up to date
        // before they are compared.
        Q_EMIT window_->OrganizeMenu()->aboutToShow();
        // Compares the form with its model only; the fixed expectations for single folders are in
        // the test itself.
        for (auto c : {TFoldersCommand::NewArchive, TFoldersCommand::NewQueue, TFoldersCommand::Delete,
                       TFoldersCommand::Rename, TFoldersCommand::ChangeFile})
            EXPECT_EQ(window_->Action(c)->isEnabled(), window_->Model().Enabled(c)) << when << ": " << int(c);
    }

    TTempDir dir_;
    TFakeBoxes boxes_;
    TStringObjects<TFolderInfo> folders_;
    TRecordingFoldersOpener opener_;
    std::unique_ptr<TFoldersWindow> window_;
};

TEST_F(FoldersWindowForm, RowsStatesAndCommands)
{
    TMyListView& lv = *window_->List();
    ASSERT_EQ(lv.ItemCount(), 4);
    std::vector<std::string> names;
    for (int i = 0; i < lv.ItemCount(); ++i)
        names.push_back(lv.GetItem(i).Caption.toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Outbox", "Sent", "Keep", "Binaries"}));
    EXPECT_EQ(lv.GetItem(2).SubItems, QStringList{QStringLiteral("Keep.mbx")});

    // Outbox and Sent may not change; a folder of the user may.
    lv.setFocus();
    lv.FocusItem(0);
    ExpectStatesFollowModel("the Outbox");
    EXPECT_FALSE(window_->Action(TFoldersCommand::Rename)->isEnabled());
    lv.FocusItem(2);
    ExpectStatesFollowModel("a user folder");
    EXPECT_TRUE(window_->Action(TFoldersCommand::Rename)->isEnabled());

    // Enter opens the folder; F2 renames it through the registry.
    QTest::keyClick(&lv, Qt::Key_Return);
    // Comparing the whole list also shows that moving the focus made no request.
    EXPECT_EQ(opener_.Calls, (std::vector<std::string>{"open Keep"}));
    // Queued before the key press, because the rename box takes its answer while F2 is being
    // handled.
    boxes_.Inputs.push_back("Kept");
    QTest::keyClick(&lv, Qt::Key_F2);
    // The registry's alias changes as well as the caption, and the last call tells the main window
    // about it.
    EXPECT_EQ(folders_[2].first, "Kept");
    EXPECT_EQ(lv.GetItem(2).Caption, QStringLiteral("Kept"));
    EXPECT_EQ(opener_.Calls.back(), "update");

    // Insert asks the main window for a new archive.
    QTest::keyClick(&lv, Qt::Key_Insert);
    // The name is empty, so nothing follows the blank after "archive".
    EXPECT_EQ(opener_.Calls.back(), "archive ");
}

} // namespace
