/*
 * Keeps article and thread records in step: a change to a member's score or state bits goes
 * through its setter, which brings the owning thread up to date at once, or only marks it stale
 * while an update is open on that thread. EndUpdate then does the marked work in one pass over the
 * members. Texts live in a reference-counted arena that each node finds by id. Two process-wide
 * stores serve the records: a block pool for the articles' memory and a mutex-guarded table for
 * file offsets, keyed by the address of the field.
 */
#include "model/Article.h"

#include "model/RecordBlocks.h"
#include "model/Settings.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

// ---- the side table of TSideOffset

namespace {

// Offsets by the address of their field: open addressing, linear probing,
// and a removal that shifts the entries behind back (no tombstones).
class TSideTable {
public:
    // Grows before it probes, so that at least a quarter of the slots stay empty; every probe loop
    // here ends at an empty slot. With 64 slots 48 entries fit, and the next call doubles the
    // table, since 49 * 4 > 64 * 3.
    void Set(const void* Key, int64_t Value)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if ((count_ + 1) * 4 > slots_.size() * 3)
            Grow();
        size_t i = Home(Key);
        while (slots_[i].key && slots_[i].key != Key)
            i = (i + 1) & (slots_.size() - 1);
        if (!slots_[i].key)
            ++count_;
        slots_[i] = {Key, Value};
    }
    int64_t Get(const void* Key) const
    {
        std::lock_guard<std::mutex> hold(lock_);
        // An empty table has no slots, and Home would then mask with size 0 - 1 and give an index
        // outside the vector.
        if (slots_.empty())
            return -1;
        for (size_t i = Home(Key); slots_[i].key; i = (i + 1) & (slots_.size() - 1))
            if (slots_[i].key == Key)
                return slots_[i].value;
        return -1;
    }
    void Erase(const void* Key)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (slots_.empty())
            return;
        const size_t mask = slots_.size() - 1;
        size_t i = Home(Key);
        while (slots_[i].key != Key) {
            if (!slots_[i].key)
                return;
            i = (i + 1) & mask;
        }
        // Moves back each entry behind the hole that may stand there.
        for (size_t j = (i + 1) & mask; slots_[j].key; j = (j + 1) & mask) {
            const size_t home = Home(slots_[j].key);
            // An entry may move into the hole only if its home is not behind the hole, or a probe
            // from its home would miss it. With the hole at 5 and an entry at 7, home 5 moves (2
            // >= 2) and home 6 stays (1 < 2). The mask keeps the distances right across the end of
            // the table.
            if (((j - home) & mask) >= ((j - i) & mask)) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = {};
        --count_;
        // Gives the memory back once the last offset is gone; clear() would keep the capacity.
        if (count_ == 0)
            std::vector<TSlot>().swap(slots_);
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return count_;
    }

private:
    // A null key marks a free slot, which works because the keys are addresses of live fields.
    struct TSlot {
        const void* key = nullptr;
        int64_t value = -1;
    };
    // The mask needs a power of two as the slot count; Grow keeps to that by starting at 64 and
    // doubling.
    size_t Home(const void* Key) const
    {
        uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(Key)) * 0x9E3779B97F4A7C15ull;
        return size_t(h >> 32) & (slots_.size() - 1);
    }
    // Runs under the lock its caller holds, so it must not take it again. The keys are distinct,
    // so each goes to the first free slot without a comparison, and count_ stays as it is.
    void Grow()
    {
        std::vector<TSlot> old(std::max<size_t>(64, slots_.size() * 2));
        old.swap(slots_);
        for (const TSlot& s : old)
            if (s.key) {
                size_t i = Home(s.key);
                while (slots_[i].key)
                    i = (i + 1) & (slots_.size() - 1);
                slots_[i] = s;
            }
    }

    mutable std::mutex lock_;
    std::vector<TSlot> slots_;
    size_t count_ = 0;
};

// Never destroyed: records may outlive the other statics.
TSideTable& SideTable()
{
    static auto* table = new TSideTable;
    return *table;
}

TRecordBlocks& ArticleBlocks()
{
    // Never destroyed either: a record deleted during shutdown still returns its memory here.
    static auto* blocks = new TRecordBlocks(sizeof(TArticle));
    return *blocks;
}

} // namespace

TSideOffset& TSideOffset::operator=(int64_t Value)
{
    // Since -1 means unset, assigning it removes the entry instead of storing it. set_ spares
    // records without an offset the lock and the search.
    if (Value == -1) {
        if (set_)
            Erase();
        set_ = false;
    } else {
        SideTable().Set(this, Value);
        set_ = true;
    }
    return *this;
}

int64_t TSideOffset::Lookup() const
{
    return SideTable().Get(this);
}

void TSideOffset::Erase()
{
    SideTable().Erase(this);
}

size_t TSideOffset::Count()
{
    return SideTable().Count();
}

TNode::TNode(const TArenaPtr& arena)
{
    // The reference taken here is released by the destructor, through the id kept in arena_.
    if (arena) {
        arena->AddRef();
        arena_ = arena->Id();
    }
}

TNode::~TNode()
{
    if (arena_)
        TStringArena::FromId(arena_)->Release();
}

TStrRef TNode::Store(std::string_view s)
{
    // An empty text creates no arena, so a node without strings costs none.
    if (s.empty())
        return {};
    if (!arena_) {
        auto* own = new TStringArena;
        own->AddRef();
        arena_ = own->Id();
    }
    return TStringArena::FromId(arena_)->Store(s);
}

TNode& TNode::SetFlag(uint8_t Bit, bool Value)
{
    if (Bit <= 15) {
        const auto mask = uint16_t(1u << Bit);
        Flags = Value ? uint16_t(Flags | mask) : uint16_t(Flags & ~mask);
    }
    return *this;
}

int32_t TNode::EffectiveScore() const
{
    // The order decides when several bits are set: forced to the top beats deleted, and deleted
    // beats kept. With KeptScore 500, a kept article stored at 200 reads 500, and one stored at
    // 700 reads 700.
    if (HasFlag(afForceTop))
        return kTopScore;
    if (HasFlag(afDeleted))
        return kKilledScore;
    const int32_t kept = Settings.KeptScore;
    if (HasFlag(afKept) && kept > 0 && score_ < kept)
        return kept;
    return score_;
}

// ---- TArticle

// A million of them is the design load: the fields pack into two cache lines.
static_assert(sizeof(void*) != 8 || sizeof(TArticle) <= 128, "TArticle grew past 128 bytes");

void* TArticle::operator new(size_t)
{
    // The class is final: every record has its size.
    return ArticleBlocks().Allocate();
}

void TArticle::operator delete(void* P) noexcept
{
    // Deleting through a TNode pointer comes here too, because the virtual destructor selects the
    // operator of the object's own class.
    ArticleBlocks().Free(P);
}

size_t TArticle::RecordsInUse()
{
    return ArticleBlocks().InUse();
}

size_t TArticle::RecordBytes()
{
    return ArticleBlocks().BytesTaken();
}

void TArticle::SetScore(int32_t Value)
{
    score_ = Value;
    if (!Thread)
        return;
    // Recomputing walks all members, so scoring each member of a large thread this way would take
    // quadratic time; an open update leaves one walk for EndUpdate.
    if (Thread->updating_)
        Thread->stale_ |= TAThread::kStaleScore;
    else
        Thread->RecomputeScore();
}

void TArticle::SetRead(bool Value)
{
    if (IsRead() == Value)
        return;
    SetFlag(afRead, Value);
    if (!Thread)
        return;
    if (Thread->updating_)
        Thread->stale_ |= TAThread::kStaleRead;
    else
        Thread->UpdateReadState();
}

// Kept and deleted: the thread has the bit when every member has it.
void TArticle::SetMemberBit(uint8_t bit, bool Value, uint8_t stale)
{
    if (HasFlag(bit) == Value)
        return;
    SetFlag(bit, Value);
    if (!Thread)
        return;
    // Clearing the bit on one member settles the thread's bit without a scan; setting it needs the
    // look at every member.
    if (Thread->updating_)
        Thread->stale_ |= stale;
    else
        Thread->SetFlag(bit, Value && Thread->AllMembers(bit));
}

void TArticle::SetKept(bool Value)
{
    SetMemberBit(afKept, Value, TAThread::kStaleKept);
}

void TArticle::SetDeleted(bool Value)
{
    SetMemberBit(afDeleted, Value, TAThread::kStaleDeleted);
}

// ---- TAThread

void TAThread::SetScore(int32_t Value)
{
    score_ = Value;
    // Writes the field directly, as the members' SetScore would recompute the thread's score each
    // time. Under the sum option, three members set to 5 would leave the thread at 15 instead of
    // 5.
    for (TArticle* a : Articles)
        a->score_ = Value;
}

bool TAThread::IsQueued() const
{
    return std::any_of(Articles.begin(), Articles.end(),
                       [](const TArticle* a) { return a->QueuePos >= 0; });
}

bool TAThread::AllMembers(uint8_t bit) const
{
    // True for a thread without members.
    return std::all_of(Articles.begin(), Articles.end(),
                       [bit](const TArticle* a) { return a->HasFlag(bit); });
}

void TAThread::RecomputeScore()
{
    // Also the result for an empty thread, except under the sum option, which gives 0.
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
    switch (Settings.ThreadScoreOpt) {
    case 0: {
        int32_t best = lowest;
        for (auto it = Articles.rbegin(); it != Articles.rend(); ++it)
            best = std::max(best, (*it)->EffectiveScore());
        score_ = best;
        break;
    }
    case 2: {
        // 32-bit wrap-around, done unsigned so that it is defined.
        uint32_t sum = 0;
        for (auto it = Articles.rbegin(); it != Articles.rend(); ++it)
            sum += uint32_t((*it)->EffectiveScore());
        score_ = int32_t(sum);
        break;
    }
    default: {
        // The largest non-zero score, where the last member counts whatever it is.
        int32_t best = lowest;
        bool taken = false;
        // Runs from the last member to the first, so the order matters for zeros: scores 0, -5
        // give -5, because the zero comes after a taken score, while -5, 0 give 0.
        for (auto it = Articles.rbegin(); it != Articles.rend(); ++it) {
            const int32_t s = (*it)->EffectiveScore();
            if ((s != 0 || !taken) && s > best) {
                best = s;
                taken = true;
            }
        }
        score_ = best;
        break;
    }
    }
}

void TAThread::UpdateReadState()
{
    bool read = true;
    const size_t n = Articles.size();
    if (PartsExpected <= 0) {
        read = AllMembers(afRead);
    } else {
        // Each run of one part number needs one read member; the description
        // post (part 0) counts only when it is the last member.
        int32_t lastReadPart = -1;
        for (size_t i = 0; i < n && read; ++i) {
            const TArticle* a = Articles[i];
            if (a->IsRead()) {
                lastReadPart = a->PartNumber;
                continue;
            }
            // Copies of a part must be adjacent for this to work, as only the next member and the
            // last read part are compared. Parts 0, 1, 1, 2 with only the second 1 and the 2 read
            // make the set read; with both copies of 1 unread, the second is not excused.
            const bool excused = (a->PartNumber == 0 && i + 1 < n) ||
                                 a->PartNumber == lastReadPart ||
                                 (i + 1 < n && Articles[i + 1]->PartNumber == a->PartNumber);
            if (!excused)
                read = false;
        }
    }
    SetFlag(afRead, read);
}

void TAThread::UpdateFromMembers()
{
    UpdateReadState();
    SetFlag(afKept, AllMembers(afKept));
    const bool anyKept = std::any_of(Articles.begin(), Articles.end(),
                                     [](const TArticle* a) { return a->IsKept(); });
    if (anyKept) {
        // Unlike the effective score, this floor applies whatever KeptScore is.
        const int32_t kept = Settings.KeptScore;
        if (score_ < kept)
            score_ = kept;
        // One kept member lifts the stored scores of the others: with KeptScore 500, an unkept
        // member at 100 becomes 500. Kept members keep their stored score, since EffectiveScore
        // applies a positive floor when it is read.
        for (TArticle* a : Articles)
            if (!a->IsKept() && a->score_ < kept)
                a->score_ = kept;
    }
    SetFlag(afDeleted, AllMembers(afDeleted));
}

void TAThread::AddMember(TArticle* a)
{
    a->Thread = this;
    a->ListIndex = int32_t(Articles.size());
    Articles.push_back(a);
}

void TAThread::InsertMember(int32_t index, TArticle* a)
{
    // An index out of range is clamped: with three members, -1 inserts at the front and 9 appends.
    const auto at = size_t(std::clamp<int64_t>(index, 0, int64_t(Articles.size())));
    Articles.insert(Articles.begin() + ptrdiff_t(at), a);
    a->Thread = this;
    for (size_t i = at; i < Articles.size(); ++i)
        Articles[i]->ListIndex = int32_t(i);
}

void TAThread::EndUpdate()
{
    // Updates nest, and only the outermost end does the work; an end without an open update does
    // nothing.
    if (updating_ == 0 || --updating_ > 0)
        return;
    const uint8_t stale = stale_;
    stale_ = 0;
    if (stale & kStaleScore)
        RecomputeScore();
    if (stale & kStaleRead)
        UpdateReadState();
    if (stale & kStaleKept)
        SetFlag(afKept, AllMembers(afKept));
    if (stale & kStaleDeleted)
        SetFlag(afDeleted, AllMembers(afDeleted));
}

// ---- target texts

void NodeNewsgroupsTail(const TArticle& Node, std::string_view& S)
{
    const std::string_view g = Node.Newsgroups();
    const size_t colon = g.find(':');
    // Only the first colon splits, so "srv:a:b" gives "a:b". The result is a view into the
    // article's arena, not a copy, and must not outlive it.
    S = colon == std::string_view::npos ? g : g.substr(colon + 1);
}

void ArticleNewsgroupsHead(const TArticle& Article, std::string_view& S)
{
    const std::string_view g = Article.Newsgroups();
    const size_t colon = g.find(':');
    S = colon == std::string_view::npos ? std::string_view() : g.substr(0, colon);
}
