// A cache load rescored by the selected score sections.
#include "scoring/SectionScorer.h"

#include "tests/scoring/ScoringFixture.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Builds a cache index byte by byte, loads it with a TSectionScorer and checks the scores that the
// articles receive. Numbers are four bytes, lowest first, and strings carry their length in front.
// The sections are loaded and selected for the group before the scorer is made from them.
std::string Int32(int32_t v)
{
    // Unsigned, so that the shifts are well defined for negative values too: -1 becomes four FF
    // bytes.
    const auto u = uint32_t(v);
    return {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24)};
}

std::string Str(std::string_view s)
{
    return Int32(int32_t(s.size())) + std::string(s);
}

std::string Record(int32_t number, std::string_view subject)
{
    std::string r = Int32(number) + Int32(0) + Int32(-1) + Int32(0) + Int32(0) + Int32(0) + Int32(5) +
                    std::string(8, '\0');
    return r + Str("<" + std::to_string(number) + "@x>") + Str(subject) + Str("N") + Str("n@x") + Str("") + Str("");
}

TEST(SectionScorer, RescoresALoadedCache)
{
    TFakeBoxes boxes;
    TTempDir dir;
    TFixedClock clock{EncodeDate(2024, 3, 15)};
    dir.Write("score.ini", CrLf({"[^alt\\.test$]", "Score: 25", "Subject: wanted"}));
    TScoreSectionList list;
    ASSERT_TRUE(LoadScoreFile(list, dir.File("score.ini")));
    TSelectedSections selected;
    SelectSections("alt.test", list, selected);

    // Any change in the index layout has to be repeated here and in Record.
    std::string index = Int32(kIndexMagicBase + mkCache) + Int32(2) + std::string(12, '\0') + Int32(1) +
                        Int32(10) + std::string(52, '\0');
    index += Record(1, "the wanted one") + Record(2, "another");
    dir.Write("c.hdr", index);
    TGrpInfo group;
    TCacheBox cache(dir.File("c.mbx"), &group);
    TArticleList articles;
    TBitSet present, read, kept, killed;
    int32_t maxNumber = 0;
    TSectionScorer scorer(selected);
    ASSERT_TRUE(cache.LoadIndex(articles, group, present, read, kept, killed, true, &scorer, maxNumber));
    ASSERT_EQ(articles.size(), 2u);
    // "the wanted one" contains the rule's text; "another" does not and stays at 0.
    EXPECT_EQ(articles[0]->Score(), 25);
    EXPECT_EQ(articles[1]->Score(), 0);
    EXPECT_TRUE(boxes.Shown.empty());
}

} // namespace
