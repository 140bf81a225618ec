// Rules written into score.ini: text from outside stays on its line and
// still matches itself when read back, expiry dates are ISO, the rule goes
// into the right place, and the old file is kept as the backup.
#include "scoring/ScoreRuleFile.h"

#include "model/Perlre.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/Exceptions.h"
#include "scoring/ScoreEval.h"
#include "scoring/ScoreFile.h"
#include "tests/scoring/ScoringFixture.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Tests how rules are written to score.ini, partly by loading the result again with LoadScoreFile.
// Text is first made fit for one line by ScoreLinePattern or ScoreLiteral and dates by
// FormatExpiryDate. InsertScoreRule is then tried on strings alone, and AddScoreRule on files,
// where the backup and the read error come in.
TEST(ScoreRuleFile, PatternsStayOnTheirLine)
{
    struct Case {
        std::string text, line;
    };
    // Control characters become \x and two hex digits wherever they stand, blanks only at the
    // ends, where the reader would lose them or they would go unseen. In "a\" plus LF the
    // backslash already escapes the LF and is reused, giving "a\x0a". In "a\\" plus LF the two
    // backslashes are a pair of their own, so a third is added.
    const Case cases[] = {
        {"plain", "plain"},
        {"a\r\nb", "a\\x0d\\x0ab"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"  lead", "\\x20\\x20lead"},
        {"trail\t ", "trail\\x09\\x20"},
        {"in ner", "in ner"},
        // An escaped control character or blank keeps one backslash.
        {"a\\\n", "a\\x0a"},
        {"a\\\\\n", "a\\\\\\x0a"},
        {"end\\ ", "end\\x20"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScoreLinePattern(c.text), c.line) << c.text;
    // ScoreLiteral also escapes the regex characters, so the text matches itself and not as a
    // pattern.
    EXPECT_EQ(ScoreLiteral("Foo (bar)"), "Foo \\(bar\\)");
    EXPECT_EQ(ScoreLiteral(" [x]\n"), "\\x20\\[x\\]\\x0a");
}

TEST(ScoreRuleFile, HostileTextReadsBackAsItself)
{
    // SharedRegex is a global that outlives a test, so it is made only if no earlier test did so.
    if (!SharedRegex)
        InitRegex();
    TTempDir dir;
    TFakeBoxes boxes;
    // Has a blank at the start and a tab at the end, line breaks around a section line and a score
    // line, and "\D", which means something else in a regex.
    const std::string hostile = " Re: [x]\r\n[evil]\r\nScore: =9999 % \\D\t";
    dir.Write("score.ini", "[.*]\r\nScore: 50\r\nSubject= " + ScoreLiteral(hostile) + "\r\n");
    TScoreSectionList list;
    ASSERT_TRUE(LoadScoreFile(list, dir.File("score.ini")));
    // With the line breaks written raw, "[evil]" would have opened a second section.
    ASSERT_EQ(list.Count(), 1u);
    TSelectedSections selected;
    SelectSections("alt.test", list, selected);
    TScoreFields fields;
    fields.Subject = hostile;
    // 50, not 9999: the score line inside the subject was read as text. The shorter subject below
    // scores 0, so the pattern needs the whole text.
    EXPECT_EQ(GetScore(selected, fields), 50);
    fields.Subject = "Re: [x]";
    EXPECT_EQ(GetScore(selected, fields), 0);
    EXPECT_TRUE(boxes.Errors().empty());
}

TEST(ScoreRuleFile, ExpiryDatesAreIsoAndReadBack)
{
    // The fraction .75 is six in the evening; the time is cut off, not rounded up to the next day.
    EXPECT_EQ(FormatExpiryDate(EncodeDate(2024, 4, 14) + 0.75), "2024-04-14");
    EXPECT_EQ(FormatExpiryDate(EncodeDate(987, 12, 1)), "0987-12-01");

    TTempDir dir;
    TFakeBoxes boxes;
    TFixedClock clock(EncodeDate(2024, 3, 15) + 0.5);
    const std::string saved = ShortDateFormat;
    // Month-first on purpose: the written dates must not follow this setting, and the reader must
    // still take them beside a local date such as 03/20/2024.
    ShortDateFormat = "MM/dd/yyyy";
    Settings.ExpiredScoreOpt = 0;
    dir.Write("score.ini", "[.*]\r\nScore: 1\r\n  Expires: " + FormatExpiryDate(EncodeDate(2024, 3, 16)) +
                               "\r\n  Subject: a\r\nScore: 2\r\n  Expires: " +
                               FormatExpiryDate(EncodeDate(2024, 3, 14)) + "\r\n  Subject: b\r\n" +
                               "Score: 3\r\n  Expires: 03/20/2024\r\n  Subject: c\r\n");
    TScoreSectionList list;
    ASSERT_TRUE(LoadScoreFile(list, dir.File("score.ini")));
    ASSERT_EQ(list.Count(), 1u);
    // Today is the 15th, so the rule written with the 14th is gone and those of the 16th and the
    // 20th remain.
    ASSERT_EQ(list[0].Tests.size(), 2u);
    EXPECT_EQ(list[0].Tests[0].Score, 1);
    EXPECT_EQ(list[0].Tests[1].Score, 3);
    EXPECT_TRUE(boxes.Errors().empty());
    ShortDateFormat = saved;
    Settings = TSettings();
}

TEST(ScoreRuleFile, RulesGoIntoTheirSection)
{
    const std::string file = "% head\r\n[^a$]\r\nScore: 1\r\n  Subject: x\r\n\r\n[^b$]\r\nScore: 2\r\n  From: y\r\n";
    const std::string rule = "\r\n    Score: 5\r\n        Lines: 9\r\n\r\n";
    struct Case {
        const char* name;
        std::string section;
        bool isNew;
        std::string expected;
    };
    // A rule goes to the end of its section, just before the next section line, or to the end of
    // the file if the section is the last. A section that is not found is added in front of the
    // rule. With isNew the rule text already starts with the section line, so it is appended as it
    // is.
    const Case cases[] = {
        {"before the next section", "[^a$]", false,
         "% head\r\n[^a$]\r\nScore: 1\r\n  Subject: x\r\n\r\n" + rule + "\r\n[^b$]\r\nScore: 2\r\n  From: y\r\n"},
        {"the last section: at the end", "[^b$]", false, file + rule + "\r\n"},
        {"a section not in the file: added with it", "[^c$]", false,
         file + "\r\n[^c$]\r\n" + rule + "\r\n"},
        {"a new section: at the end", "[^c$]", true, file + "[^c$]" + rule + "\r\n"},
    };
    for (const auto& c : cases) {
        const std::string r = c.isNew ? c.section + rule : rule;
        EXPECT_EQ(InsertScoreRule(file, r, c.section, c.isNew), c.expected) << c.name;
    }
    // Leading blanks before the section line are passed over; the
    // comparison is exact otherwise.
    EXPECT_EQ(InsertScoreRule("  [^a$]\n", rule, "[^a$]", false), "  [^a$]\r\n" + rule + "\r\n");
    // "[^A$]" is another section than "[^a$]", so a new one is added. The lone LF of the old text
    // comes out as CR LF.
    EXPECT_EQ(InsertScoreRule("[^A$]\n", rule, "[^a$]", false), "[^A$]\r\n\r\n[^a$]\r\n" + rule + "\r\n");
}

TEST(ScoreRuleFile, TheOldFileIsKeptAsTheBackup)
{
    TTempDir dir;
    const std::string name = dir.File("score.ini");
    EXPECT_EQ(ScoreBackupName(name), dir.File("score.bak.ini"));
    // The dot of the folder "x.d" is not taken for the start of an extension.
    EXPECT_EQ(ScoreBackupName("/x.d/score"), "/x.d/score.bak.ini");

    // A missing file is made, with no backup.
    AddScoreRule(name, "[^a$]\r\n    Score: 1\r\n        Lines: 2\r\n\r\n", "[^a$]", true);
    EXPECT_EQ(dir.Read("score.ini"), "[^a$]\r\n    Score: 1\r\n        Lines: 2\r\n\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("score.bak.ini")));

    // Read before the second call, which overwrites the file; it must match the backup afterwards.
    const std::string before = dir.Read("score.ini");
    AddScoreRule(name, "\r\n    Score: 2\r\n        Lines: 3\r\n\r\n", "[^a$]", false);
    EXPECT_EQ(dir.Read("score.bak.ini"), before);
    EXPECT_EQ(dir.Read("score.ini"), before + "\r\n    Score: 2\r\n        Lines: 3\r\n\r\n\r\n");

    // A file that cannot be read is reported and left alone.
    std::filesystem::create_directory(dir.File("folder.ini"));
    // Unlike a missing file, which is created, one that exists but cannot be read must throw, or
    // its rules would be replaced by the new one alone.
    EXPECT_THROW(AddScoreRule(dir.File("folder.ini"), "x", "[x]", true), EFileError);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.ini")));
}

} // namespace
