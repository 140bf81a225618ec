// The pieces of the fast paths: which patterns are plain text, the literal
// search, and the token lookups of Message-IDs.
#include "scoring/ScoreMatcher.h"

#include "model/Perlre.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Checks the shortcuts that spare a regex run. Fixed tables state which patterns are plain text,
// which text a pattern is sure to require, and what counts as a token. The two searches are
// compared on random text instead: FindLiteral with a simple loop, and then TLiteralSet with
// FindLiteral, so the second comparison rests on the first. Both random tests count their hits, to
// prove that the generated text really exercises the search.
TEST(ScoreMatcher, LiteralPatterns)
{
    struct Case {
        const char* pattern;
        bool literal;
        std::vector<std::string> alternatives;
    };
    // A backslash before punctuation stands for that character, so "a\|b" is one text holding a
    // bar, while a bare bar splits the pattern into alternatives. Before a letter it has a meaning
    // of its own, as in "\d", and the pattern is refused. So are an empty alternative, as in "a|",
    // and a backslash at the end.
    const Case cases[] = {
        {"spammer", true, {"spammer"}},
        {"Foo \\(bar\\)", true, {"Foo (bar)"}},
        {"<abc\\.1\\$x@host\\.example>", true, {"<abc.1$x@host.example>"}},
        {"<a@b>|<c@d>", true, {"<a@b>", "<c@d>"}},
        {"a\\|b # c", true, {"a|b # c"}},
        {"\\!\\,\\-\\:\\=\\\\", true, {"!,-:=\\"}},
        {"caf\xc3\xa9", true, {"caf\xc3\xa9"}},
        {"^Re:", false, {}},
        {"a.b", false, {}},
        {"x*", false, {}},
        {"(a)", false, {}},
        {"[ab]", false, {}},
        {"a{2}", false, {}},
        {"\\d+", false, {}},
        {"\\Qa\\E", false, {}},
        {"a|", false, {}},
        {"|a", false, {}},
        {"a\\", false, {}},
        {"end$", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> alts;
        EXPECT_EQ(ParseLiteralPattern(c.pattern, alts), c.literal) << c.pattern;
        // The list is compared only for accepted patterns; what a refused one leaves in it is not
        // fixed here.
        if (c.literal) {
            EXPECT_EQ(alts, c.alternatives) << c.pattern;
        }
    }
}

TEST(ScoreMatcher, RequiredLiteralsOfPatterns)
{
    struct Case {
        const char* pattern;
        int options;
        std::vector<std::string> runs;
    };
    const int ci = PCRE_CASELESS;
    // An item that may occur zero times leaves the run: "ab*c" gives "a" and "c". "ab+c" keeps
    // "ab" but ends the run there, as more b's may follow. Sets and groups add nothing and also
    // end a run. Finding too little is allowed, as in "ab{2,3}c", but a run that some match lacks
    // would be wrong, so alternatives at the top level, inline options and broken patterns give no
    // runs at all. Runs of a caseless pattern are folded to lower case.
    const Case cases[] = {
        {"linux.*Kernel", ci, {"linux", "kernel"}},
        {"linux.*Kernel", 0, {"linux", "Kernel"}},
        {"^Re: (foo|bar)$", ci, {"re: "}},
        {"colou?r", 0, {"colo", "r"}},
        {"ab*c", 0, {"a", "c"}},
        {"ab+c", 0, {"ab", "c"}},
        {"ab{2,3}c", 0, {"a", "c"}},
        {"ab{,3}c", 0, {"a", "c"}},
        {"a{x}b", 0, {"a", "x}b"}},
        {"a*?b+?c", 0, {"b", "c"}},
        {"\\(part [0-9]+/[0-9]+\\)", 0, {"(part ", "/", ")"}},
        {"x[]a|b]y", 0, {"x", "y"}},
        {"x[^]a]y[[:alpha:]]z", 0, {"x", "y", "z"}},
        {"[[:a]:][]x]yz", 0, {":]", "yz"}}, // "[:a]" names no class
        {"[a\\]]b", 0, {"b"}},
        {"[\\c]x]y", 0, {"y"}},    // \c] is one control character, not the end of the class
        {"(a\\c)b)c", 0, {"c"}},   // nor does \c) end the group
        {"\\bfoo\\d+bar\\.", 0, {"foo", "bar."}},
        {"a(b(c)d)*e", 0, {"a", "e"}},
        {"caf\\xe9", 0, {}},
        {"a\\1", 0, {}},
        {"foo|bar", 0, {}},
        {"(?i)Foo", 0, {}},
        {"(?#x)y", 0, {}},
        {"(*UTF)x", 0, {}},
        {"\\Qa.b\\E", 0, {}},
        {"a b", PCRE_EXTENDED, {}},
        {"a)b", 0, {}},
        {"a(b", 0, {}},
        {"a[b", 0, {}},
        {"a\\", 0, {}},
    };
    for (const auto& c : cases) {
        // The old entry proves that the output is emptied first, even for patterns that yield
        // nothing.
        std::vector<std::string> runs{"stale"};
        RequiredLiterals(c.pattern, c.options, runs);
        EXPECT_EQ(runs, c.runs) << c.pattern;
    }
}

TEST(ScoreMatcher, TokenLiteralsAndTokens)
{
    EXPECT_TRUE(IsTokenLiteral("<a@b>"));
    EXPECT_TRUE(IsTokenLiteral("<>"));
    EXPECT_FALSE(IsTokenLiteral("a@b"));
    // A token has no further angle bracket between its first and last character, though it may be
    // empty inside, like "<>".
    EXPECT_FALSE(IsTokenLiteral("<a<b>"));
    EXPECT_FALSE(IsTokenLiteral("<a>b>"));
    EXPECT_FALSE(IsTokenLiteral("<a@b"));

    std::vector<std::string> tokens;
    // In "<<e@f>" the token starts at the later bracket; " g>" has no opening and "<h@i" no end,
    // so neither is reported.
    ForEachToken("<a@b> x<c@d><<e@f> g> <h@i", [&](std::string_view t) { tokens.emplace_back(t); });
    EXPECT_EQ(tokens, (std::vector<std::string>{"<a@b>", "<c@d>", "<e@f>"}));

    TTokenIndex index;
    // The flag says whether case is ignored. "<A@B>" therefore misses the exact entry 1, while
    // "<c@D>" hits both 2 and 3. The entry added twice with the same number is reported once.
    index.Add("<a@b>", false, 1);
    index.Add("<C@D>", true, 2);
    index.Add("<c@d>", true, 3);
    index.Add("<a@b>", false, 1);
    index.Build();
    std::vector<uint32_t> hits;
    index.ForEachHit("<A@B> <a@b> <c@D>", [&](uint32_t s) { hits.push_back(s); });
    EXPECT_EQ(hits, (std::vector<uint32_t>{1, 2, 3}));
}

// The literal search agrees with a plain one at every length and place,
// with letters in both cases and the bytes that bit 0x20 confuses.
TEST(ScoreMatcher, LiteralSearchAgreesWithAPlainSearch)
{
    std::mt19937 rng(5);
    // "@" and "`", "[" and "{", and the bytes C3 and E3 differ only in bit 0x20, just as "A" and
    // "a" do.
    const std::string alphabet = "aAbB@`[{ 01\xc3\xe3";
    auto plain = [](std::string_view text, std::string_view needle, bool fold) {
        // Written as a sum because text.size() - needle.size() would wrap to a huge number when
        // the text is the shorter one.
        for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
            size_t k = 0;
            while (k < needle.size() &&
                   (fold ? FoldChar(text[i + k]) == FoldChar(needle[k]) : text[i + k] == needle[k]))
                ++k;
            if (k == needle.size())
                return true;
        }
        return false;
    };
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text, needle;
        // Lengths run from 0 to 69, so empty texts and texts shorter than the needle occur too.
        // The needle has 1 to 4 characters and is never empty.
        for (size_t n = rng() % 70; n > 0; --n)
            text += alphabet[rng() % alphabet.size()];
        for (size_t n = 1 + rng() % 4; n > 0; --n)
            needle += alphabet[rng() % alphabet.size()];
        bool fold = rng() % 2;
        // FindLiteral gets its needle already folded and the text as it is.
        std::string folded = fold ? FoldText(needle) : needle;
        bool expected = plain(text, needle, fold);
        found += expected;
        ASSERT_EQ(FindLiteral(text, folded, fold), expected) << text << " / " << needle << " " << fold;
    }
    // Both answers must be common, at more than a tenth of the rounds each; a search that nearly
    // always said the same could otherwise seem to agree.
    EXPECT_GT(found, 2000);
    EXPECT_LT(found, 18000);
}

// A literal set finds, in one pass, exactly the literals that a search for
// each one finds, whatever their lengths and hash neighbours.
TEST(ScoreMatcher, LiteralSetFindsWhatEachSearchFinds)
{
    std::mt19937 rng(11);
    const std::string alphabet = "aAbB@`[{ 01\xc3\xe3";
    int found = 0;
    for (int round = 0; round < 300; ++round) {
        const bool fold = round % 2;
        TLiteralSet set(fold);
        std::vector<std::string> lits;
        for (int n = 1 + int(rng() % 40); n > 0; --n) {
            std::string lit;
            for (size_t k = 1 + rng() % 5; k > 0; --k)
                lit += alphabet[rng() % alphabet.size()];
            if (fold)
                lit = FoldText(lit);
            // Add returns the literal's number. A new one gets the next free number, which equals
            // lits.size(); a repeated one gets its old number and is not stored again. Adding x,
            // y, x gives 0, 1, 0, so lits[k] stays the literal that the set calls k.
            if (set.Add(lit) == lits.size())
                lits.push_back(lit);
        }
        set.Build();
        ASSERT_EQ(set.Count(), lits.size());
        for (int t = 0; t < 30; ++t) {
            std::string text;
            for (size_t n = rng() % 40; n > 0; --n)
                text += alphabet[rng() % alphabet.size()];
            // One flag for each literal makes the order and any repetition of the reports
            // irrelevant.
            std::vector<bool> hit(lits.size(), false);
            set.ForEachFound(text, [&](uint32_t k) { hit[k] = true; });
            for (size_t k = 0; k < lits.size(); ++k) {
                // Compares both ways: a literal that was missed and one reported without being
                // there both fail.
                ASSERT_EQ(hit[k], FindLiteral(text, lits[k], fold)) << text << " / " << lits[k] << " " << fold;
                found += hit[k];
            }
        }
    }
    EXPECT_GT(found, 1000);
}

} // namespace
