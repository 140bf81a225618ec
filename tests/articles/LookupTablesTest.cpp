/*
 * Checks two lookup tables: an index from Message-IDs to positions in an array of articles, and a
 * table from string keys to int32_t values. The fixture builds articles, a pointer view of them
 * and the index from one list of ids, then folds the index's two-step lookup into one number. One
 * test follows a fixed list by hand, one compares random removals with a plain scan of the ids,
 * and the last works on the key table alone.
 */
#include "articles/KeyTable.h"
#include "articles/MessageIdIndex.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

class MessageIdIndexTest : public ::testing::Test {
protected:
    // The article for ids[i] stands at view_[i], so a position from the index can be compared
    // directly with a place in the list.
    void Build(const std::vector<std::string>& ids)
    {
        owned_.clear();
        view_.clear();
        for (const std::string& id : ids) {
            owned_.push_back(std::make_unique<TArticle>(arena_));
            owned_.back()->SetMessageId(id);
            view_.push_back(owned_.back().get());
        }
        index_.Build(view_.data(), view_.size());
    }
    // Gives -2 when the id has no slot, -1 when its slot has no article left, and otherwise the
    // lowest position still present.
    int32_t First(std::string_view id) const
    {
        const int32_t slot = index_.Find(id, TKeyTable::Hash(id));
        return slot < 0 ? -2 : index_.First(slot);
    }

    // Declared before owned_, so it is destroyed after the articles constructed with it.
    TArenaPtr arena_ = TArenaPtr::Create();
    std::vector<std::unique_ptr<TArticle>> owned_;
    std::vector<TArticle*> view_;
    TMessageIdIndex index_;
};

TEST_F(MessageIdIndexTest, ExactMatchesAndTheEarliestPresent)
{
    // "<a@x>" stands at 0, 3 and 5, and position 4 has no id to be found by.
    Build({"<a@x>", "<b@x>", "<A@x>", "<a@x>", "", "<a@x>"});
    EXPECT_EQ(First("<a@x>"), 0);
    EXPECT_EQ(First("<A@x>"), 2); // case counts
    EXPECT_EQ(First("<a@x"), -2);
    EXPECT_EQ(First(""), -2);
    EXPECT_EQ(First("<c@x>"), -2);

    // Each article leaves by its own entry.
    index_.Remove(3);
    EXPECT_EQ(First("<a@x>"), 0);
    index_.Remove(0);
    EXPECT_EQ(First("<a@x>"), 5);
    index_.Remove(0); // twice: nothing
    index_.Remove(4); // no Message-ID: nothing
    EXPECT_EQ(First("<a@x>"), 5);
    index_.Remove(5);
    EXPECT_EQ(First("<a@x>"), -1); // the key is known, nothing is left under it
    EXPECT_EQ(First("<b@x>"), 1);
}

TEST_F(MessageIdIndexTest, RemovalInAnyOrderAgreesWithAList)
{
    // The fixed seed repeats the same rounds on every run, so a failure can be reproduced from its
    // round number.
    std::mt19937 rng(3);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> ids;
        const int n = 1 + int(rng() % 60);
        for (int i = 0; i < n; ++i)
            ids.push_back(rng() % 9 == 0 ? std::string() : "<" + std::to_string(rng() % 7) + ">");
        Build(ids);
        std::vector<bool> present(size_t(n), true);
        for (int step = 0; step < n; ++step) {
            // Victims are drawn with replacement, so some are removed twice and others have an
            // empty id; neither may disturb the remaining entries.
            const auto victim = int32_t(rng() % unsigned(n));
            index_.Remove(victim);
            present[size_t(victim)] = false;
            for (int k = 0; k < 7; ++k) {
                const std::string id = "<" + std::to_string(k) + ">";
                // The scan uses the same codes as First. With "<3>" at 0 and 4, removing 0 gives
                // 4, and removing both gives -1.
                int32_t expected = -2;
                for (int i = 0; i < n; ++i)
                    if (ids[size_t(i)] == id) {
                        if (expected == -2)
                            expected = -1;
                        if (present[size_t(i)]) {
                            expected = i;
                            break;
                        }
                    }
                ASSERT_EQ(First(id), expected) << "round " << round << " key " << id;
            }
        }
    }
}

TEST(KeyTable, FirstValueStaysAndTheTableGrows)
{
    std::vector<std::string> keys;
    for (int i = 0; i < 5000; ++i)
        keys.push_back("subject " + std::to_string(i));
    TKeyTable t;
    for (size_t i = 0; i < keys.size(); ++i)
        t.Add(keys[i], int32_t(i));
    const std::string again = "subject 17";
    // A repeated key returns its existing entry: the value stays 17 instead of becoming 99, and
    // the count stays 5000.
    const int32_t e = t.Add(again, 99);
    EXPECT_EQ(t.Value(e), 17);
    EXPECT_EQ(t.Count(), 5000);
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(t.Find(keys[i]), int32_t(i));
    EXPECT_EQ(t.Find("Subject 17"), -1);
    EXPECT_EQ(t.Find(""), -1);
    EXPECT_EQ(t.Add("", 1), -1);
    // SetValue takes an entry number, not a key, hence the FindEntry first.
    t.SetValue(t.FindEntry(keys[3]), -7);
    EXPECT_EQ(t.Find(keys[3]), -7);
    // Keys may hold any byte.
    const std::string withNul("a\0b", 3), other("a\0c", 3);
    // The explicit length 3 keeps the byte after the NUL. Comparing as C strings would see "a" in
    // both keys and wrongly find the second.
    t.Add(withNul, 1);
    EXPECT_EQ(t.Find(withNul), 1);
    EXPECT_EQ(t.Find(other), -1);
}

} // namespace
