/*
 * Checks how settings are read from an ini file, what replaces a value that is not accepted, and
 * that a write followed by a load gives the values back. The fixture puts Dovra.ini into a
 * temporary folder, runs startup over it and loads the result into globals such as Settings,
 * PasswordKey and QuoteRegex, which the tests then read. Two tests walk SettingKeys(), whose
 * entries point at the TSettings member they fill, so a key added to that table is covered without
 * new test code. Because the state is global, each fixture test loads before it looks.
 */
#include "model/Settings.h"

#include "model/Bag.h"
#include "model/Perlre.h"
#include "model/Scrambler.h"
#include "model/Startup.h"
#include "platform/AtomicFile.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // Replaces the ini file and loads it. With systemZone false the loader is told that the system
    // knows no time zone.
    void Load(const std::string& ini, bool systemZone = true)
    {
        dir_.Write("Dovra.ini", ini);
        Start(systemZone);
    }
    // Starts over the files as they are, as the next run of the program does.
    void Start(bool systemZone = true)
    {
        // One process plays several runs of the program, so what IniFile remembers from the last
        // one has to go before the files are read again.
        IniFile::ForgetAll();
        TStartupOptions o;
        o.Args = {"/d:" + dir_.Path()};
        // A fixed date format keeps the results apart from the locale of the machine.
        o.SystemShortDateFormat = "dd/MM/yy";
        InitStartup(o);
        TSettingsEnvironment env;
        // InitStartup has to come first: it takes the folder from the /d: argument, and DataDir is
        // read here afterwards.
        env.DataDir = DataDir;
        env.SystemHasZone = systemZone;
        LoadSettings(env);
    }
    TTempDir dir_;
    TFakeBoxes boxes_;
};

TEST_F(SettingsTest, DefaultsFromAnEmptyFolder)
{
    Load("");
    EXPECT_EQ(Settings.WrapColumn, 76);
    // Held in milliseconds, while the file gives seconds: the case Xfer45 below turns 45 into
    // 45000.
    EXPECT_EQ(Settings.XferTimeOut, 30000);
    EXPECT_EQ(Settings.KeptScore, 8888);
    EXPECT_EQ(Settings.SortOn, 4);
    EXPECT_EQ(Settings.AttachDir, dir_.Path() + "attachments/");
    EXPECT_EQ(Settings.DecodeDir, dir_.Path() + "downloads/");
    EXPECT_EQ(Settings.SaveDir, Settings.DecodeDir);
    // The temporary folder started without it, so loading has to create it.
    EXPECT_TRUE(DirectoryExists(Settings.AttachDir));
    EXPECT_EQ(Settings.DateFmtDay, "hh:nna/p");
    EXPECT_EQ(Settings.DateFmtLong, "ddd dd mmm yyyy hh:nn:ssa/p");
    EXPECT_EQ(Settings.VisibleHeaderList,
              (std::vector<std::string>{"subject", "from", "newsgroups", "followup-to", "to", "reply-to"}));
    EXPECT_EQ(Settings.ScoreFileName, dir_.Path() + "score.ini");
    EXPECT_EQ(Settings.PlonkFileName, dir_.Path() + "plonker.ini");
    EXPECT_FALSE(Settings.TZFromSettings);
    ASSERT_TRUE(QuoteRegex->IsCompiled());
    std::string quoted = "> text";
    EXPECT_TRUE(QuoteRegex->Match(quoted));
    std::string sig = "-- ";
    EXPECT_TRUE(SigDashRegex->Match(sig));
    EXPECT_TRUE(boxes_.Shown.empty());
}

// One ini text and the check to run after loading it. The checks capture nothing and read the
// globals, so each must run before the next load.
struct Case {
    const char* name;
    const char* ini;
    std::function<void()> check;
};

TEST_F(SettingsTest, RangesAndReadingRules)
{
    // A number out of range gives the default and is not moved to the nearest bound: WrapColumn=80
    // gives 76, CutSize=99 gives 8000. A word in place of a number depends on the key:
    // MaxConnPerServer falls back to 4, but KeptScore becomes 0 although its default is 8888.
    // Flags differ too: 2 counts as true for KeepCopies and as false for HardKill.
    const Case cases[] = {
        {"WrapTooWide", "[Compose]\r\nWrapColumn=80\r\n", [] { EXPECT_EQ(Settings.WrapColumn, 76); }},
        {"WrapLowest", "[Compose]\r\nWrapColumn=65\r\n", [] { EXPECT_EQ(Settings.WrapColumn, 65); }},
        {"QuoteTooHigh", "[Compose]\r\nWarnExcessiveQuote=150\r\n", [] { EXPECT_EQ(Settings.WarnExcessiveQuote, 0); }},
        {"QuoteNegative", "[Compose]\r\nWarnExcessiveQuote=-5\r\n", [] { EXPECT_EQ(Settings.WarnExcessiveQuote, 0); }},
        {"CatchUp7", "[Misc]\r\nCatchUpButton=7\r\n", [] { EXPECT_EQ(Settings.CatchUpButton, 0); }},
        {"Xfer45", "[Misc]\r\nXferTimeOut=45\r\n", [] { EXPECT_EQ(Settings.XferTimeOut, 45000); }},
        {"Xfer2000", "[Misc]\r\nXferTimeOut=2000\r\n", [] { EXPECT_EQ(Settings.XferTimeOut, 30000); }},
        {"FollowupZero", "[Compose]\r\nFollowupPrompt=0\r\n", [] { EXPECT_EQ(Settings.FollowupPrompt, 3); }},
        {"FollowupTwo", "[Compose]\r\nFollowupPrompt=2\r\n", [] { EXPECT_EQ(Settings.FollowupPrompt, 2); }},
        {"SortOnSubject", "[Display]\r\nSortOn= Subject \r\n", [] { EXPECT_EQ(Settings.SortOn, 0); }},
        {"SortOnOther", "[Display]\r\nSortOn=whatever\r\n", [] { EXPECT_EQ(Settings.SortOn, 4); }},
        {"DejaQueryNoM", "[Misc]\r\nDejaQuery=http://x/\r\n",
         [] { EXPECT_EQ(Settings.DejaQuery, TSettings().DejaQuery); }},
        {"DejaQueryM", "[Misc]\r\nDejaQuery=http://x/?%m\r\n", [] { EXPECT_EQ(Settings.DejaQuery, "http://x/?%m"); }},
        {"Clock24NoKey", "[Display]\r\nUse24hrClock=1\r\n", [] { EXPECT_EQ(Settings.DateFmtDay, "hh:nn"); }},
        {"Clock24Key", "[Display]\r\nUse24hrClock=1\r\nDateFmtDay=h:nn a/p\r\n",
         [] { EXPECT_EQ(Settings.DateFmtDay, "h:nn a/p"); }},
        {"VisibleHeaders", "[Display]\r\nVisibleHeaders=Subject, X-Foo\r\n",
         [] { EXPECT_EQ(Settings.VisibleHeaderList, (std::vector<std::string>{"subject", "x-foo"})); }},
        {"MaxConnWord", "[Misc]\r\nMaxConnPerServer=many\r\n", [] { EXPECT_EQ(Settings.MaxConnPerServer, 4); }},
        {"KeptScoreWord", "[Misc]\r\nKeptScore=high\r\n", [] { EXPECT_EQ(Settings.KeptScore, 0); }},
        {"KeepCopiesTwoDirect", "[Compose]\r\nKeepCopies=2\r\n", [] { EXPECT_TRUE(Settings.KeepCopies); }},
        {"HardKillTwoBag", "[Misc]\r\nHardKill=2\r\n", [] { EXPECT_FALSE(Settings.HardKill); }},
        {"StorageExp60", "[Misc]\r\nStorageExp=60\r\n", [] { EXPECT_EQ(Settings.StorageExp, 60); }},
        {"BadQuoteRegex", "[Misc]\r\nQuoteRegex=([\r\n",
         [] { EXPECT_EQ(Settings.QuoteRegex, TSettings().QuoteRegex); EXPECT_TRUE(QuoteRegex->IsCompiled()); }},
        {"FQDNTrimmed", "[Compose]\r\nFQDN=  example.org \r\n", [] { EXPECT_EQ(Settings.FQDN, "example.org"); }},
        {"SaveDirSlash", "[Misc]\r\nDecodeDir=/tmp/x\r\n", [] {
             EXPECT_EQ(Settings.DecodeDir, "/tmp/x/");
             // SaveDir is not in the file, so it follows DecodeDir, with the slash that loading
             // added.
             EXPECT_EQ(Settings.SaveDir, "/tmp/x/");
         }},
        {"TZOverride", "[Misc]\r\nTZ=100\r\n", [] {
             EXPECT_TRUE(Settings.TZFromSettings);
             // The setting counts 100 for an hour, so a day is 2400 and TZ=100 is 1/24 of a day.
             EXPECT_DOUBLE_EQ(LocalOffsetDays(NowUtc()), 100 / 2400.0);
         }},
        {"TZWord", "[Misc]\r\nTZ=abc\r\n", [] { EXPECT_EQ(Settings.TZ, 0); }},
        {"Popups", "[Popups]\r\nViewer=acaMail\r\n", [] { EXPECT_EQ(Settings.Viewer, "acaMail"); }},
        {"PasswordKeyDefault", "", [] { EXPECT_EQ(PasswordKey, kDefaultPasswordKey); }},
        {"PasswordKeySet", "[Misc]\r\nPasswordKey=$1234\r\n", [] { EXPECT_EQ(PasswordKey, 0x1234); }},
        {"PasswordKeyTooBig", "[Misc]\r\nPasswordKey=70000\r\n", [] { EXPECT_EQ(PasswordKey, kDefaultPasswordKey); }},
        {"CutSizeLow", "[Compose]\r\nCutSize=99\r\n", [] { EXPECT_EQ(Settings.CutSize, 8000); }},
        {"ComposeWordIsDefault", "[Compose]\r\nPasteIndent=wide\r\n", [] { EXPECT_EQ(Settings.PasteIndent, 8); }},
        {"ResumeDelayLow", "[Misc]\r\nAutoResumeDelay=4\r\n", [] { EXPECT_EQ(Settings.AutoResumeDelay, 20); }},
        {"IntervalHigh", "[Misc]\r\nUpdateCountInterval=1801\r\n", [] { EXPECT_EQ(Settings.UpdateCountInterval, 30); }},
        {"IntervalOff", "[Misc]\r\nUpdateCountInterval=0\r\n", [] { EXPECT_EQ(Settings.UpdateCountInterval, 0); }},
        {"StorageExpHigh", "[Misc]\r\nStorageExp=91\r\n", [] { EXPECT_EQ(Settings.StorageExp, 7); }},
        {"SortOrderZero", "[Display]\r\nSortOrder=0\r\n", [] { EXPECT_EQ(Settings.SortOrder, 1); }},
        {"SortOrderDown", "[Display]\r\nSortOrder=-1\r\n", [] { EXPECT_EQ(Settings.SortOrder, -1); }},
        {"ColourBGR", "[Display]\r\nHighLightColor=$0000FF\r\n", [] { EXPECT_EQ(Settings.HighLightColor, 0xFFu); }},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, since all of them share the same loop.
        SCOPED_TRACE(c.name);
        Load(c.ini);
        c.check();
    }
}

TEST_F(SettingsTest, NoSystemZoneUsesTheSetting)
{
    Load("", false);
    EXPECT_TRUE(Settings.TZFromSettings);
    // No TZ key is given, so this is the default: eight hours behind UTC, or -1/3 of a day.
    EXPECT_EQ(Settings.TZ, -800);
    EXPECT_DOUBLE_EQ(Settings.TZDays, -800 / 2400.0);
}

TEST_F(SettingsTest, BadDateFormatIsReportedAndKept)
{
    Load("[Display]\r\nDateFmtWeek=ddd \"unterminated\r\n");
    // The quote is never closed, so the text from the file is not taken and exactly one error is
    // shown.
    EXPECT_EQ(Settings.DateFmtWeek, "ddd dd");
    EXPECT_EQ(boxes_.Errors().size(), 1u);
}

// Ranges as the file stores them; a sort direction is never 0.
bool Accepts(const TSettingKey& k, int64_t v)
{
    // Both bounds belong to the range. A range from -1 to 1 would let 0 through, hence the extra
    // test for directions.
    return v >= k.Min && v <= k.Max && !(k.Rule == TSettingRule::Direction && v == 0);
}

TEST_F(SettingsTest, EveryKeyOfTheTableIsWhole)
{
    Load("");
    // Keyed by section and lower-case name: the same key may stand in two sections, but two
    // spellings that differ only in case count as a repeat.
    std::set<std::pair<TSettingSection, std::string>> seen;
    for (const TSettingKey& k : SettingKeys()) {
        SCOPED_TRACE(k.Key);
        std::string lower = k.Key;
        for (char& c : lower)
            c = char(std::tolower(uint8_t(c)));
        EXPECT_TRUE(seen.insert({k.Section, lower}).second) << "twice in its section";
        // Each comparison adds 0 or 1, so the sum is 1 only when a single member pointer is set;
        // the switch then checks that it is the one its type needs.
        const int fields = (k.Text != nullptr) + (k.Flag != nullptr) + (k.Number != nullptr) + (k.Cardinal != nullptr);
        EXPECT_EQ(fields, 1);
        switch (k.Type) {
        case TSettingType::Text: {
            EXPECT_NE(k.Text, nullptr);
            std::string def = k.DefaultText;
            if (k.Rule == TSettingRule::Pattern) {
                ASSERT_NE(k.Compiled, nullptr);
                // A pattern that does not compile is replaced by the default on loading, as
                // BadQuoteRegex shows, so the default itself must compile.
                TPerlre re(true, 0);
                EXPECT_NO_THROW(re.Compile(def));
            }
            if (k.Rule == TSettingRule::DateFormat || k.Rule == TSettingRule::DateFormatAmPm)
                EXPECT_NO_THROW(FormatDateTime(def, NowLocal()));
            // A query without %m is refused on loading, so a default without it would break the
            // table's own rule.
            if (k.Rule == TSettingRule::NeedsMessageId)
                EXPECT_NE(def.find("%m"), std::string::npos);
            break;
        }
        case TSettingType::Flag:
            EXPECT_NE(k.Flag, nullptr);
            EXPECT_TRUE(k.Default == 0 || k.Default == 1);
            break;
        case TSettingType::Number:
            EXPECT_NE(k.Number, nullptr);
            EXPECT_TRUE(Accepts(k, k.Default)) << k.Default << " outside " << k.Min << ".." << k.Max;
            // The member is an int32_t while the table holds wider numbers, so both bounds have to
            // fit.
            EXPECT_GE(k.Min, INT32_MIN);
            EXPECT_LE(k.Max, INT32_MAX);
            break;
        case TSettingType::Cardinal:
            EXPECT_NE(k.Cardinal, nullptr);
            EXPECT_TRUE(Accepts(k, k.Default)) << k.Default << " outside " << k.Min << ".." << k.Max;
            break;
        }
    }
}

// A value of every key that differs from its default and is accepted.
TSettings ChangedEverywhere(const std::string& dir)
{
    TSettings s;
    // TZ is written only when this is set; without it the key would not come back from the file.
    s.TZFromSettings = true;
    for (const TSettingKey& k : SettingKeys()) {
        const std::string key = k.Key;
        switch (k.Type) {
        case TSettingType::Text:
            // Each text carries its key's name, so two text keys that get mixed up show as a
            // difference. The values also keep the rules of loading: folders end with a slash, as
            // one would be added, and date formats put the name in quotes so that its letters are
            // not read as format codes.
            switch (k.Rule) {
            case TSettingRule::NeedsMessageId: s.*k.Text = "http://x.example/?" + key + "=%m"; break;
            case TSettingRule::DataFolder:
            case TSettingRule::SaveFolder: s.*k.Text = dir + key + "/"; break;
            case TSettingRule::Pattern: s.*k.Text = "^" + key + "\\s"; break;
            case TSettingRule::DateFormat:
            case TSettingRule::DateFormatAmPm: s.*k.Text = "yyyy-mm-dd '" + key + "'"; break;
            default: s.*k.Text = "value of " + key; break;
            }
            break;
        case TSettingType::Flag: s.*k.Flag = k.Default == 0; break;
        case TSettingType::Number: {
            // Tries the default plus 7. For WrapColumn that is 83, too wide, so Max is taken, or
            // Min where the default already is Max.
            int64_t v = k.Default + 7;
            if (!Accepts(k, v))
                v = k.Max != k.Default ? k.Max : k.Min;
            // A direction is turned round instead, so 1 becomes -1; Max or Min could have landed
            // on the default or on an unwanted value.
            if (k.Rule == TSettingRule::Direction)
                v = -k.Default;
            // The table counts such keys in seconds and the member in milliseconds: 30 + 7 is
            // stored as 37000.
            s.*k.Number = int32_t(k.Rule == TSettingRule::Seconds ? v * 1000 : v);
            break;
        }
        // XOR with a mask other than zero cannot give back the default.
        case TSettingType::Cardinal: s.*k.Cardinal = uint32_t(k.Default ^ 0x123); break;
        }
    }
    return s;
}

TEST_F(SettingsTest, AWriteThenALoadGivesBackEveryKey)
{
    Load("");
    const TSettings want = ChangedEverywhere(dir_.Path());
    {
        IniFile dovra(DataDir + "Dovra.ini");
        // The values are spread over Dovra.ini and the two bags, so all three are passed. The
        // inner block ends the life of dovra before the bags are saved and the files are read
        // again.
        WriteSettingKeys(want, dovra, *MiscBag, *DisplayBag);
    }
    // Start loads from the files, so the bags have to be saved before it.
    MiscBag->Save(true);
    DisplayBag->Save(true);
    Start();
    EXPECT_TRUE(boxes_.Shown.empty());
    for (const TSettingKey& k : SettingKeys()) {
        SCOPED_TRACE(k.Key);
        switch (k.Type) {
        case TSettingType::Text:
            // Guards the comparison below: a value equal to the default would seem to come back
            // even if it had never been written.
            EXPECT_NE(want.*k.Text, TSettings().*k.Text);
            EXPECT_EQ(Settings.*k.Text, want.*k.Text);
            break;
        case TSettingType::Flag:
            EXPECT_NE(want.*k.Flag, TSettings().*k.Flag);
            EXPECT_EQ(Settings.*k.Flag, want.*k.Flag);
            break;
        case TSettingType::Number:
            EXPECT_NE(want.*k.Number, TSettings().*k.Number);
            EXPECT_EQ(Settings.*k.Number, want.*k.Number);
            break;
        case TSettingType::Cardinal:
            EXPECT_NE(want.*k.Cardinal, TSettings().*k.Cardinal);
            EXPECT_EQ(Settings.*k.Cardinal, want.*k.Cardinal);
            break;
        }
    }
    EXPECT_TRUE(Settings.TZFromSettings);
    // The key is also kept in a global outside Settings, which loading has to set as well.
    EXPECT_EQ(PasswordKey, want.PasswordKey);

    // Without its own offset, TZ is not written: the system's rules go on.
    TSettings zone = want;
    zone.TZFromSettings = false;
    // Clears what the first write left behind, so a TZ found in the bag could come only from the
    // second.
    dir_.Write("Dovra.ini", "");
    Start();
    {
        IniFile dovra(DataDir + "Dovra.ini");
        WriteSettingKeys(zone, dovra, *MiscBag, *DisplayBag);
    }
    EXPECT_FALSE(MiscBag->Exists("TZ"));
}

TEST(SortOnFromName, Table)
{
    // Blanks round the name and its case do not count. The name "none" has its own number, -1,
    // apart from the -999 for an empty name.
    EXPECT_EQ(SortOnFromName(" Subject "), 0);
    EXPECT_EQ(SortOnFromName("NO"), 6);
    EXPECT_EQ(SortOnFromName("none"), -1);
    EXPECT_EQ(SortOnFromName(""), -999);
}

TEST(LocalTime, FollowsTheZoneRulesOfEachDate)
{
    // Settings is left over from whichever test ran before; an offset of its own there would hide
    // the zone rules tested here.
    Settings = TSettings();
    Settings.TZFromSettings = false;
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // Winter and summer dates get their own offsets.
    double winter = EncodeDate(2026, 1, 15) + EncodeTime(12, 0, 0, 0);
    double summer = EncodeDate(2026, 7, 15) + EncodeTime(12, 0, 0, 0);
    // Offsets are fractions of a day, so times 24 gives hours.
    double w = LocalOffsetDays(winter) * 24, s = LocalOffsetDays(summer) * 24;
    // When the zone name cannot be looked up, the C library falls back to UTC and both offsets are
    // 0; Berlin is never at 0 on either date, so this means the data is absent.
    if (std::fabs(w) < 1e-9 && std::fabs(s) < 1e-9)
        GTEST_SKIP() << "no zone database here";
    EXPECT_NEAR(w, 1.0, 1e-9);
    EXPECT_NEAR(s, 2.0, 1e-9);
    // Noon UTC becomes 14:00 in Berlin and has to come back as noon, within rounding.
    EXPECT_NEAR(LocalToUtc(UtcToLocal(summer)), summer, 1e-9);
    ::unsetenv("TZ");
}

} // namespace
