/*
 * Exercises a string-keyed hash table that stores pointers to items owned by the caller, from its
 * list of bucket sizes to growth, repeated keys, removal and iteration. The tests use the public
 * calls and read the counters for entries, used buckets and overflow lists to see how pairs are
 * stored. Bucket repeats the placement rule outside the table, so that tests can pick keys that
 * share a bucket; if the rule in the table changes, Bucket has to follow.
 */
#include "model/Hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct TItem {
    int id = 0;
};

// Treats the hash as a signed number and takes its absolute value before the modulo, but in
// unsigned arithmetic, where negating 0x80000000 is defined and gives the same value back. A hash
// of 0xFFFFFFFB becomes 5 and so lands in bucket 5 of 17.
uint32_t Bucket(std::string_view key, uint32_t count)
{
    const uint32_t h = THashTable::KeyHash(key);
    return ((h & 0x80000000u) ? 0u - h : h) % count;
}

// Two keys that land in one bucket of a fresh table, differing only in case
// (the case bits of the first and fifth letters cancel out modulo 17).
std::pair<std::string, std::string> CaseTwinsInOneBucket()
{
    for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'z'; ++b) {
            const std::string lower = std::string{a} + "bcd" + b + "f";
            const std::string upper = std::string{char(a - 32)} + "bcd" + char(b - 32) + "f";
            if (Bucket(lower, 17) == Bucket(upper, 17))
                return {lower, upper};
        }
    // Reached only if no pair fits; the caller tells this from an empty first string.
    return {};
}

TEST(Hash, PrimeTable)
{
    const auto& p = THashTable::Primes();
    ASSERT_EQ(p.size(), 288u);
    const std::vector<int32_t> head = {17, 31, 127, 233, 353, 467, 607, 739, 877, 1019, 1153, 1297};
    const std::vector<int32_t> tail = {50599, 50873, 51131, 51341, 51503};
    EXPECT_EQ(std::vector<int32_t>(p.begin(), p.begin() + 12), head);
    EXPECT_EQ(std::vector<int32_t>(p.end() - 5, p.end()), tail);
    // Trial division proves each entry prime. The gap check leaves out the first three gaps (14,
    // 96 and 106) and stops one short of the end, since it reads the next entry.
    for (size_t i = 0; i < p.size(); ++i) {
        for (int32_t d = 2; d * d <= p[i]; ++d)
            ASSERT_NE(p[i] % d, 0) << p[i];
        if (i >= 3 && i + 1 < p.size()) {
            EXPECT_GE(p[i + 1] - p[i], 60) << i;
            EXPECT_LE(p[i + 1] - p[i], 282) << i;
        }
    }
}

TEST(Hash, GrowsThroughThePrimes)
{
    THash<TItem> h;
    TItem item;
    EXPECT_EQ(h.BucketCount(), 17);
    // A count of twice the buckets is still allowed and one more makes the table grow: 34 fits in
    // 17, 35 does not. The sizes expected are the first prime of the table at or above the new
    // count, so 35 skips 31 and gives 127, and 255 skips 233 and gives 353.
    const std::map<int, int32_t> expected = {{34, 17}, {35, 127}, {254, 127},
                                             {255, 353}, {706, 353}, {707, 739}};
    for (int n = 1; n <= 5000; ++n) {
        ASSERT_TRUE(h.Add("key" + std::to_string(n), &item));
        auto it = expected.find(n);
        if (it != expected.end()) {
            EXPECT_EQ(h.BucketCount(), it->second) << n;
        }
    }
    EXPECT_EQ(h.Count(), 5000);
    EXPECT_GE(h.BucketCount() * 2, h.Count());
    // The key strings passed to Add were temporaries, so these lookups work only if the table
    // keeps its own copy of the key bytes.
    for (int n = 1; n <= 5000; ++n)
        ASSERT_EQ(h.Find("key" + std::to_string(n)), &item) << n;

    THash<TItem> fixed;
    fixed.AutoGrow = false;
    for (int n = 0; n < 100; ++n)
        fixed.Add(std::to_string(n), &item);
    EXPECT_EQ(fixed.BucketCount(), 17);
}

TEST(Hash, SetSize)
{
    // Up to the last prime, 51503, a request is rounded up to a prime; above it the number is
    // taken as it is. Zero, a negative number and 134217728 leave the 17 buckets of a fresh table.
    struct Case {
        int32_t request;
        int32_t buckets;
    } cases[] = {
        {16, 17}, {17, 17}, {18, 31}, {60000, 60000}, {51503, 51503}, {51504, 51504},
        {0, 17},  {-5, 17}, {134217727 + 1, 17},
    };
    for (const Case& c : cases) {
        THash<TItem> h;
        h.SetSize(c.request);
        EXPECT_EQ(h.BucketCount(), c.buckets) << c.request;
    }
}

TEST(Hash, RehashKeepsEveryPairAndItsOrder)
{
    THash<TItem> h;
    TItem first{1}, second{2}, other{3};
    h.Add("dup", &first);
    h.Add("dup", &second);
    for (int n = 0; n < 300; ++n)
        h.Add("k" + std::to_string(n), &other);
    h.SetSize(5000);
    const auto& primes = THashTable::Primes();
    EXPECT_EQ(h.BucketCount(), *std::lower_bound(primes.begin(), primes.end(), 5000));
    EXPECT_EQ(h.Count(), 302);
    // Find returns the earliest pair of a repeated key, so a rehash that re-added pairs in another
    // order would show up here as the second item.
    EXPECT_EQ(h.Find("dup"), &first);
    h.SetSize(17); // shrinking re-adds and grows again on the way
    EXPECT_EQ(h.Count(), 302);
    EXPECT_GE(h.BucketCount() * 2, h.Count());
    EXPECT_EQ(h.Find("dup"), &first);
    EXPECT_TRUE(h.Remove("dup"));
    EXPECT_EQ(h.Find("dup"), &second);
    for (int n = 0; n < 300; ++n)
        ASSERT_EQ(h.Find("k" + std::to_string(n)), &other);
}

TEST(Hash, RepeatedKeys)
{
    THash<TItem> h;
    TItem a{1}, b{2}, c{3};
    EXPECT_TRUE(h.Add("x", &a));
    EXPECT_TRUE(h.Add("x", &b));
    EXPECT_EQ(h.Count(), 2);
    EXPECT_EQ(h.Find("x"), &a);
    h.Put("x", &c); // replaces the first
    EXPECT_EQ(h.Find("x"), &c);
    EXPECT_TRUE(h.Remove("x"));
    EXPECT_EQ(h.Find("x"), &b);
    EXPECT_TRUE(h.Remove("x"));
    EXPECT_EQ(h.Find("x"), nullptr);
    EXPECT_FALSE(h.Remove("x"));
    EXPECT_EQ(h.Count(), 0);
}

TEST(Hash, KeysCompareExactlyInEveryBucket)
{
    const auto [lower, upper] = CaseTwinsInOneBucket();
    ASSERT_FALSE(lower.empty());
    THash<TItem> h;
    TItem a{1}, b{2};
    h.Add(lower, &a);
    EXPECT_EQ(h.Find(upper), nullptr); // single entry
    h.Add(upper, &b);
    EXPECT_EQ(h.OverflowLists(), 1);
    EXPECT_EQ(h.Find(lower), &a);
    EXPECT_EQ(h.Find(upper), &b); // both in one overflow list, still apart
    h.Put(upper, &a);
    EXPECT_EQ(h.Find(upper), &a);
    EXPECT_TRUE(h.Remove(lower));
    EXPECT_EQ(h.Find(upper), &a);
    EXPECT_FALSE(h.Remove(lower));
    // Length and bytes both count: a NUL is part of the key.
    const std::string nul("a\0b", 3);
    h.Add(nul, &a);
    EXPECT_EQ(h.Find(nul), &a);
    EXPECT_EQ(h.Find("a"), nullptr);
}

TEST(Hash, RejectsEmptyKeysAndNilValues)
{
    THash<TItem> h;
    TItem a;
    EXPECT_FALSE(h.Add("", &a));
    EXPECT_FALSE(h.Add("k", nullptr));
    h.Put("", &a);
    h.Put("absent", nullptr); // nothing to remove
    EXPECT_EQ(h.Count(), 0);
    EXPECT_EQ(h.UsedBuckets(), 0);
    EXPECT_EQ(h.Find(""), nullptr);
    EXPECT_FALSE(h.Remove(""));
    h.Put("k", &a);
    EXPECT_EQ(h.Find("k"), &a);
    h.Put("k", nullptr);
    EXPECT_EQ(h.Find("k"), nullptr);
    EXPECT_EQ(h.Count(), 0);
}

TEST(Hash, BucketCounters)
{
    // Keys of one bucket of the 17: the first makes a single entry, the
    // second an overflow list, which stays a list until it is empty.
    std::vector<std::string> same;
    for (int n = 0; same.size() < 3; ++n) {
        const std::string k = "s" + std::to_string(n);
        if (Bucket(k, 17) == 5)
            same.push_back(k);
    }
    THash<TItem> h;
    TItem a;
    h.Add(same[0], &a);
    EXPECT_EQ(h.UsedBuckets(), 1);
    EXPECT_EQ(h.OverflowLists(), 0);
    h.Add(same[1], &a);
    EXPECT_EQ(h.UsedBuckets(), 1);
    EXPECT_EQ(h.OverflowLists(), 1);
    h.Remove(same[0]);
    h.Add(same[2], &a); // appended to the shrunk list
    EXPECT_EQ(h.OverflowLists(), 1);
    h.Remove(same[1]);
    h.Remove(same[2]);
    EXPECT_EQ(h.UsedBuckets(), 0);
    EXPECT_EQ(h.OverflowLists(), 0);
    EXPECT_EQ(h.Count(), 0);
    h.Add(same[2], &a); // a single entry again
    EXPECT_EQ(h.UsedBuckets(), 1);
    EXPECT_EQ(h.OverflowLists(), 0);
    EXPECT_EQ(h.Find(same[2]), &a);
}

TEST(Hash, KeyWithTheLowestHash)
{
    const std::string key("\0\2\0\0\0\2\0\0", 8);
    // As a signed 32-bit number this hash has no positive counterpart, so a signed absolute value
    // would overflow and could give an index outside the buckets. Unsigned it is 2147483648, which
    // modulo 17 is 9.
    ASSERT_EQ(THashTable::KeyHash(key), 0x80000000u);
    for (int32_t size : {17, 127, 60000}) {
        THash<TItem> h;
        h.SetSize(size);
        TItem a;
        h.Add(key, &a);
        EXPECT_EQ(h.Find(key), &a) << size;
        h.Remove(key);
        EXPECT_EQ(h.Count(), 0);
    }
}

TEST(Hash, IterationVisitsEveryPairOnce)
{
    THash<TItem> h;
    // Sized once before pointers into it are stored, because growing the vector could move the
    // items and leave the table with dangling pointers.
    std::vector<TItem> items(500);
    for (int n = 0; n < 500; ++n) {
        items[size_t(n)].id = n;
        h.Add("i" + std::to_string(n % 400), &items[size_t(n)]); // 100 repeated keys
    }
    std::vector<int> seen(500, 0);
    // Starts non-empty so that the check after the loop can see the end of the iteration clear it.
    std::string_view key = "x";
    TItem* value = nullptr;
    for (bool more = h.First(key, value); more; more = h.Next(key, value)) {
        ASSERT_NE(value, nullptr);
        // The id gives the key back: item 450 was stored under i50, the same key as item 50.
        EXPECT_EQ(key, "i" + std::to_string(value->id % 400));
        ++seen[size_t(value->id)];
    }
    EXPECT_TRUE(key.empty());
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(seen, std::vector<int>(500, 1));
    EXPECT_FALSE(h.Next(key, value));

    THash<TItem> empty;
    EXPECT_FALSE(empty.First(key, value));
}

TEST(Hash, ManyChangesKeepKeysIntact)
{
    // Keys of removed entries are reclaimed from time to time; the live ones
    // must survive it.
    THash<const TItem> h;
    const TItem a{1};
    for (int round = 0; round < 40; ++round) {
        for (int n = 0; n < 2000; ++n)
            h.Put("<" + std::to_string(round) + "." + std::to_string(n) + "@example.invalid>", &a);
        for (int n = 0; n < 2000; ++n)
            if (n % 10) {
                ASSERT_TRUE(h.Remove("<" + std::to_string(round) + "." + std::to_string(n) +
                                     "@example.invalid>"));
            }
    }
    // Each round keeps the numbers divisible by 10, which is 200 of 2000, and the round number in
    // the key keeps the rounds apart, so the survivors add up to 8000.
    EXPECT_EQ(h.Count(), 40 * 200);
    for (int round = 0; round < 40; ++round)
        for (int n = 0; n < 2000; n += 10)
            ASSERT_EQ(h.Find("<" + std::to_string(round) + "." + std::to_string(n) +
                             "@example.invalid>"),
                      &a);
}

} // namespace
