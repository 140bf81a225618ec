// The group cache: opening and validation, loading with the group's range,
// saving with expiry and compaction, texts, names, and damaged indexes.
#include "model/CacheBox.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/DurableFile.h"
#include "platform/FileSystem.h"

#include "tests/model/MailboxTestSupport.h"
#include "tests/platform/UnreadableFile.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace mbtest;

namespace {

// A store's kind is added to a common base to form its magic number, so the index of a folder can
// be told from that of a cache.
constexpr int32_t kCacheMagic = kIndexMagicBase + mkCache;

// Builds one index record as bytes: seven 32-bit integers and a double, 7 * 4 + 8 = 36 bytes,
// followed by six strings, each with its length in front. The flags value fills three of the
// integer slots. An offset of -1 stands for an article without a stored text, and the message id
// is derived from the number, such as <150@x>.
std::string CacheRecord(int32_t number, int32_t flags, int32_t offset, int32_t bytes, double date,
                        std::string_view subject, std::string_view refs = {})
{
    return I32(number) + I32(flags) + I32(offset) + I32(flags) + I32(flags) + I32(bytes) + I32(3) +
           F64(date) + Strings("<" + std::to_string(number) + "@x>", subject, "N", "a@x", refs, "");
}

// The two files that make up one cache, sharing a stem and differing in the extension. dir has to
// stay the first member, because the initializers of box and index call it and members are
// initialized in the order of declaration.
struct TCacheFiles {
    TTempDir dir;
    std::string box = dir.File("[srv] alt.test.mbx");
    std::string index = dir.File("[srv] alt.test.hdr");
    void WriteIndex(const std::string& bytes) const { dir.Write("[srv] alt.test.hdr", bytes); }
    void WriteBox(const std::string& bytes) const { dir.Write("[srv] alt.test.mbx", bytes); }
    bool HasBox() const { return FileExists(box); }
    bool HasIndex() const { return FileExists(index); }
    // Files other than the two of the store (temporary files left over).
    std::vector<std::string> Others() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
            const std::string name = e.path().filename().string();
            if (name != "[srv] alt.test.mbx" && name != "[srv] alt.test.hdr")
                out.push_back(name);
        }
        return out;
    }
};

// Holds what one load fills in, so a test that loads twice takes a second TLoad and compares fresh
// results. maxNumber goes in as well as out: a test may set it before Run, and the load raises it.
struct TLoad {
    TArticleList list;
    TBitSet present, read, kept, killed;
    int32_t maxNumber = 0;
    TLengthScorer scorer;
    bool Run(TCacheBox& cache, TGrpInfo& group, bool rescore = false)
    {
        return cache.LoadIndex(list, group, present, read, kept, killed, rescore, &scorer, maxNumber);
    }
};

// CompactPercent is global to the test program. Restoring it in the destructor also covers a test
// that leaves early through a failed ASSERT.
class SettingsGuard {
public:
    SettingsGuard() : saved_(Settings.CompactPercent) {}
    ~SettingsGuard() { Settings.CompactPercent = saved_; }

private:
    int32_t saved_;
};

TEST(CacheBox, OpeningDecidesWhatStays)
{
    TFakeBoxes boxes;
    {
        // A mailbox without an index holds nothing reachable.
        TCacheFiles f;
        // There is no index to say where texts begin, so the mailbox is deleted on opening and the
        // cache starts out saving nothing.
        f.WriteBox("orphan");
        TGrpInfo g;
        TCacheBox cache(f.box, &g);
        EXPECT_TRUE(cache.SaveNothing);
        EXPECT_FALSE(cache.BodiesStored);
        EXPECT_FALSE(f.HasBox());
        EXPECT_FALSE(cache.HasIndex());
    }
    {
        // The magic of a folder: not a cache, both files go.
        TCacheFiles f;
        f.WriteIndex(Header(kIndexMagicBase + mkFolder, 0, 0, 0, 0, 0, 0));
        f.WriteBox("texts");
        TGrpInfo g;
        TCacheBox cache(f.box, &g);
        EXPECT_FALSE(f.HasIndex());
        EXPECT_FALSE(f.HasBox());
        EXPECT_FALSE(cache.BodiesStored);
        // Loading after both files are gone reports failure with an empty list.
        TLoad load;
        EXPECT_FALSE(load.Run(cache, g));
        EXPECT_TRUE(load.list.empty());
    }
    {
        // An index too short to hold a magic number is damaged, not foreign:
        // nothing is deleted and loading reports it.
        TCacheFiles f;
        // Two bytes cannot hold the 32-bit magic number, so the kind of the store is unknown and
        // the file is kept.
        f.WriteIndex("\xE5\xEB");
        f.WriteBox("texts");
        TGrpInfo g;
        auto cache = std::make_unique<TCacheBox>(f.box, &g);
        EXPECT_TRUE(f.HasIndex());
        EXPECT_TRUE(f.HasBox());
        EXPECT_TRUE(cache->BodiesStored);
        TLoad load;
        EXPECT_FALSE(load.Run(*cache, g));
        EXPECT_EQ(boxes.Warnings(), std::vector<std::string>{"[srv] alt.test.hdr may be corrupted"});
        // Closing is checked too, as it is a second point at which a cache can delete its files.
        cache.reset();
        EXPECT_TRUE(f.HasIndex());
    }
    {
        TCacheFiles f;
        // The header arguments after the magic are the record count, a value these tests leave at
        // 0, the purge days, whether texts are stored, and the group's low and high numbers. The 1
        // here is what sets BodiesStored.
        f.WriteIndex(Header(kCacheMagic, 0, 0, 0, 1, 0, 0));
        f.WriteBox("texts");
        TGrpInfo g;
        TCacheBox cache(f.box, &g);
        EXPECT_FALSE(cache.SaveNothing);
        EXPECT_TRUE(cache.BodiesStored);
        EXPECT_TRUE(cache.HasIndex());
    }
}

TEST(CacheBox, ClosingAndModes)
{
    {
        // Headers only: the mailbox goes at closing, the index stays.
        TCacheFiles f;
        f.WriteIndex(Header(kCacheMagic, 0, 0, 0, 0, 0, 0));
        TGrpInfo g;
        {
            // The inner scope closes the cache before the files are checked, because the mailbox
            // is removed by the destructor.
            TCacheBox cache(f.box, &g);
            f.WriteBox("texts"); // appended during the session
            EXPECT_FALSE(cache.BodiesStored);
        }
        EXPECT_FALSE(f.HasBox());
        EXPECT_TRUE(f.HasIndex());
    }
    {
        TCacheFiles f;
        f.WriteIndex(Header(kCacheMagic, 0, 0, 0, 1, 0, 0));
        f.WriteBox("texts");
        TGrpInfo g;
        {
            TCacheBox cache(f.box, &g);
            cache.SetNoIndex(false); // unchanged: nothing happens
            EXPECT_TRUE(f.HasIndex());
            // Switching the index off deletes it at once, while the mailbox stays until closing,
            // so its texts remain on disk for the rest of the session.
            cache.SetNoIndex(true);
            EXPECT_TRUE(cache.SaveNothing);
            EXPECT_FALSE(f.HasIndex());
            EXPECT_TRUE(f.HasBox());
        }
        EXPECT_FALSE(f.HasBox()); // saving nothing purges at closing
    }
    {
        TCacheFiles f;
        f.WriteIndex(Header(kCacheMagic, 0, 0, 0, 1, 0, 0));
        f.WriteBox("texts");
        TGrpInfo g;
        TCacheBox cache(f.box, &g);
        // Both flags are set by hand to show that Purge clears them; otherwise a later save could
        // act on files that are gone.
        cache.Dirty = true;
        cache.HasDeadSpace = true;
        cache.Purge();
        EXPECT_FALSE(f.HasIndex());
        EXPECT_FALSE(f.HasBox());
        EXPECT_TRUE(cache.SaveNothing);
        EXPECT_FALSE(cache.Dirty || cache.HasDeadSpace || cache.BodiesStored);
    }
}

TEST(CacheBox, LoadingKeepsTheGroupsRange)
{
    TFakeBoxes boxes;
    TCacheFiles f;
    const int32_t read = 1 << afRead, kept = 1 << afKept;
    // The header claims 100 to 400, but the group already knows 200 to 300, and the group wins.
    // Articles 150 and 350 fall outside and are dropped.
    f.WriteIndex(Header(kCacheMagic, 5, 0, 7, 1, 100, 400) + CacheRecord(150, read, 0, 10, 1, "old") +
                 CacheRecord(200, read, 100, 10, 2, "first", "<a@x> <b@x>") +
                 CacheRecord(250, kept, 200, 10, 3, "second") + CacheRecord(300, 0, -1, 0, 4, "third") +
                 CacheRecord(350, 0, 300, 10, 5, "new"));
    f.WriteBox("texts");
    TGrpInfo g;
    g.Low = 200;
    g.High = 300;
    TCacheBox cache(f.box, &g);
    TLoad load;
    // Starts below the highest article that loads, so the load raises it to 300. The dropped
    // article 350 does not count.
    load.maxNumber = 260;
    ASSERT_TRUE(load.Run(cache, g, true));
    ASSERT_EQ(load.list.size(), 3u);
    EXPECT_EQ(load.list[0]->Number, 200);
    EXPECT_EQ(load.list[2]->Number, 300);
    // Dropping a record leaves its text in the mailbox with nothing pointing to it, and the flag
    // remembers that there is something to compact.
    EXPECT_TRUE(cache.HasDeadSpace); // 150 and 350 had texts
    EXPECT_TRUE(cache.BodiesStored);
    EXPECT_EQ(cache.PurgeDays, 7);
    EXPECT_FALSE(cache.Dirty);
    EXPECT_EQ(load.maxNumber, 300);
    EXPECT_EQ(g.Low, 200); // a known range stays
    for (const auto& a : load.list)
        EXPECT_TRUE(a->HasFlag(afOld));
    EXPECT_EQ(load.list[0]->BodyOffset, 100);
    // The parent is the last entry of the references, here the second of two ids.
    EXPECT_EQ(load.list[0]->ParentId(), "<b@x>");
    EXPECT_EQ(load.list[0]->Score(), 5); // scored: the subject's length
    EXPECT_EQ(load.scorer.Calls, 3);
    // Bits are numbered from the group's low number: article 200 is bit 0, 250 is bit 50 and 300
    // is bit 100.
    EXPECT_TRUE(load.present.Get(0) && load.present.Get(50) && load.present.Get(100));
    EXPECT_EQ(load.present.Count(), 3);
    EXPECT_TRUE(load.read.Get(0));
    EXPECT_EQ(load.read.Count(), 1);
    EXPECT_TRUE(load.kept.Get(50));
    EXPECT_EQ(load.kept.Count(), 1);
    EXPECT_EQ(load.killed.Count(), 0);
    EXPECT_TRUE(boxes.Shown.empty());

    // Again without rescoring: no scorer call, scores stay 0.
    TLoad again;
    ASSERT_TRUE(again.Run(cache, g, false));
    EXPECT_EQ(again.scorer.Calls, 0);
    EXPECT_EQ(again.list[0]->Score(), 0);
}

TEST(CacheBox, LoadingOfflineTakesTheRangeFromTheIndex)
{
    TCacheFiles f;
    // The fourth argument after the magic is 0, so this index says that no texts are stored,
    // although its records carry offsets.
    f.WriteIndex(Header(kCacheMagic, 2, 0, 0, 0, 100, 250) + CacheRecord(100, 0, 0, 5, 1, "a") +
                 CacheRecord(250, 1 << afRead, 60, 5, 1, "b"));
    TGrpInfo g; // Low -1: unknown
    TCacheBox cache(f.box, &g);
    TLoad load;
    // One set starts too small and one too large. The range 100 to 250 needs 250 - 100 + 1 = 151
    // bits, so killed grows to that while present keeps its 500.
    load.killed.SetSize(10);
    load.present.SetSize(500); // larger sets stay as they are
    ASSERT_TRUE(load.Run(cache, g));
    EXPECT_EQ(g.Low, 100);
    EXPECT_EQ(g.High, 250);
    EXPECT_EQ(load.read.Size(), 151);
    EXPECT_EQ(load.killed.Size(), 151);
    EXPECT_EQ(load.present.Size(), 500);
    // Article 250 is marked read, and 250 - 100 = 150 is the last bit of the range.
    EXPECT_TRUE(load.read.Get(150));
    ASSERT_EQ(load.list.size(), 2u);
    // Without stored bodies the offsets do not count.
    EXPECT_FALSE(cache.BodiesStored);
    // The offset of 60 in the record is replaced by -1, so nothing later tries to read a text that
    // is not kept.
    EXPECT_EQ(load.list[1]->BodyOffset, -1);
    EXPECT_FALSE(cache.HasDeadSpace);
}

TEST(CacheBox, SavingExpiresOldArticlesUnlessKept)
{
    TCacheFiles f;
    f.WriteIndex(Header(kCacheMagic, 0, 0, 0, 0, 0, 0));
    TGrpInfo g;
    g.Low = 1;
    g.High = 9;
    TCacheBox cache(f.box, &g);
    // Articles older than seven days expire at the next save. Those dated eight and six days back
    // lie a full day on either side of the limit, so the time the test takes does not matter.
    cache.PurgeDays = 7;
    const TDateTime now = NowLocal();
    TArenaPtr arena = TArenaPtr::Create();
    TArticleList list;
    list.push_back(MakeArticle(arena, 1, "eight days old", now - 8));
    list.push_back(MakeArticle(arena, 2, "eight days old, kept", now - 8));
    list[1]->SetKept(true);
    list.push_back(MakeArticle(arena, 3, "six days old", now - 6));
    list.push_back(MakeArticle(arena, 4, "deleted", now));
    list[3]->SetDeleted(true);
    // Being kept outranks deletion as well as age: the save lifts the deleted mark from this
    // article and writes it.
    list.push_back(MakeArticle(arena, 5, "deleted, kept", now));
    list[4]->SetDeleted(true);
    list[4]->SetKept(true);

    // The result says whether an index was written, so a cache with no changes returns false and
    // the file remains the bare 80-byte header.
    EXPECT_FALSE(cache.SaveIndex(list, false)); // not dirty: nothing written
    EXPECT_EQ(f.dir.Read("[srv] alt.test.hdr").size(), 80u);

    cache.Dirty = true;
    ASSERT_TRUE(cache.SaveIndex(list, false));
    EXPECT_FALSE(cache.Dirty);
    EXPECT_TRUE(list[0]->IsDeleted()); // marked in memory too
    EXPECT_FALSE(list[1]->IsDeleted());
    EXPECT_FALSE(list[4]->IsDeleted());
    EXPECT_TRUE(f.Others().empty());

    TLoad load;
    // Read back from disk, article 1 has expired and article 4 was deleted, which leaves 2, 3 and
    // 5.
    ASSERT_TRUE(load.Run(cache, g));
    std::vector<int32_t> numbers;
    for (const auto& a : load.list) {
        numbers.push_back(a->Number);
        EXPECT_FALSE(a->IsDeleted());
    }
    EXPECT_EQ(numbers, (std::vector<int32_t>{2, 3, 5}));
    EXPECT_EQ(cache.PurgeDays, 7);
    // The header carries the group's range.
    const std::string bytes = f.dir.Read("[srv] alt.test.hdr");
    // The range sits behind five 32-bit header fields, at byte 5 * 4 = 20.
    EXPECT_EQ(bytes.substr(20, 8), I32(1) + I32(9));
}

TEST(CacheBox, DeadPercentTable)
{
    // The dead share is rounded to a whole percent: 5 dead bytes in 1000 are 0.5 percent and count
    // as 0, while 6 count as 1. An empty file gives 0 and must not be divided by. The sizes near 2
    // GB would overflow 32 bits once multiplied by 100.
    struct {
        int64_t live, size, dead;
    } cases[] = {
        {650, 1000, 35}, {750, 1000, 25}, {1000, 1000, 0}, {995, 1000, 0},  {994, 1000, 1},
        {0, 1000, 100},  {0, 0, 0},       {2000000000, 2100000000, 5},      {2147483000, 2147483647, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMailbox::DeadPercent(c.live, c.size), c.dead) << c.live << "/" << c.size;
}

// A cache mailbox of 1000 bytes whose one live text is Live bytes long; the
// rest is a deleted article's text.
struct TCompactCase {
    // The cache is given the address of g and works on files in f, so both are declared before it;
    // members are destroyed in reverse order, and the cache closes while they still exist.
    TCacheFiles f;
    TGrpInfo g;
    TArenaPtr arena = TArenaPtr::Create();
    TArticleList list;
    std::unique_ptr<TCacheBox> cache;
    explicit TCompactCase(int32_t live)
    {
        f.WriteIndex(Header(kCacheMagic, 0, 0, 0, 1, 0, 0));
        g.Low = 1;
        g.High = 2;
        cache = std::make_unique<TCacheBox>(f.box, &g);
        // Sizes the dead text so that the mailbox comes to 1000 bytes. With separators of 46 bytes
        // and a live text of 650, that is 1000 - 92 - 650 = 258.
        const int32_t dead = 1000 - 2 * SeparatorLength() - live;
        list.push_back(MakeArticle(arena, 1, "dead"));
        list.push_back(MakeArticle(arena, 2, "live"));
        TMemoryStream text;
        text.WriteBuffer(std::string(size_t(dead), 'd'));
        EXPECT_TRUE(cache->AppendBody(*list[0], text, dead));
        text.Clear();
        text.WriteBuffer(std::string(size_t(live), 'l'));
        EXPECT_TRUE(cache->AppendBody(*list[1], text, live));
        // The mark is set after both appends because AppendBody clears it on the article it
        // stores.
        list[0]->SetDeleted(true);
        EXPECT_EQ(GetFileSizeByName(f.box), 1000);
        cache->BodiesStored = true;
    }
    // After compaction the file is one separator line and the live text, nothing else.
    bool Compacted() const { return GetFileSizeByName(f.box) == SeparatorLength() + list[1]->Bytes; }
};

TEST(CacheBox, CompactionThreshold)
{
    TFakeBoxes boxes;
    SettingsGuard guard;
    // A threshold of 100 percent leaves even a mostly dead mailbox alone. With 908 live bytes the
    // dead text is empty, 1000 - 92 - 908 = 0, so just its separator line can be reclaimed, and a
    // threshold of 0 still asks for that.
    struct {
        int32_t percent, live;
        bool compacts;
    } cases[] = {
        {30, 650, true}, {30, 750, false}, {100, 100, false}, {0, 908, true},
    };
    for (const auto& c : cases) {
        Settings.CompactPercent = c.percent;
        TCompactCase k(c.live);
        k.cache->Dirty = true;
        // The second argument permits compaction as part of the save; the tests that pass false
        // only write the index.
        ASSERT_TRUE(k.cache->SaveIndex(k.list, true));
        EXPECT_EQ(k.Compacted(), c.compacts) << c.percent << " " << c.live;
        TLoad load;
        ASSERT_TRUE(load.Run(*k.cache, k.g));
        ASSERT_EQ(load.list.size(), 1u);
        TMemoryStream text;
        ASSERT_TRUE(k.cache->ReadBody(*load.list[0], text));
        // ReadBody puts a NUL after the text, so the result is one byte longer than the stored
        // length.
        EXPECT_EQ(text.Bytes(), std::string(size_t(c.live), 'l') + std::string(1, '\0'));
        // The offset points at the separator line and not at the text. The live message moves to 0
        // when the mailbox is compacted; otherwise it stays behind the dead one, for 750 live
        // bytes at 1000 - 46 - 750 = 204.
        EXPECT_EQ(load.list[0]->BodyOffset, c.compacts ? 0 : 1000 - SeparatorLength() - c.live);
        // False even where the mailbox was not compacted: the deleted article is no longer in the
        // index, so the load drops no record that has a text.
        EXPECT_EQ(k.cache->HasDeadSpace, false);
        EXPECT_TRUE(k.f.Others().empty());
    }
    EXPECT_TRUE(boxes.Shown.empty());

    // Caches that keep no texts, or save nothing, are never compacted.
    Settings.CompactPercent = 0;
    for (int mode = 0; mode < 2; ++mode) {
        TCompactCase k(100);
        if (mode == 0)
            k.cache->BodiesStored = false;
        else
            k.cache->SaveNothing = true;
        k.cache->Dirty = true;
        ASSERT_TRUE(k.cache->SaveIndex(k.list, true));
        EXPECT_FALSE(k.Compacted());
        // Both settings are put back before k is destroyed, since closing a cache with either of
        // them removes its mailbox.
        k.cache->SaveNothing = false;
        k.cache->BodiesStored = true;
    }
}

TEST(CacheBox, CompactionCancelledByAMissingSeparator)
{
    TFakeBoxes boxes;
    TCompactCase k(300);
    const std::string before = ReadFile(k.f.box);
    // Compaction looks for a separator at the offset of an article it is going to move. One byte
    // further on there is none, so it gives up and leaves the mailbox and the offsets as they
    // were.
    k.list[1]->BodyOffset += 1; // into the separator line
    const int64_t offset = k.list[1]->BodyOffset;
    EXPECT_FALSE(k.cache->Compact(k.list));
    EXPECT_EQ(ReadFile(k.f.box), before);
    EXPECT_EQ(k.list[1]->BodyOffset, offset);
    EXPECT_TRUE(boxes.Shown.empty()); // silently
    EXPECT_TRUE(k.f.Others().empty());
}

TEST(CacheBox, TextsAppendedAndRead)
{
    TFakeBoxes boxes;
    TCacheFiles f;
    f.WriteIndex(Header(kCacheMagic, 0, 0, 0, 1, 0, 0));
    TGrpInfo g;
    TCacheBox cache(f.box, &g);
    TArenaPtr arena = TArenaPtr::Create();
    // The article's date appears in the separator line checked below, so it is a fixed one.
    auto a = MakeArticle(arena, 1, "a", EncodeDate(1999, 1, 5) + EncodeTime(17, 3, 9, 0));
    auto b = MakeArticle(arena, 2, "b");
    // Storing a text revives a deleted article, as the check after the append shows.
    a->SetDeleted(true);
    TMemoryStream text;
    // The length of 19 counts the embedded NUL and the line end; without it the string would stop
    // at the NUL.
    const std::string first = std::string("with a NUL\0inside\r\n", 19);
    text.WriteBuffer(first + "and more than the length");
    // The length argument decides how much is stored. The stream holds more than 19 bytes and the
    // rest is ignored.
    ASSERT_TRUE(cache.AppendBody(*a, text, int32_t(first.size())));
    EXPECT_FALSE(a->IsDeleted());
    EXPECT_TRUE(cache.Dirty);
    EXPECT_EQ(a->BodyOffset, 0);
    EXPECT_EQ(a->Bytes, 19);
    text.Clear();
    text.WriteBuffer("second");
    ASSERT_TRUE(cache.AppendBody(*b, text, 6));
    EXPECT_EQ(b->BodyOffset, 46 + 19);
    // The separator line is 46 bytes long. The hexadecimal number in it, 0x41 or 65, equals those
    // 46 bytes plus the 19 of the text.
    EXPECT_EQ(ReadFile(f.box).substr(0, 46 + 19),
              "From ???@0x00000041 Tue Jan 05 17:03:09 1999\r\n" + first);

    TMemoryStream out;
    ASSERT_TRUE(cache.ReadBody(*a, out));
    EXPECT_EQ(out.Bytes(), first + std::string(1, '\0'));
    // The stream still holds the first text here; ReadBody replaces it and does not append.
    ASSERT_TRUE(cache.ReadBody(*b, out));
    EXPECT_EQ(out.Bytes(), std::string("second\0", 7));
    EXPECT_TRUE(boxes.Shown.empty());

    // Nothing to read, and no warning: no text, a deleted cache article.
    b->SetDeleted(true);
    EXPECT_FALSE(cache.ReadBody(*b, out));
    auto none = MakeArticle(arena, 3, "none");
    EXPECT_FALSE(cache.ReadBody(*none, out));
    EXPECT_TRUE(boxes.Shown.empty());

    // An offset inside a message, a length past the end: damaged.
    b->SetDeleted(false);
    // Offset 10 lies within the first message, where no separator starts.
    b->BodyOffset = 10;
    EXPECT_FALSE(cache.ReadBody(*b, out));
    b->BodyOffset = 46 + 19;
    // The text has 6 bytes and is the last in the file, so a length of 7 reaches one byte past the
    // end.
    b->Bytes = 7;
    EXPECT_FALSE(cache.ReadBody(*b, out));
    b->Bytes = -1;
    EXPECT_FALSE(cache.ReadBody(*b, out));
    b->BodyOffset = 1 << 30;
    EXPECT_FALSE(cache.ReadBody(*b, out));
    // One warning for each of the four failed reads. They end in an exclamation mark, which the
    // warnings given by a load do not have.
    EXPECT_EQ(boxes.Warnings(), std::vector<std::string>(4, "[srv] alt.test.hdr may be corrupted!"));

    // Without a mailbox nothing is read.
    DeleteFileQuietly(f.box);
    EXPECT_FALSE(cache.ReadBody(*a, out));
    // Still four: a missing mailbox makes the read fail quietly and is not treated as damage.
    EXPECT_EQ(boxes.Shown.size(), 4u);
}

// The texts a cache takes between index writes are synced once, before the
// index that points at them is written.
TEST(CacheBox, AppendedTextsSyncedBeforeTheIndex)
{
    TFakeBoxes boxes;
    TCacheFiles f;
    f.WriteIndex(Header(kCacheMagic, 0, 0, 0, 1, 0, 0));
    TGrpInfo g;
    g.Low = 1;
    g.High = 3;
    TCacheBox cache(f.box, &g);
    cache.BodiesStored = true;
    TArenaPtr arena = TArenaPtr::Create();
    TArticleList list;
    // Records the stages of a save together with the sizes of both files at that moment, which
    // makes the order of writing visible.
    TStepRecorder steps(f.box, f.index);
    for (int i = 1; i <= 3; ++i) {
        list.push_back(MakeArticle(arena, i, "s"));
        TMemoryStream text;
        text.WriteBuffer(MessageText(i));
        ASSERT_TRUE(cache.AppendBody(*list.back(), text, int32_t(text.Size())));
    }
    EXPECT_TRUE(steps.Steps.empty()); // no sync per text
    const int64_t box = GetFileSizeByName(f.box);
    ASSERT_TRUE(cache.SaveIndex(list, false));
    ASSERT_GE(steps.Steps.size(), 2u);
    // At the sync the mailbox already has its full size while the index is still the old 80-byte
    // header. In the reverse order, a crash in between could leave an index pointing at texts that
    // are not on disk.
    EXPECT_EQ(steps.Steps[0], (TStep{"texts-synced", box, 80, 0}));
    EXPECT_EQ(steps.Steps[1].Stage, "index-written");
    // Nothing appended since: the next save syncs no text.
    steps.Steps.clear();
    // The first save cleared the flag, and without it SaveIndex would write nothing and record no
    // step.
    cache.Dirty = true;
    ASSERT_TRUE(cache.SaveIndex(list, false));
    ASSERT_FALSE(steps.Steps.empty());
    EXPECT_EQ(steps.Steps[0].Stage, "index-written");
    EXPECT_TRUE(boxes.Shown.empty());
}

// A cache index that could not be read is not replaced by the headers that
// came in without it; once it reads again, saving works as before.
TEST(CacheBox, UnreadableIndexIsNeverReplaced)
{
    TCacheFiles f;
    const std::string index = Header(kCacheMagic, 2, 0, 0, 0, 1, 99) + CacheRecord(10, 0, -1, 0, 1, "ten") +
                              CacheRecord(11, 0, -1, 0, 1, "eleven");
    f.WriteIndex(index);
    {
        TUnreadableFile locked(f.dir.Path(), f.index, TUnreadableFile::OtherOwns);
        // Failed checks come back as a number: 0 means that the load and the save were both
        // refused and both reported, and another value tells which check failed.
        const int rc = locked.Run([&] {
            TFakeBoxes boxes;
            TGrpInfo g;
            g.Low = 1;
            g.High = 99;
            TCacheBox cache(f.box, &g);
            TLoad load;
            if (load.Run(cache, g))
                return 1;
            TArenaPtr arena = TArenaPtr::Create();
            // The list now holds just an article that arrived after the failed load. Writing it
            // would lose articles 10 and 11 from the index.
            load.list.push_back(MakeArticle(arena, 12, "new"));
            cache.Dirty = true;
            if (cache.SaveIndex(load.list, true))
                return 2;
            if (!cache.IndexUnreadable())
                return 3;
            // Two errors are expected, one from the load and one from the save, and the second has
            // to name the index file.
            if (boxes.Errors().size() != 2 || boxes.Errors()[1].find("[srv] alt.test.hdr") == std::string::npos)
                return 4;
            return 0;
        });
        EXPECT_EQ(rc, 0);
    }
    EXPECT_EQ(ReadFile(f.index), index);

    TFakeBoxes boxes;
    TGrpInfo g;
    g.Low = 1;
    g.High = 99;
    // A new cache on the same files, now that the index can be read again.
    TCacheBox cache(f.box, &g);
    TLoad load;
    ASSERT_TRUE(load.Run(cache, g));
    EXPECT_FALSE(cache.IndexUnreadable());
    cache.Dirty = true;
    EXPECT_TRUE(cache.SaveIndex(load.list, false));
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST(CacheBox, AppendsStayBelowTwoGigabytes)
{
    TFakeBoxes boxes;
    TCacheFiles f;
    f.WriteIndex(Header(kCacheMagic, 0, 0, 0, 1, 0, 0));
    TGrpInfo g;
    TCacheBox cache(f.box, &g);
    // A sparse mailbox just below the limit.
    f.WriteBox("");
    // The 50 bytes left hold one separator line of 46 bytes and a text of 4. The text of 10 needs
    // 56 and is refused.
    const int64_t nearly = kMaxMailboxSize - 50;
    TruncateFile(f.box, nearly);
    TArenaPtr arena = TArenaPtr::Create();
    auto a = MakeArticle(arena, 1, "a");
    TMemoryStream text;
    text.WriteBuffer("0123456789");
    EXPECT_FALSE(cache.AppendBody(*a, text, 10));
    // The refusal comes before anything is written, and the article keeps its offset of -1.
    EXPECT_EQ(GetFileSizeByName(f.box), nearly);
    EXPECT_EQ(a->BodyOffset, -1);
    ASSERT_EQ(boxes.Errors().size(), 1u);
    EXPECT_NE(boxes.Errors()[0].find("would grow beyond 2 GB"), std::string::npos);
    // Exactly up to the limit still fits.
    ASSERT_TRUE(cache.AppendBody(*a, text, 4));
    EXPECT_EQ(GetFileSizeByName(f.box), kMaxMailboxSize);
    EXPECT_EQ(a->BodyOffset, nearly);
}

TEST(CacheBox, FailedWritesAreReportedAndKeepTheOldFiles)
{
    TCacheFiles f;
    const std::string oldIndex = Header(kCacheMagic, 1, 0, 0, 1, 1, 100) + CacheRecord(5, 0, -1, 0, 1, "old");
    f.WriteIndex(oldIndex);
    f.WriteBox("");
    // The new index and the appended text are too large for the limit.
    const int rc = RunInChild([&] {
        TFakeBoxes boxes;
        TGrpInfo g;
        g.Low = 1;
        g.High = 100;
        TCacheBox cache(f.box, &g);
        TArenaPtr arena = TArenaPtr::Create();
        TArticleList list;
        // A hundred subjects of 100 characters make the index larger than 10000 bytes, well over
        // the limit of 4096.
        for (int i = 1; i <= 100; ++i)
            list.push_back(MakeArticle(arena, i, std::string(100, 's')));
        LimitFileSize(4096);
        cache.Dirty = true;
        // Dirty must stay set after a failed save; otherwise the next one would take the index as
        // up to date and skip it.
        if (cache.SaveIndex(list, false) || !cache.Dirty)
            return 1;
        TMemoryStream text;
        text.WriteBuffer(std::string(10000, 't'));
        if (cache.AppendBody(*list[0], text, 10000))
            return 2;
        if (boxes.Errors().size() != 2 || boxes.Errors()[0].find("Cannot write") == std::string::npos)
            return 3;
        // Closing a cache without stored texts deletes the mailbox, and its size is checked after
        // the child has ended.
        cache.BodiesStored = true;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    // The old index is intact because the new one failed in a temporary file, which has also been
    // removed.
    EXPECT_EQ(f.dir.Read("[srv] alt.test.hdr"), oldIndex);
    EXPECT_EQ(GetFileSizeByName(f.box), 0);
    EXPECT_TRUE(f.Others().empty());
}

TEST(CacheBox, FileNamesStayInTheDataFolder)
{
    const std::string saved = DataDir;
    DataDir = "/home/u/.local/share/Dovra/";
    const std::string data = DataDir + "data/";
    EXPECT_EQ(CacheFileName("srv", "comp.lang.misc"), data + "[srv] comp.lang.misc.mbx");
    // Host and group can both carry path separators, parent folder steps or control characters,
    // and both can be empty. Whatever goes in, the name must end up directly in the data folder.
    for (auto [host, group] : {std::pair{"srv", "../x"}, {"srv", "a/b"}, {"../../etc", "passwd"},
                               {"srv", "..\\..\\x"}, {"a\nb", "c\0d"}, {"", ""}}) {
        const std::string name = CacheFileName(host, group);
        EXPECT_EQ(FolderOfPath(name), data) << name;
        EXPECT_EQ(name.find('\n'), std::string::npos);
        EXPECT_NE(NameOfPath(name), "..");
    }
    DataDir = saved;
}

// Names that needed no change keep their file exactly; a name that was
// changed or cut carries a hash of the name as given, so names that would
// become the same file stay apart, and every name leaves room for the
// longest temporary name beside it (".pending.tmp" and eight digits).
TEST(CacheBox, FileNamesKeepChangedNamesApart)
{
    const std::string saved = DataDir;
    DataDir = "/d/";
    // Fills a name to exactly 235 bytes: "[srv] " and ".mbx" take 10, which leaves 225 for the
    // group. The longest temporary suffix has 20 bytes, and 235 + 20 = 255, the usual limit for a
    // file name.
    const std::string atCap(235 - std::string("[srv] .mbx").size(), 'g');
    struct {
        const char* what;
        std::string group;
        std::string file; // empty: hashed, checked below
    } cases[] = {
        {"plain", "comp.lang.misc", "[srv] comp.lang.misc.mbx"},
        {"underscore", "a_b", "[srv] a_b.mbx"},
        {"slash", "a/b", "[srv] a_b~6de56bef.mbx"},
        {"backslash", "a\\b", "[srv] a_b~99128700.mbx"},
        {"just at the cap", atCap, "[srv] " + atCap + ".mbx"},
        {"one byte over", atCap + "h", ""},
        {"long", std::string(400, 'g'), ""},
        {"long, other end", std::string(399, 'g') + "h", ""},
        {"long with a dot", std::string(300, 'g') + ".x", ""},
    };
    std::set<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = CacheFileName("srv", c.group);
        ASSERT_EQ(path.rfind("/d/data/", 0), 0u);
        const std::string name = NameOfPath(path);
        // insert reports false for a name already in the set, so two groups sharing a file are
        // caught here. "a_b" and "a/b" would collide without the hash.
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_LE(name.size() + std::string(".pending.tmp00000000").size(), 255u) << name;
        EXPECT_EQ(path, CacheFileName("srv", c.group)); // the same file next time
        if (!c.file.empty()) {
            EXPECT_EQ(name, c.file);
        } else {
            // The tail of a hashed name is 13 bytes: the tilde, eight hash digits and ".mbx".
            ASSERT_GE(name.size(), 13u);
            EXPECT_EQ(name.rfind("[srv] ggg", 0), 0u) << name;
            EXPECT_EQ(name.substr(name.size() - 13, 1), "~") << name;
            EXPECT_EQ(name.substr(name.size() - 4), ".mbx");
        }
    }
    DataDir = saved;
}

// A group whose name had to be cut still saves its index and compacts: every
// temporary file beside the cache fits in a file name.
TEST(CacheBox, LongGroupNamesSaveAndCompact)
{
    TFakeBoxes boxes;
    SettingsGuard guard;
    // With a threshold of 0 the single dead text is enough to start compaction, which needs
    // temporary files of its own.
    Settings.CompactPercent = 0;
    TTempDir dir;
    const std::string saved = DataDir;
    DataDir = dir.Path() + "/";
    std::filesystem::create_directories(DataDir + "data");
    const std::string group = "alt." + std::string(400, 'g');
    TGrpInfo g;
    g.Low = 1;
    g.High = 2;
    {
        TCacheBox cache(CacheFileName("srv", group), &g);
        // A cache opened without an index saves nothing, so indexing has to be switched on before
        // SaveIndex can write.
        cache.SetNoIndex(false);
        cache.BodiesStored = true;
        TArenaPtr arena = TArenaPtr::Create();
        TArticleList list;
        list.push_back(MakeArticle(arena, 1, "dead"));
        list.push_back(MakeArticle(arena, 2, "live"));
        for (auto& a : list) {
            TMemoryStream text;
            text.WriteBuffer(std::string(100, 't'));
            ASSERT_TRUE(cache.AppendBody(*a, text, 100));
        }
        list[0]->SetDeleted(true);
        cache.Dirty = true;
        EXPECT_TRUE(cache.SaveIndex(list, true));
        EXPECT_EQ(GetFileSizeByName(cache.Path), SeparatorLength() + 100); // compacted
    }
    // The text after << is evaluated when the check fails, which means that Shown has a first
    // element by then.
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown[0].Text;
    // The same group name has to lead to the same file again, or the load below would find no
    // index.
    TCacheBox again(CacheFileName("srv", group), &g);
    TLoad load;
    ASSERT_TRUE(load.Run(again, g));
    ASSERT_EQ(load.list.size(), 1u);
    EXPECT_EQ(load.list[0]->Number, 2);
    DataDir = saved;
}

TEST(CacheBox, DamagedIndexes)
{
    const std::string good = CacheRecord(10, 0, -1, 0, 1, "good");
    // The 36-byte fixed part of a record without its strings, so that a case can attach a broken
    // string length or cut the part short.
    const std::string fixed = I32(11) + I32(0) + I32(-1) + I32(0) + I32(0) + I32(0) + I32(0) + F64(1);
    struct {
        const char* what;
        std::string bytes;
        size_t loaded;
    } cases[] = {
        {"truncated header", Header(kCacheMagic, 1, 0, 0, 0, 1, 99).substr(0, 40), 0},
        {"negative count", Header(kCacheMagic, -5, 0, 0, 0, 1, 99) + good, 0},
        {"huge count", Header(kCacheMagic, 0x7FFFFFFF, 0, 0, 0, 1, 99) + good, 1},
        {"count above the records", Header(kCacheMagic, 3, 0, 0, 0, 1, 99) + good + good, 2},
        {"record cut in its fixed part", Header(kCacheMagic, 2, 0, 0, 0, 1, 99) + good + fixed.substr(0, 20), 1},
        {"string length past the end", Header(kCacheMagic, 2, 0, 0, 0, 1, 99) + good + fixed + I32(1000) + "abc", 1},
        {"huge string length", Header(kCacheMagic, 2, 0, 0, 0, 1, 99) + good + fixed + I32(0x7FFFFFF0) + "abc", 1},
        {"negative string length", Header(kCacheMagic, 2, 0, 0, 0, 1, 99) + good + fixed + I32(-4) + "abcd", 1},
    };
    for (const auto& c : cases) {
        TFakeBoxes boxes;
        TCacheFiles f;
        f.WriteIndex(c.bytes);
        TGrpInfo g;
        g.Low = 1;
        g.High = 99;
        TCacheBox cache(f.box, &g);
        TLoad load;
        // A damaged index makes the load return false, yet the records read before the damage stay
        // in the list. With a count of 3 and two whole records, both are kept; a record cut after
        // 20 of its 36 bytes is dropped and the one ahead of it remains.
        EXPECT_FALSE(load.Run(cache, g)) << c.what;
        EXPECT_EQ(load.list.size(), c.loaded) << c.what;
        EXPECT_EQ(boxes.Warnings(), std::vector<std::string>{"[srv] alt.test.hdr may be corrupted"}) << c.what;
        EXPECT_TRUE(f.HasIndex()) << c.what; // never deleted on a guess
    }
}

} // namespace
