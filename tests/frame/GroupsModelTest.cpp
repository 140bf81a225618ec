/*
 * Runs the groups model against real files in a temporary folder and compares both what it holds
 * in memory and what it writes back, down to the line ends. A test usually writes a newsrc and a
 * folder file, opens the server over them, changes groups or the tree directly, marks the model
 * dirty and saves. The recording host shows what the model told its window, and the fake boxes
 * supply answers to questions and collect error messages. Both must be cleared between steps when
 * a test checks only the later ones. The last tests cover reads and writes that fail and a save
 * that is killed halfway.
 */
#include "frame/GroupsModel.h"

#include "model/Settings.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "tests/frame/FrameTestSupport.h"

#include <csignal>
#include <filesystem>
#include <optional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

// The groups window as the model sees it: every call, recorded.
class TRecordingGroupsHost final : public IGroupsModelHost {
public:
    void NewsrcDirtyChanged(bool dirty) override { Dirty.push_back(dirty); }
    void ShowStatus(const std::string& text) override { Status.push_back(text); }
    void SubscribedRowsChanged() override { ++Rows; }
    void GroupAdded(TGrpInfo& group) override { Added.push_back(group.Name); }

    // Each value passed is kept in order, so a test sees repeated and needless notifications as
    // well as the final state.
    std::vector<bool> Dirty;
    std::vector<std::string> Status;
    // Counts the calls, so a test can tell one refresh for a whole file from one refresh for each
    // group.
    int Rows = 0;
    std::vector<std::string> Added;
};

// A file that is there but fails to read, as a disk with a bad sector does:
// a link to this process's memory, whose first page is never mapped.
void MakeUnreadable(const std::string& path)
{
    // Creating a link fails when the name is taken, so an existing file goes first; removing a
    // name that does not exist is no error.
    std::filesystem::remove(path);
    std::filesystem::create_symlink("/proc/self/mem", path);
}

// Gives each test its own folder, profile, host and model. The model opens nothing until a test
// calls Open or OpenServer, so files can be put in place beforehand.
class GroupsModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartIn(dir_);
        // Settings outlives a single test. Without this reset, ForceStandardNewsRC or BackUpNewsRC
        // as changed by one test would alter the saves of the next.
        Settings = TSettings();
        profile_.Alias = "srv";
        // Only the path is set here; whether a file stands there is up to Open or the test.
        profile_.NewsRC = dir_.File("srv.newsrc");
    }
    // Opens the server over the given files (none: no file).
    void Open(std::optional<std::string> newsrc, std::optional<std::string> dovrarc = {})
    {
        // No value and an empty string differ: the first leaves the folder as it is, so a backup
        // written earlier can stand without its file, while the second writes a file of zero
        // length.
        if (newsrc)
            dir_.Write("srv.newsrc", *newsrc);
        if (dovrarc)
            dir_.Write("srv.Dovrarc", *dovrarc);
        // Tests also call this directly to read the files on disk again.
        model_.OpenServer(profile_);
    }
    // Finds the first group of exactly this name, or gives nullptr. The model keeps ownership.
    // When a name is listed twice the later entry is reached only by its index.
    TGrpInfo* Group(const std::string& name)
    {
        for (auto& g : model_.AllGroups)
            if (g->Name == name)
                return g.get();
        return nullptr;
    }
    // Keeps the order and the duplicates of the list, since both are part of what the tests check.
    std::vector<std::string> Names(const std::vector<TGrpInfo*>& list) const
    {
        std::vector<std::string> out;
        for (const TGrpInfo* g : list)
            out.push_back(g->Name);
        return out;
    }
    std::vector<std::string> AllNames() const
    {
        std::vector<std::string> out;
        for (const auto& g : model_.AllGroups)
            out.push_back(g->Name);
        return out;
    }
    // An ordinary save skips a newsrc that is not marked dirty, so the flag is set first. The
    // folder file has its own flag, which a test must set itself.
    void SaveDirty()
    {
        model_.SetNewsrcDirty(true);
        model_.SaveNewsRC(false);
    }

    TTempDir dir_;
    TFakeBoxes boxes_;
    TProfile profile_;
    TRecordingGroupsHost host_;
    // Declared after the host because it is given the host's address: members are built in this
    // order and destroyed in reverse, so the host outlives the model.
    TGroupsModel model_{&host_};
};

TEST_F(GroupsModelTest, FileNames)
{
    struct Case {
        const char* newsrc;
        const char* standard;
        const char* dovrarc;
    };
    // The ending .newsrc is dropped in upper or lower case before the new one is added, while
    // another ending such as .rc stays: srv.rc gives srv.rc.nrc. A dot in a folder name, as in
    // /d.x/srv, does not count as an ending.
    const Case cases[] = {
        {"/d/srv.newsrc", "/d/srv.nrc", "/d/srv.Dovrarc"},
        {"/d/srv.NewsRC", "/d/srv.nrc", "/d/srv.Dovrarc"},
        {"/d/srv.rc", "/d/srv.rc.nrc", "/d/srv.rc.Dovrarc"},
        {"/d/srv", "/d/srv.nrc", "/d/srv.Dovrarc"},
        {"/d.x/srv", "/d.x/srv.nrc", "/d.x/srv.Dovrarc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newsrc);
        profile_.NewsRC = c.newsrc;
        // The path is worked out from the profile alone, so no server has to be opened and no file
        // has to exist.
        model_.Profile = &profile_;
        EXPECT_EQ(StandardNewsrcName(c.newsrc), c.standard);
        EXPECT_EQ(model_.DovraRCPath(), c.dovrarc);
        // Unlike the other two names, the backup keeps the whole name and adds to it.
        EXPECT_EQ(NewsrcBackupName(c.newsrc), std::string(c.newsrc) + ".bak");
    }
}

TEST_F(GroupsModelTest, NewsrcReadsAndWritesBack)
{
    // A line needs a ':' or '!' after the name, so x.y is dropped, and so is the name holding a
    // NUL. The s suffix makes a string that runs past that NUL; a plain literal would end there
    // and lose new.group.
    Open("x.y\r\n"
         "a.b: 1-10/3\r\n"
         "c.d!\r\n"
         "e.f:\r\n"
         "  g.h:  5-7  \n"
         "i.j:/5\r\n"
         "k.l! 1-3,0,5\r\n"
         "a.b: 2\r\n"
         "m.n\0o:\r\n"
         "new.group!\r\n"s);
    // Subscribed groups come first and the others after them, each part in file order. The second
    // a.b stays a separate entry and is not merged with the first.
    EXPECT_EQ(AllNames(), (std::vector<std::string>{"a.b", "e.f", "g.h", "i.j", "a.b", "c.d", "k.l", "new.group"}));
    EXPECT_EQ(Names(model_.Subscribed), (std::vector<std::string>{"a.b", "e.f", "g.h", "i.j", "a.b"}));
    TGrpInfo& ab = *model_.AllGroups[0];
    // The field is split at the slash: 1-10/3 gives 1-10 as read and 3 as kept.
    EXPECT_EQ(ab.ReadRanges, "1-10");
    EXPECT_EQ(ab.KeptRanges, "3");
    // Blanks before the name and before the field are dropped, but those at the end stay in the
    // field and are written back.
    EXPECT_EQ(Group("g.h")->ReadRanges, "5-7  ");
    EXPECT_EQ(Group("c.d")->GetSubState(), gsUnsubscribed);
    // Reading leaves the model clean even though a save would put the lines in another order.
    EXPECT_FALSE(model_.NewsrcDirty);
    // Names that would not read back as they are stay out of the file.
    for (const char* bad : {"bad:name", "bad!name", "bad\nname", ""}) {
        model_.AllGroups.push_back(std::make_unique<TGrpInfo>());
        model_.AllGroups.back()->Name = bad;
    }
    SaveDirty();
    // The lines follow the order in memory, so c.d comes after the subscribed groups, and the bare
    // line feed after g.h has become a full line end. An empty read part gets no blank after the
    // mark, as in i.j:/5.
    EXPECT_EQ(dir_.Read("srv.newsrc"), "a.b: 1-10/3\r\n"
                                      "e.f:\r\n"
                                      "g.h: 5-7  \r\n"
                                      "i.j:/5\r\n"
                                      "a.b: 2\r\n"
                                      "c.d!\r\n"
                                      "k.l! 1-3,0,5\r\n"
                                      "new.group!\r\n");
    EXPECT_FALSE(model_.NewsrcDirty);
    // The host hears of the flag being set and of the save clearing it, and of nothing during the
    // read.
    EXPECT_EQ(host_.Dirty, (std::vector<bool>{true, false}));
}

TEST_F(GroupsModelTest, AMissingNewsrcIsCreatedEmpty)
{
    Open({});
    EXPECT_TRUE(model_.AllGroups.empty());
    EXPECT_TRUE(FileExists(profile_.NewsRC));
    EXPECT_TRUE(boxes_.Shown.empty());

    // The missing file can be created only where its folder exists; here the folder is missing
    // too, and the user gets one message.
    profile_.NewsRC = dir_.File("no/such/folder/srv.newsrc");
    model_.OpenServer(profile_);
    EXPECT_EQ(boxes_.Errors(), (std::vector<std::string>{"Cannot create " + profile_.NewsRC}));
}

// The read field holds the read ranges, then a 0 as a mark, then the killed numbers. Appending
// must put the mark in exactly once.
TEST_F(GroupsModelTest, KilledNumbersAreAppended)
{
    struct Case {
        const char* field;
        bool pending;
        const char* result;
    };
    // With no mark yet, 1-10 becomes 1-10,0,17; with one, 1-10,0,12 only gains ,17. A field that
    // ends in the mark and a comma must not get a second comma, or it would no longer parse.
    const Case cases[] = {
        {"", false, "0,17"},
        {"1-10", false, "1-10,0,17"},
        {"1-10,0,12", false, "1-10,0,12,17"},
        {"1-10,0,12", true, "1-10,0,12,17"},
        {"0,12", false, "0,12,17"},
        // What an older tidy left: the mark with nothing behind it.
        {"0,", false, "0,17"},
        {"0,", true, "0,17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Each round writes the file and opens the server anew, so no round sees the field of the
        // one before. The second group differs only in case.
        Open("a.b: \r\nA.B:\r\n");
        TGrpInfo& g = *model_.Subscribed[0];
        g.ReadRanges = c.field;
        g.SetNormalizePending(c.pending);
        // Drops what the host heard during earlier rounds, so that the check below sees this
        // append alone.
        host_.Dirty.clear();
        model_.AddKilledRanges("a.b", "17");
        EXPECT_EQ(g.ReadRanges, c.result);
        EXPECT_TRUE(g.GetNormalizePending());
        EXPECT_EQ(model_.Subscribed[1]->ReadRanges, ""); // names are compared exactly
        EXPECT_EQ(host_.Dirty, (std::vector<bool>{true}));
        // Whatever was appended still reads.
        g.Low = 1;
        // With the numbers 1 to 20 known, 17 lies in range and the tidy parses the whole field; a
        // malformed one would show up as an error box.
        g.High = 20;
        model_.NormalizeKilledRanges();
        EXPECT_TRUE(boxes_.Errors().empty());
    }
    host_.Dirty.clear();
    // A kill for a group that is not in the list is ignored and does not mark the newsrc dirty.
    model_.AddKilledRanges("not.there", "5");
    EXPECT_TRUE(host_.Dirty.empty());
}

TEST_F(GroupsModelTest, KilledPartIsTidied)
{
    struct Case {
        const char* field;
        // The lowest and highest article numbers of the group; -1 stands for not known.
        int32_t low, high;
        const char* result;
        // The flag stays set when the field has no killed part to tidy, as with 1-5 or a mark with
        // nothing behind it.
        bool pendingAfter;
    };
    // Killed numbers that are already read, or lie outside the known bounds, are dropped. In the
    // first case 5-12 less 1-10 leaves 11-12; in the second 5-12 lies wholly within 1-12, so the
    // mark goes as well; in the fourth 30 is above the highest number, 20.
    const Case cases[] = {
        {"1-10,0,5-12", 1, 20, "1-10,0,11-12", false},
        {"1-12,0,5-12", 1, 20, "1-12", false},
        {"1-5", 1, 20, "1-5", true},
        {"0,5-12,30", 1, 20, "0,5-12", false},
        // Nothing read and nothing killed left: an empty field, not "0,".
        {"0,30", 1, 20, "", false},
        // Without known numbers the text gives the bounds.
        {"1-10,0,12", -1, -1, "1-10,0,12", false},
        // A killed range starting at 1 keeps its numbers below the highest.
        {"0,1-30", -1, -1, "0,1-30", false},
        {"0,1-30,40", -1, -1, "0,1-30,40", false},
        {"0,", 1, 20, "0,", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Open("a.b:\r\n");
        TGrpInfo& g = *model_.Subscribed[0];
        g.ReadRanges = c.field;
        g.Low = c.low;
        g.High = c.high;
        g.SetNormalizePending(true);
        model_.NormalizeKilledRanges();
        EXPECT_EQ(g.ReadRanges, c.result);
        EXPECT_EQ(g.GetNormalizePending(), c.pendingAfter);
    }
    // The next kill after an emptied field still reads.
    TGrpInfo& g = *model_.Subscribed[0];
    // This is the group of the last round, with its bounds still 1 to 20, so 30 is dropped and the
    // field becomes empty. Had the mark been left behind, the append would have to cope with it.
    g.ReadRanges = "0,30";
    g.SetNormalizePending(true);
    model_.NormalizeKilledRanges();
    model_.AddKilledRanges("a.b", "17");
    EXPECT_EQ(g.ReadRanges, "0,17");
    EXPECT_TRUE(boxes_.Errors().empty());
}

TEST_F(GroupsModelTest, AReadFieldThatDoesNotParseIsReportedAndKept)
{
    // The double comma makes the first field unreadable. In the second, 3-8 less 1-5 leaves 6-8.
    Open("bad.group: 1-10,0,5,,7\r\ngood.group: 1-5,0,3-8\r\n");
    for (TGrpInfo* g : model_.Subscribed) {
        g->Low = 1;
        g->High = 20;
        g->SetNormalizePending(true);
    }
    // The save tidies pending fields before it writes. The bad field goes out unchanged, so its
    // numbers are not lost, and it does not stop the other group from being tidied.
    SaveDirty();
    EXPECT_EQ(dir_.Read("srv.newsrc"), "bad.group: 1-10,0,5,,7\r\ngood.group: 1-5,0,6-8\r\n");
    ASSERT_EQ(boxes_.Errors().size(), 1u);
    EXPECT_NE(boxes_.Errors()[0].find("bad.group"), std::string::npos);
    EXPECT_EQ(boxes_.Errors()[0].find("good.group"), std::string::npos);

    boxes_.Shown.clear();
    // The export joins 1-5 and 6-8 into 1-8, copies the bad field as it stands and reports it once
    // more.
    model_.SaveNewsRC(true);
    EXPECT_EQ(dir_.Read("srv.nrc"), "bad.group: 1-10,0,5,,7\r\ngood.group: 1-8\r\n");
    EXPECT_EQ(boxes_.Errors().size(), 1u);
}

// The standard form has no killed mark and no kept part: killed numbers count as read, and numbers
// below the lowest on the server are added as read.
TEST_F(GroupsModelTest, StandardForm)
{
    Open("a.b: 1-10,0,12-14/3\r\n"
         "c.d: 7-9\r\n"
         "e.f: 3-4,0,6\r\n"
         "g.h: 1-10,0,12-14\r\n"
         "i.j!\r\n"
         "k.l: 0\r\n");
    // Sets the numbers a server would report. The name must exist, as the result of the lookup is
    // used unchecked.
    auto set = [&](const char* name, int32_t low, int32_t high) {
        Group(name)->Low = low;
        Group(name)->High = high;
    };
    set("a.b", 5, 20);
    set("c.d", 5, 20);
    set("e.f", 0, 0); // empty on the server: the field stays as it was
    set("k.l", 1, 5);
    // For c.d the lowest number is 5, so 1-4 is put before 7-9. For a.b the range 1-10 already
    // covers that, and only the mark and /3 go. g.h was given no numbers here and is still merged.
    // The lone mark of k.l leaves an empty field, and i.j comes last because it is not subscribed.
    const std::string standard = "a.b: 1-10,12-14\r\n"
                                 "c.d: 1-4,7-9\r\n"
                                 "e.f: 3-4,0,6\r\n"
                                 "g.h: 1-10,12-14\r\n"
                                 "k.l:\r\n"
                                 "i.j!\r\n";
    const std::string before = dir_.Read("srv.newsrc");
    model_.SaveNewsRC(true);
    EXPECT_EQ(dir_.Read("srv.nrc"), standard);
    // The export changes nothing else.
    EXPECT_EQ(dir_.Read("srv.newsrc"), before);
    // A backup would mean that the newsrc itself had been replaced.
    EXPECT_FALSE(FileExists(dir_.File("srv.newsrc.bak")));
    EXPECT_EQ(Group("a.b")->ReadRanges, "1-10,0,12-14");
    EXPECT_TRUE(host_.Dirty.empty());

    // Saving always in the standard form merges the killed part for good.
    Settings.ForceStandardNewsRC = true;
    // Unlike the export, this save changes the groups in memory too: the mark is gone from the
    // read field afterwards. The kept ranges stay in memory although the file no longer holds
    // them.
    SaveDirty();
    EXPECT_EQ(dir_.Read("srv.newsrc"), standard);
    EXPECT_EQ(Group("a.b")->ReadRanges, "1-10,12-14");
    EXPECT_EQ(Group("a.b")->KeptRanges, "3");
}

TEST_F(GroupsModelTest, FolderFileIsRead)
{
    // A plus opens a folder shown open and an equals sign one shown shut; a leading comma puts the
    // group into the folder above, and the next character gives its storage mode. A comma line
    // before the first folder has nowhere to go and is dropped, as are lines without a name and
    // the line that starts with no mark. Words after a name are ignored.
    Open("a.b:\r\nc.d:\r\ne.f!\r\ng.h:\r\n",
         ",:early\r\n"
         "+Binaries\r\n"
         "\t,#a.b\r\n"
         "=Local\r\n"
         ",@c.d\r\n"
         ", \r\n"
         ",\t,\r\n"
         ",zz.top\r\n"
         ",:c.d\r\n"
         "~e.f trailing words\r\n"
         "junk line\r\n"
         "\r\n");
    // Two folders and two groups outside them; a tree item holds either a folder or a group.
    ASSERT_EQ(model_.Tree.size(), 4u);
    const TGrpCat& bin = *model_.Tree[0].Folder;
    EXPECT_EQ(bin.Name, "Binaries");
    EXPECT_TRUE(bin.Expanded);
    EXPECT_EQ(Names(bin.Groups), (std::vector<std::string>{"a.b"}));
    const TGrpCat& local = *model_.Tree[1].Folder;
    EXPECT_FALSE(local.Expanded);
    // A line without a mark loses its first character to it; a name listed
    // twice is placed twice.
    EXPECT_EQ(Names(local.Groups), (std::vector<std::string>{"c.d", "z.top", "c.d"}));
    EXPECT_EQ(model_.Tree[2].Group->Name, "e.f");
    EXPECT_EQ(model_.Tree[3].Group->Name, "g.h"); // not in the file: top level, at the end
    // This list follows the tree from top to bottom, including the groups of the shut folder, and
    // so repeats c.d.
    EXPECT_EQ(Names(model_.Subscribed), (std::vector<std::string>{"a.b", "c.d", "z.top", "c.d", "e.f", "g.h"}));
    EXPECT_EQ(Group("a.b")->GetStorageMode(), smHeaders);
    EXPECT_EQ(Group("a.b")->Category, &bin);
    EXPECT_EQ(Group("c.d")->GetStorageMode(), smDefault); // its second line came last
    // The newsrc has e.f as unsubscribed, but being listed in the folder file subscribes it.
    EXPECT_EQ(Group("e.f")->GetSubState(), gsSubscribed);
    EXPECT_EQ(Group("e.f")->GetStorageMode(), smNothing);
    EXPECT_EQ(Group("e.f")->Category, nullptr);
    // A listed name that the newsrc lacks becomes a new subscribed group, and the host is told of
    // it. The dropped line for early adds none.
    EXPECT_EQ(host_.Added, (std::vector<std::string>{"z.top"}));
    EXPECT_EQ(Group("z.top")->GetSubState(), gsSubscribed);
    // One refresh for the whole file, however many groups were placed or added.
    EXPECT_EQ(host_.Rows, 1);
    // Subscribing e.f and adding z.top while reading does not count as a change to save.
    EXPECT_FALSE(model_.NewsrcDirty);
    EXPECT_FALSE(model_.FoldersDirty);
}

TEST_F(GroupsModelTest, NamesTheFilesCannotHoldAreNotRead)
{
    // A line whose mark stands first names no group; in the folder file, a
    // name holding a mark would be lost at the next save, and is not added.
    Open(":1-5\r\n  !\r\na.b: 1\r\n", "+F\r\n,:a:comp.x\r\n,#c!d\r\n:a.b\r\n");
    EXPECT_EQ(AllNames(), std::vector<std::string>{"a.b"});
    EXPECT_EQ(Names(model_.Subscribed), std::vector<std::string>{"a.b"});
    // Makes the save write the folder file as well, so that both files are put to the test.
    model_.FoldersDirty = true;
    SaveDirty();
    // A second model, which works without a host, reads what was saved, so the result cannot come
    // from the first model's memory.
    TGroupsModel again(nullptr);
    again.OpenServer(profile_);
    EXPECT_EQ(Names(again.Subscribed), std::vector<std::string>{"a.b"});
}

TEST_F(GroupsModelTest, FolderFileIsWritten)
{
    Open("a.b:\r\nc.d:\r\ne.f!\r\n", "+Bin\r\n,#a.b\r\n=Empty\r\n:c.d\r\n");
    // An unsubscribed group in a folder and an empty name are not written.
    TGrpInfo* ef = Group("e.f");
    // Put in past the model's own methods, so the group stays unsubscribed and the writer itself
    // has to leave it out.
    model_.Tree[0].Folder->Groups.push_back(ef);
    model_.AllGroups.push_back(std::make_unique<TGrpInfo>());
    TGrpInfo& blank = *model_.AllGroups.back();
    // A name ends at the first blank when the folder file is read, so this one would come back as
    // has.
    blank.Name = "has blank";
    blank.SetSubState(gsSubscribed);
    model_.Tree.push_back(TTreeItem{nullptr, &blank});
    Group("c.d")->SetStorageMode(smBodies);
    model_.FoldersDirty = true;
    model_.SaveNewsRC(false);
    // The mode set above turns the mark of c.d from ':' into '@', and a folder without groups
    // keeps its line.
    EXPECT_EQ(dir_.Read("srv.Dovrarc"), "+Bin\r\n,#a.b\r\n=Empty\r\n@c.d\r\n");
    EXPECT_FALSE(model_.FoldersDirty);
    EXPECT_FALSE(FileExists(profile_.NewsRC + ".bak")); // the newsrc was not dirty

    // Reading it back gives the same tree.
    model_.OpenServer(profile_);
    // The groups added by hand are gone, since opening reads the lists from disk again.
    ASSERT_EQ(model_.Tree.size(), 3u);
    EXPECT_EQ(model_.Tree[1].Folder->Name, "Empty");
    EXPECT_TRUE(model_.Tree[1].Folder->Groups.empty());
    EXPECT_EQ(Group("c.d")->GetStorageMode(), smBodies);
}

TEST_F(GroupsModelTest, BackupsAreCopiesOfTheOldFiles)
{
    Open("a.b: 1\r\n", "+F\r\n,:a.b\r\n");
    // The text does not change, but the save still copies the old file to the backup first.
    SaveDirty();
    EXPECT_EQ(dir_.Read("srv.newsrc.bak"), "a.b: 1\r\n");
    model_.Subscribed[0]->ReadRanges = "1-2";
    SaveDirty();
    // The backup is one save behind: this save replaced a file that still held 1, so the backup
    // shows 1 and not 1-2.
    EXPECT_EQ(dir_.Read("srv.newsrc.bak"), "a.b: 1\r\n");
    EXPECT_EQ(dir_.Read("srv.newsrc"), "a.b: 1-2\r\n");
    model_.Subscribed[0]->ReadRanges = "1-3";
    SaveDirty();
    EXPECT_EQ(dir_.Read("srv.newsrc.bak"), "a.b: 1-2\r\n");

    // Without BackUpNewsRC: no newsrc backup is made, and the first folder
    // file backup stays.
    Settings.BackUpNewsRC = false;
    // No folder backup exists yet, so this first folder save makes one even with the setting off.
    // The next save, from G to H, finds it there and leaves it alone, which is why it still holds
    // F.
    model_.Tree[0].Folder->Name = "G";
    model_.FoldersDirty = true;
    SaveDirty();
    EXPECT_EQ(dir_.Read("srv.newsrc.bak"), "a.b: 1-2\r\n");
    EXPECT_EQ(dir_.Read("srv.Dovrarc.bak"), "+F\r\n,:a.b\r\n");
    model_.Tree[0].Folder->Name = "H";
    model_.FoldersDirty = true;
    model_.SaveNewsRC(false);
    EXPECT_EQ(dir_.Read("srv.Dovrarc.bak"), "+F\r\n,:a.b\r\n");
    EXPECT_EQ(dir_.Read("srv.Dovrarc"), "+H\r\n,:a.b\r\n");
}

TEST_F(GroupsModelTest, AnEmptyNewsrcNeverReplacesAGoodBackup)
{
    // An empty file, not a missing one: with a backup beside it, opening asks whether to restore.
    Open("");
    dir_.Write("srv.newsrc.bak", "a.b: 1-9\r\n");
    // Two answers are queued but only one question may come, as the check of the dialogs shows.
    boxes_.Answers = {mrNo, mrNo};
    model_.OpenServer(profile_);
    EXPECT_TRUE(model_.AllGroups.empty());
    ASSERT_EQ(boxes_.Dialogs().size(), 1u);
    // The file being replaced is empty. Copying it over the backup would destroy the only good
    // list.
    SaveDirty();
    EXPECT_EQ(dir_.Read("srv.newsrc.bak"), "a.b: 1-9\r\n");
}

TEST_F(GroupsModelTest, AMissingFileIsRestoredFromItsBackup)
{
    dir_.Write("srv.newsrc.bak", "a.b: 1-9\r\nc.d!\r\n");
    dir_.Write("srv.Dovrarc.bak", "+F\r\n,:a.b\r\n");
    // One answer for each file, as each has its own question.
    boxes_.Answers = {mrYes, mrYes};
    Open({});
    EXPECT_EQ(boxes_.Dialogs().size(), 2u);
    EXPECT_EQ(AllNames(), (std::vector<std::string>{"a.b", "c.d"}));
    EXPECT_EQ(Group("a.b")->ReadRanges, "1-9");
    ASSERT_EQ(model_.Tree.size(), 1u);
    EXPECT_EQ(model_.Tree[0].Folder->Name, "F");
    // The restored list is put back on disk as well as read into memory, with no save needed.
    EXPECT_EQ(dir_.Read("srv.newsrc"), "a.b: 1-9\r\nc.d!\r\n");
}

TEST_F(GroupsModelTest, AFailedWriteKeepsTheDirtyFlags)
{
    Open("a.b: 1\r\n");
    // The model goes on using this profile, so the new path sends the save into a folder that does
    // not exist.
    profile_.NewsRC = dir_.File("gone/srv.newsrc");
    model_.FoldersDirty = true;
    model_.SetNewsrcDirty(true);
    EXPECT_THROW(model_.SaveNewsRC(false), EFileError);
    EXPECT_TRUE(model_.NewsrcDirty);
    EXPECT_TRUE(model_.FoldersDirty);
    // The status text is cleared even though the save ends in an exception; otherwise the window
    // would go on showing a save in progress.
    EXPECT_EQ(host_.Status, (std::vector<std::string>{"Saving newsrc", ""}));
}

TEST_F(GroupsModelTest, AModelWhoseNewsrcWasNotReadIsNeverSaved)
{
    // The text is already in the order and form the model writes, so the last check can compare it
    // unchanged.
    const std::string newsrc = "a.b: 1-5/3\r\nc.d! 1-9\r\n", folders = "+F\r\n,#a.b\r\n";
    dir_.Write("srv.newsrc.bak", newsrc);
    dir_.Write("srv.Dovrarc", folders);
    MakeUnreadable(profile_.NewsRC);
    boxes_.Answers = {mrNo}; // it reads as empty: restore the backup? No
    model_.OpenServer(profile_);
    EXPECT_EQ(boxes_.Errors(), std::vector<std::string>{"Cannot read " + profile_.NewsRC});
    EXPECT_TRUE(model_.NewsrcReadFailed());
    // What the server's full list would bring, saved twice: before, the first
    // save put it over the newsrc and the second over the backup too.
    model_.AllGroups.push_back(std::make_unique<TGrpInfo>());
    model_.AllGroups.back()->Name = "from.the.server";
    model_.FoldersDirty = true;
    // Two ordinary saves and one export: each must refuse, as the model in memory does not hold
    // what is on disk.
    for (bool exportFile : {false, false, true}) {
        model_.SetNewsrcDirty(true);
        EXPECT_THROW(model_.SaveNewsRC(exportFile), EFileError);
    }
    EXPECT_TRUE(model_.NewsrcDirty);
    EXPECT_TRUE(model_.FoldersDirty);
    // Still the link, so no save has put a new file in its place.
    EXPECT_TRUE(std::filesystem::is_symlink(profile_.NewsRC));
    EXPECT_EQ(dir_.Read("srv.newsrc.bak"), newsrc);
    EXPECT_EQ(dir_.Read("srv.Dovrarc"), folders);
    EXPECT_FALSE(FileExists(dir_.File("srv.Dovrarc.bak")));
    EXPECT_FALSE(FileExists(dir_.File("srv.nrc")));

    // Read again, it saves as before.
    std::filesystem::remove(profile_.NewsRC);
    // The link itself was removed just before, not what it points to, so this makes an ordinary
    // file.
    dir_.Write("srv.newsrc", newsrc);
    model_.OpenServer(profile_);
    EXPECT_FALSE(model_.NewsrcReadFailed());
    SaveDirty();
    EXPECT_EQ(dir_.Read("srv.newsrc"), newsrc);
}

TEST_F(GroupsModelTest, AnUnreadableFolderFileIsReportedAndNotSaved)
{
    const std::string folders = "+F\r\n,#a.b\r\n";
    Open("a.b: 1\r\n", folders);
    const std::string path = dir_.File("srv.Dovrarc");
    MakeUnreadable(path);
    // Reads only the folder file again; the groups from the newsrc stay as they are.
    model_.ReloadDovraRC();
    EXPECT_EQ(boxes_.Errors(), std::vector<std::string>{"Cannot read " + path});
    EXPECT_TRUE(model_.FoldersReadFailed());
    ASSERT_EQ(model_.Tree.size(), 1u); // the group stands at the top level meanwhile
    EXPECT_EQ(model_.Tree[0].Group->Name, "a.b");
    // The newsrc is whole and is saved; the folders are not.
    model_.FoldersDirty = true;
    model_.Subscribed[0]->ReadRanges = "1-2";
    model_.SetNewsrcDirty(true);
    // The newsrc is written before the refusal to save the folders is thrown, so the exception
    // does not mean that nothing was saved. Each flag shows what became of its own file.
    EXPECT_THROW(model_.SaveNewsRC(false), EFileError);
    EXPECT_EQ(dir_.Read("srv.newsrc"), "a.b: 1-2\r\n");
    EXPECT_FALSE(model_.NewsrcDirty);
    EXPECT_TRUE(model_.FoldersDirty);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_FALSE(FileExists(path + ".bak"));

    // Readable again, the folders come back; a missing file is no failure.
    std::filesystem::remove(path);
    dir_.Write("srv.Dovrarc", folders);
    model_.ReloadDovraRC();
    EXPECT_FALSE(model_.FoldersReadFailed());
    ASSERT_EQ(model_.Tree.size(), 1u);
    EXPECT_EQ(model_.Tree[0].Folder->Name, "F");
    // With no file there is nothing a save could destroy, so this counts as having no folders and
    // raises no message.
    std::filesystem::remove(path);
    boxes_.Shown.clear();
    model_.ReloadDovraRC();
    EXPECT_FALSE(model_.FoldersReadFailed());
    EXPECT_TRUE(boxes_.Shown.empty());
}

// A child process saves the newsrc over and over, alternating between two
// contents, and is killed at a random moment: the newsrc and its backup are
// each one of the two contents, whole.
TEST_F(GroupsModelTest, AKilledSaveLeavesEitherFileWhole)
{
    // Makes a newsrc of about a megabyte, so that a write lasts long enough for the kill to land
    // inside it.
    constexpr int kGroups = 40000;
    std::string text[2];
    // The two texts differ only in the upper number, 100 or 200, so a mixture of both or a cut-off
    // file equals neither.
    for (int v = 0; v < 2; ++v)
        for (int i = 0; i < kGroups; ++i)
            text[v] += "group.number." + std::to_string(i) + ": 1-" + std::to_string(100 * (v + 1)) + "\r\n";
    Open(text[0]);
    SaveDirty(); // the backup exists from here on
    // A fixed seed gives the same delays on each run, from 20 to just under 100 milliseconds.
    std::mt19937 rng(12345);
    int midWrite = 0; // rounds killed while a temporary file was open
    for (int round = 0; round < 8; ++round) {
        // The child works on its own copy of the model. The parent's stays at 1-100, so each child
        // starts from the same state.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // No exception may carry the child back into the test runner, where it would go on as
            // a second run. It ends with _exit instead, which runs no destructors of the fixture
            // the parent still uses.
            try {
                for (int n = 1;; ++n) {
                    // Odd rounds write 1-200 and even ones 1-100, so the file changes with each
                    // save.
                    for (TGrpInfo* g : model_.Subscribed)
                        g->ReadRanges = "1-" + std::to_string(100 * (n % 2 + 1));
                    SaveDirty();
                }
            } catch (...) {
            }
            ::_exit(1);
        }
        ::usleep(20000 + rng() % 80000);
        ::kill(pid, SIGKILL);
        // Waiting for the child makes sure it has ended before the files are looked at, and leaves
        // no zombie behind.
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string newsrc = dir_.Read("srv.newsrc");
        const std::string backup = dir_.Read("srv.newsrc.bak");
        EXPECT_TRUE(newsrc == text[0] || newsrc == text[1]) << "round " << round << ": " << newsrc.size();
        EXPECT_TRUE(backup == text[0] || backup == text[1]) << "round " << round << ": " << backup.size();
        for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
            if (e.path().filename().string().find(".tmp") != std::string::npos) {
                // A temporary file left behind shows that the kill came before the save was
                // finished. It is removed so that the next round does not count it again.
                ++midWrite;
                std::filesystem::remove(e.path());
            }
    }
    // If no kill had landed inside a write, the checks above would have proved nothing.
    EXPECT_GT(midWrite, 0);
}

} // namespace
