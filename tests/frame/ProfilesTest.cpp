/*
 * Tests how server profiles and identities are read from servers.ini and IDs.ini, edited in memory
 * and written back, and how passwords move between the ini file and the secret store. The tests
 * fill the global ProfileList and IDList from a shared fixture, call the profile functions with
 * answers queued for the dialogs, then look at the lists, the file and the store. Reload fills the
 * lists again, which shows what a save really kept.
 */
#include "frame/Profiles.h"

#include "frame/ConfigNames.h"
#include "model/Article.h"
#include "model/Scrambler.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "tests/frame/FrameTestSupport.h"

#include <set>
#include <sys/stat.h>

namespace {

// The main window as the profile code sees it: a menu that counts its
// rebuilds, and the servers whose groups windows are open.
class TFakeProfilesHost final : public IProfilesHost {
public:
    void UpdateServerMenu() override { ++Menus; }
    bool IsServerOpen(const TProfile& profile) const override { return OpenAliases.count(profile.Alias) > 0; }
    int Menus = 0;
    std::set<std::string> OpenAliases;
};

// Adds readers of the saved file and of the loaded list to the base fixture, which supplies the
// data folder, the message boxes and the secret store.
class ProfilesTest : public TConfigTest {
protected:
    IniFile Servers() const { return IniFile(dir_.File("servers.ini")); }
    // The key of a profile's section as the file now holds it.
    std::string Key(const std::string& section, const std::string& key) const
    {
        // The fallback tells a missing key from one that is present but empty, a difference the
        // save tests depend on.
        return Servers().ReadString(section, key, "<none>");
    }
    // Every profile's fields, one line each.
    static std::vector<std::string> Summary()
    {
        // Plain strings let two states of the list be compared in one check, order included.
        // Passwords are not part of a line.
        std::vector<std::string> out;
        for (const auto& [alias, p] : ProfileList)
            out.push_back(alias + "|" + p->Host + "|" + std::to_string(p->Port) + "|" + p->NewsRC + "|" +
                          p->UserName + "|" + p->SMTPHost + "|" + p->ID.IDName + "|" + p->ID.Name + "|" +
                          p->ID.Email + "|" + p->ID.IDToken);
        return out;
    }
};

// Values fall back in steps: a profile's own key, then its identity, then the default identity.
TEST_F(ProfilesTest, ServersAndIdentitiesAreReadAsWritten)
{
    Load("profiles");
    ASSERT_EQ(IDList.size(), 3u);
    EXPECT_EQ(DefaultID->Name, "Default Name");
    EXPECT_EQ(DefaultID->PublicEmail, "default@example.com"); // Email read just before
    EXPECT_EQ(DefaultID->SigFile, "sig.txt");
    // Identities are found without regard to case; this one has no organization of its own and
    // takes the default's.
    const TID& poster = *FindID("poster");
    EXPECT_EQ(poster.IDToken, "x.y");
    EXPECT_EQ(poster.Organization, "Default Org");
    EXPECT_EQ(FindID("Second")->Email, "default@example.com");

    ASSERT_EQ(ProfileList.size(), 5u); // the empty line 4 and line 7 beyond count are not profiles
    const TProfile& home = *ProfileList[0].second;
    EXPECT_EQ(home.Host, "news.example.com");
    EXPECT_EQ(home.UserName, "alice");
    EXPECT_EQ(home.SMTPHost, "smtp.home.example");
    EXPECT_EQ(home.NewsRC, dir_.File("home.newsrc"));
    EXPECT_EQ(home.ID.IDName, "Poster");
    EXPECT_EQ(home.ID.Name, "Alice Home");
    // The address comes from the identity Poster, while the IDToken is the profile's own and
    // replaces the identity's "x.y".
    EXPECT_EQ(home.ID.Email, "poster@example.com");
    EXPECT_EQ(home.ID.IDToken, "A.b.c");

    // A host with a port and no alias: the alias is the host alone.
    const TProfile& other = *ProfileList[1].second;
    EXPECT_EQ(other.Alias, "news.other.org");
    EXPECT_EQ(other.Port, 563);
    EXPECT_EQ(other.NewsRC, dir_.File("other.rc"));

    // A port that is not a number is the default port; an identity that does
    // not exist gives the default's values but keeps its name.
    const TProfile& work = *FindProfile("WORK");
    EXPECT_EQ(work.Host, "news.work.example");
    EXPECT_EQ(work.Port, 0);
    EXPECT_EQ(work.ID.IDName, "Missing");
    EXPECT_EQ(work.ID.Name, "Default Name");
    EXPECT_EQ(work.ID.Email, "work@example.com");
    EXPECT_EQ(work.NewsRC, "/var/news/WORK.newsrc");

    // Two profiles share this alias, and the lookup returns the first.
    EXPECT_EQ(FindProfile("dup")->Host, "first.example");
    // The index counts from 0 but the file counts from 1, so this profile is saved as Default=2.
    EXPECT_EQ(DefaultProfile, 1);
    EXPECT_TRUE(boxes_.Shown.empty());
}

TEST_F(ProfilesTest, SavingWritesOnlyWhatDiffers)
{
    Load("profiles");
    TProfile& home = *FindProfile("home");
    // The default newsrc is the alias plus ".newsrc" in the data folder. The comparison ignores
    // case, so this path still counts as the default and no NewsRC key is written.
    home.NewsRC = dir_.File("HOME.NEWSRC"); // the default in another case
    TProfile& work = *FindProfile("work");
    work.Port = 119;
    SaveProfiles();
    EXPECT_EQ(Key("Profiles", "count"), "5");
    EXPECT_EQ(Key("Profiles", "Default"), "2");
    EXPECT_EQ(Key("Profiles", "1"), "home,news.example.com"); // port 0 not written
    // The alias is now written out although it equals the host, and the port follows the host
    // after a colon.
    EXPECT_EQ(Key("Profiles", "2"), "news.other.org,news.other.org:563");
    EXPECT_EQ(Key("Profiles", "3"), "work,news.work.example:119");
    EXPECT_EQ(Key("Profiles", "6"), "<none>");
    EXPECT_EQ(Key("home", "NewsRC"), "<none>");
    EXPECT_EQ(Key("home", "Email"), "<none>");  // equals the identity's
    EXPECT_EQ(Key("home", "IDToken"), "A.b.c");
    EXPECT_EQ(Key("home", "LastUpdated"), "250101 120000");
    EXPECT_EQ(Key("news.other.org", "NewsRC"), dir_.File("other.rc"));
    // The name of an identity that does not exist survives the save; it is not replaced by the
    // default's name.
    EXPECT_EQ(Key("work", "ID"), "Missing");
    // Empty means the [Misc] server, but it differs from that server's name.
    EXPECT_EQ(Key("work", "SMTPHost"), "");
    EXPECT_EQ(Key("home", "SMTPHost"), "smtp.home.example");
}

TEST_F(ProfilesTest, RoundTripGivesTheSameProfiles)
{
    Load("profiles");
    SaveProfiles();
    // Taken from memory before Reload replaces the list with what the save left on disk.
    std::vector<std::string> before = Summary();
    Reload();
    std::vector<std::string> after = Summary();
    EXPECT_EQ(before, after);
}

TEST_F(ProfilesTest, AProfileEqualToItsIdentityFollowsTheIdentity)
{
    Load("profiles");
    TProfile& other = *FindProfile("news.other.org");
    // With every identity field equal to Second's, the save has no difference to write and stores
    // only the identity's name.
    other.ID.Assign(*FindID("Second"));
    SaveProfiles();
    EXPECT_EQ(Key("news.other.org", "ID"), "Second");
    for (const char* k : {"Name", "Email", "PublicEmail", "Organization", "SigFile", "IDToken"})
        EXPECT_EQ(Key("news.other.org", k), "<none>") << k;
    // Only the identity's file changes here. The profile shows the new organization because its
    // own section holds no value that would override it.
    dir_.Write("IDs.ini", "[Second]\r\nOrganization=Renamed Org\r\n");
    Reload();
    EXPECT_EQ(FindProfile("news.other.org")->ID.Organization, "Renamed Org");
}

TEST_F(ProfilesTest, IdentitiesAreSavedAsTheirDifferences)
{
    Load("profiles");
    // Removes the last difference between Second and the default identity, the case in which its
    // section would otherwise be empty.
    FindID("Second")->Organization = DefaultID->Organization; // now equal to the default
    SaveIdentities();
    IniFile ids(dir_.File("IDs.ini"));
    // An identity without differences keeps its name with one key.
    EXPECT_EQ(ids.ReadSectionValues("Second"),
              (std::vector<std::pair<std::string, std::string>>{{"Name", "Default Name"}}));
    EXPECT_EQ(ids.ReadString("Poster", "Email"), "poster@example.com");
    EXPECT_FALSE(ids.ValueExists("Poster", "Organization"));
    // The single Name key is what keeps the section, so Second is still among the three identities
    // after the reload.
    Reload();
    EXPECT_EQ(IDList.size(), 3u);
    EXPECT_EQ(FindID("Second")->Organization, "Default Org");
    EXPECT_EQ(FindID("Poster")->Name, "Poster Name");
}

TEST_F(ProfilesTest, AliasesThatWouldReachOtherSectionsAreSkipped)
{
    dir_.Write("servers.ini", "[Profiles]\r\ncount=4\r\n1=Profiles,evil.example\r\n2=a]b,evil.example\r\n"
                              "3=;x,evil.example\r\n4=good,good.example\r\n");
    Load();
    ASSERT_EQ(ProfileList.size(), 1u);
    EXPECT_EQ(ProfileList[0].first, "good");
    EXPECT_EQ(boxes_.Errors().size(), 3u);
}

TEST_F(ProfilesTest, NewProfileAsksAndChecks)
{
    Load("profiles");
    TFakeProfilesHost host;
    SetProfilesHost(&host);
    // Cancel at the server name; a given server name that cannot stand in
    // the profile line ends at once.
    EXPECT_FALSE(NewProfile(-1, ""));
    EXPECT_FALSE(NewProfile(-1, "news.example.com,x"));
    EXPECT_EQ(boxes_.Errors().size(), 1u);
    struct Step {
        const char* alias;
        const char* error; // nullptr: accepted
    };
    // The aliases are tried in this order. The first five are refused, each for a different reason
    // or character, and the last one ends the dialog.
    const Step steps[] = {
        {"home", "An alias called home already exists!"},
        {"a,b", "An alias may not contain any of these characters \\/:*?\"<>|,"},
        {"a:b", "An alias may not contain any of these characters \\/:*?\"<>|,"},
        {"PROFILES", "An alias may not be called Profiles"},
        {"x=y", "An alias may not contain \"[\", \"]\" or \"=\", nor start with \";\""},
        {"fresh", nullptr},
    };
    // Drops the error of the refused server name above, so that only the errors of the steps are
    // compared.
    boxes_.Shown.clear();
    for (const auto& s : steps) {
        // A refused alias leads back to the question for the server, so every step needs both
        // answers. "news.fresh.example:8119" is split into the host and port 8119.
        boxes_.Inputs.push_back("news.fresh.example:8119");
        boxes_.Inputs.push_back(s.alias);
    }
    EXPECT_TRUE(NewProfile(-1, ""));
    std::vector<std::string> expected;
    for (const auto& s : steps)
        if (s.error)
            expected.push_back(s.error);
    EXPECT_EQ(boxes_.Errors(), expected);
    TProfile& fresh = *ProfileList.back().second;
    EXPECT_EQ(fresh.Alias, "fresh");
    EXPECT_EQ(fresh.Host, "news.fresh.example");
    EXPECT_EQ(fresh.Port, 8119);
    EXPECT_EQ(fresh.SMTPHost, "smtp.example.com");
    EXPECT_EQ(fresh.ID.IDName, kDefaultIDName);
    EXPECT_EQ(fresh.NewsRC, dir_.File("fresh.newsrc"));
    // The five refusals did not rebuild the menu; only the accepted profile did.
    EXPECT_EQ(host.Menus, 1);
    EXPECT_FALSE(FileExists(dir_.File("fresh.newsrc"))); // nothing written yet
}

TEST_F(ProfilesTest, CloneKeepsServerLoginAndIdentity)
{
    Load("profiles");
    FindProfile("home")->Password = "pw";
    // A clone takes its server from the profile at the given index, here home at 0, so the alias
    // is the only question.
    boxes_.Inputs = {"home2"};
    ASSERT_TRUE(NewProfile(0, ""));
    const TProfile& clone = *FindProfile("home2");
    EXPECT_EQ(clone.Host, "news.example.com");
    EXPECT_EQ(clone.UserName, "alice");
    EXPECT_EQ(clone.Password, "pw");
    EXPECT_EQ(clone.ID.Name, "Alice Home");
    // The newsrc is not copied but derived from the new alias, so the two profiles do not share
    // one file.
    EXPECT_EQ(clone.NewsRC, dir_.File("home2.newsrc"));
}

TEST_F(ProfilesTest, NewIdAsksAgainUntilTheNameIsFree)
{
    Load("profiles");
    // Three refused names and then a free one; each refusal shows its error and asks again.
    boxes_.Inputs = {"poster", "a/b", "[x", "Third"};
    ASSERT_TRUE(NewID(1));
    EXPECT_EQ(boxes_.Errors(), (std::vector<std::string>{
                                   "An ID called poster already exists!",
                                   "You may not use any of these characters \\/:*?\"<>|,",
                                   "An ID name may not contain \"[\", \"]\" or \"=\", nor start with \";\""}));
    const TID& third = *IDList.back().second;
    EXPECT_EQ(third.IDName, "Third");
    // The new identity copies the one at index 1, which is Poster.
    EXPECT_EQ(third.Email, "poster@example.com");
    // The queue of inputs is used up by now, which counts as a cancel.
    EXPECT_FALSE(NewID(-1)); // cancelled
}

TEST_F(ProfilesTest, DeletingAProfile)
{
    Load("profiles");
    TFakeProfilesHost host;
    host.OpenAliases = {"home"};
    SetProfilesHost(&host);
    // Index 0 is home, whose server the host reports as open, so the delete is refused with an
    // error.
    EXPECT_FALSE(DeleteProfile(0));
    EXPECT_EQ(boxes_.Errors(), (std::vector<std::string>{"Cannot delete a server profile when server is opened"}));

    // Fetched before the delete, because afterwards the alias no longer finds it.
    TProfile* other = FindProfile("news.other.org");
    WriteFileAtomic(other->NewsRC, "a.b: 1-5\r\n");
    // Answering No leaves the profile in the list, so the same index can be used again below.
    boxes_.Answers = {mrNo};
    EXPECT_FALSE(DeleteProfile(1));
    // Two answers are needed here because the newsrc exists and is deleted too. Deletes without
    // such a file, as in the tests below, take one.
    boxes_.Answers = {mrYes, mrYes};
    EXPECT_TRUE(DeleteProfile(1));
    EXPECT_EQ(FindProfile("news.other.org"), nullptr);
    EXPECT_FALSE(FileExists(dir_.File("other.rc")));
    EXPECT_EQ(other->Host, "news.other.org"); // the record stays for whoever holds it
    // Neither the refused nor the declined delete rebuilt the menu.
    EXPECT_EQ(host.Menus, 1);
}

TEST_F(ProfilesTest, ProfileAndGroupOfAQueuedArticle)
{
    Load("profiles");
    TArticle a;
    struct Case {
        const char* target;
        int32_t defaultProfile;
        const char* alias;
        const char* group;
    };
    // A target is an alias, a colon and the groups, of which the first is used; "!" ends the
    // groups. An unknown alias gives the default profile: index 1 is news.other.org. Index 9 is
    // beyond the five profiles, so the first one, home, is taken.
    const Case cases[] = {
        {"work:comp.a,comp.b", 1, "work", "comp.a"},
        {"gone:comp.a", 1, "news.other.org", "comp.a"},
        {"gone:comp.a", 9, "home", "comp.a"},
        {"home:misc.test!misc.followups", 0, "home", "misc.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        a.SetNewsgroups(c.target);
        DefaultProfile = c.defaultProfile;
        EXPECT_EQ(ProfileOfArticle(a)->Alias, c.alias);
        TGrpInfo g;
        SetGroupFromArticle(a, g);
        EXPECT_EQ(g.Name, c.group);
    }
}

TEST_F(ProfilesTest, AStoredPassWdMovesToTheSecretStore)
{
    // Copied without loading, so that the PassWd is already in the file when it is first read.
    CopyFixture("profiles", dir_);
    {
        IniFile ini(dir_.File("servers.ini"));
        ini.WriteString("home", "PassWd", StorePassword("s3cret pw"));
    }
    ::chmod(dir_.File("servers.ini").c_str(), 0644);
    Reload();
    EXPECT_EQ(FindProfile("home")->Password, "s3cret pw");
    SaveProfiles();
    // A secret is filed under "server/" and the profile's alias.
    EXPECT_EQ(secrets_->Secrets["server/home"], "s3cret pw");
    EXPECT_EQ(Key("home", "PassWd"), "<none>");
    Reload();
    EXPECT_EQ(FindProfile("home")->Password, "s3cret pw"); // now from the store
}

TEST_F(ProfilesTest, WithoutASecretStoreThePassWdStaysAndTheFileIsPrivate)
{
    CopyFixture("profiles", dir_);
    // Kept in its stored form, so that the key can be compared with exactly what was put in the
    // file.
    const std::string stored = StorePassword("pw");
    {
        IniFile ini(dir_.File("servers.ini"));
        ini.WriteString("home", "PassWd", stored);
    }
    ::chmod(dir_.File("servers.ini").c_str(), 0644);
    secrets_->Available = false;
    Reload();
    FindProfile("work")->Password = "typed"; // kept for the run only
    SaveProfiles();
    EXPECT_EQ(Key("home", "PassWd"), stored);
    EXPECT_EQ(Key("work", "PassWd"), "<none>");
    // The file was readable by others before; with a PassWd left in it, only its owner may read
    // and write it.
    EXPECT_EQ(FileMode(dir_.File("servers.ini")), 0600);
    // A changed password no longer matches the old PassWd, which then goes.
    FindProfile("home")->Password = "changed";
    SaveProfiles();
    EXPECT_EQ(Key("home", "PassWd"), "<none>");
    EXPECT_TRUE(secrets_->Secrets.empty());
}

TEST_F(ProfilesTest, ClearedAndDeletedPasswordsLeaveTheStore)
{
    // The secrets must be there before Load, which takes the passwords from the store.
    secrets_->Secrets["server/home"] = "one";
    secrets_->Secrets["server/work"] = "two";
    Load("profiles");
    EXPECT_EQ(FindProfile("home")->Password, "one");
    // An empty password at the next save removes the secret instead of storing an empty one.
    FindProfile("home")->Password.clear();
    SaveProfiles();
    EXPECT_EQ(secrets_->Secrets.count("server/home"), 0u);
    boxes_.Answers = {mrYes};
    ASSERT_TRUE(DeleteProfile(IndexOfProfile("work")));
    EXPECT_EQ(secrets_->Secrets.count("server/work"), 0u);
}

TEST_F(ProfilesTest, ADeletedProfileLeavesNothingInServersIni)
{
    CopyFixture("profiles", dir_);
    {
        IniFile ini(dir_.File("servers.ini"));
        ini.WriteString("work", "PassWd", StorePassword("work pw"));
        // Two profiles are called dup and therefore share this section.
        ini.WriteString("dup", "UserName", "shared");
    }
    secrets_->Available = false; // so that the PassWd stays until the delete
    Reload();
    boxes_.Answers = {mrYes};
    ASSERT_TRUE(DeleteProfile(IndexOfProfile("work")));
    IniFile::ForgetAll();
    EXPECT_FALSE(Servers().SectionExists("work"));
    EXPECT_EQ(Key("Profiles", "count"), "4");
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(Key("Profiles", std::to_string(n)).find("work"), std::string::npos) << n;
    EXPECT_EQ(Key("home", "LastUpdated"), "250101 120000"); // the others keep theirs

    // Of two profiles on one section, the one left still reads it.
    const std::string firstDup = FindProfile("dup")->Host;
    boxes_.Answers = {mrYes};
    // The index is that of the first dup. The section must outlive it because the second one still
    // reads its user name there.
    ASSERT_TRUE(DeleteProfile(IndexOfProfile("dup")));
    EXPECT_EQ(Key("dup", "UserName"), "shared");
    Reload();
    std::vector<std::string> aliases;
    for (const auto& [alias, p] : ProfileList)
        aliases.push_back(alias);
    EXPECT_EQ(aliases, (std::vector<std::string>{"home", "news.other.org", "dup"}));
    // The other host proves that the second dup is the one left.
    EXPECT_NE(FindProfile("dup")->Host, firstDup);
    EXPECT_EQ(FindProfile("dup")->UserName, "shared");
}

TEST_F(ProfilesTest, APassWdFoundAtLoadMovesToTheStoreAtOnce)
{
    CopyFixture("profiles", dir_);
    {
        IniFile ini(dir_.File("servers.ini"));
        ini.WriteString("home", "PassWd", StorePassword("s3cret pw"));
    }
    ::chmod(dir_.File("servers.ini").c_str(), 0644);
    // No SaveProfiles follows in this test: loading alone has to move the password and restrict
    // the file.
    Reload();
    // Before any save: private at once, and in the store instead of the file.
    EXPECT_EQ(FileMode(dir_.File("servers.ini")), 0600);
    EXPECT_EQ(secrets_->Secrets["server/home"], "s3cret pw");
    IniFile::ForgetAll();
    EXPECT_EQ(Key("home", "PassWd"), "<none>");
    EXPECT_EQ(FindProfile("home")->Password, "s3cret pw");
    EXPECT_TRUE(boxes_.Shown.empty());

    // Where the store refuses, the PassWd stays, in a private file.
    {
        IniFile ini(dir_.File("servers.ini"));
        ini.WriteString("work", "PassWd", StorePassword("work pw"));
    }
    ::chmod(dir_.File("servers.ini").c_str(), 0644);
    secrets_->Available = false;
    Reload();
    EXPECT_EQ(FileMode(dir_.File("servers.ini")), 0600);
    IniFile::ForgetAll();
    EXPECT_NE(Key("work", "PassWd"), "<none>");
    EXPECT_EQ(FindProfile("work")->Password, "work pw");
}

TEST_F(ProfilesTest, APasswordKeptForTheRunOnlyIsToldOnce)
{
    const std::string told = "kept for this run only";
    // Counts the warnings that contain the phrase; each match adds 1, so other warnings do not
    // matter.
    auto warnings = [&] {
        size_t n = 0;
        for (const std::string& w : boxes_.Warnings())
            n += w.find(told) != std::string::npos;
        return n;
    };
    Load("profiles");
    FindProfile("home")->Password = "stored";
    SaveProfiles();
    EXPECT_EQ(warnings(), 0u); // the store took it

    // From here on no password can be stored. Three are typed for two profiles over two saves, and
    // together they give a single warning.
    secrets_->Available = false;
    Reload();
    FindProfile("work")->Password = "typed";
    FindProfile("news.other.org")->Password = "typed too";
    SaveProfiles();
    FindProfile("work")->Password = "typed again";
    SaveProfiles();
    EXPECT_EQ(warnings(), 1u);
    EXPECT_EQ(Key("work", "PassWd"), "<none>"); // never written in the file
}

TEST(ConfigNames, IniSafety)
{
    EXPECT_TRUE(IsIniSafeName("news.example.com"));
    // The empty name, brackets, "=", a leading ";", outer blanks and a line break would not come
    // back from an ini file as the same section or key.
    for (const char* bad : {"", "a]", "[a", "a=b", ";a", " a", "a ", "a\nb"})
        EXPECT_FALSE(IsIniSafeName(bad)) << bad;
    EXPECT_FALSE(AliasNameProblem("profiles").empty());
    // An empty result means no problem. Only an alias collides with the [Profiles] section, since
    // identities are kept in a file of their own.
    EXPECT_TRUE(IdNameProblem("Profiles").empty());
    EXPECT_FALSE(FolderNameProblem("a=b").empty());
}

} // namespace
