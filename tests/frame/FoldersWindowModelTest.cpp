// The folders window's commands on the registry and the files on disk.
#include "frame/FoldersWindowModel.h"

#include "frame/FolderList.h"
#include "model/Startup.h"
#include "tests/frame/FrameTestSupport.h"

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

namespace {

using V = std::vector<std::string>;

// Focus doubles as the selection: a test picks a row by setting it, and -1 means nothing is
// focused or selected. Rows holds the last count the model passed in.
class TFakeFoldersWindow final : public IFoldersWindowHost {
public:
    void SetRowCount(int32_t Count) override { Rows = Count; }
    int32_t FocusedRow() override { return Focus; }
    void FocusRow(int32_t Row) override { Focus = Row; }
    int32_t SelectedCount() override { return Focus >= 0 ? 1 : 0; }
    bool ChooseMailbox(const std::string& Start, std::string& Chosen) override
    {
        // An empty Choice plays a user who cancels the dialog, and Chosen is then left as it was.
        if (Choice.empty())
            return false;
        Chosen = Choice;
        return true;
    }
    int32_t Rows = 0;
    int32_t Focus = -1;
    std::string Choice;
};

// NewFolder appends to the same global FolderList that the model under test works on, so a new
// folder always lands in the last row.
class TFakeFrame final : public IFoldersWindowOpener {
public:
    bool NewFolder(bool IsQueue, const std::string&) override
    {
        auto f = std::make_unique<TFolderInfo>();
        f->Name = IsQueue ? "Queue" : "Archive";
        f->FileName = DataDir + "folders/" + f->Name + ".mbx";
        f->Kind = IsQueue ? mkQueue : mkFolder;
        // std::move is only a cast here, so f still owns the folder while f->Name is read.
        FolderList.emplace_back(f->Name, std::move(f));
        return true;
    }
    void UpdateFolders() override { ++Updates; }
    void OpenFolderWindow(TFolderInfo& Folder) override { Opened.push_back(Folder.Name); }
    bool IsFolderOpen(const TFolderInfo& Folder) override { return Open.count(Folder.Name) != 0; }
    int Updates = 0;
    V Opened;
    // Filled by hand to make a folder count as open. OpenFolderWindow logs to Opened and does not
    // add to this set.
    std::set<std::string> Open;
};

// After SetUp the rows are 0 Outbox, 1 Sent, 2 Foo and 3 Bar, and the tests rely on these numbers.
// Foo is an archive and Bar a queue, neither with a file on disk until a test calls Touch.
class FoldersWindowModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first, since the paths below are built from DataDir.
        StartIn(dir_);
        std::filesystem::create_directories(DataDir + "folders");
        ResetFolderList();
        Add("Foo", mkFolder);
        Add("Bar", mkQueue);
        Model.RefreshList();
    }
    // FolderList is global and outlives the fixture, so it is reset here for the next test.
    void TearDown() override { ResetFolderList(); }
    TFolderInfo& Add(const std::string& name, TMailboxKind kind, std::string file = {})
    {
        auto f = std::make_unique<TFolderInfo>();
        f->Name = name;
        f->FileName = file.empty() ? Box(name) : file;
        f->Kind = kind;
        // Taken before the move. The folder lives on the heap, so the reference stays good while
        // FolderList grows.
        TFolderInfo& ref = *f;
        FolderList.emplace_back(name, std::move(f));
        return ref;
    }
    std::string Box(const std::string& name) const { return DataDir + "folders/" + name + ".mbx"; }
    void Touch(const std::string& path) const { std::ofstream(path) << "x"; }
    bool Exists(const std::string& path) const { return std::filesystem::exists(path); }
    V Names() const
    {
        V out;
        for (auto& e : FolderList)
            out.push_back(e.first);
        return out;
    }
    TFolderInfo& At(int i) { return *FolderList[size_t(i)].second; }

    TTempDir dir_;
    TFakeBoxes boxes_;
    TFakeFoldersWindow Window;
    TFakeFrame Frame;
    // Declared after Window and Frame because members are constructed in that order and the model
    // is handed both.
    TFoldersWindowModel Model{FolderList, Window, Frame};
};

TEST_F(FoldersWindowModel, RowsAndTheFixedFolders)
{
    Add("Far", mkFolder, "/elsewhere/far.mbx");
    Model.RefreshList();
    EXPECT_EQ(Window.Rows, 5);
    EXPECT_EQ(Model.FileCell(2), "Foo.mbx");
    // Elsewhere: the steps up from the folders folder.
    EXPECT_EQ(Model.FileCell(4).substr(0, 3), "../");
    EXPECT_EQ((std::filesystem::path(DataDir + "folders/") / Model.FileCell(4)).lexically_normal(),
              "/elsewhere/far.mbx");
    EXPECT_EQ(Model.ImageOf(0), TFolderImage::Fixed);
    EXPECT_EQ(Model.ImageOf(2), TFolderImage::Archive);
    EXPECT_EQ(Model.ImageOf(3), TFolderImage::Queue);
    // Outbox and Sent refuse every command that would alter them, yet a new archive can still be
    // made from their rows.
    for (int row : {0, 1}) {
        Window.Focus = row;
        for (auto c : {TFoldersCommand::Delete, TFoldersCommand::Rename, TFoldersCommand::ChangeFile})
            EXPECT_FALSE(Model.Enabled(c));
        EXPECT_TRUE(Model.Enabled(TFoldersCommand::NewArchive));
    }
    Window.Focus = -1;
    EXPECT_FALSE(Model.Enabled(TFoldersCommand::NewQueue));
    Window.Focus = 2;
    Model.OpenFocused();
    EXPECT_EQ(Frame.Opened, (V{"Foo"}));
    // "ba" finds Bar whatever the case. "OUT" starts at row 3 and still finds row 0, so the search
    // wraps past the end.
    EXPECT_EQ(Model.FindRowByPrefix("ba", 0, false), 3);
    EXPECT_EQ(Model.FindRowByPrefix("OUT", 3, true), 0);
}

TEST_F(FoldersWindowModel, RenameMovesTheDefaultFilesAndChecksTheName)
{
    Touch(Box("Foo"));
    Touch(DataDir + "folders/Foo.hdr");
    Window.Focus = 2;
    // One Execute uses up all four answers, as each refused name brings the prompt back. "foo" is
    // refused although the only folder of that name is the one being renamed.
    boxes_.Inputs = {"foo", "Sent", "a/b", "Baz"};
    Model.Execute(TFoldersCommand::Rename);
    EXPECT_EQ(boxes_.Errors(), (V{"A folder named foo already exists!", "A folder named Sent already exists!",
                                  "Folder name may not contain any of these characters \\/:*?\"<>|,"}));
    EXPECT_EQ(At(2).Name, "Baz");
    EXPECT_EQ(At(2).FileName, Box("Baz"));
    EXPECT_TRUE(Exists(Box("Baz")));
    EXPECT_TRUE(Exists(DataDir + "folders/Baz.hdr"));
    EXPECT_FALSE(Exists(Box("Foo")));
    // The three refusals cause no update, only the accepted name does.
    EXPECT_EQ(Frame.Updates, 1);
}

TEST_F(FoldersWindowModel, ARenameThatCannotMoveTheIndexLeavesBothFiles)
{
    Touch(Box("Foo"));
    Touch(DataDir + "folders/Foo.hdr");
    Touch(DataDir + "folders/Baz.hdr"); // the index's new name is taken
    Window.Focus = 2;
    boxes_.Inputs = {"Baz"};
    Model.Execute(TFoldersCommand::Rename);
    // The folder takes its new name even so, while its FileName keeps pointing at the old mailbox.
    // Mailbox and index must stay a pair, so neither is left moved alone.
    EXPECT_EQ(At(2).Name, "Baz");
    EXPECT_EQ(At(2).FileName, Box("Foo"));
    EXPECT_TRUE(Exists(Box("Foo")));
    EXPECT_TRUE(Exists(DataDir + "folders/Foo.hdr"));
    EXPECT_FALSE(Exists(Box("Baz")));
}

TEST_F(FoldersWindowModel, ChangeFileRefusesAMailboxInUseAndOpenFolders)
{
    Window.Focus = 2;
    // Each of these files already belongs to another folder, so each try must add one error and
    // leave Foo's file alone.
    for (const std::string& used : {Box("Outbox"), Box("Sent"), Box("Bar")}) {
        Window.Choice = used;
        Model.Execute(TFoldersCommand::ChangeFile);
        EXPECT_EQ(At(2).FileName, Box("Foo")) << used;
    }
    EXPECT_EQ(boxes_.Errors().size(), 3u);
    // The choice below is a free file, so only the open state can cause this refusal. The same
    // choice goes through once Open is cleared.
    Frame.Open = {"Foo"};
    Window.Choice = "/tmp/other.mbx";
    Model.Execute(TFoldersCommand::ChangeFile);
    EXPECT_EQ(boxes_.Errors().back(), "You cannot make change to folder when it is opened");
    Frame.Open.clear();
    Model.Execute(TFoldersCommand::ChangeFile);
    EXPECT_EQ(At(2).FileName, "/tmp/other.mbx");
}

TEST_F(FoldersWindowModel, DeleteAsksAboutTheFiles)
{
    Touch(Box("Bar"));
    Touch(DataDir + "folders/Bar.qdr");
    Window.Focus = 3;
    // The first answer confirms removing the folder, the second removing its files.
    boxes_.Answers = {mrYes, mrYes};
    Model.Execute(TFoldersCommand::Delete);
    EXPECT_EQ(Names(), (V{"Outbox", "Sent", "Foo"}));
    EXPECT_FALSE(Exists(Box("Bar")));
    EXPECT_FALSE(Exists(DataDir + "folders/Bar.qdr"));
    // Bar was the last row, so the focus moves up to Foo, which the next Delete then removes.
    EXPECT_EQ(Window.Focus, 2);
    // No mailbox on disk: only the first question.
    boxes_.Answers = {mrYes};
    Model.Execute(TFoldersCommand::Delete);
    EXPECT_EQ(Names(), (V{"Outbox", "Sent"}));
    // Two questions for Bar and one for Foo.
    EXPECT_EQ(boxes_.Dialogs().size(), 3u);
}

TEST_F(FoldersWindowModel, SortKeepsOutboxAndSentOnTop)
{
    Add("alpha", mkFolder);
    boxes_.Answers = {mrYes};
    Model.SortByName();
    // Letter case is ignored: by plain character codes alpha would come after Bar and Foo.
    EXPECT_EQ(Names(), (V{"Outbox", "Sent", "alpha", "Bar", "Foo"}));
    Window.Focus = 4;
    Model.Execute(TFoldersCommand::NewQueue);
    // Five folders fill rows 0 to 4, so the appended queue is row 5 and takes the focus.
    EXPECT_EQ(Window.Focus, 5);
    EXPECT_EQ(Window.Rows, 6);
}

} // namespace
