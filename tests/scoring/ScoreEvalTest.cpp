// Scoring articles: section selection, rule order, OR and AND rules, "~"
// tests, the fast paths against a plain evaluation, sounds, and the dump.
#include "scoring/ScoreEval.h"

#include "scoring/ScoreMatcher.h"

#include "model/Article.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/AtomicFile.h"
#include "tests/scoring/PlainScore.h"
#include "tests/scoring/ScoringFixture.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>

namespace {

// The selection points at sections inside the list, so a test loads first and then selects. sel_
// is declared after list_ and is thus destroyed before it.
class ScoreEvalTest : public ::testing::Test {
protected:
    void Load(const std::string& text)
    {
        dir_.Write("score.ini", text);
        ASSERT_TRUE(LoadScoreFile(list_, dir_.File("score.ini"))) << text;
    }

    TTempDir dir_;
    TFakeBoxes boxes_;
    TFixedClock clock_{EncodeDate(2024, 3, 15) + 0.5};
    TRecordingSound sound_;
    TScoreSectionList list_;
    TSelectedSections sel_;
};

// The cases rely on these defaults: 10 lines, the article's own id m2 and a reference to m1. A
// test passes arguments up to the last field that matters to it.
TScoreFields Article(std::string_view subject, std::string_view name = "Some One",
                     std::string_view address = "one@example.com", int32_t lines = 10,
                     std::string_view id = "<m2@host>", std::string_view refs = "<m1@host>",
                     std::string_view xref = "misc.test:12")
{
    TScoreFields f;
    f.Subject = subject;
    f.FromName = name;
    f.FromAddress = address;
    f.Lines = lines;
    f.MessageId = id;
    f.References = refs;
    f.XRef = xref;
    return f;
}

TEST_F(ScoreEvalTest, RulesInFileOrder)
{
    // A rule with Score:: needs one true test, a rule with Score: needs all of them. A ~ inverts
    // the single test, not the rule: Lines: 100 means more than 100 and is false at exactly 100,
    // so ~Lines: 100 is true there.
    struct Case {
        const char* name;
        const char* file;
        int32_t expected;
        const char* group = "alt.test";
        TScoreFields article = Article("Hello world");
    };
    // Matching rules add to a sum until one decides. A score written with =, or a 9999 or -9999,
    // becomes the result and drops the sum: 10 followed by =50 gives 50, not 60. An empty section
    // ends the scoring too, but keeps the sum, and does so just when the group selects it: [test]
    // fits alt.test, leaving 1, while [^comp] does not, so 1 + 100 = 101.
    const Case cases[] = {
        {"no section selects the group", "[^comp\\.]\nScore: 10\nSubject: hello\n", 0},
        {"additive rules add up", "[alt]\nScore: 10\nSubject: hello\nScore: -5\nSubject: world\n", 5},
        {"a rule that does not match adds nothing",
         "[alt]\nScore: 10\nSubject: hello\nScore: -5\nSubject: nothing\n", 10},
        {"absolute after additive", "[alt]\nScore: 10\nSubject: hello\nScore: =50\nSubject: world\n", 50},
        {"absolute before additive", "[alt]\nScore: =50\nSubject: world\nScore: 10\nSubject: hello\n", 50},
        {"9999 decides though additive",
         "[alt]\nScore: 10\nSubject: hello\nScore: 9999\nSubject: world\nScore: 5\nSubject: o\n", 9999},
        {"-9999 decides", "[alt]\nScore: -9999\nSubject: world\nScore: =5\nSubject: o\n", -9999},
        {"an empty section ends scoring",
         "[alt]\nScore: 1\nSubject: hello\n[test]\n[alt]\nScore: 100\nSubject: hello\n", 1},
        {"an empty section of another group does not",
         "[alt]\nScore: 1\nSubject: hello\n[^comp]\n[alt]\nScore: 100\nSubject: hello\n", 101},
        {"OR: false then true", "[alt]\nScore:: 7\nSubject: nope\nFrom: one\n", 7},
        {"OR: all false", "[alt]\nScore:: 7\nSubject: nope\nFrom: nobody\n", 0},
        {"AND: true then false", "[alt]\nScore: 7\nSubject: hello\nFrom: nobody\n", 0},
        {"AND: all true", "[alt]\nScore: 7\nSubject: hello\nFrom: one\n", 7},
        {"~ inverts a test", "[alt]\nScore: 7\n~Subject: nope\n~ From: nobody\n", 7},
        {"~ inverts a true test", "[alt]\nScore: 7\n~Subject: hello\n", 0},
        {"From falls back to the address", "[alt]\nScore: 3\nFrom: example\\.com\n", 3,
         "alt.test", Article("x", "Some One", "one@example.com")},
        {"From matches the name", "[alt]\nScore: 3\nFrom: ^some\n", 3},
        {"Lines: more than the limit", "[alt]\nScore: 3\nLines: 100\n", 3, "alt.test",
         Article("x", "n", "a", 101)},
        {"Lines: not at the limit", "[alt]\nScore: 3\nLines: 100\n", 0, "alt.test",
         Article("x", "n", "a", 100)},
        {"~Lines: at the limit", "[alt]\nScore: 3\n~Lines: 100\n", 3, "alt.test",
         Article("x", "n", "a", 100)},
        {"caseless with a colon", "[alt]\nScore: 3\nSubject: HELLO\n", 3},
        {"case-sensitive with =", "[alt]\nScore: 3\nSubject= HELLO\n", 0},
        {"case-sensitive match", "[alt]\nScore: 3\nSubject= Hello\n", 3},
        {"an inverted section applies to other groups", "[~^comp\\.]\nScore: 3\nSubject: o\n", 3},
        {"an inverted section skips its own", "[~^alt\\.]\nScore: 3\nSubject: o\n", 0},
        {"group patterns are caseless", "[^ALT\\.TEST$]\nScore: 3\nSubject: o\n", 3},
        {"a blank before ] is part of the pattern", "[alt.test ]\nScore: 3\nSubject: o\n", 0},
        {"Message-ID literal", "[alt]\nScore: 3\nMessage-ID: <m2@host>\n", 3},
        {"References literal, other letter case", "[alt]\nScore: 3\nReferences: <M1@HOST>\n", 3},
        {"References literal, case-sensitive", "[alt]\nScore: 3\nReferences= <M1@HOST>\n", 0},
        {"XRef", "[alt]\nScore: 3\nXRef: misc\\.test\n", 3},
        {"sums clamp high",
         "[alt]\nScore: 2147483647\nSubject: hello\nScore: 2147483647\nSubject: world\n",
         std::numeric_limits<int32_t>::max()},
        {"sums clamp low",
         "[alt]\nScore: -2147483648\nSubject: hello\nScore: -1\nSubject: world\n",
         std::numeric_limits<int32_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.file);
        SelectSections(c.group, list_, sel_);
        // The sum must not wrap on the way: twice 2147483647 would become -2 in 32 bits, where the
        // maximum is expected.
        EXPECT_EQ(GetScore(sel_, c.article), c.expected);
    }
}

TEST_F(ScoreEvalTest, SelectionKeepsFileOrder)
{
    Load("[alt]\nScore: 1\nSubject: x\n[~alt]\nScore: 2\nSubject: x\n[test$]\n[.]\n");
    SelectSections("alt.test", list_, sel_);
    ASSERT_EQ(sel_.Count(), 3u);
    // Addresses are compared, so the selection must refer to the list's own sections. [~alt] is
    // skipped for alt.test, while the sections without rules are selected as well, since they end
    // the scoring.
    EXPECT_EQ(sel_.Items()[0], &list_[0]);
    EXPECT_EQ(sel_.Items()[1], &list_[2]);
    EXPECT_EQ(sel_.Items()[2], &list_[3]);
    SelectSections("comp.lang", list_, sel_);
    ASSERT_EQ(sel_.Count(), 2u);
    EXPECT_EQ(sel_.Items()[0], &list_[1]);
}

TEST_F(ScoreEvalTest, AStaleSelectionScoresNothing)
{
    Load("[alt]\nScore: 5\nSubject: x\n");
    SelectSections("alt.test", list_, sel_);
    EXPECT_EQ(GetScore(sel_, Article("x")), 5);
    Load("[alt]\nScore: 6\nSubject: x\n");
    // Loading replaced the sections that sel_ was made from. The old selection must give neither
    // the old 5 nor the new 6; it scores 0 until the group is selected again.
    EXPECT_EQ(GetScore(sel_, Article("x")), 0);
    SelectSections("alt.test", list_, sel_);
    EXPECT_EQ(GetScore(sel_, Article("x")), 6);
}

TEST_F(ScoreEvalTest, SoundPlaysOncePerRun)
{
    dir_.Write("ding.wav", "RIFF");
    std::string ding = dir_.File("ding.wav");
    // Both rules match and count, giving 2, though the second names a sound file that does not
    // exist; that one is not played.
    Load("[alt]\nScore: 1\naction: play " + ding + "\nSubject: x\n"
         "Score: 1\naction: play " + dir_.File("none.wav") + "\nSubject: x\n");
    SelectSections("alt.test", list_, sel_);
    EXPECT_EQ(GetScore(sel_, Article("y")), 0);
    EXPECT_TRUE(sound_.Played.empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(GetScore(sel_, Article("x")), 2);
    // Three matching articles, one sound: within a run it is not repeated. BeginRun starts the
    // next run, so the following match plays it a second time.
    EXPECT_EQ(sound_.Played, std::vector<std::string>{ding});
    sel_.BeginRun();
    EXPECT_EQ(GetScore(sel_, Article("x")), 2);
    EXPECT_EQ(sound_.Played.size(), 2u);
}

TEST_F(ScoreEvalTest, ArticleRecordsAreScoredByTheirFields)
{
    // The scores are powers of two, so the total tells which field failed: 127 is all seven rules,
    // and 119 would mean that References did not match. From is there twice, 2 for the address and
    // 64 for the name.
    Load("[alt]\nScore: 1\nSubject: ^Hello\nScore: 2\nFrom: @example\\.com\n"
         "Score: 4\nMessage-ID: <m2@host>\nScore: 8\nReferences: <m1@host>\n"
         "Score: 16\nXRef: misc\\.test\nScore: 32\nLines: 9\nScore: 64\nFrom: Some\n");
    SelectSections("alt.test", list_, sel_);
    TArticle a(TArenaPtr::Create());
    EXPECT_EQ(GetScore(sel_, a), 0);
    a.SetSubject("Hello");
    a.SetFromName("Some One");
    a.SetFromAddress("one@example.com");
    a.SetMessageId("<m2@host>");
    a.SetReferences("<m0@host> <m1@host>");
    a.SetNewsgroups("misc.test:12");
    a.Lines = 10;
    EXPECT_EQ(GetScore(sel_, a), 127);
}

// ------------------------------------------------------------ fast = plain

struct TRandomText {
    // The seed is fixed, so a failure comes back on the next run of the same build.
    std::mt19937 rng{20240315};
    int Int(int n) { return int(rng() % unsigned(n)); }
    template <class T>
    const T& Pick(const std::vector<T>& v) { return v[size_t(Int(int(v.size())))]; }
    // 5 parts, 8 numbers and 4 hosts give 160 ids, few enough for rules and articles to meet
    // often. The dot, $ and + in them are regex characters, so a pattern meant to match an id as
    // text must be escaped.
    std::string Id() { return "<" + Pick(parts) + std::to_string(Int(8)) + "@" + Pick(hosts) + ">"; }
    // Swaps the case of about one letter in three; other characters come through unchanged. The
    // result still matches a rule written with a colon but can fail one written with =.
    std::string Flip(std::string s)
    {
        for (char& c : s)
            if (Int(3) == 0)
                c = char(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
        return s;
    }
    std::vector<std::string> parts{"a.b", "x-1", "Zq$", "k+7", "m"};
    std::vector<std::string> hosts{"host", "News.Example", "h.x", "b"};
    std::vector<std::string> words{"Hello", "world", "Re:", "[ANN]", "widget", "(part 1/7)", "yEnc",
                                   "foo.bar", "Foo", "sale!", "a|b", "x*y"};
};

// Scores random articles with GetScore and with PlainScore, which matches each test with its own
// pattern, and demands equal results: 20 files of rules with 300 articles each. The counters
// gathered on the way are checked at the end, so the comparison cannot pass on material that
// exercised nothing.
TEST_F(ScoreEvalTest, FastPathsScoreAsThePlainEvaluation)
{
    TRandomText r;
    auto text = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += (i ? " " : "") + r.Pick(r.words);
        return s;
    };
    std::vector<std::string> regexes{"^Re:", "w[aeiou]rld", "(foo|bar)$", "\\d+/\\d+", "^$",
                                     "sale!|yenc", "\\bfoo\\b", "@h\\.x>", "^<m", "x\\*y", "b>$",
                                     "Hello world", "a\\|b", "\\w+\\.\\w+", "hel+o.*w?orld",
                                     "ye?nc.+art", "[ab]\\.b{1,2}", "(a|h)\\.x?>", "foo\\b.*bar",
                                     "Wid?get \\(part \\d/7\\)"};
    size_t kinds[3] = {0, 0, 0};
    int scored = 0, total = 0;
    std::set<int32_t> distinct;
    for (int round = 0; round < 20; ++round) {
        // A score file of random rules of every kind.
        std::string file;
        for (int s = 0; s < 4; ++s) {
            // [.] fits both groups used here and is the usual pick. The other two do not apply to
            // comp.test, so the number of selected sections also depends on the group drawn below.
            file += r.Int(6) == 0 ? "[~^comp]\n" : (r.Int(8) == 0 ? "[alt]\n" : "[.]\n");
            if (r.Int(10) == 0)
                continue; // an empty section
            for (int k = 0, rules = 1 + r.Int(30); k < rules; ++k) {
                // Mostly additive rules, so that many rules count for one article.
                static const char* deciding[] = {"=20", "9999", "-9999", "=-7"};
                static const char* adding[] = {"5", "-3", "1", "13", "-8", "100", "2147483647",
                                               "-2147483648"};
                bool thread = round % 2 && r.Int(10) < 7;
                // A deciding score goes to half of the thread rules, which few articles match, but
                // to one in twelve of the others, or scoring would seldom get past the first
                // rules. The two extreme values that end the adding list come up about once in
                // sixteen draws and bring in the clamping.
                std::string score = r.Int(thread ? 2 : 12) == 0 ? deciding[r.Int(4)]
                                                                : adding[r.Int(r.Int(4) ? 6 : 8)];
                file += std::string("Score:") + (r.Int(2) ? ":" : "") + " " + score + "\n";
                if (thread) {
                    // Thread rules, as the dialog writes them, in long runs.
                    file += "References" + std::string(r.Int(4) ? ": " : "= ") + EscapeRegex(r.Flip(r.Id())) + "\n";
                    if (r.Int(3))
                        file += "Message-ID: " + EscapeRegex(r.Flip(r.Id())) + "\n";
                    continue;
                }
                for (int t = 0, tests = 1 + r.Int(3); t < tests; ++t) {
                    static const char* keys[] = {"Subject", "From", "Message-ID", "References",
                                                 "XRef", "Lines"};
                    std::string key = keys[r.Int(6)];
                    std::string pattern;
                    if (key == "Lines") {
                        pattern = std::to_string(r.Int(40));
                    } else {
                        // A single id, two ids joined by |, one or two words, or an entry of the
                        // regex list. Escaping makes the ids and words plain text, which leaves
                        // the joining | as the one operator in the second kind.
                        switch (r.Int(4)) {
                        case 0:
                            pattern = EscapeRegex(r.Flip(r.Id()));
                            break;
                        case 1:
                            pattern = EscapeRegex(r.Id()) + "|" + EscapeRegex(r.Flip(r.Id()));
                            break;
                        case 2:
                            pattern = EscapeRegex(r.Flip(text(1 + r.Int(2))));
                            break;
                        default:
                            pattern = r.Pick(regexes);
                            break;
                        }
                    }
                    file += std::string(r.Int(8) == 0 ? "~" : "") + key + (r.Int(3) ? ": " : "= ") +
                            pattern + "\n";
                }
            }
        }
        Load(file);
        for (uint32_t k = 0; k < list_.Matcher()->SlotCount(); ++k)
            ++kinds[int(list_.Matcher()->Slot(k).Kind)];
        SelectSections(r.Int(2) ? "alt.test" : "comp.test", list_, sel_);
        for (int a = 0; a < 300; ++a) {
            std::string subject = text(r.Int(5));
            std::string name = r.Int(3) ? r.Flip(text(2)) : "";
            std::string address = r.Id().substr(1);
            address.pop_back();
            // One id in ten gets a second <. A pattern for <m3@host> is still found inside
            // <<m3@host>, which a comparison of whole ids would miss. In the references one id in
            // eight lacks its <, and there the same pattern must fail.
            std::string id = r.Int(10) ? r.Flip(r.Id()) : "<" + r.Id();
            std::string refs;
            for (int k = 0, n = r.Int(5); k < n; ++k)
                refs += (k ? " " : "") + (r.Int(8) ? r.Flip(r.Id()) : r.Id().substr(1));
            std::string xref = text(r.Int(3));
            TScoreFields f = Article(subject, name, address, r.Int(50), id, refs, xref);
            int32_t score = GetScore(sel_, f);
            scored += score != 0;
            distinct.insert(score);
            ++total;
            ASSERT_EQ(score, PlainScore(sel_, f)) << file << "\n" << subject << "|" << name
                                                              << "|" << address << "|" << id << "|"
                                                              << refs << "|" << xref;
        }
    }
    // Every kind of test took part, and the rules did score.
    EXPECT_GT(kinds[int(TSlotKind::Regex)], 100u);
    EXPECT_GT(kinds[int(TSlotKind::Literal)], 100u);
    EXPECT_GT(kinds[int(TSlotKind::Token)], 100u);
    // Of 6000 articles more than 1500 must score other than 0 and more than 120 must score 0, so
    // neither rules that hardly match nor rules that hit everything would pass.
    EXPECT_GT(scored, total / 4);
    EXPECT_LT(scored, total - total / 50);
    EXPECT_GT(distinct.size(), 20u);
}

// ------------------------------------------------------------ dump

TEST_F(ScoreEvalTest, DumpMatchesTheGoldenFile)
{
    const char* source = std::getenv("DOVRA_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "DOVRA_SOURCE_DIR names the source tree";
    std::string fixtures = std::string(source) + "/tests/scoring/fixtures/";
    std::string score;
    ASSERT_TRUE(ReadWholeFile(fixtures + "score.ini", score));
    // Load works on a copy in the temporary folder, and the dump goes there too, so the source
    // tree is not written to.
    Load(score);
    ASSERT_TRUE(DumpScores(dir_.Path(), list_));
    std::string golden;
    ASSERT_TRUE(ReadWholeFile(fixtures + "scores-dump.txt", golden));
    // The whole text is compared, so a deliberate change in the dump's wording or order has to be
    // made in the golden file as well.
    EXPECT_EQ(dir_.Read("scores-dump.txt"), golden);
}

TEST_F(ScoreEvalTest, DumpFailureIsReported)
{
    Load("[a]\n");
    EXPECT_FALSE(DumpScores(dir_.File("missing/"), list_));
    EXPECT_EQ(boxes_.Errors().size(), 1u);
}

} // namespace
