// The stored column layout as texts: reading number lists, the order and
// width values, and layout key names.
#include "controls/ColumnLayout.h"
#include "controls/MyListView.h"

#include <gtest/gtest.h>

namespace {

using V = std::vector<int32_t>;

TEST(ColumnLayout, NumberListRule)
{
    struct Case {
        const char* text;
        V start, expected;
    };
    const Case cases[] = {
        {"0,3,1,2", {9, 9, 9, 9}, {0, 3, 1, 2}},
        {"80,x,40", {0, 0, 0, 0}, {80, 0, 40, 0}}, // a bad piece gives 0 and reading goes on
        {"5,6", {1, 2, 3}, {5, 6, 3}},              // slots without a piece keep their value
        {"1,2,3,4,5", {0, 0}, {1, 2}},              // at most one piece per slot
        {"", {7, 7}, {7, 7}},
        {",4", {7, 7}, {0, 4}},                      // an empty piece is not a number
        {"3,", {7, 7}, {3, 7}},                      // the text is used up after "3,"
        {"$10,-2", {0, 0}, {16, -2}},
    };
    for (const auto& c : cases) {
        V slots = c.start;
        ReadNumberList(c.text, slots);
        EXPECT_EQ(slots, c.expected) << c.text;
    }
    EXPECT_EQ(JoinNumbers({350, 20, 60, 150, 100}), "350,20,60,150,100");
    EXPECT_EQ(JoinNumbers({}), "");
}

TEST(ColumnLayout, StoredOrder)
{
    struct Case {
        std::optional<std::string> stored;
        V header;
        std::optional<V> expected;
    };
    const Case cases[] = {
        {std::nullopt, {2, 0, 1, 3}, V{0, 1, 2, 3}}, // missing: identity
        {"", {2, 0, 1, 3}, V{0, 1, 2, 3}},           // empty: identity
        {"3,0,1,2", {0, 1, 2, 3}, V{3, 0, 1, 2}},
        {"1,0", {0, 1, 2, 3}, V{1, 0, 2, 3}},        // the rest as the header had it
        {"3", {0, 1, 2, 3}, std::nullopt},           // 3,1,2,3: not a permutation
        {"0,0,1,2", {0, 1, 2, 3}, std::nullopt},
        {"0,1,2,9", {0, 1, 2, 3}, std::nullopt},
        {"-1,0,1,2", {0, 1, 2, 3}, std::nullopt},
        {"a,1,2,3", {0, 1, 2, 3}, V{0, 1, 2, 3}},    // bad piece reads as column 0
        {"b,1,2,0", {0, 1, 2, 3}, std::nullopt},
        {"0,1,2,3,4,5", {0, 1, 2, 3}, V{0, 1, 2, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoredColumnOrder(c.stored, c.header), c.expected) << c.stored.value_or("(missing)");
    EXPECT_TRUE(IsColumnPermutation({}));
}

TEST(ColumnLayout, StoredWidths)
{
    struct Case {
        std::optional<std::string> stored;
        size_t n;
        std::optional<V> expected;
    };
    const Case cases[] = {
        {"100,20,60,150", 4, V{100, 20, 60, 150}},
        {"80,x,40", 4, V{80, 0, 40, 0}},
        {std::nullopt, 3, std::nullopt},
        {"", 3, std::nullopt},
        {"-1,50", 2, std::nullopt},
        {"50,-7", 2, V{50, 0}}, // no negative width reaches the header
        {"1,2,3", 2, V{1, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoredColumnWidths(c.stored, c.n), c.expected) << c.stored.value_or("(missing)");
}

TEST(ColumnLayout, LayoutNameStaysOneKeyLevel)
{
    struct Case {
        const char* name;
        const char* key;
    };
    const Case cases[] = {
        {"1", "Software\\Dovra\\Article\\1\\Columns"},
        {"wide", "Software\\Dovra\\Article\\wide\\Columns"},
        {"..\\..\\Groups", "Software\\Dovra\\Article\\.._.._Groups\\Columns"},
        {"a/b", "Software\\Dovra\\Article\\a_b\\Columns"},
        {"", "Software\\Dovra\\Article\\_\\Columns"},
        {"..", "Software\\Dovra\\Article\\_\\Columns"},
        {"x\ny", "Software\\Dovra\\Article\\x_y\\Columns"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LayoutKey("Software\\Dovra\\Article", c.name), c.key) << c.name;
    EXPECT_EQ(LayoutKey("Software\\Dovra\\Foldr\\", "1"), "Software\\Dovra\\Foldr\\1\\Columns");
}

TEST(ColumnLayout, BackgroundEraseRule)
{
    struct Case {
        bool fix, ownerData;
        int rows, perPage;
        bool skip;
    };
    const Case cases[] = {
        {true, true, 30, 20, true},   {true, true, 20, 20, true}, {true, true, 19, 20, false},
        {false, true, 30, 20, false}, {true, false, 30, 20, false}, {true, true, 0, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkipsBackgroundErase(c.fix, c.ownerData, c.rows, c.perPage), c.skip)
            << c.fix << c.ownerData << " " << c.rows << "/" << c.perPage;
}

} // namespace
