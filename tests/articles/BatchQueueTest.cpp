// The batch queue: positions, counts and bytes stay consistent under any
// sequence of operations, threads go in whole (one copy of a repeated
// part), and the Space toggle follows the selected rows.
#include "tests/articles/BatchHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

namespace {

// A queue with its articles and threads for the tests below. The members are destroyed in reverse
// order, so the batch goes before the host it refers to and the articles it points to, and the
// arena goes last.
struct TQueueWorld {
    TQueueWorld(int Articles, int Threads)
    {
        for (int i = 0; i < Articles; ++i) {
            auto a = std::make_unique<TArticle>(arena);
            a->Number = i + 1;
            // Each article has its own size, so counting the wrong article shows up in the byte
            // total.
            a->Bytes = 100 + i;
            a->PartNumber = i % 4;
            articles.push_back(std::move(a));
        }
        for (int t = 0; t < Threads; ++t) {
            auto th = std::make_unique<TAThread>(arena);
            // The stride of twice the thread count leaves articles outside any thread. With 60
            // articles and 6 threads, thread 0 holds 0, 12, 24, 36 and 48, while 6 to 11 belong to
            // none.
            for (int i = t; i < Articles; i += Threads * 2)
                th->AddMember(articles[size_t(i)].get());
            threads.push_back(std::move(th));
        }
        batch.OnChange = [this](TBatch&) { ++changes; };
    }
    TArticle* A(size_t i) { return articles[i].get(); }

    // Every queued article knows its index, every other one -1, none twice.
    void Check() const
    {
        std::set<const TArticle*> seen;
        int64_t bytes = 0;
        for (size_t i = 0; i < batch.Queue.size(); ++i) {
            ASSERT_EQ(batch.Queue[i]->QueuePos, int32_t(i));
            ASSERT_TRUE(seen.insert(batch.Queue[i]).second) << "queued twice";
            bytes += batch.Queue[i]->Bytes;
        }
        for (auto& a : articles)
            if (!seen.count(a.get()))
                ASSERT_EQ(a->QueuePos, -1);
        ASSERT_EQ(batch.QueueBytes(), bytes);
    }

    TArenaPtr arena = TArenaPtr::Create();
    std::vector<std::unique_ptr<TArticle>> articles;
    std::vector<std::unique_ptr<TAThread>> threads;
    TBatchTestHost host;
    TBatch batch{host};
    int changes = 0;
};

TEST(BatchQueue, InvariantsHoldOverRandomOperations)
{
    TQueueWorld w(60, 6);
    // The fixed seed repeats the same sequence on each run, so the step number in a failure
    // message is enough to find it again.
    std::mt19937 rng(12345);
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    for (int step = 0; step < 5000; ++step) {
        TArticle* a = w.A(pick(w.articles.size()));
        TAThread* t = w.threads[pick(w.threads.size())].get();
        // The range is -10 to 69. With at most 60 articles queued, this covers negative indexes
        // and indexes past the end as well as valid ones.
        const int32_t index = int32_t(rng() % 80) - 10;
        switch (rng() % 9) {
        case 0:
            w.batch.Append(a);
            break;
        case 1:
            w.batch.InsertAt(index, a);
            break;
        case 2:
        {
            // Read before the call, since Remove itself resets the position.
            const bool queued = a->QueuePos >= 0;
            EXPECT_EQ(w.batch.Remove(a), queued);
            break;
        }
        case 3:
            w.batch.EnqueueAt(index, a, rng() % 2 == 0);
            break;
        case 4:
            w.batch.EnqueueAt(index, t, rng() % 2 == 0);
            break;
        case 5:
            // The cast gives both branches the common type TNode*; an article pointer and a thread
            // pointer would not combine by themselves.
            w.batch.Dequeue(rng() % 2 ? static_cast<TNode*>(a) : t);
            break;
        case 6:
            w.batch.ToggleSelected({{a, false}, {t, false}}, false);
            break;
        case 7:
            // Clearing is kept rare, about one step in 180, so that the queue can fill up between
            // times. QueueAll below is rarer still, about one in 450.
            if (rng() % 20 == 0)
                w.batch.Clear();
            break;
        default:
            if (rng() % 50 == 0)
                w.batch.QueueAll({t, a});
            break;
        }
        // A failed ASSERT inside Check only leaves Check. This wrapper stops the test at the first
        // bad step.
        ASSERT_NO_FATAL_FAILURE(w.Check()) << "step " << step;
    }
}

TEST(BatchQueue, CountsAndChangeEvents)
{
    TQueueWorld w(5, 1);
    w.batch.Append(w.A(0));
    w.batch.InsertAt(0, w.A(1));
    w.batch.Append(w.A(0)); // already queued: nothing
    EXPECT_EQ(w.batch.Count, 2);
    EXPECT_EQ(w.changes, 0) << "Append and InsertAt raise no change event";
    EXPECT_TRUE(w.batch.Remove(w.A(1)));
    EXPECT_FALSE(w.batch.Remove(w.A(1)));
    EXPECT_EQ(w.batch.Count, 1);
    w.batch.Changed();
    // Only article 0 is left, and its size is 100 + 0.
    EXPECT_EQ(w.batch.BytesLeft, 100);
    EXPECT_TRUE(w.batch.Clear());
    EXPECT_FALSE(w.batch.Clear());
    EXPECT_EQ(w.batch.Count, 0);
    // Three events fit the Remove that found its article, the call of Changed and the Clear that
    // had something to empty. The repeated Remove and Clear return false.
    EXPECT_EQ(w.changes, 3);
}

TEST(BatchQueue, ThreadsGoInWholeWithOneCopyOfARepeatedPart)
{
    // The flag goes to EnqueueAt as its last argument. When it is true, the second part 3 stays
    // out; when it is false, both copies go in.
    struct {
        std::vector<int32_t> parts;
        bool multiPart;
        std::vector<int32_t> queued;
    } cases[] = {
        {{1, 2, 3, 3, 4}, true, {1, 2, 3, 4}},
        {{1, 2, 3, 3, 4}, false, {1, 2, 3, 3, 4}},
        {{-1, -1, 2}, true, {-1, -1, 2}}, // no part number: never a copy
    };
    for (const auto& c : cases) {
        TArenaPtr arena = TArenaPtr::Create();
        std::vector<std::unique_ptr<TArticle>> as;
        TAThread t(arena);
        for (int32_t p : c.parts) {
            as.push_back(std::make_unique<TArticle>(arena));
            as.back()->PartNumber = p;
            t.AddMember(as.back().get());
        }
        TArticle other(arena);
        TBatchTestHost host;
        TBatch batch(host);
        // An article is queued beforehand so that index 0 differs from the end: a thread that was
        // merely appended would leave this one in front.
        batch.Append(&other);
        batch.EnqueueAt(0, &t, c.multiPart);
        std::vector<int32_t> got;
        for (TArticle* a : batch.Queue)
            if (a != &other)
                got.push_back(a->PartNumber);
        EXPECT_EQ(got, c.queued);
        EXPECT_EQ(batch.Queue.back(), &other) << "the thread goes in at the index";
    }
}

TEST(BatchQueue, RebuildOrdersByStoredPositions)
{
    TQueueWorld w(4, 1);
    // The positions are written straight into the articles, with gaps and out of order, and
    // article 1 keeps -1. Rebuild has to sort by 3, 5 and 7, leave out article 1 and renumber the
    // rest to 0, 1 and 2, which Check then confirms.
    w.A(0)->QueuePos = 7;
    w.A(2)->QueuePos = 3;
    w.A(3)->QueuePos = 5;
    w.batch.Rebuild({w.A(0), w.A(1), w.A(2), w.A(3)});
    ASSERT_EQ(w.batch.Queue, (std::vector<TArticle*>{w.A(2), w.A(3), w.A(0)}));
    w.Check();
    EXPECT_EQ(w.batch.Count, 3);
}

TEST(BatchQueue, ToggleSelectedRows)
{
    TQueueWorld w(6, 1); // the thread holds articles 0, 2 and 4
    TAThread* t = w.threads[0].get();
    // A collapsed thread with one queued member: all of it leaves.
    t->Expanded = false;
    w.batch.Append(w.A(2));
    w.batch.ToggleSelected({{t, false}}, false);
    EXPECT_TRUE(w.batch.Queue.empty());
    // Not queued: the whole thread goes in at the end, and a single row too.
    w.batch.ToggleSelected({{t, false}, {w.A(1), false}}, false);
    EXPECT_EQ(w.batch.Queue, (std::vector<TArticle*>{w.A(0), w.A(2), w.A(4), w.A(1)}));
    // An expanded thread with a member row selected: only that member.
    t->Expanded = true;
    // The selected thread row must not act for its members here. If it did, articles 0 and 4 would
    // leave the queue as well.
    w.batch.ToggleSelected({{t, true}, {w.A(2), false}}, false);
    EXPECT_EQ(w.batch.Queue, (std::vector<TArticle*>{w.A(0), w.A(4), w.A(1)}));
    w.Check();
}

TEST(BatchQueue, TheQColumnDragSetsTheFirstRowsNewState)
{
    TQueueWorld w(6, 1); // the thread holds articles 0, 2 and 4
    TAThread* t = w.threads[0].get();
    w.batch.Append(w.A(3));
    // The drag starts on an unqueued row: every row passed over is queued.
    const bool state = !TBatch::IsQueuedNode(w.A(1));
    for (TNode* n : std::vector<TNode*>{w.A(1), w.A(3), t})
        w.batch.SetQueued(n, state, false);
    // Article 3 was queued already and keeps its place in front; setting a state that a row
    // already has does not move it.
    EXPECT_EQ(w.batch.Queue, (std::vector<TArticle*>{w.A(3), w.A(1), w.A(0), w.A(2), w.A(4)}));
    for (TNode* n : std::vector<TNode*>{t, w.A(3)})
        w.batch.SetQueued(n, false, false);
    EXPECT_EQ(w.batch.Queue, (std::vector<TArticle*>{w.A(1)}));
    w.Check();
}

} // namespace
