// folders.ini read and written, new folders and the Folder and Transfer
// menus' entries, hostile names included.
#include "frame/FolderList.h"
#include "frame/FolderRegistry.h"
#include "model/Startup.h"
#include "platform/IniFile.h"
#include "tests/frame/FrameTestSupport.h"

namespace {

// Feeds folders.ini to the registry and looks at the global FolderList. Its first two entries are
// the fixed Outbox and Sent, so folders from the file start at index 2.
class FolderRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { StartIn(dir_); }
    // The order matters. ForgetAll() drops ini contents held in memory, so that the text just
    // written is what gets read, and ResetFolderList() leaves only the fixed folders, so that
    // nothing from an earlier read remains.
    void Read(const std::string& ini)
    {
        dir_.Write("folders.ini", ini);
        IniFile::ForgetAll();
        ResetFolderList();
        TFolderRegistry::Read();
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const auto& f : FolderList)
            out.push_back(f.first);
        return out;
    }
    // The list is global and would otherwise carry its folders into the next test.
    void TearDown() override { FolderList.clear(); }

    TTempDir dir_;
    TFakeBoxes boxes_;
};

TEST_F(FolderRegistryTest, ReadsLines)
{
    Read("[Folders]\r\ncount=6\r\n1=Keep,/srv/mail/keep.mbx\r\n2=Bare\r\n3=\r\n4=Old,sub\\old.mbx\r\n"
         "5=Q,q.mbx\r\n6=Keep,again.mbx\r\n[Queues]\r\nQ=1\r\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Outbox", "Sent", "Keep", "Bare", "Old", "Q"}));
    const std::string folders = dir_.Path() + "folders/";
    // An absolute path is taken as it is. A relative one goes below folders/, with its backslashes
    // turned into slashes, and a line without a comma uses the folder name as its file name.
    EXPECT_EQ(FolderList[2].second->FileName, "/srv/mail/keep.mbx");
    EXPECT_EQ(FolderList[3].second->FileName, folders + "Bare"); // no extension added
    EXPECT_EQ(FolderList[4].second->FileName, folders + "sub/old.mbx");
    // The kind comes from the [Queues] section, not from the folder's own line.
    EXPECT_EQ(FolderList[5].second->Kind, mkQueue);
    EXPECT_EQ(FolderList[2].second->Kind, mkFolder);
}

TEST_F(FolderRegistryTest, HostileLinesAreLeftOut)
{
    // The bad names hold a path, brackets, a question mark, a lone dot or a leading semicolon.
    // Good stands between them, which shows that a bad line is skipped and does not end the
    // reading. The count is far larger than the number of lines and must do no harm either.
    Read("[Folders]\r\ncount=999999999\r\n1=../../etc,x.mbx\r\n2=a/b,ab.mbx\r\n3=[x],y.mbx\r\n4=.,dot.mbx\r\n"
         "5=Good,good.mbx\r\n6=;c,c.mbx\r\n7=q?,q.mbx\r\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Outbox", "Sent", "Good"}));
}

TEST_F(FolderRegistryTest, WritesWhatItReads)
{
    Read("[Folders]\r\ncount=2\r\n1=Keep,/srv/keep.mbx\r\n2=Q\r\n[Queues]\r\nQ=1\r\nGone=1\r\n");
    TFolderRegistry::Write();
    IniFile::ForgetAll();
    IniFile ini(dir_.File("folders.ini"));
    // Four folders are in the list but only two are counted, because Outbox and Sent are not
    // written. Numbering starts at 1 with the first folder after them.
    EXPECT_EQ(ini.ReadInteger("Folders", "count", 0), 2);
    EXPECT_EQ(ini.ReadString("Folders", "1"), "Keep,/srv/keep.mbx");
    // Q came in without a file and goes out with its full path.
    EXPECT_EQ(ini.ReadString("Folders", "2"), "Q," + dir_.Path() + "folders/Q");
    // Gone names no folder, so it does not survive the writing.
    EXPECT_EQ(ini.ReadSection("Queues"), (std::vector<std::string>{"Q"}));
    EXPECT_FALSE(ini.ValueExists("Folders", "Outbox"));
    ResetFolderList();
    TFolderRegistry::Read();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Outbox", "Sent", "Keep", "Q"}));
}

TEST_F(FolderRegistryTest, NewFolderAsksUntilTheNameWillDo)
{
    Read("");
    // Each refused answer shows one error and leads to the next question. Sent is taken already,
    // and a comma would end the name too early in a "name,file" line.
    boxes_.Inputs = {"Sent", "a,b", "Keep"};
    ASSERT_TRUE(TFolderRegistry::NewFolder(false, ""));
    EXPECT_EQ(boxes_.Errors(), (std::vector<std::string>{
                                   "A folder named Sent already exists!",
                                   "Folder name may not contain any of these characters \\/:*?\"<>|,"}));
    ASSERT_EQ(FolderList.size(), 3u);
    EXPECT_EQ(FolderList[2].second->FileName, dir_.Path() + "folders/Keep.mbx");
    IniFile::ForgetAll();
    // Nobody called Write() here, so NewFolder() has stored the new folder itself.
    EXPECT_EQ(IniFile(dir_.File("folders.ini")).ReadString("Folders", "1"), "Keep," + dir_.Path() + "folders/Keep.mbx");
    // With no answer left the question counts as cancelled, and no folder is made.
    boxes_.Inputs.clear();
    EXPECT_FALSE(TFolderRegistry::NewFolder(true, "")); // cancelled
}

TEST_F(FolderRegistryTest, HandedInNamesAreMadeSafe)
{
    Read("");
    // A name that is handed in is repaired instead of asked for. Each unsuitable character becomes
    // an underscore, so "[s]=v" turns into "_s__v", and ".." alone, which has nothing usable,
    // becomes "untitled".
    const struct {
        const char* given;
        const char* name;
    } cases[] = {
        {"alt.binaries.x", "alt.binaries.x"}, {"a,b", "a_b"},   {"../up", ".._up"}, {"..", "untitled"},
        {"x/y\\z", "x_y_z"},                  {"[s]=v", "_s__v"}, {";c", "_c"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(TFolderRegistry::NewFolder(true, c.given)) << c.given;
        const TFolderInfo& f = *FolderList.back().second;
        EXPECT_EQ(f.Name, c.name);
        EXPECT_EQ(f.Kind, mkQueue);
        EXPECT_EQ(f.FileName, dir_.Path() + "folders/" + c.name + ".mbx");
    }
    // "a,b" becomes "a_b", which the loop has already made. The call fails without an error box,
    // as the last check of this test shows.
    EXPECT_FALSE(TFolderRegistry::NewFolder(true, "a,b")); // there already
    IniFile::ForgetAll();
    ResetFolderList();
    TFolderRegistry::Read();
    // The two fixed folders and the seven new ones make 9: every repaired name is accepted when
    // the file is read again.
    EXPECT_EQ(FolderList.size(), 2u + std::size(cases));
    EXPECT_TRUE(boxes_.Errors().empty());
}

TEST_F(FolderRegistryTest, MenusListThirtyThenMore)
{
    // One folder more than the menu has room for, so F31 gets no entry of its own.
    std::string ini = "[Folders]\r\ncount=31\r\n";
    for (int i = 1; i <= 31; ++i)
        ini += std::to_string(i) + "=F" + std::to_string(i) + "\r\n";
    Read(ini + "[Queues]\r\nF2=1\r\n");
    const auto entries = TFolderRegistry::MenuEntries();
    ASSERT_EQ(entries.size(), 31u);
    // Registry is an index into FolderList, so F1 comes right after the two fixed folders. The
    // "more" entry stands for no folder and has -1.
    EXPECT_EQ(entries[0].Registry, 2);
    EXPECT_EQ(entries[0].FolderCaption, "F1");
    // Slashes around the name mark a queue.
    EXPECT_EQ(entries[1].FolderCaption, "/F2/");
    EXPECT_EQ(entries[1].TransferCaption, "-> /F2/");
    EXPECT_EQ(entries[29].FolderCaption, "F30");
    EXPECT_EQ(entries[30].Registry, -1);
    EXPECT_EQ(entries[30].FolderCaption, "&more...");
}

TEST_F(FolderRegistryTest, TransferStates)
{
    Read("[Folders]\r\ncount=2\r\n1=Arch\r\n2=Q\r\n[Queues]\r\nQ=1\r\n");
    // The fixed folders have no entries, so each Entries pair below reads as Arch, an archive,
    // then Q, a queue.
    const auto entries = TFolderRegistry::MenuEntries();
    const TFolderInfo* outbox = FolderList[0].second.get();
    const TFolderInfo* sent = FolderList[1].second.get();
    const TFolderInfo* arch = FolderList[2].second.get();
    // Archives and queues are switched separately. A newsgroup can go to both, while a folder as
    // source turns NewQueue and Q off. With nothing to transfer it is the other way round: the
    // archive side is off and the queue side stays on. A source folder is never offered to itself,
    // which turns Arch off when it is the source.
    const struct {
        const char* what;
        TTransferSource src;
        TTransferStates st;
    } cases[] = {
        {"no articles window", {}, {false, false, false, false, {false, false}}},
        {"a newsgroup", {true, true, true, true, nullptr}, {true, true, false, false, {true, true}}},
        {"the Sent folder", {true, true, false, false, sent}, {true, false, true, false, {true, false}}},
        {"the Outbox", {true, true, false, false, outbox}, {true, false, false, true, {true, false}}},
        {"an archive's own item is off", {true, true, false, false, arch}, {true, false, false, false, {false, false}}},
        {"nothing to transfer", {true, false, true, true, nullptr}, {false, true, false, false, {false, true}}},
    };
    for (const auto& c : cases) {
        const auto st = TFolderRegistry::TransferStates(c.src, entries);
        EXPECT_EQ(st.NewArchive, c.st.NewArchive) << c.what;
        EXPECT_EQ(st.NewQueue, c.st.NewQueue) << c.what;
        EXPECT_EQ(st.ToOutbox, c.st.ToOutbox) << c.what;
        EXPECT_EQ(st.ToSent, c.st.ToSent) << c.what;
        EXPECT_EQ(st.Entries, c.st.Entries) << c.what;
    }
    // The picker from the Outbox window's Transfer menu never takes the Outbox.
    TTransferSource fromOutbox{true, true, false, false, outbox};
    EXPECT_FALSE(TFolderRegistry::PickerAccepts(*outbox, &fromOutbox));
    EXPECT_TRUE(TFolderRegistry::PickerAccepts(*sent, &fromOutbox));
    EXPECT_TRUE(TFolderRegistry::PickerAccepts(*arch, &fromOutbox));
    // Without a transfer source the picker takes the Outbox too.
    EXPECT_TRUE(TFolderRegistry::PickerAccepts(*outbox, nullptr));
    // Arch was listed without a file, so its path is folders/Arch, and the folders/ part is left
    // off here.
    EXPECT_EQ(TFolderRegistry::RelativeFile(*arch), "Arch");
}

} // namespace
