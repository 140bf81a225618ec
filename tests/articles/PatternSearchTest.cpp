/*
 * Checks the search helpers with literal input and no server: building XPAT commands, reading
 * their reply, placing a fetched reference in the list and finding text in rows. The helpers meet
 * outside data through callbacks and output arguments, so lambdas and local articles take the
 * place of the group's list. Refusal shows as an empty command, a false result or -1, depending on
 * the helper.
 */
#include "articles/PatternSearch.h"

#include "model/Article.h"
#include "model/Perlre.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

TEST(PatternSearch, FreeSearchCommands)
{
    // Each letter becomes a set of both its cases, because the server's wildcard match is
    // case-sensitive. Digits and wildcards pass unchanged: "*X1?" turns into "*[Xx]1?".
    EXPECT_EQ(CaseFreePattern("abc"), "[Aa][Bb][Cc]");
    EXPECT_EQ(CaseFreePattern("*X1?"), "*[Xx]1?");
    EXPECT_EQ(XpatFreeCommand("Subject", "1-", "*Hi*", false), "Subject 1- *[Hh][Ii]*");
    // With the last argument true the pattern goes out as typed, so case counts.
    EXPECT_EQ(XpatFreeCommand("From", "10-20", "*Ann*", true), "From 10-20 *Ann*");
    struct Bad {
        const char* header;
        const char* range;
        std::string pattern;
    };
    // Each row breaks one rule: no pattern, a line break that would start a second command, one
    // character over the limit, a line break in the header name, and a space that would add an
    // argument to the range.
    const Bad bad[] = {
        {"Subject", "1-", ""},
        {"Subject", "1-", "a\r\nQUIT"},
        {"Subject", "1-", std::string(kMaxSearchPattern + 1, 'a')},
        {"Subject\r\nQUIT", "1-", "a"},
        {"Subject", "1- x", "a"},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(XpatFreeCommand(b.header, b.range, b.pattern, false), "") << b.pattern.substr(0, 20);
    // The result is the complaint, so an empty string means the pattern is accepted.
    EXPECT_NE(CheckSearchPattern("a\nb"), "");
    EXPECT_EQ(CheckSearchPattern("(a|b)+"), "");
}

TEST(PatternSearch, ReconstructionSearchesTheRootAndItsReplies)
{
    struct Case {
        const char* id;
        const char* refs;
        bool ok;
        const char* first;
        const char* second;
    };
    // The first reference is taken as the root, not the nearest parent. If the first word is no
    // Message-ID, the article's own id serves, even with "<b@x>" following. Empty references or an
    // empty id are refused, and so is a "*" inside the root, which would act as a wildcard.
    const Case cases[] = {
        {"<c@x>", "<root@x> <b@x>", true, "Message-ID 1- <root@x>", "References 1- <root@x>*"},
        {"<c@x>", "  <root@x>", true, "Message-ID 1- <root@x>", "References 1- <root@x>*"},
        {"<c@x>", "junk <b@x>", true, "Message-ID 1- <c@x>", "References 1- <c@x>*"},
        {"<c@x>", "", false, "", ""},
        {"", "<root@x>", false, "", ""},
        {"<c@x>", "<ro*ot@x>", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string first, second;
        EXPECT_EQ(ReconstructCommands(c.id, c.refs, first, second), c.ok) << c.refs;
        if (c.ok) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(second, c.second);
        }
    }
}

TEST(PatternSearch, XpatReplyInPieces)
{
    std::set<int32_t> present = {5, 7};
    std::vector<int32_t> scored;
    TXpatReply r;
    auto isPresent = [&](int32_t n) { return present.count(n) > 0; };
    auto score = [&](int32_t n) { scored.push_back(n); };
    bool eof = false;
    // The piece breaks off inside a line. Number 5 is present and gets scored, 6 is absent and
    // becomes a hit, and the lines without a positive number are skipped.
    std::string buf = "5 Subject one\r\n6 x\r\nbad line\r\n0 zero\r\n8";
    std::string rest(r.Parse(buf, eof, isPresent, score));
    EXPECT_EQ(rest, "8");
    EXPECT_FALSE(eof);
    // The unread tail must go in front of the next piece: "8" and " y" join into the line for
    // article 8. The lone dot ends the reply, so 9 is neither scored nor listed.
    rest += " y\r\n7 z\r\n.\r\n9 after\r\n";
    rest = std::string(r.Parse(rest, eof, isPresent, score));
    EXPECT_TRUE(eof);
    EXPECT_EQ(r.Hits, (std::vector<std::string>{"6", "8"}));
    EXPECT_EQ(scored, (std::vector<int32_t>{5, 7}));
    EXPECT_TRUE(r.HitsFound);

    TXpatReply rec;
    // In this mode articles already present do not count as found; in a plain search they do.
    rec.Reconstruct = true;
    eof = false;
    rec.Parse("5 a\r\n7 b\r\n.\r\n", eof, isPresent, score);
    EXPECT_TRUE(rec.Hits.empty());
    EXPECT_FALSE(rec.HitsFound) << "a thread wholly present finds nothing";
}

TEST(PatternSearch, ReferencePlacement)
{
    EXPECT_EQ(XrefNumber("dovra.other:3 dovra.test:42", "dovra.test"), 42);
    EXPECT_EQ(XrefNumber("dovra.other:3", "dovra.test"), -1);
    EXPECT_EQ(XrefNumber("dovra.test:x", "dovra.test"), -1);

    TArticle same, other;
    same.Number = 42;
    same.SetMessageId("<r@x>");
    other.Number = 43;
    other.SetMessageId("<not@x>");
    auto byNumber = [&](int32_t n) -> TArticle* { return n == 42 ? &same : n == 43 ? &other : nullptr; };
    THeaders h;
    h.MessageId = "<r@x>";
    h.Xref = "dovra.test:42";
    // Number -1 means unknown, so 42 is taken from Xref. It lies within 1 to 100 and the article
    // there has the same Message-ID.
    TRefPlacement p = PlaceReference(-1, h, "dovra.test", 1, 100, byNumber);
    EXPECT_EQ(p.Kind, TRefPlacement::Existing);
    EXPECT_EQ(p.Article, &same);
    EXPECT_EQ(PlaceReference(43, h, "dovra.test", 1, 100, byNumber).Kind, TRefPlacement::StayReference)
        << "attached only to the article with the same Message-ID";
    // 44 is in range but has no article yet, so one may be made. The next two stay references: one
    // finds no Xref entry for its group, the other lies beyond 100.
    EXPECT_EQ(PlaceReference(44, h, "dovra.test", 1, 100, byNumber).Kind, TRefPlacement::New);
    EXPECT_EQ(PlaceReference(-1, h, "dovra.elsewhere", 1, 100, byNumber).Kind, TRefPlacement::StayReference);
    EXPECT_EQ(PlaceReference(200, h, "dovra.test", 1, 100, byNumber).Kind, TRefPlacement::StayReference);

    TArticle made;
    h.Subject = "Re: s";
    h.LastReference = "<p@x>";
    FillReferenceArticle(made, 44, h);
    EXPECT_EQ(made.Number, 44);
    EXPECT_EQ(made.ParentId(), "<p@x>");
    EXPECT_EQ(made.Subject(), "Re: s");
}

TEST(PatternSearch, FindInRowsAndText)
{
    TArticle a, b, c;
    a.SetSubject("Re: hello");
    b.SetSubject("other");
    b.SetFromName("Zed");
    c.SetSubject("hidden");
    TAThread t;
    t.SetSubject("thread");
    t.Expanded = false;
    t.AddMember(&c);
    TNodeList rows = {&a, &b, &t};
    TPerlre re(false, PCRE_CASELESS);
    // "^hel" can match "Re: hello" only once the prefix is taken off.
    re.Compile("^hel|zed|hidden");
    int32_t row = -1;
    TArticle* member = nullptr;
    // The search starts after the given row, so -1 begins at row 0 and passing the last hit
    // continues from it.
    ASSERT_TRUE(FindInRows(rows, -1, re, row, member));
    EXPECT_EQ(row, 0) << "the subject without Re:";
    ASSERT_TRUE(FindInRows(rows, 0, re, row, member));
    EXPECT_EQ(row, 1) << "the author";
    ASSERT_TRUE(FindInRows(rows, 1, re, row, member));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(member, &c) << "a collapsed thread's members";
    EXPECT_FALSE(FindInRows(rows, 2, re, row, member));

    size_t pos = 0, len = 0;
    re.Compile("ab");
    std::string text = "xxabyyAB";
    ASSERT_TRUE(FindInText(re, text, 0, pos, len));
    EXPECT_EQ(pos, 2u);
    // The start is 2 + 2 = 4, past the first hit, and "AB" is found at 6. The next start, 8, is
    // the end of the text, so that search fails.
    ASSERT_TRUE(FindInText(re, text, pos + len, pos, len));
    EXPECT_EQ(pos, 6u) << "Find Again goes on after the hit";
    EXPECT_FALSE(FindInText(re, text, pos + len, pos, len));
}

} // namespace
