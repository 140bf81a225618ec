// Folder actions: what a running batch forbids, where an archive command
// goes, which duplicate copies go, and the Q-Archive loop's counts and queue.
#include "articles/FolderActions.h"
#include "tests/articles/BatchHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the rules for folder commands by giving small made-up situations to the real functions
// and comparing their answers. The plain decisions run from tables: a row holds the input and the
// expected result, and one loop makes the call. Duplicate removal gets a list built by TDupWorld
// and answers with positions in that list, so the order of the Add calls matters. The archive loop
// needs something to store into; TQArchiveHost plays that part, records what it was given and
// refuses at a chosen point.
TEST(FolderActions, StoreCommandsWaitForTheBatch)
{
    TBatchTestHost host;
    TBatch batch(host);
    for (auto c : {TStoreCommand::Purge, TStoreCommand::Compact, TStoreCommand::Refresh,
                   TStoreCommand::DeleteDuplicates}) {
        // Set again in each round, because the round before left the batch in transfer mode.
        batch.Mode = bmIdle;
        EXPECT_TRUE(StoreCommandAllowed(batch, c));
        batch.Mode = bmTransfer;
        EXPECT_FALSE(StoreCommandAllowed(batch, c));
    }
}

TEST(FolderActions, ArchiveRoutes)
{
    using R = TArchiveRoute;
    // Fields a row leaves out keep their defaults, so a row names just what sets it apart.
    // Neighbouring rows often differ in one field: with the viewer focused and its article shown,
    // bmCopy still gives ViewedOnly while bmDecode gives Nothing.
    struct {
        TArchiveSituation s;
        R route;
    } cases[] = {
        {{.OwnFolder = true, .ListFocused = true}, R::Nothing},
        {{.ViewerFocused = true, .ViewedShown = true}, R::ViewedOnly},
        {{.ViewerFocused = true, .ViewedShown = true, .Mode = bmCopy}, R::ViewedOnly},
        {{.ViewerFocused = true, .ViewedShown = true, .Mode = bmDecode}, R::Nothing},
        {{.ViewerFocused = true}, R::Nothing},
        {{.ListFocused = true}, R::QueueRun},
        {{.ListFocused = true, .Mode = bmDecode}, R::Nothing},
        {{.QArchive = true, .Newsgroup = true, .ListFocused = true}, R::Refused},
        {{.TargetIsQueue = true, .QArchive = true, .Newsgroup = true, .ListFocused = true}, R::QueueFolder},
        {{.TargetIsQueue = true, .QArchive = true, .Newsgroup = true, .ViewerFocused = true}, R::Nothing},
        {{.TargetIsQueue = true, .QArchive = true, .InQueueFolder = true, .ListFocused = true}, R::QueueFolder},
        {{.TargetIsQueue = true, .QArchive = true, .ListFocused = true}, R::Nothing}, // a plain folder window
    };
    int i = 0;
    for (const auto& c : cases)
        EXPECT_EQ(int(ArchiveRoute(c.s)), int(c.route)) << "case " << i++;
}

// Owns the articles of one case. The list holds plain pointers in the order of the Add calls, and
// the expected results are indexes into it.
struct TDupWorld {
    TArticle* Add(const std::string& id, const std::string& server, int64_t indexPos, bool body = false)
    {
        arts.push_back(std::make_unique<TArticle>(arena));
        TArticle* a = arts.back().get();
        a->SetMessageId(id);
        a->SetNewsgroups(server + ":dovra.test");
        a->IndexPos = indexPos;
        // Offset 0 counts as a stored body and -1 as a bare header.
        a->BodyOffset = body ? 0 : -1;
        list.push_back(a);
        return a;
    }
    // Declared before the articles, so it is destroyed after them; they are built on it.
    TArenaPtr arena = TArenaPtr::Create();
    std::vector<std::unique_ptr<TArticle>> arts;
    std::vector<TArticle*> list;
};

TEST(FolderActions, DeleteDuplicates)
{
    TDuplicateRules rules;
    rules.PreferredServer = "pref";
    // The order matters, since it ranks the servers. A name missing here, such as "gone", counts
    // as unknown.
    rules.Profiles = {"pref", "other", "third"};
    struct {
        const char* what;
        std::function<void(TDupWorld&)> make;
        std::vector<size_t> deleted;
    } cases[] = {
        {"the older copy from the preferred server stays, the newer bare header goes",
         [](TDupWorld& w) {
             w.Add("<a>", "pref", 10);
             w.Add("<a>", "other", 20);
         },
         {1}},
        {"a copy with its body stored is kept",
         [](TDupWorld& w) {
             // The stored body outweighs the preferred server: index 0 goes although it comes from
             // "pref".
             w.Add("<a>", "pref", 10);
             w.Add("<a>", "other", 20, true);
         },
         {0}},
        {"an unknown server loses",
         [](TDupWorld& w) {
             w.Add("<a>", "gone", 10);
             w.Add("<a>", "third", 20);
         },
         {0}},
        {"the copy from the earlier profile wins",
         [](TDupWorld& w) {
             w.Add("<a>", "third", 10);
             w.Add("<a>", "other", 20);
         },
         {0}},
        {"otherwise the newer copy wins",
         [](TDupWorld& w) {
             w.Add("<a>", "other", 10);
             w.Add("<a>", "third", 20);
         },
         {0}},
        {"a queued copy that a rule would delete: both stay",
         [](TDupWorld& w) {
             // Apart from the queue position this is the unknown-server case above, where index 0
             // was deleted.
             w.Add("<a>", "gone", 10)->QueuePos = 0;
             w.Add("<a>", "third", 20);
         },
         {}},
        {"both queued: both stay",
         [](TDupWorld& w) {
             // Same servers and positions as in the first case, which deletes index 1; being
             // queued is what protects the copies here.
             w.Add("<a>", "pref", 10)->QueuePos = 0;
             w.Add("<a>", "other", 20)->QueuePos = 1;
         },
         {}},
        {"three copies and a single",
         [](TDupWorld& w) {
             // Indexes 0, 2 and 3 share an ID. The preferred copy at 2 stays although 3 is newer,
             // and the single article at 1 is not touched, which leaves 0 and 3.
             w.Add("<a>", "third", 10);
             w.Add("<b>", "other", 11);
             w.Add("<a>", "pref", 12);
             w.Add("<a>", "other", 13);
         },
         {0, 3}},
    };
    for (const auto& c : cases) {
        TDupWorld w;
        c.make(w);
        EXPECT_EQ(FindDuplicates(w.list, rules), c.deleted) << c.what;
    }
}

// Stands in for the window during the archive loop. FailAt is the number of articles accepted
// before a refusal; -1 matches no size, so nothing is refused by default.
class TQArchiveHost final : public IQArchiveHost {
public:
    bool StoreInQueueFolder(TArticle& A) override
    {
        if (int(Stored.size()) == FailAt)
            return false;
        Stored.push_back(&A);
        return true;
    }
    void AfterStored(TArticle& A) override { A.SetRead(true); }
    // The view may not outlive the call, so the text is copied.
    void ShowGauge(std::string_view Text, int32_t, int32_t) override { Gauge.emplace_back(Text); }
    std::vector<TArticle*> Stored;
    std::vector<std::string> Gauge;
    int FailAt = -1;
};

TEST(FolderActions, QArchive)
{
    TArenaPtr arena = TArenaPtr::Create();
    std::vector<std::unique_ptr<TArticle>> arts;
    std::vector<TArticle*> three;
    for (int i = 0; i < 3; ++i) {
        arts.push_back(std::make_unique<TArticle>(arena));
        three.push_back(arts.back().get());
    }
    TBatchTestHost bh;
    {
        // Moving the queue: all stored, the queue cleared.
        TBatch batch(bh);
        for (TArticle* a : three)
            batch.Append(a);
        TQArchiveHost h;
        // The queue itself is passed as the list here, so the loop must cope with the queue being
        // emptied. The first flag is true for a move and false for the copy further down, which
        // also changes the final text.
        EXPECT_EQ(QArchive(batch, batch.Queue, true, false, "Later", h), 3);
        EXPECT_TRUE(batch.Queue.empty());
        EXPECT_EQ(h.Gauge.back(), "3 put in Later");
    }
    {
        // A failure stops the loop; the stored ones leave the queue.
        TBatch batch(bh);
        for (TArticle* a : three)
            batch.Append(a);
        TQArchiveHost h;
        // three[0] and three[1] are stored and the third is refused, so the result is 2 and
        // three[2] stays queued.
        h.FailAt = 2;
        EXPECT_EQ(QArchive(batch, std::vector<TArticle*>(batch.Queue), true, false, "Later", h), 2);
        EXPECT_EQ(batch.Queue, (std::vector<TArticle*>{three[2]}));
        EXPECT_EQ(h.Gauge.back(), "2 put in Later");
    }
    {
        // During a decode run: copies, the queue and the run's counts stay.
        TBatch batch(bh);
        batch.Append(three[0]);
        batch.Mode = bmDecode;
        // Two different values other than zero, so a reset or a mix-up of the counts would show.
        batch.Finished = 4;
        batch.Done = 7;
        TQArchiveHost h;
        EXPECT_EQ(QArchive(batch, {three[1], three[2]}, false, false, "Later", h), 2);
        EXPECT_EQ(batch.Queue, (std::vector<TArticle*>{three[0]}));
        EXPECT_EQ(batch.Finished, 4);
        EXPECT_EQ(batch.Done, 7);
        EXPECT_EQ(h.Gauge.back(), "2 copied to Later");
        batch.Mode = bmIdle;
    }
}

} // namespace
