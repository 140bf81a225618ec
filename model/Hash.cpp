/*
 * Chained hashing over vectors: each bucket holds the index of the first and last entry of its
 * chain, and all entries live in one vector linked by next indices. Add and Put copy the key into
 * an arena, append the entry to its chain and then check for growth, while Find walks the chain
 * from its head. Remove unlinks an entry and puts it on a free list for NewEntry, leaving its key
 * bytes dead until CompactKeys moves the live keys to a fresh arena. First and Next share one
 * cursor kept in the table, so only one iteration can run at a time.
 */
#include "model/Hash.h"

#include <algorithm>
#include <cstring>

namespace {

// Twice this bucket count, 268435454, still fits in int32_t, so the doubling in GrowthCheck cannot
// overflow; SetSize just ignores such a request and the chains grow longer instead.
constexpr int32_t kMaxSize = 0x7FFFFFF;

// Bucket counts: 17 first, neighbours about 180 apart from the fourth on.
const int32_t kPrimes[] = {
    17, 31, 127, 233, 353, 467, 607, 739, 877, 1019, 1153, 1297,
    1481, 1663, 1847, 2027, 2203, 2389, 2579, 2749, 2939, 3119, 3299, 3491,
    3659, 3847, 4019, 4201, 4391, 4561, 4751, 4931, 5107, 5297, 5471, 5647,
    5839, 6011, 6197, 6373, 6553, 6737, 6917, 7103, 7283, 7477, 7643, 7823,
    8009, 8191, 8369, 8563, 8731, 8923, 9091, 9277, 9461, 9643, 9817, 10007,
    10181, 10369, 10559, 10723, 10909, 11087, 11273, 11447, 11633, 11813, 12007, 12197,
    12373, 12539, 12721, 12899, 13093, 13267, 13441, 13627, 13807, 13997, 14173, 14369,
    14533, 14713, 14891, 15073, 15259, 15439, 15619, 15803, 15991, 16183, 16349, 16529,
    16729, 16889, 17077, 17257, 17431, 17623, 17791, 17977, 18169, 18341, 18517, 18701,
    18899, 19069, 19249, 19423, 19609, 19793, 19973, 20149, 20333, 20521, 20693, 20873,
    21059, 21247, 21419, 21599, 21787, 21961, 22147, 22343, 22511, 22691, 22871, 23053,
    23251, 23417, 23593, 23773, 23957, 24137, 24317, 24499, 24683, 24877, 25057, 25229,
    25409, 25589, 25771, 25951, 26141, 26317, 26497, 26681, 26861, 27043, 27239, 27407,
    27581, 27763, 27943, 28123, 28307, 28493, 28669, 28859, 29033, 29221, 29399, 29573,
    29759, 29947, 30119, 30307, 30491, 30661, 30851, 31033, 31219, 31387, 31567, 31751,
    31957, 32117, 32297, 32479, 32687, 32839, 33023, 33199, 33391, 33563, 33749, 33923,
    34123, 34297, 34469, 34649, 34841, 35023, 35201, 35381, 35569, 35747, 35923, 36107,
    36293, 36467, 36643, 36833, 37013, 37189, 37369, 37549, 37747, 37951, 38113, 38273,
    38459, 38639, 38821, 39019, 39181, 39367, 39551, 39727, 39929, 40087, 40277, 40459,
    40637, 40813, 40993, 41177, 41357, 41539, 41719, 41903, 42083, 42281, 42443, 42641,
    42821, 42989, 43177, 43391, 43541, 43711, 43913, 44087, 44257, 44449, 44621, 44809,
    44983, 45161, 45343, 45533, 45707, 45887, 46073, 46261, 46439, 46619, 46807, 46993,
    47161, 47339, 47521, 47699, 47881, 48073, 48247, 48437, 48611, 48787, 48973, 49157,
    49331, 49523, 49697, 49877, 50069, 50261, 50423, 50599, 50873, 51131, 51341, 51503,
};

// Up to 65536 dead key bytes are tolerated whatever their share, so a small table is not copied
// over and over for a few removals.
constexpr size_t kCompactSlack = 64 * 1024;

} // namespace

const std::vector<int32_t>& THashTable::Primes()
{
    // Built on the first call and kept until the program ends, so the reference stays good.
    static const std::vector<int32_t> primes(std::begin(kPrimes), std::end(kPrimes));
    return primes;
}

uint32_t THashTable::KeyHash(std::string_view Key)
{
    // The hash starts from the length, then each byte rotates it left by 5 bits and is mixed in by
    // XOR. For "a" that is 1, rotated to 32, XOR 97 = 65, which is bucket 14 of 17.
    auto h = uint32_t(Key.size());
    // Read as unsigned char so that a byte above 127 is not sign-extended into the upper bits.
    for (unsigned char c : Key)
        h = ((h << 5) | (h >> 27)) ^ c;
    return h;
}

THashTable::THashTable() : buckets_(size_t(kPrimes[0])), keys_(TArenaPtr::Create()) {}

uint32_t THashTable::BucketOf(uint32_t hash) const
{
    // The absolute value of the hash read as signed; -2^31 gives 2^31.
    const uint32_t magnitude = (hash & 0x80000000u) ? 0u - hash : hash;
    // Needs at least one bucket, which the constructor and SetSize both ensure. A hash of
    // 0xFFFFFFFF has magnitude 1 and goes to bucket 1.
    return magnitude % uint32_t(buckets_.size());
}

int32_t THashTable::FindEntry(const Bucket& b, std::string_view key, uint32_t hash) const
{
    // The chain runs from the oldest entry to the newest, which makes the first of several equal
    // keys the one found.
    for (int32_t e = b.head; e >= 0; e = entries_[size_t(e)].next) {
        const Entry& en = entries_[size_t(e)];
        // Hash and length are compared first; memcmp then reads only keys of equal length, and
        // settles the case of different keys sharing a hash.
        if (en.hash == hash && en.key.Len == key.size() &&
            std::memcmp(KeyOf(en).data(), key.data(), key.size()) == 0)
            return e;
    }
    return -1;
}

int32_t THashTable::NewEntry(TStrRef key, uint32_t hash, const void* value)
{
    int32_t e;
    // A freed entry is reused before the vector grows. Its next field holds the following free
    // index and must be read before the entry is overwritten below.
    if (freeEntry_ >= 0) {
        e = freeEntry_;
        freeEntry_ = entries_[size_t(e)].next;
    } else {
        e = int32_t(entries_.size());
        // This may move the whole vector, which is why entries are linked by index and no
        // reference to an entry may be held across a call.
        entries_.emplace_back();
    }
    entries_[size_t(e)] = Entry{key, value, -1, hash};
    return e;
}

void THashTable::FreeEntry(int32_t e)
{
    Entry& en = entries_[size_t(e)];
    // The length has to be counted before the entry is reset, or the dead bytes would be lost to
    // the compaction test in Remove.
    deadKeyBytes_ += en.key.Len;
    en = Entry{};
    en.next = freeEntry_;
    freeEntry_ = e;
}

// Appends the pair to its bucket and counts it.
void THashTable::Insert(TStrRef key, uint32_t hash, const void* value)
{
    Bucket& b = buckets_[BucketOf(hash)];
    const int32_t e = NewEntry(key, hash, value);
    // An empty bucket is told by head alone. A chain that gets a second entry is marked as a list
    // once, and keeps the mark until Remove empties the bucket, so overflowLists_ counts marked
    // buckets and not chains now longer than one.
    if (b.head < 0) {
        b.head = b.tail = e;
        ++usedBuckets_;
    } else {
        entries_[size_t(b.tail)].next = e;
        b.tail = e;
        if (!b.list) {
            b.list = true;
            ++overflowLists_;
        }
    }
    ++count_;
}

void THashTable::GrowthCheck()
{
    // Growth starts above two pairs per bucket on average: with 17 buckets the 35th pair asks for
    // 34, which SetSize rounds up to 127.
    if (AutoGrow && int64_t(buckets_.size()) * 2 < count_)
        SetSize(int32_t(buckets_.size() * 2));
}

bool THashTable::Add(std::string_view Key, const void* Value)
{
    if (Key.empty() || !Value)
        return false;
    // No search for an equal key is made, so a duplicate goes behind the earlier one and stays
    // hidden from Find until that one is removed.
    Insert(keys_->Store(Key), KeyHash(Key), Value);
    GrowthCheck();
    return true;
}

const void* THashTable::Find(std::string_view Key) const
{
    if (Key.empty())
        return nullptr;
    const uint32_t hash = KeyHash(Key);
    const int32_t e = FindEntry(buckets_[BucketOf(hash)], Key, hash);
    return e >= 0 ? entries_[size_t(e)].value : nullptr;
}

void THashTable::Put(std::string_view Key, const void* Value)
{
    if (Key.empty())
        return;
    const uint32_t hash = KeyHash(Key);
    Bucket& b = buckets_[BucketOf(hash)];
    if (!Value) {
        if (b.head >= 0)
            Remove(Key);
        return;
    }
    const int32_t e = FindEntry(b, Key, hash);
    if (e >= 0) {
        // Only the value changes; the stored key is kept and the arena does not grow.
        entries_[size_t(e)].value = Value;
        return;
    }
    Insert(keys_->Store(Key), hash, Value);
    GrowthCheck();
}

bool THashTable::Remove(std::string_view Key)
{
    if (Key.empty())
        return false;
    const uint32_t hash = KeyHash(Key);
    Bucket& b = buckets_[BucketOf(hash)];
    // The search is repeated here instead of using FindEntry because unlinking needs the entry
    // before the match as well.
    int32_t prev = -1;
    int32_t e = b.head;
    for (; e >= 0; prev = e, e = entries_[size_t(e)].next) {
        const Entry& en = entries_[size_t(e)];
        if (en.hash == hash && en.key.Len == Key.size() &&
            std::memcmp(KeyOf(en).data(), Key.data(), Key.size()) == 0)
            break;
    }
    if (e < 0)
        return false;
    // Both links are mended before FreeEntry, which reuses next for the free list. When the last
    // entry goes, tail moves back to prev, or to -1 if the chain is now empty.
    const int32_t next = entries_[size_t(e)].next;
    if (prev < 0)
        b.head = next;
    else
        entries_[size_t(prev)].next = next;
    if (b.tail == e)
        b.tail = prev;
    FreeEntry(e);
    --count_;
    // Resetting the whole bucket also clears its list mark, so it must be taken off the count
    // first.
    if (b.head < 0) {
        --usedBuckets_;
        if (b.list)
            --overflowLists_;
        b = Bucket{};
    }
    // Keys of removed entries pile up in the arena; a table that keeps
    // changing copies its live keys into a fresh one now and then.
    if (deadKeyBytes_ > kCompactSlack && deadKeyBytes_ > keys_->BytesStored() / 2)
        CompactKeys();
    return true;
}

void THashTable::CompactKeys()
{
    TArenaPtr fresh = TArenaPtr::Create();
    // Each key is read from the old arena and its reference replaced by one into the fresh arena.
    // The old arena may be let go only after every chain has been walked; entries on the free list
    // are in no chain and need no key.
    for (const Bucket& b : buckets_)
        for (int32_t e = b.head; e >= 0; e = entries_[size_t(e)].next) {
            Entry& en = entries_[size_t(e)];
            en.key = fresh->Store(KeyOf(en));
        }
    keys_ = std::move(fresh);
    deadKeyBytes_ = 0;
}

void THashTable::SetSize(int32_t Size)
{
    if (Size <= 0 || Size > kMaxSize || Size == BucketCount())
        return;
    // The first prime not below Size: 128 gives 233, and 127 gives 127.
    const auto* end = std::end(kPrimes);
    const auto* p = std::lower_bound(std::begin(kPrimes), end, Size);
    const int32_t newSize = p != end ? *p : Size;
    // Rounding can lead back to the present size, as 120 does with 127 buckets, and then a rehash
    // would gain nothing.
    if (newSize == BucketCount())
        return;
    // Without pairs only the buckets are replaced; entries on the free list stay usable, since
    // they do not depend on the bucket count.
    if (count_ == 0) {
        buckets_.assign(size_t(newSize), Bucket{});
        return;
    }
    // Every pair in iteration order, added again in that order.
    std::vector<Entry> pairs;
    pairs.reserve(size_t(count_));
    // Equal keys have equal hashes and so share a chain; copying each chain from head to tail
    // keeps their order. Key references stay valid because the arena is not touched.
    for (const Bucket& b : buckets_)
        for (int32_t e = b.head; e >= 0; e = entries_[size_t(e)].next)
            pairs.push_back(entries_[size_t(e)]);
    buckets_.assign(size_t(newSize), Bucket{});
    entries_.clear();
    entries_.reserve(pairs.size());
    freeEntry_ = -1;
    usedBuckets_ = overflowLists_ = count_ = 0;
    // The old indices mean nothing in the rebuilt vectors.
    cursorBucket_ = cursorEntry_ = -1;
    // A size too small for the pairs grows again on the way: 100 pairs put into 17 buckets reach
    // 127 at the 35th. That nested SetSize rehashes the pairs inserted so far, and this loop goes
    // on with its own copy.
    for (const Entry& en : pairs) {
        Insert(en.key, en.hash, en.value);
        GrowthCheck();
    }
}

bool THashTable::Step(std::string_view& Key, const void*& Value)
{
    // First finishes the current chain, then looks for the next bucket that is not empty.
    if (cursorEntry_ >= 0)
        cursorEntry_ = entries_[size_t(cursorEntry_)].next;
    while (cursorEntry_ < 0 && ++cursorBucket_ < BucketCount())
        cursorEntry_ = buckets_[size_t(cursorBucket_)].head;
    if (cursorEntry_ < 0) {
        // The cursor is parked behind the last bucket, so further calls of Next keep returning
        // false until First resets it.
        cursorBucket_ = BucketCount();
        Key = {};
        Value = nullptr;
        return false;
    }
    const Entry& en = entries_[size_t(cursorEntry_)];
    Key = KeyOf(en);
    Value = en.value;
    return true;
}

bool THashTable::First(std::string_view& Key, const void*& Value)
{
    cursorBucket_ = -1;
    cursorEntry_ = -1;
    return Step(Key, Value);
}

bool THashTable::Next(std::string_view& Key, const void*& Value)
{
    return Step(Key, Value);
}
