/*
 * Checks that article records and the threads that hold them keep scores, flags and texts in step.
 * An article's setters pass changes on to its thread, which works out its own score and states
 * from its members, at once or at the end of a batch. Those results depend on two global settings,
 * so the fixture pins them, and tests that vary them set them before the scoring they check.
 * Threads hold plain pointers to their members; the fixture owns the articles and shares one arena
 * for their texts.
 */
#include "model/Article.h"

#include "model/Settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();

// Keeps the two settings the records read and gives them back afterwards.
class ArticleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        keptScore_ = Settings.KeptScore;
        threadScoreOpt_ = Settings.ThreadScoreOpt;
        Settings.KeptScore = 8888;
        Settings.ThreadScoreOpt = 0;
    }
    void TearDown() override
    {
        Settings.KeptScore = keptScore_;
        Settings.ThreadScoreOpt = threadScoreOpt_;
    }

    // The score is set while the article has no thread, so joining one later brings a stored score
    // that the thread has not yet taken into account. The fixture keeps ownership, and the pointer
    // stays valid until the test ends.
    TArticle* NewArticle(int32_t score = 0, uint16_t flags = 0)
    {
        owned_.push_back(std::make_unique<TArticle>(arena_));
        TArticle* a = owned_.back().get();
        a->Flags = flags;
        a->SetScore(score);
        return a;
    }

    // A thread whose members are added and scored one at a time.
    std::unique_ptr<TAThread> ThreadOf(const std::vector<int32_t>& scores, uint16_t flags = 0)
    {
        auto t = std::make_unique<TAThread>(arena_);
        for (int32_t s : scores) {
            TArticle* a = NewArticle(0, flags);
            // Joining comes before scoring because it is SetScore that makes the thread work out
            // its score; a member scored beforehand would leave the thread's score as it was.
            t->AddMember(a);
            a->SetScore(s);
        }
        return t;
    }

    TArenaPtr arena_ = TArenaPtr::Create();
    std::vector<std::unique_ptr<TArticle>> owned_;

private:
    int32_t keptScore_ = 0;
    int32_t threadScoreOpt_ = 0;
};

// The flag constants are bit numbers, not masks: flag 13 becomes 0x2000.
constexpr uint16_t F(TArticleFlag f)
{
    return uint16_t(1u << f);
}

TEST_F(ArticleTest, EffectiveScore)
{
    // The rows fix the precedence: force-top beats deleted, and deleted beats kept. Kept acts as a
    // floor, raising 5 to 8888 but leaving 9000 alone. The floor is not applied when KeptScore is
    // negative: a kept -5 with KeptScore -1 stays -5, where a plain maximum would give -1.
    struct Case {
        uint16_t flags;
        int32_t stored;
        int32_t keptScore;
        int32_t expected;
    } cases[] = {
        {0, -3, 8888, -3},
        {F(afForceTop) | F(afDeleted), 5, 8888, 9999},
        {F(afDeleted) | F(afKept), 5, 8888, -9999},
        {F(afKept), 5, 8888, 8888},
        {F(afKept), 9000, 8888, 9000},
        {F(afKept), 5, 0, 5},
        {F(afKept), -5, -1, -5},
        {F(afForceTop), kLowest, 8888, 9999},
        {F(afRead) | F(afOld), 42, 8888, 42},
    };
    for (const Case& c : cases) {
        Settings.KeptScore = c.keptScore;
        TArticle* a = NewArticle(c.stored, c.flags);
        EXPECT_EQ(a->EffectiveScore(), c.expected)
            << "flags " << c.flags << " stored " << c.stored << " kept " << c.keptScore;
        // The effective score is worked out on demand, and the stored one must survive it.
        EXPECT_EQ(a->Score(), c.stored);
    }
}

TEST_F(ArticleTest, ThreadScoreOptions)
{
    // Option 0 takes the highest score and option 2 the sum, as in 10 - 4 + 1 = 7. Option 1
    // depends on the order: for {0, -5} the -5 is visited first and the later 0 does not replace
    // it, while for {-5, 0} the 0 comes first and -5 is not higher.
    struct Case {
        int32_t option;
        std::vector<int32_t> scores; // in member order; the last is visited first
        int32_t expected;
    } cases[] = {
        {0, {3, 9, -1}, 9},
        {0, {-7, -2}, -2},
        {1, {-5, 0}, 0},
        {1, {0, -5}, -5},
        {1, {0, 7, -5}, 7},
        {1, {0, 0}, 0},
        {1, {-3, kLowest}, -3},
        {7, {0, -5}, -5}, // any other value acts as 1
        {2, {10, -4, 1}, 7},
        {2, {kHighest, 1}, kLowest}, // wraps around
        {2, {kLowest, -1}, kHighest},
    };
    for (const Case& c : cases) {
        // Must precede ThreadOf, because the thread's score is worked out while the members are
        // being scored.
        Settings.ThreadScoreOpt = c.option;
        auto t = ThreadOf(c.scores);
        EXPECT_EQ(t->Score(), c.expected) << "option " << c.option;
    }
}

TEST_F(ArticleTest, ThreadScoreUsesEffectiveScores)
{
    Settings.ThreadScoreOpt = 2;
    auto t = ThreadOf({1, 2});
    TArticle* kept = t->Articles[0];
    kept->SetKept(true);
    EXPECT_EQ(t->Score(), 3); // kept and deleted catch up at the next SetScore
    // The value is the one already stored, yet the call still makes the thread recompute: the kept
    // member now counts as 8888, and 8888 + 2 = 8890.
    kept->SetScore(1);
    EXPECT_EQ(t->Score(), 8890);
    t->Articles[1]->SetDeleted(true);
    t->Articles[1]->SetScore(2);
    EXPECT_EQ(t->Score(), 8888 - 9999);
}

TEST_F(ArticleTest, EmptyThreadScoreAndStates)
{
    for (int32_t option : {0, 1, 2}) {
        Settings.ThreadScoreOpt = option;
        TAThread t(arena_);
        t.RecomputeScore();
        // With no members the highest-score options keep their starting value, the lowest integer,
        // while a sum starts at 0.
        EXPECT_EQ(t.Score(), option == 2 ? 0 : kLowest);
    }
    // Read, kept and deleted mean that no member lacks the flag, which holds for an empty thread.
    // Queued needs at least one queued member, so it is false.
    TAThread t(arena_);
    t.UpdateFromMembers();
    EXPECT_TRUE(t.IsRead());
    EXPECT_TRUE(t.IsKept());
    EXPECT_TRUE(t.IsDeleted());
    EXPECT_FALSE(t.IsQueued());
}

TEST_F(ArticleTest, ThreadSetScoreStoresEverywhereWithoutRecomputing)
{
    Settings.ThreadScoreOpt = 2;
    auto t = ThreadOf({1, 2, 3});
    // Under the sum option a recomputation would give 150, so a thread score of 50 shows that the
    // value was stored directly.
    t->SetScore(50);
    EXPECT_EQ(t->Score(), 50);
    for (TArticle* a : t->Articles)
        EXPECT_EQ(a->Score(), 50);
}

TEST_F(ArticleTest, MultipartReadState)
{
    struct Member {
        int32_t part;
        bool read;
    };
    // In a multipart set, neighbours with the same part number form a run, and one read member is
    // enough for it. An unread part 0 at the front does not hold the set back, but alone or at the
    // end it does. Missing parts do not matter: parts 1 and 2 of 3 can make a read thread. With 0
    // parts expected, one unread member is enough to make the thread unread.
    struct Case {
        const char* name;
        int32_t partsExpected;
        std::vector<Member> members;
        bool expected;
    } cases[] = {
        {"one read member per run", 2, {{0, false}, {1, false}, {1, true}, {2, true}}, true},
        {"last part unread", 2, {{0, false}, {1, false}, {1, true}, {2, false}}, false},
        {"lone description post", 2, {{0, false}}, false},
        {"description post last", 2, {{1, true}, {0, false}}, false},
        {"read member before its twin", 3, {{1, true}, {1, false}, {2, true}}, true},
        {"a run with no read member", 3, {{1, true}, {2, false}, {2, false}, {3, true}}, false},
        {"all read", 2, {{1, true}, {2, true}}, true},
        {"not a set: one unread", 0, {{1, true}, {2, false}}, false},
        {"not a set: all read", 0, {{-1, true}, {-1, true}}, true},
        {"not a set: empty", 0, {}, true},
    };
    for (const Case& c : cases) {
        TAThread t(arena_);
        t.PartsExpected = c.partsExpected;
        for (const Member& m : c.members) {
            TArticle* a = NewArticle();
            a->PartNumber = m.part;
            a->SetFlag(afRead, m.read);
            t.AddMember(a);
        }
        // Starts from the opposite answer, so the check passes only if UpdateReadState really
        // writes the flag.
        t.SetFlag(afRead, !c.expected);
        t.UpdateReadState();
        EXPECT_EQ(t.IsRead(), c.expected) << c.name;
    }
}

TEST_F(ArticleTest, SettersPropagateToTheThread)
{
    auto t = ThreadOf({0, 0});
    TArticle* a = t->Articles[0];
    TArticle* b = t->Articles[1];

    a->SetRead(true);
    EXPECT_FALSE(t->IsRead());
    b->SetRead(true);
    EXPECT_TRUE(t->IsRead());
    b->SetRead(false);
    EXPECT_FALSE(t->IsRead());

    a->SetKept(true);
    EXPECT_FALSE(t->IsKept());
    b->SetKept(true);
    EXPECT_TRUE(t->IsKept());
    a->SetKept(false);
    EXPECT_FALSE(t->IsKept());

    a->SetDeleted(true);
    b->SetDeleted(true);
    EXPECT_TRUE(t->IsDeleted());
    // Puts the thread out of step with its members by hand; a recalculation would turn the flag on
    // again and be noticed.
    t->SetFlag(afDeleted, false);
    b->SetDeleted(true); // no change on the article: the thread is left alone
    EXPECT_FALSE(t->IsDeleted());
}

TEST_F(ArticleTest, UpdateFromMembersRaisesToKeptScore)
{
    // Member scores are -10 (kept), -20 and 9000 (deleted, so it counts as -9999). For KeptScore
    // -5, RecomputeScore finds -10 as the highest; UpdateFromMembers then lifts the -20 to -5, and
    // the thread ends at -5.
    struct Case {
        int32_t keptScore;
        int32_t expectedLow; // the unkept member below KeptScore
        int32_t expectedThread;
    } cases[] = {
        {8888, 8888, 8888},
        {-5, -5, -5}, // applies whatever KeptScore is
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        Settings.KeptScore = c.keptScore;
        // Scored before they join, so the thread score comes from RecomputeScore alone.
        TArticle* kept = NewArticle(-10, F(afKept) | F(afRead));
        TArticle* low = NewArticle(-20, F(afRead));
        TArticle* high = NewArticle(9000, F(afRead) | F(afDeleted));
        TAThread t(arena_);
        for (TArticle* a : {kept, low, high})
            t.AddMember(a);
        t.RecomputeScore();
        t.UpdateFromMembers();
        EXPECT_EQ(kept->Score(), -10) << c.keptScore; // its effective score has the floor
        EXPECT_EQ(low->Score(), c.expectedLow) << c.keptScore;
        EXPECT_EQ(high->Score(), 9000) << c.keptScore;
        EXPECT_EQ(t.Score(), c.expectedThread) << c.keptScore;
        // A thread state needs the flag on every member: all three are read, but just one is kept
        // and one deleted.
        EXPECT_TRUE(t.IsRead());
        EXPECT_FALSE(t.IsKept());
        EXPECT_FALSE(t.IsDeleted());
    }
}

TEST_F(ArticleTest, FolderRecordPositionSurvivesScoring)
{
    Settings.ThreadScoreOpt = 2;
    auto t = ThreadOf({0, 0});
    t->Articles[0]->IndexPos = 80;
    t->Articles[1]->IndexPos = 190;
    t->Articles[1]->SetKept(true);
    // Sends the scores through a member's setter, the thread's setter and UpdateFromMembers, none
    // of which may touch IndexPos. The last one lifts member 0 from 12 to 8888, as the other
    // member is kept.
    t->Articles[0]->SetScore(-9999);
    t->SetScore(12);
    t->UpdateFromMembers();
    EXPECT_EQ(t->Articles[0]->IndexPos, 80);
    EXPECT_EQ(t->Articles[1]->IndexPos, 190);
    EXPECT_EQ(t->Articles[0]->Score(), 8888);
}

TEST_F(ArticleTest, BatchedUpdatesMatchUpdatesOneByOne)
{
    // Two copies of one thread get the same random calls, one at once, the
    // other inside BeginUpdate/EndUpdate: first the threading pass (members
    // join anywhere and are scored as they join, scores change), then the
    // marks (read, kept and deleted bits of members).
    std::mt19937 rng(20240611);
    for (int32_t option : {0, 1, 2}) {
        Settings.ThreadScoreOpt = option;
        for (int round = 0; round < 300; ++round) {
            TAThread direct(arena_), batched(arena_);
            // Odd rounds expect three parts and even rounds none, so both ways of working out the
            // read state are exercised.
            direct.PartsExpected = batched.PartsExpected = round % 2 ? 3 : 0;
            const uint16_t flags = round % 3 ? 0 : uint16_t(rng() & (F(afRead) | F(afKept)));

            batched.BeginUpdate();
            // At least one step, and the first always joins because the threads are still empty.
            // The marks below rely on this, since they take a remainder by the number of members.
            const int joins = 1 + int(rng() % 12);
            for (int s = 0; s < joins; ++s) {
                // Gives -3 to 3, with about one in five raised to 8997 to 9003. The narrow range
                // makes ties and zeros common, and the raised scores lie above the kept floor of
                // 8888.
                const int32_t score = int32_t(rng() % 7) - 3 + (rng() % 5 == 0 ? 9000 : 0);
                const int32_t part = int32_t(rng() % 4);
                if (!direct.Articles.empty() && rng() % 4 == 0) {
                    const size_t i = rng() % direct.Articles.size();
                    direct.Articles[i]->SetScore(score);
                    batched.Articles[i]->SetScore(score);
                    continue;
                }
                // The added 1 allows a position behind the last member as well.
                const auto at = int32_t(rng() % (direct.Articles.size() + 1));
                // Random values are drawn before this loop, so both threads get the same ones.
                // Each needs an article of its own, because an article points back to a single
                // thread.
                for (TAThread* t : {&direct, &batched}) {
                    TArticle* a = NewArticle(0, flags);
                    a->PartNumber = part;
                    t->InsertMember(at, a);
                    a->SetScore(score);
                }
            }
            batched.EndUpdate();
            ASSERT_EQ(batched.Score(), direct.Score()) << "option " << option << " round " << round;

            batched.BeginUpdate();
            const int marks = int(rng() % 20);
            // A mark may repeat the value a member already has, so calls that change nothing are
            // covered too.
            for (int s = 0; s < marks; ++s) {
                const size_t i = rng() % direct.Articles.size();
                const bool value = rng() % 2;
                const uint32_t op = rng() % 3;
                for (TAThread* t : {&direct, &batched}) {
                    TArticle* a = t->Articles[i];
                    if (op == 0)
                        a->SetRead(value);
                    else if (op == 1)
                        a->SetKept(value);
                    else
                        a->SetDeleted(value);
                }
            }
            batched.EndUpdate();
            ASSERT_EQ(batched.Score(), direct.Score()) << "option " << option << " round " << round;
            ASSERT_EQ(batched.Flags, direct.Flags) << "option " << option << " round " << round;
        }
    }
}

TEST_F(ArticleTest, BatchWithoutScoringLeavesTheThreadScore)
{
    TAThread t(arena_);
    // Updates nest, and only the outermost EndUpdate brings the thread up to date. Here the score
    // stays 0 after the first end and becomes 5 after the second.
    t.BeginUpdate();
    t.BeginUpdate();
    t.AddMember(NewArticle());
    t.Articles[0]->SetScore(5);
    t.EndUpdate();
    EXPECT_EQ(t.Score(), 0); // still inside the outer update
    t.EndUpdate();
    EXPECT_EQ(t.Score(), 5);

    TAThread quiet(arena_);
    quiet.BeginUpdate();
    quiet.AddMember(NewArticle(7)); // scored before it joined
    quiet.EndUpdate();
    // No SetScore ran inside the batch, so ending it must not compute a score that the same calls
    // outside a batch would not have computed either.
    EXPECT_EQ(quiet.Score(), 0);
    quiet.EndUpdate(); // unbalanced: ignored
}

TEST_F(ArticleTest, MembersAreNumberedAndQueued)
{
    TAThread t(arena_);
    TArticle* a = NewArticle();
    TArticle* b = NewArticle();
    TArticle* c = NewArticle();
    t.AddMember(a);
    t.AddMember(c);
    // Inserting in the middle renumbers what follows: c moves from index 1 to 2.
    t.InsertMember(1, b);
    ASSERT_EQ(t.Articles.size(), 3u);
    EXPECT_EQ(t.Articles[1], b);
    EXPECT_EQ(a->ListIndex, 0);
    EXPECT_EQ(b->ListIndex, 1);
    EXPECT_EQ(c->ListIndex, 2);
    EXPECT_EQ(b->Thread, &t);
    EXPECT_FALSE(t.IsQueued());
    // 0 is a real queue position, and -1 stands for not queued. One queued member is enough to
    // make the thread queued.
    c->QueuePos = 0;
    EXPECT_TRUE(c->IsQueued());
    EXPECT_TRUE(t.IsQueued());
}

TEST_F(ArticleTest, FlagWords)
{
    struct Case {
        int32_t word;
        int32_t expected;
    } cases[] = {
        {0, 0},
        {0x0001, 0x0001},
        {0x3FFF, 0x3FFF},
        {0xC000, 0},         // bits 14 and 15 are never set
        {0xFFFF, 0x3FFF},
        {-1, 0x3FFF},        // higher bits ignored
        {0x12345, 0x2345},
    };
    for (const Case& c : cases) {
        TArticle a;
        // Set beforehand to show that SetFlagWord replaces the old flags instead of adding to
        // them. The word is cut to its low 14 bits: 0x12345 becomes 0x2345.
        a.SetFlag(afBusy, true);
        a.SetFlagWord(c.word);
        EXPECT_EQ(a.GetFlagWord(), c.expected) << c.word;
        EXPECT_FALSE(a.HasFlag(14));
        EXPECT_FALSE(a.HasFlag(15));
    }
    TArticle a;
    a.SetFlag(afRead, true).SetFlag(afGone, true).SetFlag(15, true);
    EXPECT_TRUE(a.IsRead());
    EXPECT_TRUE(a.HasFlag(afGone));
    EXPECT_TRUE(a.HasFlag(15)); // in the set, but not stored
    // Bits 0 and 13 make 0x2001. Bit 15 is left out of the stored word, though it shows in Flags
    // as 0xA001.
    EXPECT_EQ(a.GetFlagWord(), 0x2001);
    // Numbers beyond the 16-bit set are ignored when set and read back as false.
    a.SetFlag(16, true).SetFlag(200, true);
    EXPECT_FALSE(a.HasFlag(16));
    EXPECT_FALSE(a.HasFlag(200));
    EXPECT_EQ(a.Flags, 0xA001);
    a.SetFlag(afRead, false);
    EXPECT_FALSE(a.IsRead());
}

TEST_F(ArticleTest, ConstructionValues)
{
    TArticle a;
    // Positions and indexes start at -1, because 0 is already a valid one.
    EXPECT_EQ(a.ListIndex, -1);
    EXPECT_EQ(a.Row, -1);
    EXPECT_EQ(a.Depth, 0);
    EXPECT_EQ(a.Flags, 0);
    EXPECT_EQ(a.Score(), 0);
    EXPECT_EQ(a.Thread, nullptr);
    EXPECT_EQ(a.PartNumber, -1);
    EXPECT_EQ(a.QueuePos, -1);
    EXPECT_EQ(a.MultipartState, msNone);
    EXPECT_EQ(a.BodyOffset, -1);
    EXPECT_EQ(a.IndexPos, -1);
    EXPECT_TRUE(a.Subject().empty());
    TAThread t;
    EXPECT_TRUE(t.Expanded);
    EXPECT_EQ(t.PartsPresent, -1);
    EXPECT_EQ(t.PartsExpected, 0);
}

TEST_F(ArticleTest, StringsLiveInTheArena)
{
    TArticle* a = NewArticle();
    // The explicit length keeps the zero byte and the text after it; the setter and getter have to
    // carry all three characters.
    const std::string withNul("x\0y", 3);
    a->SetSubject("Re: widgets");
    a->SetMessageId("<1@example.net>");
    a->SetFromName(withNul);
    a->SetFromAddress("a@example.net");
    a->SetNewsgroups("srv:comp.misc");
    const std::string refs = "<0@example.net> <p@example.net>";
    a->SetReferences(refs);
    const size_t before = arena_->BytesStored();
    // The first id has 15 characters and a space follows, so offset 16 starts the second id. Text
    // already in the arena is shared, and the byte count stays the same.
    a->SetParentId(a->References().substr(16)); // a view of its own References: no copy
    EXPECT_EQ(arena_->BytesStored(), before);
    EXPECT_EQ(a->ParentId(), "<p@example.net>");
    a->SetParentId(refs.substr(16)); // the same text from elsewhere is copied
    // The copy adds exactly the 15 characters of the id, with no terminator counted.
    EXPECT_EQ(arena_->BytesStored(), before + 15);
    EXPECT_EQ(a->ParentId(), "<p@example.net>");

    TAThread t(arena_);
    t.SetSubject(a->Subject().substr(4)); // the base subject, from the member
    EXPECT_EQ(arena_->BytesStored(), before + 15);
    EXPECT_EQ(t.Subject(), "widgets");

    // Replacing a text leaves the old bytes in the arena, which is why views taken earlier can
    // still be read.
    const std::string_view old = a->Subject();
    a->SetSubject("new");
    EXPECT_EQ(old, "Re: widgets"); // earlier views stay valid
    EXPECT_EQ(a->Subject(), "new");
    EXPECT_EQ(a->FromName(), withNul);
    EXPECT_EQ(a->MessageId(), "<1@example.net>");
    EXPECT_EQ(a->FromAddress(), "a@example.net");
    a->SetParentId("");
    EXPECT_TRUE(a->ParentId().empty());

    // Long texts, one beside the other, and many short ones.
    const std::string big(700000, 'b');
    const std::string bigger(3000000, 'c');
    TArticle* b = NewArticle();
    b->SetReferences(big);
    b->SetSubject(bigger);
    // The parent id is a view into the last 50000 characters of the long text, so it also depends
    // on that text never moving.
    b->SetParentId(b->References().substr(650000));
    std::vector<TArticle*> many;
    for (int i = 0; i < 20000; ++i) {
        many.push_back(NewArticle());
        many.back()->SetMessageId("<" + std::to_string(i) + "@example.net>");
    }
    // Compared only after 20000 more texts have been stored, so that growth which moved or
    // overwrote earlier ones would show.
    EXPECT_EQ(b->References(), big);
    EXPECT_EQ(b->Subject(), bigger);
    EXPECT_EQ(b->ParentId(), big.substr(650000));
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(many[size_t(i)]->MessageId(), "<" + std::to_string(i) + "@example.net>");
}

TEST_F(ArticleTest, MidSizeTextsFitTheBlockMadeForThem)
{
    // Longer than the block a young arena would make next, shorter than
    // those that get a block of their own: first in a new arena, and behind
    // a few short ones.
    for (size_t shortOnes : {0, 3}) {
        TArenaPtr arena = TArenaPtr::Create();
        TArticle a(arena);
        // Each call stores its text anew, so the three calls take up 2100 bytes although one id
        // remains in use.
        for (size_t i = 0; i < shortOnes; ++i)
            a.SetMessageId(std::string(700, 'm'));
        for (size_t size : {1026, 5000, 200000}) {
            const std::string text(size, 't');
            a.SetSubject(text);
            EXPECT_EQ(a.Subject(), text) << shortOnes << "/" << size;
        }
    }
}

TEST_F(ArticleTest, ArenaOutlivesTheViewsOfItsLastRecord)
{
    // A record made without an arena makes its own and frees it with itself.
    auto a = std::make_unique<TArticle>();
    a->SetSubject("alone");
    // This second reference keeps the arena alive after the record is gone; without it the view
    // read below would dangle.
    TArenaPtr keep = a->Arena();
    const std::string_view v = a->Subject();
    a.reset();
    EXPECT_EQ(v, "alone");
    TArticle b(keep);
    b.SetSubject("shared");
    EXPECT_EQ(b.Arena().get(), keep.get());
}

TEST_F(ArticleTest, NewsgroupsHeadAndTail)
{
    struct Case {
        const char* text;
        const char* head;
        const char* tail;
    } cases[] = {
        {"alias:a.b,c.d", "alias", "a.b,c.d"},
        {"a.b", "", "a.b"},
        {"", "", ""},
        {"srv:a.b!c.d", "srv", "a.b!c.d"},
        {":x", "", "x"},
        {"a:b:c", "a", "b:c"},
    };
    for (const Case& c : cases) {
        TArticle a;
        a.SetNewsgroups(c.text);
        // The outputs start with a wrong value, so a case that expects an empty head or tail
        // passes only if the function writes it. The split is at the first colon, as in "a:b:c"
        // giving "a" and "b:c"; without a colon the whole text is the tail.
        std::string_view head = "stale", tail = "stale";
        ArticleNewsgroupsHead(a, head);
        NodeNewsgroupsTail(a, tail);
        EXPECT_EQ(head, c.head) << c.text;
        EXPECT_EQ(tail, c.tail) << c.text;
    }
}

} // namespace
