#include "model/Article.h"
#include "model/RecordBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

// Records freed in any order come back, hold their bytes while they live,
// and the blocks go back to the system once every record is freed.
TEST(RecordBlocks, RecordsKeepTheirBytesAndEmptyBlocksGoBack)
{
    constexpr size_t kSize = 40;
    TRecordBlocks blocks(kSize);
    const size_t many = 3 * TRecordBlocks::kBlockSize / kSize;
    std::vector<unsigned char*> live;
    std::mt19937 rng(7);
    for (size_t round = 0; round < 3; ++round) {
        while (live.size() < many) {
            auto* p = static_cast<unsigned char*>(blocks.Allocate());
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            std::memset(p, int(reinterpret_cast<uintptr_t>(p) & 0xFF), kSize);
            live.push_back(p);
        }
        EXPECT_EQ(std::set<unsigned char*>(live.begin(), live.end()).size(), live.size());
        std::shuffle(live.begin(), live.end(), rng);
        for (size_t i = 0; i < live.size() / 2; ++i)
            blocks.Free(live[i]);
        live.erase(live.begin(), live.begin() + long(live.size() / 2));
        for (unsigned char* p : live)
            for (size_t b = 0; b < kSize; b += 13)
                ASSERT_EQ(p[b], static_cast<unsigned char>(reinterpret_cast<uintptr_t>(p) & 0xFF));
        EXPECT_EQ(blocks.InUse(), live.size());
    }
    for (unsigned char* p : live)
        blocks.Free(p);
    EXPECT_EQ(blocks.InUse(), 0u);
    // The block that takes new records stays.
    EXPECT_LE(blocks.BytesTaken(), TRecordBlocks::kBlockSize);
}

TEST(RecordBlocks, ArticlesAreCountedInTheirBlocks)
{
    const size_t before = TArticle::RecordsInUse();
    {
        std::vector<std::unique_ptr<TArticle>> list;
        for (int i = 0; i < 1000; ++i)
            list.push_back(std::make_unique<TArticle>());
        EXPECT_EQ(TArticle::RecordsInUse(), before + 1000);
        EXPECT_GE(TArticle::RecordBytes(), 1000 * sizeof(TArticle));
    }
    EXPECT_EQ(TArticle::RecordsInUse(), before);
}

// BodyOffset and IndexPos read and write as numbers, -1 unset, whatever
// other records do with theirs.
TEST(SideOffset, ReadsAndWritesLikeANumber)
{
    const size_t before = TSideOffset::Count();
    auto arena = TArenaPtr::Create();
    std::vector<std::unique_ptr<TArticle>> list;
    for (int i = 0; i < 500; ++i) {
        list.push_back(std::make_unique<TArticle>(arena));
        EXPECT_EQ(list.back()->BodyOffset, -1);
        EXPECT_EQ(list.back()->IndexPos, -1);
        if (i % 3 == 0) {
            list.back()->BodyOffset = int64_t(i) << 33;
            list.back()->IndexPos = i;
        }
    }
    EXPECT_EQ(TSideOffset::Count(), before + 2 * 167);
    for (int i = 0; i < 500; i += 2) { // every other record goes: the table shifts entries back
        list[size_t(i)].reset();
    }
    for (int i = 1; i < 500; i += 2) {
        const TArticle& a = *list[size_t(i)];
        EXPECT_EQ(a.BodyOffset, i % 3 == 0 ? int64_t(i) << 33 : -1) << i;
        EXPECT_EQ(a.IndexPos, i % 3 == 0 ? i : -1) << i;
    }
    TArticle& a = *list[3];
    a.BodyOffset += 5;
    EXPECT_EQ(a.BodyOffset, (int64_t(3) << 33) + 5);
    TArticle copy(arena);
    copy.BodyOffset = a.BodyOffset;
    copy.IndexPos = a.IndexPos;
    EXPECT_EQ(copy.BodyOffset, a.BodyOffset);
    EXPECT_EQ(copy.IndexPos, 3);
    a.BodyOffset = -1;
    EXPECT_EQ(a.BodyOffset, -1);
    EXPECT_EQ(copy.BodyOffset, (int64_t(3) << 33) + 5);
    copy.BodyOffset = 0;
    EXPECT_EQ(copy.BodyOffset, 0);
    list.clear();
    copy.BodyOffset = -1;
    copy.IndexPos = -1;
    EXPECT_EQ(TSideOffset::Count(), before);
}

// A record names its arena by a number; the arena lives while a record does.
TEST(ArenaId, RecordsKeepTheirArenaAlive)
{
    std::unique_ptr<TArticle> a;
    uint32_t id = 0;
    {
        auto arena = TArenaPtr::Create();
        id = arena->Id();
        EXPECT_NE(id, 0u);
        EXPECT_EQ(TStringArena::FromId(id), arena.get());
        a = std::make_unique<TArticle>(arena);
        a->SetSubject("kept after the window's pointer went");
    }
    EXPECT_NE(TStringArena::FromId(id), nullptr);
    EXPECT_EQ(a->Subject(), "kept after the window's pointer went");
    EXPECT_EQ(a->Arena()->Id(), id);
    a.reset();
    EXPECT_EQ(TStringArena::FromId(id), nullptr);
    // A record without an arena makes its own on the first string.
    TArticle own;
    EXPECT_FALSE(own.Arena());
    own.SetFromName("Anna");
    ASSERT_TRUE(own.Arena());
    EXPECT_EQ(own.FromName(), "Anna");
}

} // namespace
