// Overview lines into article records: the fields, the Xref text, the reply
// notification depth, lines split anywhere, and kill and score.
#include "articles/OverviewLine.h"
#include "frame/Profiles.h"
#include "model/HeaderText.h"
#include "scoring/Plonker.h"
#include "scoring/ScoreFile.h"
#include "tests/articles/WindowFixture.h"
#include "tests/articles/DescribeArticle.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(OverviewLine, FieldsAndNumbers)
{
    TOverviewLine f;
    // Nine fields are kept and the tenth, "extra", is dropped; the Xref field keeps its "Xref:"
    // word.
    SplitOverviewLine("12\tSubj\tFrom\tDate\t<id>\t<r>\t300\t7\tXref: s g:12\textra", f);
    EXPECT_EQ(f.Fields[ofNumber], "12");
    EXPECT_EQ(f.Fields[ofXref], "Xref: s g:12");
    // f still holds the first line's fields; a short line has to empty those it lacks, or an old
    // byte count and Xref would pass to this article.
    SplitOverviewLine("5\tOnly a subject", f);
    EXPECT_EQ(f.Fields[ofSubject], "Only a subject");
    EXPECT_EQ(f.Fields[ofBytes], "");
    EXPECT_EQ(f.Fields[ofXref], "");
    // A CR ends a field's text; the fields stay in their places.
    SplitOverviewLine("5\tSub\rject\tFrom\r", f);
    EXPECT_EQ(f.Fields[ofSubject], "Sub");
    EXPECT_EQ(f.Fields[ofFrom], "From");

    // Blanks around the digits are allowed, but not between them. 2147483648 is one more than
    // int32_t holds and is refused instead of wrapping to a negative number.
    struct {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"42", true, 42},     {"  42 ", true, 42},         {"", false, 0},   {" ", false, 0},
        {"4 2", false, 0},    {"-3", false, 0},            {"12x", false, 0}, {"2147483647", true, INT32_MAX},
        {"2147483648", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        int32_t v = -1;
        EXPECT_EQ(ParseOverviewNumber(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(OverviewLine, XrefOthersAndTheCrossPostLimit)
{
    // ReadXref takes the own group out of the list and tells whether the article reaches the
    // cross-post limit. The own group counts: own.g, a.b and c.d are 3, which meets a limit of 3,
    // and own.g alone meets 1. A limit of 0 turns the check off.
    struct {
        const char* field;
        int32_t max;
        const char* others;
        bool killed;
    } cases[] = {
        {"Xref: srv own.g:5 a.b:6 c.d:7", 3, "a.b:6 c.d:7", true},
        {"Xref: srv own.g:5 a.b:6", 3, "a.b:6", false},
        {"Xref: srv a.b:6 own.g:5 c.d:7", 3, "a.b:6 c.d:7", true},
        {"xref:  srv   a.b:6   own.g:5  ", 2, "a.b:6", true},
        {"srv own.g:5 a.b:6", 2, "a.b:6", true}, // no "Xref:" word
        {"Xref: srv own.g:5", 1, "", true},
        {"Xref: srv own.g:5 a.b:6 c.d:7", 0, "a.b:6 c.d:7", false},
        {"", 3, "", false},
        {"Xref: srv", 1, "", false},
        {"Xref: srv own.g:5 own.g:9", 3, "own.g:9", false}, // only the first is ours
        {"Xref: srv own.gx:5 a.b:6", 3, "own.gx:5 a.b:6", false},
    };
    for (const auto& c : cases) {
        // Starts with old text so that a result left unwritten shows up, also for the empty field.
        std::string others = "stale";
        EXPECT_EQ(ReadXref(c.field, "own.g", c.max, others), c.killed) << c.field;
        EXPECT_EQ(others, c.others) << c.field;
    }
}

TEST(OverviewLine, ReplyNotificationDepth)
{
    const std::string own = "<1a2b.tok9@host.example>";
    const std::string direct = "<root@x> " + own;
    const std::string second = direct + " <r1@y>";
    const std::string third = second + " <r2@z>";
    // Depth is counted from the end of the References, the own ID included: in second the token is
    // 2 back, so a limit of 1 refuses it and 2 takes it. -1 accepts any depth and 0 none. In the
    // last row the first occurrence would give depth 3, the last gives 1.
    struct {
        std::string refs;
        int32_t notify;
        bool counts;
    } cases[] = {
        {direct, 1, true},  {second, 1, false}, {second, 2, true},  {third, 2, false},
        {third, 3, true},   {third, -1, true},  {direct, 0, false}, {"<root@x>", 1, false},
        // The last occurrence of the token counts.
        {own + " <a@b> " + own, 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplyNotifies(c.refs, "tok9", c.notify), c.counts) << c.refs << " / " << c.notify;
}

// Feeds raw overview text to a real model and reads the records, bit sets and counters it leaves.
// A test that wants a second pass over the same numbers calls ResetModel, because numbers already
// present are dropped.
class ParseTest : public ::testing::Test {
protected:
    ParseTest()
    {
        EnsureStartup();
        // Several tests change Settings and do not restore it, so each one starts from the
        // defaults.
        Settings = TSettings();
        Settings.TZFromSettings = true;
        Settings.TZ = 0;
        ResetModel();
    }

    // Builds a new model, without the articles, bits, kill list and score sections of the old one;
    // tests set what they need again afterwards. Pointers got from Article before the call are no
    // longer valid.
    void ResetModel()
    {
        model = std::make_unique<TArticlesWindowModel>(&host);
        model->SetPlonker(nullptr);
        model->SetScoreSections(nullptr);
        TGroupState& state = model->PrepareState();
        state.GroupCopy->Name = "dovra.test.parse";
        state.GroupCopy->Low = 1;
        state.GroupCopy->High = 1000;
        // The group starts at number 1, so number n has bit n - 1 in these sets: number 25 is bit
        // 24.
        for (TBitSet* s : {&state.ReadSet, &state.KeptSet, &state.PresentSet, &state.KilledSet})
            s->SetSize(1000);
        model->Download().SetReceivingRun(1, 1000);
    }

    // Returns the text not yet used: a last line without its end, or what follows the closing "."
    // line, in which case eof is set.
    std::string_view Parse(std::string_view text, bool& eof) { return model->Download().ParseXOVER(text, eof, model->Download().ReadRunOptions()); }
    void ParseAll(const std::string& text)
    {
        bool eof = false;
        EXPECT_TRUE(Parse(text, eof).empty());
    }
    TArticle* Article(int32_t number)
    {
        for (auto& a : model->Lists().Articles)
            if (a->Number == number)
                return a.get();
        return nullptr;
    }

    TRecordingHost host;
    TFakeBoxes boxes;
    // Declared after host, whose address it is given, so it is destroyed first.
    std::unique_ptr<TArticlesWindowModel> model;
};

TEST_F(ParseTest, LinesSplitAtEveryOffsetGiveTheSameRecords)
{
    const std::string text =
        OverLine(3, "=?UTF-8?B?w6ljaG8=?= one", "=?ISO-8859-1?Q?J=F6rg?= <j@x.example>", "<3@x>", "",
                 "Xref: srv dovra.test.parse:3 other.group:44") +
        "\r\n" + OverLine(4, "Re: one", "k@y.example (Kay)", "<4@y>", "<3@x>") + "\r\n" +
        "..5\tdot-stuffed number\r\n" + // unstuffed, then not a number: dropped
        "7\tno more fields\n" + ".\r\n" + "224 next reply\r\n";
    const std::string tail = "224 next reply\r\n";

    std::vector<std::string> expected;
    {
        bool eof = false;
        EXPECT_EQ(Parse(text, eof), tail);
        EXPECT_TRUE(eof);
        for (auto& a : model->Lists().Articles)
            expected.push_back(DescribeArticle(*a));
    }
    ASSERT_EQ(expected.size(), 3u);
    // The literal is split because \xa9 followed by c would be read as one longer hex escape.
    EXPECT_EQ(model->Lists().Articles[0]->Subject(), "\xc3\xa9" "cho one");
    // The name keeps the byte of its own charset, F6, and is not turned into UTF-8.
    EXPECT_EQ(model->Lists().Articles[0]->FromName(), "J\xf6rg");
    EXPECT_EQ(model->Lists().Articles[0]->Newsgroups(), "other.group:44");
    EXPECT_EQ(model->Lists().Articles[1]->ParentId(), "<3@x>");
    EXPECT_EQ(model->Lists().Articles[1]->FromName(), "Kay");
    // The line for number 7 ends after its subject, so 100 and 1000 are what a record gets when
    // the counts are missing.
    EXPECT_EQ(model->Lists().Articles[2]->Lines, 100);
    EXPECT_EQ(model->Lists().Articles[2]->Bytes, 1000);

    // Every position is tried, so cuts fall between CR and LF, inside the "..", inside an encoded
    // word and within the closing "." line. The caller's duty is to put the returned remainder in
    // front of the next piece.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        ResetModel();
        bool eof = false;
        std::string pending(Parse(std::string_view(text).substr(0, cut), eof));
        std::string rest = pending + text.substr(cut);
        // Once eof is set, rest is already the text behind the reply, and parsing it would read
        // the next reply as overview lines.
        std::string after(eof ? std::string_view(rest) : Parse(rest, eof));
        EXPECT_TRUE(eof) << cut;
        EXPECT_EQ(after, tail) << cut;
        std::vector<std::string> got;
        for (auto& a : model->Lists().Articles)
            got.push_back(DescribeArticle(*a));
        EXPECT_EQ(got, expected) << "cut at " << cut;
    }
}

TEST_F(ParseTest, WhichLinesAreTaken)
{
    model->PrepareState().PresentSet.Set(9);  // number 10 from the cache
    model->PrepareState().KilledSet.Set(19);  // number 20 hard-killed earlier
    model->Download().SetReceivingRun(5, 30);
    ParseAll(OverLine(10, "present", "a@b.example", "<10@x>") + "\n" + OverLine(20, "killed", "a@b.example", "<20@x>") +
             "\n" + OverLine(4, "before the run", "a@b.example", "<4@x>") + "\n" +
             OverLine(31, "after it", "a@b.example", "<31@x>") + "\n" + OverLine(0, "zero", "a@b.example", "<0@x>") +
             "\n" + "x12\tbad number\n" + OverLine(25, "taken", "a@b.example", "<25@x>") + "\n" +
             OverLine(25, "twice", "a@b.example", "<25b@x>") + "\n");
    // The first 25 sets its present bit, and that makes the second one a duplicate.
    ASSERT_EQ(model->Lists().Articles.size(), 1u);
    EXPECT_EQ(model->Lists().Articles[0]->Number, 25);
    EXPECT_TRUE(model->State().PresentSet.Get(24));
    EXPECT_EQ(model->State().LastNumber, 25);
    // Lines dropped here do not count as received, unlike articles that are hard-killed on
    // arrival.
    EXPECT_EQ(model->Download().Received(), 1);

    // The pattern-search hits take killed numbers and show them unread.
    model->Download().SetOpenMode(omXpatHits);
    // Bit 19 is number 20: it is both killed and read now, and still has to appear, unread and
    // with XpatScore as its score.
    model->PrepareState().ReadSet.Set(19);
    model->Lists().XpatScore = 77;
    model->Download().SetReceivingRun(20, 20);
    ParseAll(OverLine(20, "killed", "a@b.example", "<20@x>") + "\n");
    ASSERT_NE(Article(20), nullptr);
    EXPECT_FALSE(Article(20)->IsRead());
    EXPECT_EQ(Article(20)->Score(), 77);
    EXPECT_EQ(model->State().LastNumber, 25);
}

TEST_F(ParseTest, OwnMessageIdAsParentAndReadKeptFlags)
{
    model->Download().SetOpenMode(omRange); // read numbers are asked for too
    model->PrepareState().ReadSet.Set(1);
    model->PrepareState().KeptSet.Set(2);
    // The References of number 2 end in its own ID. It gets no parent at all, not the <1@x> before
    // it; as its own parent it would form a loop.
    ParseAll(OverLine(2, "a", "a@b.example", "<2@x>", "<1@x> <2@x>") + "\n" + OverLine(3, "b", "a@b.example", "<3@x>") +
             "\n");
    ASSERT_NE(Article(2), nullptr);
    EXPECT_EQ(Article(2)->ParentId(), "");
    EXPECT_TRUE(Article(2)->IsRead());
    EXPECT_TRUE(Article(3)->IsKept());
    EXPECT_EQ(model->Lists().AllStats.Count, 2);
    EXPECT_EQ(model->Lists().AllStats.UnreadCount, 1);
    EXPECT_EQ(model->Lists().Rows.size(), 2u);
}

// A reply's References are its parent's and the parent's Message-ID, and
// siblings have the same: those bytes are stored once, and every record
// reads as if its fields had been stored one by one.
TEST_F(ParseTest, ReferencesAndMessageIdsShareTheirBytes)
{
    struct TCase {
        int32_t number;
        const char* id;
        const char* refs;
        const char* parent;
        const char* storedRefs; // cut behind the last ">"
    };
    const TCase cases[] = {
        {1, "<1@x>", "", "", ""},
        {2, "<2@x>", "<1@x>", "<1@x>", "<1@x>"},
        {3, "<3@x>", "<1@x>", "<1@x>", "<1@x>"},                   // a sibling
        {4, "<4@x>", "<1@x> <2@x>", "<2@x>", "<1@x> <2@x>"},       // a child of 2
        {5, "<5@x>", "<1@x> <2@x> <4@x>", "<4@x>", "<1@x> <2@x> <4@x>"},
        {6, "<6@x>", "<1@x> <2@x> <4@x> <5@x>", "<5@x>", "<1@x> <2@x> <4@x> <5@x>"},
        {7, "", "<1@x> <2@x>", "<2@x>", "<1@x> <2@x>"},            // no Message-ID
        {8, "<8@x>", "<1@x> <2@x> trailing", "<2@x>", "<1@x> <2@x>"},
        {9, "<9@x>", "no brackets", "", ""},
        {10, "<10@x>", "<10@x>", "", "<10@x>"}, // its own ID is no parent
    };
    std::string text;
    // Adds up what the IDs and cut References need when stored one by one: 46 and 89 bytes, 135 in
    // all.
    size_t separately = 0;
    for (const TCase& c : cases) {
        text += OverLine(c.number, "s", "a@b.example", c.id, c.refs) + "\n";
        separately += std::strlen(c.id) + std::strlen(c.storedRefs);
    }
    const size_t before = model->Lists().Arena->BytesStored();
    ParseAll(text);
    for (const TCase& c : cases) {
        const TArticle* a = Article(c.number);
        ASSERT_NE(a, nullptr) << c.number;
        EXPECT_EQ(a->MessageId(), c.id) << c.number;
        EXPECT_EQ(a->References(), c.storedRefs) << c.number;
        EXPECT_EQ(a->ParentId(), c.parent) << c.number;
        // The parent has to be a part of the article's own References, not a copy, so its start
        // must lie within their bytes. An empty parent has no place to check.
        if (*c.parent)
            EXPECT_TRUE(a->ParentId().data() >= a->References().data() &&
                        a->ParentId().data() < a->References().data() + a->References().size())
                << c.number;
    }
    // The strings other than these: "s" and the poster, shared.
    EXPECT_LT(model->Lists().Arena->BytesStored() - before, separately);
}

TEST_F(ParseTest, KillListAndCrossPostsWithAndWithoutHardKill)
{
    TTempDir dir;
    TPlonker plonker(dir.File("plonker.ini"));
    plonker.Add("Bad Poster", "bad@spam.example", 0, false);
    // Number 2 is in 3 groups with the own one and reaches the limit; number 3 is in 2 and stays.
    Settings.MaxXPostKill = 3;
    const std::string text =
        OverLine(1, "from the kill list", "Bad Poster <BAD@spam.example>", "<1@x>") + "\n" +
        OverLine(2, "three groups", "ok@x.example", "<2@x>", "", "Xref: s dovra.test.parse:2 a.b:1 c.d:2") + "\n" +
        OverLine(3, "two groups", "ok@x.example", "<3@x>", "", "Xref: s dovra.test.parse:3 a.b:2") + "\n";
    for (bool hard : {true, false}) {
        ResetModel();
        model->SetPlonker(&plonker);
        host.HardKill = hard;
        ParseAll(text);
        if (hard) {
            // A hard kill leaves no record: bits 0 and 1 mark numbers 1 and 2 as killed, yet all
            // three lines count as received.
            EXPECT_EQ(model->Lists().Articles.size(), 1u);
            EXPECT_EQ(model->Download().KilledCount(), 2);
            EXPECT_TRUE(model->State().KilledSet.Get(0));
            EXPECT_TRUE(model->State().KilledSet.Get(1));
            EXPECT_FALSE(model->State().PresentSet.Get(0));
            EXPECT_EQ(model->Download().Received(), 3);
        } else {
            ASSERT_EQ(model->Lists().Articles.size(), 3u);
            EXPECT_EQ(Article(1)->Score(), kKilledScore);
            EXPECT_EQ(Article(2)->Score(), kKilledScore);
            EXPECT_EQ(Article(2)->Newsgroups(), "a.b:1 c.d:2");
            EXPECT_EQ(Article(3)->Score(), 0);
            EXPECT_EQ(model->Download().KilledCount(), 0);
        }
    }
}

TEST_F(ParseTest, RepliesToOwnPosts)
{
    TRecordingSound sound;
    Settings.ReplyNotify = 1;
    model->PrepareState().Identity.IDToken = "tok9";
    const std::string own = "<1a2b.tok9@host.example>";
    model->Download().SetOpenMode(omRange); // read numbers are asked for too
    model->PrepareState().ReadSet.Set(3);     // number 4 read in the newsrc
    ParseAll(OverLine(1, "mine", "me@x.example", own) + "\n" +
             OverLine(2, "direct", "a@x.example", "<2@x>", own) + "\n" +
             OverLine(3, "deeper", "a@x.example", "<3@x>", own + " <2@x>") + "\n" +
             OverLine(4, "read", "a@x.example", "<4@x>", own) + "\n");
    ASSERT_EQ(model->Lists().Articles.size(), 4u);
    // The token stands in its Message-ID, not in its References, so it is no reply.
    EXPECT_FALSE(Article(1)->HasFlag(afForceTop));
    EXPECT_TRUE(Article(2)->HasFlag(afForceTop));
    EXPECT_EQ(Article(2)->EffectiveScore(), kTopScore);
    // <2@x> stands behind the own ID, so the depth is 2 against a limit of 1.
    EXPECT_FALSE(Article(3)->HasFlag(afForceTop));
    EXPECT_FALSE(Article(4)->HasFlag(afForceTop));
    EXPECT_TRUE(model->Download().ReplyToMeSeen());

    // Any depth, and another identity of the list.
    ResetModel();
    Settings.ReplyNotify = -1;
    // The token now comes from the global IDList instead of the group's identity; the entry is
    // removed at the end so that later tests do not see it.
    IDList.emplace_back("second", std::make_unique<TID>());
    IDList.back().second->IDToken = "zz7";
    ParseAll(OverLine(3, "deeper", "a@x.example", "<3@x>", "<q.zz7@h> <2@x> <1@x>") + "\n");
    EXPECT_TRUE(Article(3)->HasFlag(afForceTop));
    IDList.pop_back();
}

TEST_F(ParseTest, ScoringAndTheRescoreKeepsKills)
{
    TTempDir dir;
    dir.Write("score.ini", "[dovra\\.test\\.]\r\nScore: 50\r\nSubject: good\r\n\r\nScore: -9999\r\nSubject: awful\r\n");
    TScoreSectionList sections;
    ASSERT_TRUE(LoadScoreFile(sections, dir.File("score.ini")));
    TPlonker plonker(dir.File("plonker.ini"));
    plonker.Add("", "bad@spam.example", 0, false);
    // One other group is enough to reach the limit of 2, so number 3 is killed although its
    // subject would score 50.
    Settings.MaxXPostKill = 2;
    host.HardKill = false;
    model->SetPlonker(&plonker);
    model->SetScoreSections(&sections);
    // The chosen sections are kept in the model's state, so they are chosen again after a reset
    // when parsing is to use them.
    SelectSections(model->PrepareState().GroupCopy->Name, sections, model->PrepareState().SelectedSections);
    ParseAll(OverLine(1, "good news", "a@x.example", "<1@x>") + "\n" + OverLine(2, "good but plonked", "bad@spam.example", "<2@x>") +
             "\n" + OverLine(3, "good cross-post", "a@x.example", "<3@x>", "", "Xref: s dovra.test.parse:3 a.b:9") +
             "\n" + OverLine(4, "awful", "a@x.example", "<4@x>") + "\n");
    EXPECT_EQ(Article(1)->Score(), 50);
    EXPECT_EQ(Article(2)->Score(), kKilledScore);
    EXPECT_EQ(Article(3)->Score(), kKilledScore);
    EXPECT_EQ(Article(4)->Score(), kKilledScore);

    // Scoring of arriving headers is now off, and stays off for the rest of the test.
    host.EnableScoring = false;
    ResetModel();
    model->SetScoreSections(&sections);
    SelectSections(model->PrepareState().GroupCopy->Name, sections, model->PrepareState().SelectedSections);
    ParseAll(OverLine(1, "good news", "a@x.example", "<1@x>") + "\n");
    EXPECT_EQ(Article(1)->Score(), 0);

    // The rescore ignores the check but keeps the kill list and the
    // cross-post limit.
    ResetModel();
    model->SetPlonker(&plonker);
    model->SetScoreSections(&sections);
    ParseAll(OverLine(2, "good but plonked", "bad@spam.example", "<2@x>") + "\n" +
             OverLine(3, "good cross-post", "a@x.example", "<3@x>", "", "Xref: s dovra.test.parse:3 a.b:9") + "\n" +
             OverLine(5, "good later", "a@x.example", "<5@x>") + "\n");
    EXPECT_EQ(Article(5)->Score(), 0);
    // Numbers 2 and 3 match "good" as well; a rescore that looked only at the score file would
    // raise them from killed to 50.
    model->ReApplyScores();
    EXPECT_EQ(Article(5)->Score(), 50);
    EXPECT_EQ(Article(2)->Score(), kKilledScore);
    EXPECT_EQ(Article(3)->Score(), kKilledScore);
}

TEST_F(ParseTest, NewHeadersPassTheFilterBox)
{
    model->Lists().FilterText = "^Re: keep";
    model->Lists().FilterBoxRegex.Compile("^Re: keep");
    ParseAll(OverLine(1, "Re: keep this", "a@x.example", "<1@x>") + "\n" + OverLine(2, "drop this", "a@x.example", "<2@x>") +
             "\n");
    // The filter decides about Rows only; the hidden article remains in Articles.
    EXPECT_EQ(model->Lists().Articles.size(), 2u);
    ASSERT_EQ(model->Lists().Rows.size(), 1u);
    EXPECT_EQ(model->Lists().Rows[0]->Subject(), "Re: keep this");
}

} // namespace
