#include "articles/ThreadingPass.h"

#include "articles/ArticleLists.h"
#include "articles/Multipart.h"
#include "articles/WaitingForest.h"
#include "model/Settings.h"
#include "model/TextUtils.h"
#include "platform/MemoryAdvice.h"

#include <algorithm>
#include <stdexcept>

namespace {

// How far ahead the loops ask for memory.
constexpr size_t kAhead = 16;
constexpr size_t kRing = 128; // > 4 * kAhead

void PrefetchMemory(const void* p)
{
    __builtin_prefetch(p);
}

} // namespace

// ---- the part set

bool TThreadingPass::TPartSet::Insert(uint32_t set, uint32_t part)
{
    const uint64_t key = (uint64_t(set) << 32) | part;
    if ((count_ + 1) * 2 > slots_.size())
        Grow();
    size_t s = Slot(key);
    if (slots_[s] == key)
        return false;
    slots_[s] = key;
    ++count_;
    return true;
}

size_t TThreadingPass::TPartSet::Slot(uint64_t key) const
{
    const size_t mask = slots_.size() - 1;
    size_t s = size_t(TKeyTable::Hash({reinterpret_cast<const char*>(&key), sizeof key})) & mask;
    while (slots_[s] != 0 && slots_[s] != key)
        s = (s + 1) & mask;
    return s;
}

void TThreadingPass::TPartSet::Grow()
{
    std::vector<uint64_t> old(slots_.empty() ? 64 : slots_.size() * 2, 0);
    old.swap(slots_);
    for (uint64_t k : old)
        if (k != 0)
            slots_[Slot(k)] = k;
}

// ---- the pass

void TThreadingPass::ResetPlacement(TArticle& a)
{
    a.ListIndex = -1;
    a.Thread = nullptr;
    a.Row = -1;
    a.Depth = 0;
    a.PartNumber = -1;
}

TThreadingPass::TThreadingPass(const TThreadingTarget& Target, TArticleRefs& View, TListStats& Stats)
    : target_(Target), view_(View), stats_(Stats)
{
}

void TThreadingPass::Run()
{
    n_ = view_.size();
    if (n_ >= size_t(INT32_MAX))
        throw std::length_error("too many articles to thread");
    multipart_ = target_.MultiPart;
    newSubjectNewThread_ = target_.NewSubjectNewThread;
    target_.ThreadArena = TArenaPtr::Create();
    Reserve();
    FindParents();
    PlaceArticles();
    EndPlacing();
    OrderDiscussions();
    OrderSets();
}

void TThreadingPass::Reserve()
{
    // Huge pages for what is read at random: fewer misses of the address cache.
    st_.reserve(n_);
    AdviseHugePages(st_.data(), n_ * sizeof(TState));
    st_.resize(n_);
    placed_.resize(n_);
    bySubject_.Reserve(n_ / 8);
    bySetKey_.Reserve(n_ / 8);
}

void TThreadingPass::FindParents()
{
    // Lookups whose memory is asked for ahead, step by step.
    const size_t n = n_;
    TArticleRefs& view = view_;
    auto& st = st_;
    // Pass ids are places in the view until the first article moves.
    byMessageId_.Build(view_.data(), n);
    uint32_t ring[kRing];
    for (size_t i = 0; i < n + 4 * kAhead; ++i) {
        if (i + kAhead < n)
            PrefetchMemory(view[i + kAhead]);
        if (i < n) {
            ResetPlacement(*view[i]);
            view[i]->Row = int32_t(i);
            st[i].pos = int32_t(i);
            ring[i % kRing] = TKeyTable::Hash(view[i]->ParentId());
            byMessageId_.PrefetchSlot(ring[i % kRing]);
        }
        if (i >= kAhead && i - kAhead < n)
            byMessageId_.PrefetchOwner(ring[(i - kAhead) % kRing]);
        if (i >= 2 * kAhead && i - 2 * kAhead < n)
            byMessageId_.PrefetchOwnerRecord(ring[(i - 2 * kAhead) % kRing]);
        if (i >= 3 * kAhead && i - 3 * kAhead < n)
            byMessageId_.PrefetchOwnerKey(ring[(i - 3 * kAhead) % kRing]);
        if (i >= 4 * kAhead) {
            const size_t j = i - 4 * kAhead;
            const std::string_view parent = view[j]->ParentId();
            st[j].parentKey = parent.empty() ? -2 : byMessageId_.Find(parent, ring[j % kRing]);
        }
    }
}

// ---- placing

int32_t TThreadingPass::NewThread(const TArenaPtr& Arena, bool IsSet)
{
    TAThread* t = &target_.Threads.emplace_back(Arena);
    TThreadLinks links;
    links.thread = t;
    if (IsSet)
        links.setNumber = ++sets_;
    threads_.push_back(links);
    return int32_t(threads_.size() - 1);
}

// A placed member of thread ti at depth; its place in the member list comes
// at the end.
void TThreadingPass::PlaceMember(TArticle* A, int32_t aid, int32_t ti, int32_t depth)
{
    auto& links = threads_[size_t(ti)];
    A->Thread = links.thread;
    A->Depth = depth;
    A->ListIndex = 0;
    TState& s = st_[size_t(aid)];
    s.thread = ti;
    ++links.count;
    if (links.IsSet())
        placed_[n_ - 1 - setMembers_++] = aid;
    else
        placed_[discussionMembers_++] = aid;
}

void TThreadingPass::PlaceTopLevel(TNode* Node)
{
    TNodeList& topLevel = target_.TopLevel;
    const auto top = int32_t(topLevel.size());
    Node->ListIndex = top;
    topLevel.push_back(Node);
}

int32_t TThreadingPass::ThreadAround(int32_t pid)
{
    TArticle* P = Placing(pid);
    const int32_t ti = NewThread(target_.Arena, false);
    TAThread* t = threads_[size_t(ti)].thread;
    t->SetSubject(P->Subject());
    const int32_t top = P->ListIndex;
    t->ListIndex = top;
    target_.TopLevel[size_t(top)] = t;
    PlaceMember(P, pid, ti, 1);
    return ti;
}

void TThreadingPass::AddReply(int32_t pid, TArticle* A, int32_t aid)
{
    st_[size_t(aid)].parent = pid;
    PlaceMember(A, aid, st_[size_t(pid)].thread, Placing(pid)->Depth + 1);
}

void TThreadingPass::AddLevelOne(int32_t rid, TArticle* A, int32_t aid)
{
    int32_t ti = st_[size_t(rid)].thread;
    if (ti < 0)
        ti = ThreadAround(rid);
    PlaceMember(A, aid, ti, 1);
}

bool TThreadingPass::InsertPart(TThreadLinks& Set, int32_t Part)
{
    const auto n = uint32_t(Part);
    if (n < 64) {
        const uint64_t bit = uint64_t(1) << n;
        const bool had = Set.lowParts & bit;
        Set.lowParts |= bit;
        return !had;
    }
    return partSet_.Insert(Set.setNumber, n);
}

bool TThreadingPass::AddPart(int32_t ti, TArticle* A, int32_t aid)
{
    PlaceMember(A, aid, ti, 1);
    return InsertPart(threads_[size_t(ti)], A->PartNumber);
}

int32_t TThreadingPass::NewSet(std::string_view Key, int32_t Total)
{
    const int32_t ti = NewThread(target_.ThreadArena, true);
    TAThread* t = threads_[size_t(ti)].thread;
    t->SetSubject(Key);
    ++stats_.SetCount;
    t->PartsPresent = 1;
    t->PartsExpected = Total;
    return ti;
}

void TThreadingPass::PlaceInSet(TArticle* A, int32_t aid)
{
    int32_t part = -1, total = -1;
    std::string& key = key_;
    if (!ParseMultipartSubject(A->Subject(), part, total, key) || part <= 0)
        return;
    A->PartNumber = part;
    if (total == 1) {
        A->MultipartState = msSingle;
        return;
    }
    byMessageId_.Remove(aid);
    // The fields kept apart, so that two posters' sets cannot meet.
    std::string& sk = setKey_;
    sk.assign(key);
    for (std::string_view f : {A->ParentId(), A->FromName(), A->FromAddress()}) {
        sk += '\0';
        sk.append(f);
    }
    const TArenaPtr& arena = target_.ThreadArena;
    const int32_t entry = bySetKey_.FindEntry(sk);
    if (entry < 0) {
        const std::string_view stored = arena->View(arena->Store(sk));
        A->MultipartState = msPart;
        if (A->Lines <= 100 && part != total && !A->ParentId().empty()) {
            bySetKey_.Add(stored, aid);
            PlaceTopLevel(A);
            return;
        }
        const int32_t ti = NewSet(key, total);
        PlaceTopLevel(threads_[size_t(ti)].thread);
        bySetKey_.Add(stored, -1 - ti);
        AddPart(ti, A, aid);
        return;
    }
    int32_t ti;
    const int32_t value = bySetKey_.Value(entry);
    if (value >= 0) {
        // A lone part becomes a set with its second part.
        TArticle* L = Placing(value);
        ti = NewSet(key, total);
        TAThread* s = threads_[size_t(ti)].thread;
        const int32_t top = L->ListIndex;
        s->ListIndex = top;
        target_.TopLevel[size_t(top)] = s;
        bySetKey_.SetValue(entry, -1 - ti);
        AddPart(ti, L, value);
    } else {
        ti = -1 - value;
    }
    TAThread* s = threads_[size_t(ti)].thread;
    A->MultipartState = msPart;
    if (AddPart(ti, A, aid)) {
        ++s->PartsPresent;
        if (s->PartsExpected > 1 && s->PartsExpected == s->PartsPresent) {
            // Its members so far are complete; they are marked at the end.
            ++stats_.CompleteSets;
            threads_[size_t(ti)].complete = threads_[size_t(ti)].count;
        }
    }
}

// In steps: the article, its record, its parent's key and its subject's
// slot, the parent's record, the parent's thread.
void TThreadingPass::Ahead(size_t i)
{
    const size_t n = n_;
    const TArticleRefs& view = view_;
    const auto& st = st_;
    if (i + 3 * kAhead < n)
        PrefetchMemory(view[i + 3 * kAhead]);
    if (i + 2 * kAhead < n)
        PrefetchMemory(&st[size_t(view[i + 2 * kAhead]->Row)]);
    if (i + kAhead < n) {
        const TArticle* a = view[i + kAhead];
        const int32_t k = st[size_t(a->Row)].parentKey;
        byMessageId_.PrefetchFound(k);
        if (multipart_)
            byMessageId_.PrefetchOwnSlot(a->Row);
        // Every article is entered under its subject, and read by it when its
        // parent is missing.
        bool hadRe = false;
        bySubject_.PrefetchSlot(TKeyTable::Hash(StripRe(a->Subject(), hadRe)));
    }
    if (i + kAhead / 2 < n) {
        const int32_t k = st[size_t(view[i + kAhead / 2]->Row)].parentKey;
        const int32_t e = k >= 0 ? byMessageId_.First(k) : -1;
        if (e >= 0)
            PrefetchMemory(&st[size_t(e)]);
    }
    if (i + kAhead / 4 < n) {
        const int32_t k = st[size_t(view[i + kAhead / 4]->Row)].parentKey;
        const int32_t e = k >= 0 ? byMessageId_.First(k) : -1;
        if (e >= 0) {
            // Whether it is placed, and its level, are the record's.
            const int32_t ti = st[size_t(e)].thread;
            if (ti >= 0)
                PrefetchMemory(&threads_[size_t(ti)]);
            PrefetchMemory(Placing(e));
        }
    }
}

void TThreadingPass::PlaceArticles()
{
    // A walk costs the steps it takes, and a chain given replies first or a
    // ring is walked again for each of its articles. Past a budget linear
    // in the view the rest goes to the waiting forest, which places it in
    // the same order.
    const size_t budget = ForestAfterWalkSteps >= 0 ? size_t(ForestAfterWalkSteps) : 2 * n_ + 64;
    size_t steps = 0;
    bool atNewPlace = true, forestTried = false;
    for (size_t i = 0; i < n_;) {
        if (steps >= budget && atNewPlace && !forestTried) {
            forestTried = true;
            if (PlaceByForest(i))
                return;
        }
        Ahead(i);
        atNewPlace = PlaceArticle(i);
        if (atNewPlace)
            ++i;
        else
            ++steps;
    }
}

bool TThreadingPass::IsSetPart(const TArticle* A)
{
    int32_t part = -1, total = -1;
    return ParseMultipartSubject(A->Subject(), part, total, key_) && part > 0 && total != 1;
}

bool TThreadingPass::PlaceByForest(size_t i0)
{
    const size_t m = n_ - i0;
    std::vector<int32_t> parent(m, -1);
    for (size_t u = 0; u < m; ++u) {
        const TArticle* A = view_[i0 + u];
        if (multipart_ && IsSetPart(A))
            continue;
        const int32_t k = st_[size_t(A->Row)].parentKey;
        const int32_t pid = k >= 0 ? byMessageId_.First(k) : -1;
        if (pid < 0 || IsPlaced(pid))
            continue;
        // Once such a part is placed its replies wait for the next article
        // with its Message-ID when that one waits too: the forest would
        // change shape.
        const int32_t next = multipart_ ? byMessageId_.Next(pid) : -1;
        if (next >= 0 && !IsPlaced(next) && IsSetPart(Placing(pid)))
            return false;
        parent[u] = st_[size_t(pid)].pos - int32_t(i0);
    }
    TWaitingForest forest(std::move(parent));
    const std::vector<TArticle*> waiting(view_.begin() + std::ptrdiff_t(i0), view_.end());
    for (size_t i = i0; i < n_; ++i) {
        TArticle* A = waiting[size_t(forest.PlaceNext())];
        view_[i] = A;
        st_[size_t(A->Row)].pos = int32_t(i);
        PlaceArticle(i, true);
    }
    return true;
}

bool TThreadingPass::PlaceArticle(size_t i, bool fromForest)
{
    auto& st = st_;
    TArticle* A = view_[i];
    const int32_t aid = A->Row;
    if (multipart_)
        PlaceInSet(A, aid);
    if (A->ListIndex < 0) {
        bool hadRe = false;
        const std::string_view base = StripRe(A->Subject(), hadRe);
        bool bySubject = false;
        const int32_t parentKey = st[size_t(aid)].parentKey;
        if (parentKey != -2) {
            int32_t pid = parentKey >= 0 ? byMessageId_.First(parentKey) : -1;
            // A parent moved away from this place already closes a cycle.
            if (pid >= 0 && (st[size_t(pid)].movedFrom == int32_t(i) || (fromForest && !IsPlaced(pid))))
                pid = -1;
            if (pid < 0) {
                bySubject = true;
            } else if (!IsPlaced(pid)) {
                // The parent comes first: it takes this place.
                const auto j = size_t(st[size_t(pid)].pos);
                view_[i] = view_[j];
                view_[j] = A;
                st[size_t(pid)].pos = int32_t(i);
                st[size_t(aid)].pos = int32_t(j);
                st[size_t(aid)].movedFrom = int32_t(i);
                return false;
            } else {
                bool hadParentRe = false;
                if (newSubjectNewThread_ &&
                    CompareTextAscii(base, StripRe(Placing(pid)->Subject(), hadParentRe)) != 0) {
                    // a new subject starts a new thread
                } else {
                    if (st[size_t(pid)].thread < 0)
                        ThreadAround(pid);
                    AddReply(pid, A, aid);
                }
            }
        } else {
            bySubject = hadRe;
        }
        if (bySubject) {
            const int32_t rid = bySubject_.Find(base);
            if (rid >= 0)
                AddLevelOne(rid, A, aid);
        }
        if (A->ListIndex < 0)
            PlaceTopLevel(A);
        // The first article with a subject keeps it, wherever it was placed:
        // a reply inside a thread gathers the later replies of its subject
        // that lost their parent.
        bySubject_.Add(base, aid);
    }
    ++stats_.Count;
    if (!A->IsRead())
        ++stats_.UnreadCount;
    return true;
}

void TThreadingPass::EndPlacing()
{
    TThreadingPassMemory& m = LastMemory;
    m.View = view_.capacity() * sizeof(TArticle*);
    m.State = st_.capacity() * sizeof(TState);
    m.Placed = placed_.capacity() * sizeof(int32_t);
    m.MessageIds = byMessageId_.MemoryBytes();
    m.Subjects = bySubject_.MemoryBytes();
    m.SetKeys = bySetKey_.MemoryBytes() + partSet_.MemoryBytes();
    m.Threads = threads_.capacity() * sizeof(TThreadLinks) + target_.Threads.size() * sizeof(TAThread) +
                target_.TopLevel.capacity() * sizeof(TNode*);
    // What only placing reads goes before the member lists are made.
    byMessageId_ = TMessageIdIndex();
    bySubject_ = TKeyTable();
    bySetKey_ = TKeyTable();
    partSet_ = TPartSet();
    // The places in st_ change from here: the articles by pass id.
    byId_.assign(n_, nullptr);
    for (TArticle* a : view_)
        byId_[size_t(a->Row)] = a;
}

// ---- the member lists

void TThreadingPass::OrderDiscussions()
{
    // A member's place follows from the sizes of the subtrees before it. A
    // reply is placed after its parent, so one walk backwards sums the
    // sizes and one walk forwards hands out the places.
    auto& st = st_;
    const size_t members = discussionMembers_;
    for (size_t k = 0; k < members; ++k) {
        const int32_t x = placed_[k];
        st[size_t(x)].movedFrom = 1;
        st[size_t(x)].parentKey = 0;
    }
    for (size_t k = members; k-- > 0;) {
        const auto& x = st[size_t(placed_[k])];
        if (x.parent >= 0)
            st[size_t(x.parent)].movedFrom += x.movedFrom;
    }
    for (size_t k = 0; k < members; ++k) {
        auto& x = st[size_t(placed_[k])];
        int32_t& used = x.parent >= 0 ? st[size_t(x.parent)].parentKey : threads_[size_t(x.thread)].used;
        x.pos = (x.parent >= 0 ? st[size_t(x.parent)].pos + 1 : 0) + used;
        used += x.movedFrom;
    }
    for (auto& links : threads_)
        if (!links.IsSet())
            links.thread->Articles.resize(size_t(links.count));
    for (size_t k = 0; k < members; ++k) {
        if (k + kAhead < members)
            PrefetchMemory(byId_[size_t(placed_[k + kAhead])]);
        const int32_t id = placed_[k];
        const auto& x = st[size_t(id)];
        TArticle* a = byId_[size_t(id)];
        a->ListIndex = x.pos;
        threads_[size_t(x.thread)].thread->Articles[size_t(x.pos)] = a;
    }
}

void TThreadingPass::OrderSets()
{
    // Each set's members in the order they were placed, gathered by a
    // counting sort; then by part number, a later duplicate before an
    // earlier one. Those placed before the set was complete are complete.
    std::vector<int32_t> start(threads_.size() + 1, 0);
    for (size_t ti = 0; ti < threads_.size(); ++ti)
        start[ti + 1] = start[ti] + (threads_[ti].IsSet() ? threads_[ti].count : 0);
    std::vector<int32_t> bySet(setMembers_);
    {
        std::vector<int32_t> fill(start.begin(), start.end() - 1);
        for (size_t k = 0; k < setMembers_; ++k) {
            const int32_t id = placed_[n_ - 1 - k];
            bySet[size_t(fill[size_t(st_[size_t(id)].thread)]++)] = id;
        }
    }
    struct TPartRank {
        int32_t part, rank, id;
    };
    std::vector<TPartRank> ranks;
    for (size_t ti = 0; ti < threads_.size(); ++ti) {
        const auto& links = threads_[ti];
        if (!links.IsSet())
            continue;
        const auto first = size_t(start[ti]), count = size_t(links.count);
        ranks.clear();
        for (size_t k = 0; k < count; ++k) {
            if (k + kAhead < count)
                PrefetchMemory(byId_[size_t(bySet[first + k + kAhead])]);
            const int32_t id = bySet[first + k];
            TArticle* a = byId_[size_t(id)];
            if (int32_t(k) < links.complete)
                a->MultipartState = msComplete;
            ranks.push_back({a->PartNumber, int32_t(count - 1 - k), id});
        }
        std::sort(ranks.begin(), ranks.end(), [](const TPartRank& a, const TPartRank& b) {
            return a.part != b.part ? a.part < b.part : a.rank < b.rank;
        });
        auto& members = links.thread->Articles;
        members.reserve(count);
        for (const TPartRank& r : ranks) {
            TArticle* a = byId_[size_t(r.id)];
            a->ListIndex = int32_t(members.size());
            members.push_back(a);
        }
    }
}
