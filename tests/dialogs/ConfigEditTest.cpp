/*
 * Drives the settings dialog's logic without its window: a test opens it, passes in boxes as a
 * user would fill them, closes it with OK or Cancel, and then looks at the lists in memory and the
 * ini files. Identity and server edits go through two stages: typing sets an "edited" flag, and
 * saving moves it into the list and marks the list as changed. Changed lists are written even on
 * Cancel, while the plain values take effect and reach the file only with OK. Scripted answers
 * stand in for the message boxes, and Reload shows what the files alone bring back.
 */
#include "dialogs/ConfigEdit.h"

#include "frame/Profiles.h"
#include "model/Perlre.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/IniFile.h"
#include "tests/dialogs/ConfigFixture.h"

namespace {

class ConfigEditTest : public TConfigFixture {
protected:
    void SetUp() override { Load(); }
    std::string Key(const std::string& file, const std::string& section, const std::string& key) const
    {
        return IniFile(dir_.File(file)).ReadString(section, key, "<none>");
    }
    // Constructed before SetUp loads the settings, so a test has to call Open before it reads
    // anything from the dialog.
    TConfigEdit edit_{host_};
};

TEST_F(ConfigEditTest, OpenModesFocusTheirRowAndMarkANewServer)
{
    struct Case {
        TConfigOpenMode Mode;
        int32_t Tag;
        int32_t Row;
        uint8_t Changed;
    };
    // The tag picks the row only in Server mode. NewServer goes to the last of the five rows and
    // marks the server list as changed from the start.
    const Case cases[] = {
        {TConfigOpenMode::Normal, -1, 0, 0},
        {TConfigOpenMode::Identities, -1, 0, 0},
        {TConfigOpenMode::NewServer, -1, 4, cfcServers},
        {TConfigOpenMode::Server, 2, 2, 0},
    };
    // One dialog is reused for all cases, so the last row also shows that Open clears the
    // cfcServers flag left by NewServer.
    for (const Case& c : cases) {
        edit_.Open(c.Mode, c.Tag);
        EXPECT_EQ(edit_.ServerIndex(), c.Row) << int(c.Mode);
        EXPECT_EQ(edit_.Changed(), c.Changed) << int(c.Mode);
        EXPECT_EQ(edit_.IdentityIndex(), 0);
        EXPECT_EQ(edit_.DialogDefaultProfile(), 1);
    }
    EXPECT_EQ(edit_.ServerShown().Host, "news.work.example");
    EXPECT_EQ(edit_.ServerShown().IDName, "Missing"); // an identity that does not exist
    EXPECT_FALSE(edit_.ServerHasPassword());
}

TEST_F(ConfigEditTest, ANewServerIsWrittenEvenOnCancel)
{
    boxes_.Inputs = {"news.new.example", "new"};
    ASSERT_TRUE(NewProfile(-1, {}));
    edit_.Open(TConfigOpenMode::NewServer);
    EXPECT_EQ(edit_.ServerShown().Host, "news.new.example");
    // The server was added before the dialog opened, and Open marked the list as changed, so
    // Cancel still writes it. Entries in the file count from 1, which makes the sixth server entry
    // "6".
    edit_.Close(mrCancel);
    EXPECT_EQ(Key("servers.ini", "Profiles", "count"), "6");
    EXPECT_EQ(Key("servers.ini", "Profiles", "6"), "new,news.new.example");
}

TEST_F(ConfigEditTest, OnlyWhatTheUserChangedCountsAsEdited)
{
    edit_.Open(TConfigOpenMode::Identities);
    edit_.SelectIdentity(1);
    TIdentityBoxes b = edit_.IdentityShown();
    edit_.EditIdentity(b); // the dialog's own filling
    EXPECT_FALSE(edit_.Has(cfcIdentityEdited));
    b.Organization = "Typed";
    edit_.EditIdentity(b);
    EXPECT_TRUE(edit_.Has(cfcIdentityEdited));
    // The flag is no latch: each EditIdentity compares the boxes with the stored identity, so
    // typing the old value back clears it again.
    b.Organization = FindID("Poster")->Organization; // typed back
    edit_.EditIdentity(b);
    EXPECT_FALSE(edit_.Has(cfcIdentityEdited));

    // Leaving the token box does not change a token the settings held.
    edit_.IdentityTokenLeft();
    EXPECT_EQ(edit_.IdentityShown().IDToken, "x.y");
    EXPECT_FALSE(edit_.Has(cfcIdentityEdited));

    TServerBoxes s = edit_.ServerShown();
    edit_.EditServer(s);
    EXPECT_FALSE(edit_.Has(cfcServerEdited));
    edit_.ServerTokenLeft();
    EXPECT_EQ(edit_.ServerShown().ID.IDToken, "A.b.c");
    EXPECT_FALSE(edit_.Has(cfcServerEdited));
    edit_.Close(mrCancel);
    EXPECT_EQ(edit_.Changed(), 0);
}

TEST_F(ConfigEditTest, SwitchingRowsAsksAndNoDropsTheTyping)
{
    edit_.Open(TConfigOpenMode::Identities);
    edit_.SelectIdentity(1);
    TIdentityBoxes b = edit_.IdentityShown();
    b.Name = "Dropped";
    edit_.EditIdentity(b);
    // No discards the typing: Poster keeps its stored name, the dialog still moves on to row 2,
    // and the list does not count as changed.
    boxes_.Answers = {mrNo};
    edit_.SelectIdentity(2);
    EXPECT_EQ(boxes_.Dialogs(), std::vector<std::string>{"Save changes to ID Poster?"});
    EXPECT_EQ(FindID("Poster")->Name, "Poster Name");
    EXPECT_EQ(edit_.IdentityShown().Organization, "Second Org");
    EXPECT_FALSE(edit_.Has(cfcIdentities));

    b = edit_.IdentityShown();
    b.Name = "Kept";
    edit_.EditIdentity(b);
    // Yes stores the typing in the row being left, Second, before row 0 is shown, and now the list
    // itself is marked for writing.
    boxes_.Answers = {mrYes};
    edit_.SelectIdentity(0);
    EXPECT_EQ(FindID("Second")->Name, "Kept");
    EXPECT_TRUE(edit_.Has(cfcIdentities));
}

TEST_F(ConfigEditTest, AnIdentityEditReachesTheProfilesThatDidNotCustomiseIt)
{
    edit_.Open(TConfigOpenMode::Normal);
    edit_.SelectIdentity(1); // Poster, which "home" uses with its own Name
    TIdentityBoxes b = edit_.IdentityShown();
    b.Email = "new@example.com";
    b.Name = "New Poster";
    edit_.EditIdentity(b);
    edit_.SaveIdentity(false);
    const TProfile& home = *FindProfile("home");
    // The e-mail of "home" was the same as the identity's, so it follows the edit. Its name was
    // its own, "Alice Home", and stays.
    EXPECT_EQ(home.ID.Email, "new@example.com");
    EXPECT_EQ(home.ID.Name, "Alice Home");
    // Row 0 is on show while its profile changes, so its boxes have to be refreshed too; otherwise
    // they would still hold the old address.
    EXPECT_EQ(edit_.ServerShown().ID.Email, "new@example.com");
    EXPECT_TRUE(edit_.Has(cfcServers));
    EXPECT_EQ(FindProfile("work")->ID.Email, "work@example.com");
}

TEST_F(ConfigEditTest, ANewEmailGivesAnEmptyTokenItsToken)
{
    edit_.Open(TConfigOpenMode::Identities);
    TIdentityBoxes b = edit_.IdentityShown();
    // The token is derived only when there is none yet, so the test depends on this box being
    // empty.
    ASSERT_EQ(b.IDToken, "");
    b.Email = "  Jo Smith@mail.example ";
    edit_.EditIdentity(b);
    edit_.IdentityEmailLeft();
    // The address is trimmed, the space and the @ become dots, and the result
    // "Jo.Smith.mail.example" of 21 characters is cut to 20.
    EXPECT_EQ(edit_.IdentityShown().IDToken, "Jo.Smith.mail.exampl");
}

TEST_F(ConfigEditTest, IdentitiesAreDeletedOnlyWhenAllowed)
{
    edit_.Open(TConfigOpenMode::Identities);
    edit_.DeleteIdentity();
    host_.ComposerOpen = true;
    edit_.SelectIdentity(1);
    edit_.DeleteIdentity();
    // Two refusals in order: row 0 is the default identity, and row 1 is blocked while an editor
    // window is open.
    EXPECT_EQ(boxes_.Errors(),
              (std::vector<std::string>{"Cannot delete the Default ID",
                                        "Cannot delete an ID when an editor window is opened"}));
    host_.ComposerOpen = false;
    boxes_.Answers = {mrYes};
    edit_.DeleteIdentity();
    EXPECT_EQ(IDList.size(), 2u);
    EXPECT_FALSE(IniFile(dir_.File("IDs.ini")).SectionExists("Poster")); // at once
    EXPECT_EQ(edit_.IdentityIndex(), 0);
    // A profile holds its own copy of the identity's values, so deleting the identity does not
    // empty them.
    EXPECT_EQ(FindProfile("home")->ID.Email, "poster@example.com"); // keeps its copy
}

TEST_F(ConfigEditTest, CancelStillWritesIdentitiesAsTheirDifferences)
{
    edit_.Open(TConfigOpenMode::Identities);
    boxes_.Inputs = {"Plain"};
    edit_.AddIdentity();
    ASSERT_EQ(edit_.IdentityIndex(), 3);
    // Adding alone does not mark the list; the SaveIdentity that follows does the storing.
    EXPECT_FALSE(edit_.Has(cfcIdentities));
    edit_.SaveIdentity(false); // equal to the default: keeps its name
    boxes_.Inputs = {"Clone"};
    edit_.SelectIdentity(1);
    edit_.CloneIdentity();
    TIdentityBoxes b = edit_.IdentityShown();
    b.SigFile = "clone.sig";
    edit_.EditIdentity(b);
    edit_.SaveIdentity(false);
    edit_.Close(mrCancel);
    // Each identity is written as its differences from the default one, so Second needs only its
    // organization. Plain differs in nothing, yet its name is written so that its section is not
    // empty. Clone repeats Poster's values and adds its own signature file.
    EXPECT_EQ(File("IDs.ini"),
              "[Poster]\r\nName=Poster Name\r\nEmail=poster@example.com\r\nIDToken=x.y\r\n\r\n"
              "[Second]\r\nOrganization=Second Org\r\n\r\n"
              "[Plain]\r\nName=Default Name\r\n\r\n"
              "[Clone]\r\nName=Poster Name\r\nEmail=poster@example.com\r\nSigFile=clone.sig\r\n"
              "IDToken=x.y\r\n");
    EXPECT_EQ(Key("Dovra.ini", "ID", "SigFile"), "sig.txt");
    EXPECT_EQ(Key("Dovra.ini", "ID", "IDToken"), "");
    Reload();
    // The default identity plus Poster, Second, Plain and Clone.
    EXPECT_EQ(IDList.size(), 5u);
}

TEST_F(ConfigEditTest, ServerValuesAndTheDefaultServerAreWrittenOnOk)
{
    edit_.Open(TConfigOpenMode::Server, 1);
    TServerBoxes s = edit_.ServerShown();
    // The blanks around the host are trimmed before it is written, and a port is joined to it as
    // "host:port".
    s.Host = " news.changed.example ";
    s.Port = "8119";
    s.UserName = "bob";
    s.IDName = "Second";
    edit_.EditServer(s);
    edit_.PickServerIdentity("Second");
    EXPECT_EQ(edit_.ServerShown().ID.Organization, "Second Org");
    edit_.MakeDefaultServer(1); // already the default
    // Choosing the server that is already the default changes nothing. The typed values do not
    // mark the list either, since they are only pending until they are saved.
    EXPECT_FALSE(edit_.Has(cfcServers));
    edit_.MakeDefaultServer(0);
    EXPECT_TRUE(edit_.Has(cfcServers));
    ASSERT_TRUE(edit_.Validate());
    edit_.Close(mrOk);
    // Row 0 is stored as 1, in line with the numbering of the entries, where row 1 is entry "2".
    EXPECT_EQ(Key("servers.ini", "Profiles", "Default"), "1");
    EXPECT_EQ(Key("servers.ini", "Profiles", "2"), "news.other.org,news.changed.example:8119");
    IniFile servers(dir_.File("servers.ini"));
    // The section is named after the profile, so it keeps its name when the host changes. The
    // values taken over from Second are not repeated; the "ID" key refers to them.
    EXPECT_EQ(
        servers.ReadSectionValues("news.other.org"),
        (std::vector<std::pair<std::string, std::string>>{
            {"NewsRC", dir_.File("other.rc")}, {"UserName", "bob"}, {"SMTPHost", ""}, {"ID", "Second"}}));
}

TEST_F(ConfigEditTest, APasswordGoesToTheSecretStoreOnly)
{
    edit_.Open(TConfigOpenMode::Server, 0);
    TServerBoxes s = edit_.ServerShown();
    EXPECT_TRUE(s.Password.empty());
    s.Password = "s3cret";
    // The box is shown empty even when a password is stored, so this flag is what marks the text
    // as typed by the user.
    s.PasswordTyped = true;
    edit_.EditServer(s);
    edit_.Close(mrOk);
    EXPECT_EQ(FindProfile("home")->Password, "s3cret");
    EXPECT_EQ(secrets_->Secrets[ServerPasswordKey("home")], "s3cret");
    EXPECT_EQ(File("servers.ini").find("PassWd"), std::string::npos);
    // After saving, the box is blank again and the password is not handed back to the dialog.
    EXPECT_TRUE(edit_.ServerShown().Password.empty());
}

TEST_F(ConfigEditTest, WithoutASecretStoreTheUserIsToldOnce)
{
    // Set before Reload, so that the settings are loaded with the store already missing.
    secrets_->Available = false;
    Reload();
    edit_.Open(TConfigOpenMode::Server, 0);
    // Two rounds with different passwords, each saved and closed with OK, must give one warning in
    // total. The password stays out of servers.ini in both.
    for (const char* password : {"one", "two"}) {
        TServerBoxes s = edit_.ServerShown();
        s.Password = password;
        s.PasswordTyped = true;
        edit_.EditServer(s);
        edit_.SaveServer(false);
        edit_.Close(mrOk);
    }
    EXPECT_EQ(boxes_.Warnings().size(), 1u);
    EXPECT_EQ(File("servers.ini").find("PassWd"), std::string::npos);
}

TEST_F(ConfigEditTest, TheQuotePatternTakesEffectOnlyWithOk)
{
    const std::string before = QuoteRegex->Pattern();
    edit_.Open(TConfigOpenMode::Normal);
    // An unclosed group does not compile, so Validate has to refuse it.
    edit_.Values.QuoteRegex = "^(";
    EXPECT_FALSE(edit_.Validate());
    ASSERT_EQ(boxes_.Errors().size(), 1u);
    // Compares only the start of the message, leaving the text after it open.
    EXPECT_EQ(boxes_.Errors()[0].rfind("Invalid QuoteRegex ", 0), 0u);
    edit_.Values.QuoteRegex = "^>";
    EXPECT_TRUE(edit_.Validate());
    // Validate only checks the pattern. The one in use changes when the dialog closes with OK, so
    // passing the check and then cancelling leaves no trace.
    EXPECT_EQ(QuoteRegex->Pattern(), before);
    edit_.Close(mrCancel);
    EXPECT_EQ(QuoteRegex->Pattern(), before);
    EXPECT_EQ(Key("Dovra.ini", "Misc", "QuoteRegex"), "<none>");
    edit_.Open(TConfigOpenMode::Normal);
    edit_.Values.QuoteRegex = "^>";
    edit_.Close(mrOk);
    EXPECT_EQ(QuoteRegex->Pattern(), "^>");
    EXPECT_EQ(Key("Dovra.ini", "Misc", "QuoteRegex"), "^>");
}

TEST_F(ConfigEditTest, CustomHeadersAreCheckedAndNumberedWithoutGaps)
{
    struct Case {
        std::vector<std::string> Lines;
        std::string Error;
    };
    // A starred header may have an empty value, and blank lines and outer spaces are accepted. A
    // reserved name and a space inside a name are refused, each with its own message that quotes
    // the line.
    const Case cases[] = {
        {{"*X-Test:"}, ""},
        {{"X-One: 1", "", "  X-Two: 2  "}, ""},
        {{"Subject: hi"}, "Unsupported or reserved header: Subject: hi"},
        {{"X-Ok: 1", "X Bad: v"}, "Invalid header: X Bad: v"},
    };
    for (const Case& c : cases) {
        // The recorded boxes add up over the cases, so they are cleared to leave only the errors
        // of this one.
        boxes_.Shown.clear();
        edit_.Open(TConfigOpenMode::Normal);
        edit_.Values.CustomHeaders = c.Lines;
        // Values are assigned directly, so the dialog has to be told that the compose tab has
        // changed.
        edit_.ComposeChanged();
        EXPECT_EQ(edit_.Validate(), c.Error.empty()) << c.Lines[0];
        EXPECT_EQ(boxes_.Errors(),
                  c.Error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Error});
    }
    edit_.Open(TConfigOpenMode::Normal);
    // The blank line in the middle takes no number: the two headers become 1 and 2, not 1 and 3.
    // The star is kept in the file and becomes the Starred flag in the list.
    edit_.Values.CustomHeaders = {"X-One: 1", "", "*X-Two:"};
    edit_.ComposeChanged();
    ASSERT_TRUE(edit_.Validate());
    edit_.Close(mrOk);
    EXPECT_EQ(Key("Dovra.ini", "Compose", "CustomHeadersCount"), "2");
    EXPECT_EQ(Key("Dovra.ini", "Compose", "CustomHeader1"), "X-One: 1");
    EXPECT_EQ(Key("Dovra.ini", "Compose", "CustomHeader2"), "*X-Two:");
    ASSERT_EQ(CustomHeaderList.size(), 2u);
    EXPECT_TRUE(CustomHeaderList[1].second->Starred);
    Reload();
    edit_.Open(TConfigOpenMode::Normal);
    EXPECT_EQ(edit_.Values.CustomHeaders, (std::vector<std::string>{"X-One: 1", "*X-Two:"}));
}

TEST_F(ConfigEditTest, CancelWritesNothingOfThePlainTabs)
{
    const std::string before = File("Dovra.ini");
    edit_.Open(TConfigOpenMode::Normal);
    edit_.Values.SortItem = 5;
    edit_.Values.WrapColumn = 70;
    edit_.ComposeChanged();
    edit_.FontChanged(TConfigFont::Viewer, TFontDesc{});
    edit_.Close(mrCancel);
    // The whole file is compared, so even a rewritten but equal value in another layout would show
    // up.
    EXPECT_EQ(File("Dovra.ini"), before);
    EXPECT_TRUE(host_.Calls.empty());
}

TEST_F(ConfigEditTest, OkWritesThePlainTabsAndTellsTheWindows)
{
    edit_.Open(TConfigOpenMode::Normal);
    edit_.Values.SortItem = 5; // "Date"
    edit_.Values.Ascending = false;
    // Stored the other way round: no split is written as FullScreen=1.
    edit_.Values.Split = false;
    // Names are trimmed and put in lower case, and empty entries are dropped, which gives
    // "subject,x-face".
    edit_.Values.VisibleHeaders = {" Subject ", "", "X-Face"};
    edit_.Values.StorageOpt = 2;
    edit_.Values.StorageExp = 90; // the loader's range, wider than the box of old
    edit_.Values.KeptScore = 20000;
    edit_.Values.ShowToolTip = false;
    edit_.ColorChanged(TConfigColor::GroupList, 0x123456);
    edit_.Close(mrOk);
    IniFile dovra(dir_.File("Dovra.ini"));
    EXPECT_EQ(dovra.ReadString("Display", "SortOn"), "Date");
    EXPECT_EQ(dovra.ReadString("Display", "SortOrder"), "-1");
    EXPECT_EQ(dovra.ReadString("Display", "FullScreen"), "1");
    EXPECT_EQ(dovra.ReadString("Display", "VisibleHeaders"), "subject,x-face");
    EXPECT_EQ(dovra.ReadString("Display", "GroupListColor"), "$123456");
    // Only the colour reported through ColorChanged is written. In the same way no Compose section
    // appears, because ComposeChanged was not called.
    EXPECT_FALSE(dovra.ValueExists("Display", "ViewerColor"));
    EXPECT_EQ(dovra.ReadString("Misc", "StorageExp"), "90");
    EXPECT_EQ(dovra.ReadString("Misc", "KeptScore"), "20000");
    EXPECT_EQ(dovra.ReadString("Misc", "SMTPHost"), "smtp.example.com");
    EXPECT_FALSE(dovra.SectionExists("Compose"));
    EXPECT_EQ(host_.Calls, (std::vector<std::string>{"ToolTipsOff", "ApplyListStyle"}));
    Reload();
    // The dialog's item 5 and the loaded value 4 both mean "Date"; the file holds the name, so the
    // two numberings never meet.
    EXPECT_EQ(Settings.SortOn, 4);
    EXPECT_EQ(Settings.StorageExp, 90);
    EXPECT_EQ(Settings.KeptScore, 20000);
    EXPECT_EQ(Settings.VisibleHeaderList, (std::vector<std::string>{"subject", "x-face"}));
}

TEST_F(ConfigEditTest, OnlyAChangedIntervalRestartsTheTimers)
{
    // Closing with 30 must not restart the timers, while going on to 45 must, and the restart then
    // comes last among the calls to the host.
    for (int32_t interval : {30, 45}) {
        host_.Calls.clear();
        edit_.Open(TConfigOpenMode::Normal);
        edit_.Values.UpdateCountInterval = interval;
        edit_.Close(mrOk);
        EXPECT_EQ(host_.Calls.back() == "RestartUpdateTimers", interval == 45) << interval;
    }
}

TEST(ConfigRangeTest, TheDialogAcceptsWhatTheLoaderAccepts)
{
    struct Case {
        const char* Key;
        int32_t Min, Max;
    };
    // The full int32_t range stands for no limit. The other bounds have to stay equal to the
    // loader's, or a value from the file could not be kept in the dialog.
    const Case cases[] = {
        {"StorageExp", 0, 90},
        {"UpdateCountInterval", 0, 1800},
        {"MaxXPostKill", INT32_MIN, INT32_MAX},
        {"KeptScore", INT32_MIN, INT32_MAX},
        {"CutSize", 100, 15000},
        {"WrapColumn", 65, 78},
    };
    for (const Case& c : cases) {
        TConfigRange r = ConfigRange(c.Key);
        EXPECT_EQ(r.Min, c.Min) << c.Key;
        EXPECT_EQ(r.Max, c.Max) << c.Key;
    }
}

} // namespace
