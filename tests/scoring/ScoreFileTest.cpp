// Reading score.ini: its grammar, every load error with its text and line,
// expiry (deleting with a backup, or reporting), the empty-section question.
#include "scoring/ScoreFile.h"

#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/AtomicFile.h"
#include "tests/platform/UnreadableFile.h"
#include "tests/scoring/ScoringFixture.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

// Runs LoadScoreFile on real files in a temporary folder and compares what it leaves in three
// places: the sections in list_, the message boxes caught by boxes_, and the bytes on disk. The
// expiry results also depend on three globals: the clock, ShortDateFormat and Settings. The clock
// stands at noon on 15 March 2024 for the fixture's life; SetUp sets the other two and TearDown
// puts them back. A test that wants another date format or expiry option changes it before its
// first load.
class ScoreFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFormat_ = ShortDateFormat;
        ShortDateFormat = "dd/MM/yyyy";
        // With option 0 the loader deletes expired rules from the file; the tests that set 1
        // expect it to report their lines and leave the file alone.
        Settings.ExpiredScoreOpt = 0;
    }
    void TearDown() override
    {
        ShortDateFormat = savedFormat_;
        Settings = TSettings();
    }
    bool Load(const std::string& text)
    {
        // Each call replaces score.ini but not list_ or boxes_, so a second load in one test also
        // shows whether the loader clears the old rules itself.
        dir_.Write("score.ini", text);
        return LoadScoreFile(list_, dir_.File("score.ini"));
    }
    std::string File() const { return dir_.Read("score.ini"); }

    TTempDir dir_;
    TFakeBoxes boxes_;
    // The constructor registers this object as the global clock and the destructor unregisters it,
    // so it has to live as long as any load that compares expiry dates.
    TFixedClock clock_{EncodeDate(2024, 3, 15) + 0.5};
    TScoreSectionList list_;
    std::string savedFormat_;
};

TEST_F(ScoreFileTest, LoadErrorsNameTheTextAndLine)
{
    struct Case {
        const char* file;
        const char* error;
        // Set for patterns that do not compile: two boxes are then expected, first this one and
        // then the loader's own.
        const char* libraryMessageFirst = nullptr; // the compile error shown before
    };
    const Case cases[] = {
        {"Subject: x\n", "Expecting new score; found \"Subject: x\" at line 1"},
        {"[alt.test\n", "Expecting \"[group_expr]\"; found \"[alt.test\" at line 1"},
        {"[alt.test] \n", "Expecting \"[group_expr]\"; found \"[alt.test] \" at line 1"},
        {"% c\n[]\n", "Expecting \"[group_expr]\"; found \"[]\" at line 2"},
        {"[~]\n", "Expecting \"[group_expr]\"; found \"[~]\" at line 1"},
        // The quote starts where the pattern does, after the "[", blanks and "~".
        {"[a(]\n", "Invalid group expression \"a(]\" at line 1", "Perlre: "},
        {"[~a(b]\n", "Invalid group expression \"a(b]\" at line 1", "Perlre: "},
        {"%\n [  ~x|(]\n", "Invalid group expression \"x|(]\" at line 2", "Perlre: "},
        {"[a]\nScore: x\n", "Expecting score number; found \"x\" at line 2"},
        {"[a]\nScore:\n", "Expecting score number; found \"\" at line 2"},
        {"[a]\nScore: - 5\n", "Expecting score number; found \"- 5\" at line 2"},
        {"[a]\nScore:: = 2147483648\n",
         "Expecting score number; found \"2147483648\" at line 2"},
        {"[a]\nScore: -2147483649\n",
         "Expecting score number; found \"-2147483649\" at line 2"},
        {"Score: 5\nSubject: x\n", "Expecting new section; found \"Subject: x\" at line 2"},
        {"[a]\nScore: 5\nExpires: 32/01/2030\n",
         "Invalid expiration date \"32/01/2030\" at line 3"},
        {"[a]\nScore: 5\n  Expires:   soon\n", "Invalid expiration date \"soon\" at line 3"},
        {"[a]\nScore: 5\nSubject\n", "Invalid test expression \"Subject\" at line 3"},
        {"[a]\nScore: 5\nSubject:   \n", "Invalid test expression \"Subject:   \" at line 3"},
        {"[a]\nScore: 5\nLines: many\n", "Invalid test expression \"Lines: many\" at line 3"},
        {"[a]\nScore: 5\nBody: x\n", "Invalid test expression \"Body: x\" at line 3"},
        {"[a]\nScore: 5\n~ From: (x\n", "Invalid test expression \"~ From: (x\" at line 3",
         "Perlre: "},
        {"[a]\nSubject: x\n", "Expecting new score; found \"Subject: x\" at line 2"},
        {"[a]\nScore: 5\nSubject: x\n[b]\nFrom: y\n",
         "Expecting new score; found \"From: y\" at line 5"},
        {"[a]\nScore: 5\nSubject: x\naction: play x.wav\n",
         "Invalid test expression \"action: play x.wav\" at line 4"},
        {"   [a]\r\n\tScore: 1\r\n  \tFoo: x\r\n", "Invalid test expression \"Foo: x\" at line 3"},
        {"[a]\rScore: 1\rFoo: x\r", "Invalid test expression \"Foo: x\" at line 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The fixture serves the whole table, so boxes left from the row before would spoil the
        // count below.
        boxes_.Shown.clear();
        EXPECT_FALSE(Load(c.file));
        EXPECT_EQ(list_.Count(), 0u);
        auto errors = boxes_.Errors();
        // Must stop here on a wrong count, since errors[0] and back() are undefined on an empty
        // vector.
        ASSERT_EQ(errors.size(), c.libraryMessageFirst ? 2u : 1u);
        if (c.libraryMessageFirst) {
            // rfind with position 0 can match only at the very start, so this is a prefix test;
            // the rest of the library's wording is left open.
            EXPECT_EQ(errors[0].rfind(c.libraryMessageFirst, 0), 0u) << errors[0];
        }
        EXPECT_EQ(errors.back(), c.error);
        EXPECT_EQ(File(), c.file); // never changed by a failed load
    }
}

TEST_F(ScoreFileTest, AFailedLoadLeavesNothingForTheNext)
{
    EXPECT_FALSE(Load("[a]\nScore: 1\nSubject: x\n[b]\nScore: 2\nBogus\n"));
    EXPECT_EQ(list_.Count(), 0u);
    EXPECT_TRUE(Load("[a]\nScore: 1\nSubject: x\n[b]\nScore: 2\nFrom: y\n"));
    ASSERT_EQ(list_.Count(), 2u);
    // One test, not two: the half-read "Score: 2" of the failed load did not carry over into this
    // one.
    EXPECT_EQ(list_[1].Tests.size(), 1u);
}

TEST_F(ScoreFileTest, MissingFileGivesNoRulesAndNoMessage)
{
    // A section is put in beforehand, so a count of 0 afterwards proves that the list is cleared
    // even when there is no file to read.
    list_.Items.push_back(std::make_unique<TScoreSection>());
    EXPECT_FALSE(LoadScoreFile(list_, dir_.File("none.ini")));
    EXPECT_EQ(list_.Count(), 0u);
    EXPECT_TRUE(boxes_.Shown.empty());
}

// A score file that is there but cannot be read loads no rules and says
// which file; it is not taken for a missing one, and nothing is written.
TEST_F(ScoreFileTest, UnreadableFileIsReportedAndLeftAlone)
{
    // The rule expired long ago, so a load that did manage to read the file would rewrite it and
    // make a backup; the last two checks would show that.
    const std::string text = "[a]\nScore: 1\nExpires: 01/01/2000\nSubject: x\n";
    const std::string path = dir_.File("score.ini");
    dir_.Write("score.ini", text);
    {
        // The lock lives only to the closing brace, before File() reads the text back.
        TUnreadableFile locked(dir_.Path(), path);
        EXPECT_EQ(locked.Run([&] {
            // A fake of its own takes this load's message, so that boxes_ holds nothing but the
            // folder's error further down. The result tells the failures apart: 1 means that the
            // load succeeded or left rules, 2 that the message was not a single one naming the
            // path.
            TFakeBoxes boxes;
            if (LoadScoreFile(list_, path) || list_.Count() != 0)
                return 1;
            return boxes.Errors().size() == 1 && boxes.Errors()[0].find(path) != std::string::npos ? 0 : 2;
        }),
                  0);
    }
    // A folder under the file's name is the second way to exist and yet be unreadable; unlike a
    // missing file it has to give an error.
    ASSERT_EQ(::mkdir(dir_.File("folder.ini").c_str(), 0700), 0);
    EXPECT_FALSE(LoadScoreFile(list_, dir_.File("folder.ini")));
    EXPECT_EQ(list_.Count(), 0u);
    const auto errors = boxes_.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(dir_.File("folder.ini")), std::string::npos) << errors[0];
    EXPECT_EQ(File(), text);
    EXPECT_FALSE(FileExists(dir_.File("score.bak.ini")));
}

TEST_F(ScoreFileTest, GrammarOfSectionsRulesAndTests)
{
    // Keywords are matched in either case, and the blanks before them are skipped. In "score:: =+7
    // and a remark" the doubled colon and the "=" give the two flags, the plus sign is accepted,
    // and the text behind the number is ignored.
    ASSERT_TRUE(Load("% a comment\n"
                     "\n"
                     "[~^alt\\.binaries\\.]\n"
                     "Score: -100\n"
                     "Expires: 31/12/2030\n"
                     "From: spammer\n"
                     "~Lines: 2\n"
                     "  [ alt.test ]\n"
                     "score:: =+7 and a remark\n"
                     "  Subject= Foo\n"
                     "  ~  message-id:<a@b>\n"
                     "Score: 1\n"          // no tests: dropped
                     "Score: 2\n"          // followed by a Score: line: dropped
                     "Score: 3\n"
                     "XRef:  misc.test\n"
                     "REFERENCES: <x@y>\n"
                     "[c]\n"));
    EXPECT_TRUE(boxes_.Shown.empty());
    ASSERT_EQ(list_.Count(), 3u);

    const TScoreSection& s0 = list_[0];
    EXPECT_EQ(s0.Expression, "^alt\\.binaries\\.");
    EXPECT_EQ(s0.Invert, 1);
    EXPECT_EQ(s0.Regex->Pattern(), s0.Expression);
    ASSERT_EQ(s0.Tests.size(), 1u);
    const TScoreTest& r0 = s0.Tests[0];
    EXPECT_EQ(r0.Score, -100);
    EXPECT_EQ(r0.Flags, 0);
    // The Expires line adds no field: only From and Lines are conditions to be met.
    ASSERT_EQ(r0.Fields.size(), 2u);
    EXPECT_EQ(r0.Fields[0].Key, skFrom);
    EXPECT_EQ(r0.Fields[0].Regex->Pattern(), "spammer");
    EXPECT_EQ(r0.Fields[0].Invert, 0);
    EXPECT_EQ(r0.Fields[1].Key, skLines);
    // Lines is compared as a number, so it fills Limit and leaves Regex null; code that walks the
    // fields must look at Key before it uses Regex.
    EXPECT_EQ(r0.Fields[1].Limit, 2);
    EXPECT_EQ(r0.Fields[1].Invert, 1);
    EXPECT_EQ(r0.Fields[1].Regex, nullptr);

    // The blanks before "]" belong to the pattern; the leading one too.
    const TScoreSection& s1 = list_[1];
    // "[ alt.test ]" loses the blank after the bracket but keeps the one before "]", which then
    // has to match like any other character.
    EXPECT_EQ(s1.Expression, "alt.test ");
    EXPECT_EQ(s1.Invert, 0);
    // Of the four score lines in this section only +7 and 3 have tests of their own, so only these
    // two become rules.
    ASSERT_EQ(s1.Tests.size(), 2u);
    const TScoreTest& r1 = s1.Tests[0];
    EXPECT_EQ(r1.Score, 7);
    EXPECT_EQ(r1.Flags, tfOr | tfAbsolute);
    ASSERT_EQ(r1.Fields.size(), 2u);
    EXPECT_EQ(r1.Fields[0].Key, skSubject);
    EXPECT_EQ(r1.Fields[0].Regex->Pattern(), "Foo");
    EXPECT_EQ(r1.Fields[0].Regex->Options & PCRE_CASELESS, 0); // "=" is case-sensitive
    EXPECT_EQ(r1.Fields[1].Key, skMessageId);
    EXPECT_EQ(r1.Fields[1].Invert, 1);
    EXPECT_EQ(r1.Fields[1].Regex->Pattern(), "<a@b>");
    // A colon after the keyword makes the pattern ignore case, in contrast to the "=" of the field
    // before.
    EXPECT_NE(r1.Fields[1].Regex->Options & PCRE_CASELESS, 0);
    const TScoreTest& r2 = s1.Tests[1];
    EXPECT_EQ(r2.Score, 3);
    ASSERT_EQ(r2.Fields.size(), 2u);
    EXPECT_EQ(r2.Fields[0].Key, skXRef);
    EXPECT_EQ(r2.Fields[0].Regex->Pattern(), "misc.test");
    EXPECT_EQ(r2.Fields[1].Key, skReferences);

    EXPECT_TRUE(list_[2].Tests.empty()); // an empty section is kept
}

TEST_F(ScoreFileTest, SoundOfARuleIsCheckedOnceAtLoad)
{
    // Four bytes are no playable sound, yet the first rule accepts the file: the load looks for
    // the file and does not judge its content.
    dir_.Write("ding.wav", "RIFF");
    std::string there = dir_.File("ding.wav");
    // The first rule shows that keyword and command ignore case and that blanks around the name
    // are trimmed. The second names a missing file: the rule stays, only its sound is off. "beep"
    // and "player" are not the command "play", so they set no sound file, and neither is an error.
    ASSERT_TRUE(Load("[a]\n"
                     "Score: 1\nACTION:  PLAY   " + there + "  \nSubject: x\n"
                     "Score: 2\naction: play " + dir_.File("gone.wav") + "\nSubject: x\n"
                     "Score: 3\naction: beep " + there + "\nSubject: x\n"
                     "Score: 4\naction: player " + there + "\nSubject: x\n"));
    ASSERT_EQ(list_[0].Tests.size(), 4u);
    EXPECT_EQ(list_[0].Tests[0].PlaySound, 1);
    EXPECT_EQ(list_[0].Tests[0].SoundFile, there);
    EXPECT_EQ(list_[0].Tests[1].PlaySound, 0);
    EXPECT_EQ(list_[0].Tests[2].SoundFile, "");
    EXPECT_EQ(list_[0].Tests[3].SoundFile, "");
}

// A file as the add-score dialog grows it: section lines, then rules each
// with its generated comment and an empty line above.
std::string DialogFile(const char* firstExpiry, const char* secondExpiry)
{
    return CrLf({"[^alt\\.test$]",
                 "",
                 "    % generated by Dovra on Fri 01 Mar 2024 10:00:00",
                 "    Score: 100",
                 (std::string("        Expires: ") + firstExpiry).c_str(),
                 "        Subject: Foo \\(bar\\)",
                 "",
                 "",
                 "    % generated by Dovra on Fri 01 Mar 2024 10:05:00",
                 "    Score:: -9999",
                 (std::string("        Expires: ") + secondExpiry).c_str(),
                 "        References: <m1@host>",
                 "        Message-ID: <m2@host>",
                 "",
                 ""});
}

TEST_F(ScoreFileTest, ExpiredRulesDeletedOrReported)
{
    struct Case {
        const char* name;
        int opt;
        const char* first;
        const char* second;
        size_t rulesLoaded;
        bool rewritten;
        std::vector<std::string> dialogs;
    };
    // Today is 15 March, so a rule dated 15/03 is already expired and one dated 16/03 is not. ISO
    // dates are understood beside the configured day-first format. In the last row both rules are
    // expired: neither is loaded, though the file keeps them.
    const Case cases[] = {
        {"none expired", 0, "16/03/2024", "2024-04-01", 2, false, {}},
        {"expiry today counts", 0, "15/03/2024", "2024-04-01", 1, true, {}},
        {"an ISO date expires too", 0, "16/03/2024", "2024-03-14", 1, true, {}},
        {"reported, not deleted", 1, "15/03/2024", "2024-01-01", 0, false,
         {"Expired scores on lines: 5,11"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings.ExpiredScoreOpt = c.opt;
        boxes_.Shown.clear();
        boxes_.Answers = {mrNo};
        // Removes the backup of the row before, which would otherwise pass for one made by this
        // load; in the first row there is none and the call simply fails.
        std::remove(dir_.File("score.bak.ini").c_str());
        std::string before = DialogFile(c.first, c.second);
        ASSERT_TRUE(Load(before));
        ASSERT_EQ(list_.Count(), 1u);
        EXPECT_EQ(list_[0].Tests.size(), c.rulesLoaded);
        EXPECT_EQ(boxes_.Errors().size(), 0u);
        EXPECT_EQ(boxes_.Dialogs(), c.dialogs);
        EXPECT_EQ(FileExists(dir_.File("score.bak.ini")), c.rewritten);
        // The original text must survive somewhere: in the backup if the file was rewritten, else
        // in the file itself.
        EXPECT_EQ(c.rewritten ? dir_.Read("score.bak.ini") : File(), before);
    }
}

TEST_F(ScoreFileTest, ExpiredRuleGoesWithItsCommentAndTheEmptyLinesAbove)
{
    // Only the second rule is expired, by one day, so the section keeps a rule and no question is
    // due.
    ASSERT_TRUE(Load(DialogFile("16/03/2024", "14/03/2024")));
    EXPECT_EQ(File(), CrLf({"[^alt\\.test$]",
                            "",
                            "    % generated by Dovra on Fri 01 Mar 2024 10:00:00",
                            "    Score: 100",
                            "        Expires: 16/03/2024",
                            "        Subject: Foo \\(bar\\)",
                            "",
                            ""}));
    // The first rule expires the next day, with its comment and the empty
    // line above; the section is now empty and the user keeps it.
    clock_.Now += 1;
    boxes_.Answers = {mrNo};
    // Loads what the first pass wrote, so a rewritten file is shown to be valid input again.
    ASSERT_TRUE(Load(File()));
    EXPECT_EQ(File(), CrLf({"[^alt\\.test$]", "", ""}));
    // boxes_ was not cleared between the loads, so a single dialog also proves that the first load
    // asked nothing.
    EXPECT_EQ(boxes_.Dialogs(),
              std::vector<std::string>{"Score section [^alt\\.test$] is now empty.\r\n"
                                       "Do you want to remove it?"});
    ASSERT_EQ(list_.Count(), 1u);
    EXPECT_TRUE(list_[0].Tests.empty());
}

TEST_F(ScoreFileTest, EmptiedSectionRemovedOnYes)
{
    // [gone] has one rule, which expired in 2020, so deleting it empties the section and brings up
    // the question answered with yes.
    std::string file = CrLf({"[keep]", "Score: 1", "Subject: a", "", "", "[gone]", "Score: 2",
                             "Expires: 01/01/2020", "Subject: b", "~Lines: 3", "% note",
                             "[last]", "Score: 3", "From: c"});
    boxes_.Answers = {mrYes};
    ASSERT_TRUE(Load(file));
    ASSERT_EQ(list_.Count(), 2u);
    EXPECT_EQ(list_[0].Expression, "keep");
    EXPECT_EQ(list_[1].Expression, "last");
    // The section line and the empty lines above it go; a comment among the
    // expired rule's lines stays.
    EXPECT_EQ(File(), CrLf({"[keep]", "Score: 1", "Subject: a", "% note", "[last]", "Score: 3",
                            "From: c"}));
    // The backup is the text from before both removals, not a halfway state with the rule gone and
    // the section line still there.
    EXPECT_EQ(dir_.Read("score.bak.ini"), file);
    EXPECT_EQ(boxes_.Dialogs().size(), 1u);
}

TEST_F(ScoreFileTest, NoEmptySectionQuestionWithoutAnExpiredRule)
{
    // [a] is empty from the start. Only a section that loses its last rule to expiry is asked
    // about, or every load would ask again.
    ASSERT_TRUE(Load("[a]\n[b]\nScore: 1\nSubject: x\n"));
    EXPECT_TRUE(boxes_.Shown.empty());
    EXPECT_EQ(list_.Count(), 2u);
}

TEST_F(ScoreFileTest, ExpiryReadInTheConfiguredFormat)
{
    ShortDateFormat = "MM/dd/yyyy";
    Settings.ExpiredScoreOpt = 1;
    ASSERT_TRUE(Load("[a]\nScore: 1\nExpires: 03/16/2024\nSubject: x\n"
                     "Score: 2\nExpires: 03/15/2024\nSubject: y\n"
                     "Score: 3\nExpires: 2024-03-15\nSubject: z\n"));
    ASSERT_EQ(list_[0].Tests.size(), 1u);
    EXPECT_EQ(list_[0].Tests[0].Score, 1);
    EXPECT_EQ(boxes_.Dialogs(), std::vector<std::string>{"Expired scores on lines: 6,9"});
    EXPECT_EQ(boxes_.Errors().size(), 0u);
}

TEST_F(ScoreFileTest, RewriteFailureIsReportedAndTheRulesStillLoad)
{
    // The backup cannot be written where a folder of its name stands: the
    // score file is left as it was.
    ASSERT_EQ(::mkdir(dir_.File("score.bak.ini").c_str(), 0700), 0);
    std::string file = "[a]\nScore: 1\nExpires: 01/01/2020\nSubject: x\nScore: 2\nSubject: y\n";
    // True although the rewrite fails: the rules were read in full, and the expired one is left
    // out of the list even while it remains in the file.
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(list_[0].Tests.size(), 1u);
    EXPECT_EQ(boxes_.Errors().size(), 1u);
    EXPECT_EQ(File(), file);
}

} // namespace
