/*
 * Checks what loading the configuration leaves in the global lists and objects, and what freeing
 * it takes away again. A test writes the ini files it needs into its own data folder, calls
 * Load(), then looks at globals such as IDList, FolderList and PlonkList. The files have to be
 * written before Load(), since later changes on disk would not reach the lists. The recording
 * host_ shows which calls the load made and in what order, and boxes_ shows whether the user was
 * told anything.
 */
#include "frame/Configuration.h"

#include "frame/ConnectionPool.h"
#include "frame/FolderList.h"
#include "frame/GroupRules.h"
#include "frame/Profiles.h"
#include "model/Settings.h"
#include "net/NNTP.h"
#include "platform/AtomicFile.h"
#include "scoring/Plonker.h"
#include "scoring/ScoreFile.h"
#include "tests/frame/FrameTestSupport.h"

namespace {

using ConfigurationTest = TConfigTest;

TEST_F(ConfigurationTest, AnEmptyDataFolder)
{
    Load();
    // The whole vector is compared, so a call that is added, dropped or moved fails here, not just
    // a missing one.
    EXPECT_EQ(host_.Calls, (std::vector<std::string>{"BindAppEvents", "ApplyMainShortcuts", "ReadFolders",
                                                     "ApplyMiscActions", "ApplyDisplay", "RegisterOverlayImages"}));
    // The fixed folders exist when the registry reads its file.
    EXPECT_EQ(host_.FoldersWhenRead, 2u);
    ASSERT_EQ(IDList.size(), 1u);
    EXPECT_EQ(IDList[0].first, "<Default>");
    const TID& d = *DefaultID;
    EXPECT_EQ(d.Name, "Your name");
    EXPECT_EQ(d.Email, "Your email");
    EXPECT_EQ(d.PublicEmail, "Your email");
    EXPECT_EQ(d.Organization, "Your Company");
    EXPECT_EQ(d.SigFile, "sig.txt");
    EXPECT_EQ(d.IDToken, "");
    // DefaultProfile is 0 although there is no profile, so the index alone does not prove that
    // ProfileList[0] exists.
    EXPECT_TRUE(ProfileList.empty());
    EXPECT_EQ(DefaultProfile, 0);
    ASSERT_EQ(FolderList.size(), 2u);
    EXPECT_EQ(FolderList[0].second->FileName, dir_.File("folders/Outbox.mbx"));
    EXPECT_EQ(FolderList[0].second->Kind, mkOutbox);
    EXPECT_EQ(FolderList[1].first, "Sent");
    EXPECT_EQ(FolderList[1].second->Kind, mkSent);
    EXPECT_TRUE(GroupRuleList.empty());
    EXPECT_TRUE(CustomHeaderList.empty());
    ASSERT_NE(ScoreSectionList, nullptr);
    EXPECT_EQ(ScoreSectionList->Count(), 0u);
    // Without a score.ini the age is -1, while a file that was read gives a value above 0.
    EXPECT_EQ(ScoreFileAge, -1);
    ASSERT_NE(PlonkList, nullptr);
    EXPECT_EQ(PlonkList->FileName(), dir_.File("plonker.ini"));
    ASSERT_NE(Connections, nullptr);
    TProfile p;
    TNNTP& lent = Connections->AcquireNNTP(p, nullptr);
    EXPECT_EQ(lent.Limits, Connections); // the pool holds what it lends to its limit
    lent.SetInUse(false);
    EXPECT_TRUE(boxes_.Shown.empty());

    FreeConfiguration();
    EXPECT_EQ(DefaultID, nullptr);
    EXPECT_EQ(Connections, nullptr);
    EXPECT_TRUE(FolderList.empty());
}

TEST_F(ConfigurationTest, TheLoadNeedsAHost)
{
    // Load() works with host_, so this test starts in the folder itself and passes an environment
    // that has no host.
    StartIn(dir_);
    EXPECT_THROW(LoadConfiguration(TConfigEnvironment{}), std::invalid_argument);
}

TEST_F(ConfigurationTest, DefaultIdentityAndCustomHeaders)
{
    dir_.Write("Dovra.ini",
               "[ID]\r\nName=Me\r\nEmail=me@example.com\r\nPublicEmail=public@example.com\r\nIDToken=My Token!!\r\n"
               "[Compose]\r\nCustomHeadersCount=6\r\n"
               "CustomHeader1=*X-Star: starred text\r\n"
               "CustomHeader2=X-Empty:\r\n"
               "CustomHeader3=X Blank: v\r\n"
               "CustomHeader4=\r\n"
               "CustomHeader5=X-Plain: two  words\r\n"
               "CustomHeader6=7up: digit first\r\n"
               "CustomHeader7=X-Beyond: count\r\n");
    Load();
    EXPECT_EQ(DefaultID->PublicEmail, "public@example.com");
    // The blank inside the token becomes a dot and the exclamation marks at its end are dropped.
    EXPECT_EQ(DefaultID->IDToken, "My.Token");
    struct Want {
        const char* name;
        const char* value;
        bool starred;
    };
    const Want want[] = {{"X-Star", "starred text", true}, {"X-Empty", "", false}, {"X-Plain", "two  words", false}};
    ASSERT_EQ(CustomHeaderList.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(CustomHeaderList[i].first, want[i].name);
        EXPECT_EQ(CustomHeaderList[i].second->Name, want[i].name);
        EXPECT_EQ(CustomHeaderList[i].second->Value, want[i].value);
        EXPECT_EQ(CustomHeaderList[i].second->Starred, want[i].starred);
    }
    EXPECT_TRUE(boxes_.Shown.empty()); // skipped lines are not reported
}

TEST_F(ConfigurationTest, OldFileNamesAreTakenOverOnlyWhenTheNewOnesAreMissing)
{
    // folders0.ini has no newer file beside it and is renamed to folders.ini. groups0.ini does
    // have one, so it stays where it is and only the section "new" is read.
    dir_.Write("folders0.ini", "[Folders]\r\ncount=0\r\n");
    dir_.Write("groups0.ini", "[old]\r\n");
    dir_.Write("groups.ini", "[new]\r\n");
    Load();
    EXPECT_FALSE(FileExists(dir_.File("folders0.ini")));
    EXPECT_TRUE(FileExists(dir_.File("folders.ini")));
    EXPECT_TRUE(FileExists(dir_.File("groups0.ini")));
    ASSERT_EQ(GroupRuleList.size(), 1u);
    EXPECT_EQ(GroupRuleList[0]->Section, "new");
}

TEST_F(ConfigurationTest, ScoreFileAndKillListAreLoaded)
{
    dir_.Write("score.ini", "[^comp\\.]\r\nScore: 5\r\nSubject: hello\r\n");
    dir_.Write("plonker.ini", "bad poster\tbad@example.com\t0\r\n");
    Load();
    EXPECT_EQ(ScoreSectionList->Count(), 1u);
    EXPECT_GT(ScoreFileAge, 0);
    // Name and address both match without regard to case.
    EXPECT_TRUE(PlonkList->IsPlonked("Bad Poster", "BAD@example.com"));
    // The kill list writes itself at the end only when it changed.
    PlonkList->Add("another", "a@example.com", 0, false);
    FreeConfiguration();
    EXPECT_NE(dir_.Read("plonker.ini").find("another\ta@example.com\t0"), std::string::npos);
}

} // namespace
