// ThreadArticles: the threading pass over the view, multipart sets, the
// sort of the top-level entries and the first article shown.
//
// The pass places each article as it comes, but builds the member lists
// once at its end: a reply goes after the earlier replies to its parent and
// all their replies, an article joined by its subject to the end at level 1
// (so the list is the threads' tree, depth first, each level in the order
// of the pass), and a set's parts are ordered by part number with a later
// duplicate before an earlier one. Thread scores are computed once per
// thread, from the final member list.
#include "articles/ArticleLists.h"
#include "articles/KeyTable.h"
#include "articles/MessageIdIndex.h"
#include "articles/Multipart.h"
#include "model/Settings.h"
#include "model/TextUtils.h"
#include "platform/MemoryAdvice.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>

namespace {

// The part numbers of sets that are too large for a set's own bits:
// (set, part) pairs, never 0.
class TPartSet {
public:
    // False when the pair was there already.
    bool Insert(uint32_t set, uint32_t part)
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

private:
    size_t Slot(uint64_t key) const
    {
        const size_t mask = slots_.size() - 1;
        size_t s = size_t(TKeyTable::Hash({reinterpret_cast<const char*>(&key), sizeof key})) & mask;
        while (slots_[s] != 0 && slots_[s] != key)
            s = (s + 1) & mask;
        return s;
    }
    void Grow()
    {
        std::vector<uint64_t> old(slots_.empty() ? 64 : slots_.size() * 2, 0);
        old.swap(slots_);
        for (uint64_t k : old)
            if (k != 0)
                slots_[Slot(k)] = k;
    }

    std::vector<uint64_t> slots_;
    size_t count_ = 0;
};

// Everything one pass keeps about the articles of the view, by their pass
// id (their place in the view when the pass began; an article's Row holds
// it during the pass). What placing an article reads of its parent sits in
// one record, so that a parent costs one cache miss; and the loops ask for
// the memory of the articles a little ahead of them (a million articles lie
// all over memory, and a miss costs more than the work of an article).
struct TThreadingPass {
    struct TState {
        int32_t pos = 0;        // place in the view; after the walk, among the thread's members
        int32_t top = -1;       // placed: its TopLevel index, 0 as a member; -1 not yet
        int32_t depth = 0;
        int32_t thread = -1;    // in threads
        int32_t parent = -1;    // the member it replies to; -1 at level 1
        int32_t movedFrom = -1; // the place it was last moved away from; after the walk, its subtree's size
        int32_t parentKey = -2; // ParentId's slot in byMessageId, -1 not there, -2 none;
                                // after the walk, the room its replies took so far
    };
    struct TThreadLinks {
        TAThread* thread = nullptr;
        int32_t count = 0;    // members
        int32_t complete = 0; // of a set: the members it had when it became complete
        int32_t used = 0;     // room taken by level-1 subtrees (discussions)
        bool isSet = false;
        uint32_t setNumber = 0;
        // Parts present: numbers below 64 here, larger ones in the pass's
        // part set.
        uint64_t lowParts = 0;
    };
    // False when the set had the part already.
    bool InsertPart(TThreadLinks& set, int32_t part)
    {
        const auto n = uint32_t(part);
        if (n < 64) {
            const uint64_t bit = uint64_t(1) << n;
            const bool had = set.lowParts & bit;
            set.lowParts |= bit;
            return !had;
        }
        return partSet.Insert(set.setNumber, n);
    }

    std::vector<TArticle*> byId;
    std::vector<TState> st;
    std::vector<TThreadLinks> threads;
    std::vector<int32_t> placed; // discussion members in the order they were placed
    std::vector<int32_t> parts;  // set members in the order they were placed
    TMessageIdIndex byMessageId;
    TKeyTable bySubject, bySetKey;
    TPartSet partSet;
    uint32_t sets = 0;
    std::string key, setKey;
};

// How far ahead the loops ask for memory.
constexpr size_t kAhead = 16;
constexpr size_t kRing = 128; // > 4 * kAhead

void PrefetchMemory(const void* p)
{
    __builtin_prefetch(p);
}

// Not placed, in no thread, no part number.
void ResetPlacement(TArticle& a)
{
    a.ListIndex = -1;
    a.Thread = nullptr;
    a.Row = -1;
    a.Depth = 0;
    a.PartNumber = -1;
}

} // namespace

void TArticleLists::ThreadArticles(bool Filter, bool threaded, bool GotoFirst, TFilterKind Kind)
{
    // Outbox and sent folders are never threaded.
    if (!IsNewsgroup() && FolderKind() != mkFolder && FolderKind() != mkQueue)
        threaded = false;

    FilterStep(Filter, Kind);

    FreeThreads();
    TopLevel.reserve(ViewCount());
    // Every article loses its place; the threading pass does it for the
    // articles of its view as it reads them, so when the view is every
    // article it is left to the pass.
    if (!threaded || View != TViewId::Articles)
        for (auto& a : Articles)
            ResetPlacement(*a);
    TListStats& stats = FilterKind == fkNone ? AllStats : FilterStats;
    stats = TListStats();
    const TSortValues sort = SortValues(false);

    TArticleRefs order;
    order.reserve(ViewCount());
    for (size_t i = 0, n = ViewCount(); i < n; ++i)
        order.push_back(ViewItem(View, i));

    if (threaded) {
        ThreadingPass(order, stats);
        StoreViewOrder(order);
        // The room given for the pass was for every article of the view.
        TopLevel.shrink_to_fit();
        ThreadedOnce = true;
        if (SortColumn >= 0) {
            if (scoresPending_ && SortColumn == scScoreOrServer)
                RecomputeThreadScores();
            SortNodes(TopLevel, sort);
            for (size_t i = 0; i < TopLevel.size(); ++i)
                TopLevel[i]->ListIndex = int32_t(i);
            Host().SetSortIndicator(SortColumn, SortDir > 0 ? TSortIndicator::Ascending : TSortIndicator::Descending);
        }
    } else {
        if (SortColumn >= 0) {
            SortNodes(order, sort);
            Host().SetSortIndicator(SortColumn, SortDir > 0 ? TSortIndicator::Ascending : TSortIndicator::Descending);
        }
        StoreViewOrder(order);
        for (size_t i = 0; i < order.size(); ++i) {
            TArticle* a = order[i];
            a->ListIndex = a->Row = int32_t(i);
            TopLevel.push_back(a);
            if (!a->IsRead())
                ++stats.UnreadCount;
        }
        stats.Count = int32_t(order.size());
    }

    SetAllExpanded(AllExpanded);

    if (MultiPartThreading && stats.SetCount > 0) {
        // The percentage rounded half up.
        const int64_t pct = (int64_t(stats.CompleteSets) * 200 + stats.SetCount) / (int64_t(stats.SetCount) * 2);
        char text[80];
        std::snprintf(text, sizeof text, "%d/%d=%" PRId64 "%% complete", stats.CompleteSets, stats.SetCount,
                      pct);
        Host().ShowPanel2(text);
    }

    FirstArticle(GotoFirst);

    Host().UpdateMenu();
    SetThreaded(threaded, false);
    Host().ShowStats();
    Host().SetGauge("Ready", 0);
    Host().ClearReconstructMark();
}

void TArticleLists::FirstArticle(bool GotoFirst)
{
    if (TArticle* target = Host().ReconstructTarget()) {
        Host().ScrollToArt(target);
        return;
    }
    if (Rows.empty())
        return;
    Host().FocusRow(0);
    if (!GotoFirst || !IsNewsgroup())
        return;
    TNode* first = Rows.front();
    if (first->EffectiveScore() > 0 && !first->IsRead())
        return;
    if (Host().GotoArticle(TGotoKind::NextHiScore) || Host().GotoArticle(TGotoKind::NextScore))
        return;
    const TAThread* t = AsThread(first);
    const bool fromCache = t ? !t->Articles.empty() && t->Articles.front()->HasFlag(afOld)
                             : first->HasFlag(afOld);
    if (fromCache)
        Host().GotoArticle(TGotoKind::NextNew);
}

void TArticleLists::ThreadingPass(TArticleRefs& view, TListStats& stats)
{
    const size_t n = view.size();
    if (n >= size_t(INT32_MAX))
        throw std::length_error("too many articles to thread");
    const bool newsgroup = IsNewsgroup();
    const bool multipart = MultiPartThreading;
    const bool newSubjectNewThread = Settings.NewSubjectNewThread && !Host().ReconstructingThread();
    threadArena_ = TArenaPtr::Create();

    TThreadingPass p;
    // Huge pages for what is read at random: fewer misses of the address cache.
    p.byId.reserve(n);
    AdviseHugePages(p.byId.data(), n * sizeof(TArticle*));
    p.byId.assign(view.begin(), view.end());
    p.st.reserve(n);
    AdviseHugePages(p.st.data(), n * sizeof(TThreadingPass::TState));
    p.st.resize(n);
    p.placed.reserve(n);
    p.bySubject.Reserve(n / 8);
    p.bySetKey.Reserve(n / 8);
    auto& st = p.st;

    // Every Message-ID, then the parent of every article: lookups whose
    // memory is asked for ahead, step by step.
    p.byMessageId.Build(p.byId.data(), n);
    uint32_t ring[kRing];
    for (size_t i = 0; i < n + 4 * kAhead; ++i) {
        if (i + kAhead < n)
            PrefetchMemory(view[i + kAhead]);
        if (i < n) {
            ResetPlacement(*view[i]);
            view[i]->Row = int32_t(i);
            st[i].pos = int32_t(i);
            ring[i % kRing] = TKeyTable::Hash(view[i]->ParentId());
            p.byMessageId.PrefetchSlot(ring[i % kRing]);
        }
        if (i >= kAhead && i - kAhead < n)
            p.byMessageId.PrefetchOwner(ring[(i - kAhead) % kRing]);
        if (i >= 2 * kAhead && i - 2 * kAhead < n)
            p.byMessageId.PrefetchOwnerRecord(ring[(i - 2 * kAhead) % kRing]);
        if (i >= 3 * kAhead && i - 3 * kAhead < n)
            p.byMessageId.PrefetchOwnerKey(ring[(i - 3 * kAhead) % kRing]);
        if (i >= 4 * kAhead) {
            const size_t j = i - 4 * kAhead;
            const std::string_view parent = view[j]->ParentId();
            st[j].parentKey = parent.empty() ? -2 : p.byMessageId.Find(parent, ring[j % kRing]);
        }
    }
    Host().SetGauge("Threading...");

    auto newThread = [&](const TArenaPtr& arena, bool isSet) {
        TAThread* t = NewThread(arena);
        TThreadingPass::TThreadLinks links;
        links.thread = t;
        links.isSet = isSet;
        if (isSet)
            links.setNumber = ++p.sets;
        p.threads.push_back(links);
        return int32_t(p.threads.size() - 1);
    };
    // A placed member of thread ti at depth; its place in the member list
    // comes at the end.
    auto placeMember = [&](TArticle* A, int32_t aid, int32_t ti, int32_t depth) {
        auto& links = p.threads[size_t(ti)];
        A->Thread = links.thread;
        A->Depth = depth;
        A->ListIndex = 0;
        st[size_t(aid)].thread = ti;
        st[size_t(aid)].depth = depth;
        st[size_t(aid)].top = 0;
        ++links.count;
        (links.isSet ? p.parts : p.placed).push_back(aid);
    };
    auto placeTopLevel = [&](TNode* node, int32_t id) {
        const auto top = int32_t(TopLevel.size());
        node->ListIndex = top;
        if (id >= 0)
            st[size_t(id)].top = top;
        TopLevel.push_back(node);
    };
    // A thread around the top-level article P, in P's place.
    auto threadAround = [&](int32_t pid) {
        TArticle* P = p.byId[size_t(pid)];
        const int32_t ti = newThread(Arena, false);
        TAThread* t = p.threads[size_t(ti)].thread;
        t->SetSubject(P->Subject());
        const int32_t top = st[size_t(pid)].top;
        t->ListIndex = top;
        TopLevel[size_t(top)] = t;
        placeMember(P, pid, ti, 1);
        return ti;
    };
    auto addReply = [&](int32_t pid, TArticle* A, int32_t aid) {
        st[size_t(aid)].parent = pid;
        placeMember(A, aid, st[size_t(pid)].thread, st[size_t(pid)].depth + 1);
    };
    auto addLevelOne = [&](int32_t rid, TArticle* A, int32_t aid) {
        int32_t ti = st[size_t(rid)].thread;
        if (ti < 0)
            ti = threadAround(rid);
        placeMember(A, aid, ti, 1);
    };
    // False when the set had the part already.
    auto addPart = [&](int32_t ti, TArticle* A, int32_t aid) {
        placeMember(A, aid, ti, 1);
        return p.InsertPart(p.threads[size_t(ti)], A->PartNumber);
    };
    auto newSet = [&](std::string_view key, int32_t total) {
        const int32_t ti = newThread(threadArena_, true);
        TAThread* t = p.threads[size_t(ti)].thread;
        t->SetSubject(key);
        ++stats.SetCount;
        t->PartsPresent = 1;
        t->PartsExpected = total;
        return ti;
    };

    auto multipartStep = [&](TArticle* A, int32_t aid) {
        int32_t part = -1, total = -1;
        std::string& key = p.key;
        if (!ParseMultipartSubject(A->Subject(), part, total, key) || part <= 0)
            return;
        A->PartNumber = part;
        if (total == 1) {
            A->MultipartState = msSingle;
            return;
        }
        p.byMessageId.Remove(aid);
        // The fields kept apart, so that two posters' sets cannot meet.
        std::string& sk = p.setKey;
        sk.assign(key);
        for (std::string_view f : {A->ParentId(), A->FromName(), A->FromAddress()}) {
            sk += '\0';
            sk.append(f);
        }
        const int32_t entry = p.bySetKey.FindEntry(sk);
        if (entry < 0) {
            const std::string_view stored = threadArena_->View(threadArena_->Store(sk));
            A->MultipartState = msPart;
            if (A->Lines <= 100 && part != total && !A->ParentId().empty()) {
                p.bySetKey.Add(stored, aid);
                placeTopLevel(A, aid);
                return;
            }
            const int32_t ti = newSet(key, total);
            placeTopLevel(p.threads[size_t(ti)].thread, -1);
            p.bySetKey.Add(stored, -1 - ti);
            addPart(ti, A, aid);
            return;
        }
        int32_t ti;
        const int32_t value = p.bySetKey.Value(entry);
        if (value >= 0) {
            // A lone part becomes a set with its second part.
            TArticle* L = p.byId[size_t(value)];
            ti = newSet(key, total);
            TAThread* s = p.threads[size_t(ti)].thread;
            const int32_t top = st[size_t(value)].top;
            s->ListIndex = top;
            TopLevel[size_t(top)] = s;
            p.bySetKey.SetValue(entry, -1 - ti);
            addPart(ti, L, value);
        } else {
            ti = -1 - value;
        }
        TAThread* s = p.threads[size_t(ti)].thread;
        A->MultipartState = msPart;
        if (addPart(ti, A, aid)) {
            ++s->PartsPresent;
            if (s->PartsExpected > 1 && s->PartsExpected == s->PartsPresent) {
                // Its members so far are complete; they are marked at the end.
                ++stats.CompleteSets;
                p.threads[size_t(ti)].complete = p.threads[size_t(ti)].count;
            }
        }
    };

    // Asks for what placing the article at place i will read, in steps:
    // the article, its record, its parent's key (or its subject's slot),
    // the parent's record, the parent's thread.
    auto ahead = [&](size_t i) {
        if (i + 3 * kAhead < n)
            PrefetchMemory(view[i + 3 * kAhead]);
        if (i + 2 * kAhead < n)
            PrefetchMemory(&st[size_t(view[i + 2 * kAhead]->Row)]);
        if (i + kAhead < n) {
            const TArticle* a = view[i + kAhead];
            const int32_t k = st[size_t(a->Row)].parentKey;
            p.byMessageId.PrefetchFound(k);
            if (multipart)
                p.byMessageId.PrefetchOwnSlot(a->Row);
            if (k < 0) {
                bool hadRe = false;
                p.bySubject.PrefetchSlot(TKeyTable::Hash(StripRe(a->Subject(), hadRe)));
            }
        }
        if (i + kAhead / 2 < n) {
            const int32_t k = st[size_t(view[i + kAhead / 2]->Row)].parentKey;
            const int32_t e = k >= 0 ? p.byMessageId.First(k) : -1;
            if (e >= 0)
                PrefetchMemory(&st[size_t(e)]);
        }
        if (i + kAhead / 4 < n) {
            const int32_t k = st[size_t(view[i + kAhead / 4]->Row)].parentKey;
            const int32_t e = k >= 0 ? p.byMessageId.First(k) : -1;
            if (e >= 0) {
                const int32_t ti = st[size_t(e)].thread;
                if (ti >= 0)
                    PrefetchMemory(&p.threads[size_t(ti)]);
                else
                    PrefetchMemory(p.byId[size_t(e)]);
            }
        }
    };

    for (size_t i = 0; i < n;) {
        ahead(i);
        TArticle* A = view[i];
        const int32_t aid = A->Row;
        if (multipart)
            multipartStep(A, aid);
        if (st[size_t(aid)].top < 0) {
            bool hadRe = false;
            const std::string_view base = StripRe(A->Subject(), hadRe);
            bool bySubject = false;
            const int32_t parentKey = st[size_t(aid)].parentKey;
            if (parentKey != -2) {
                int32_t pid = parentKey >= 0 ? p.byMessageId.First(parentKey) : -1;
                // A parent moved away from this place already closes a cycle.
                if (pid >= 0 && st[size_t(pid)].movedFrom == int32_t(i))
                    pid = -1;
                if (pid < 0) {
                    bySubject = true;
                } else if (st[size_t(pid)].top < 0) {
                    // The parent comes first: it takes this place.
                    const auto j = size_t(st[size_t(pid)].pos);
                    view[i] = p.byId[size_t(pid)];
                    view[j] = A;
                    st[size_t(pid)].pos = int32_t(i);
                    st[size_t(aid)].pos = int32_t(j);
                    st[size_t(aid)].movedFrom = int32_t(i);
                    continue;
                } else {
                    bool hadParentRe = false;
                    if (newSubjectNewThread &&
                        CompareTextAscii(base, StripRe(p.byId[size_t(pid)]->Subject(), hadParentRe)) != 0) {
                        // a new subject starts a new thread
                    } else {
                        if (st[size_t(pid)].thread < 0)
                            threadAround(pid);
                        addReply(pid, A, aid);
                    }
                }
            } else {
                bySubject = hadRe;
            }
            if (bySubject) {
                const int32_t rid = p.bySubject.Find(base);
                if (rid >= 0)
                    addLevelOne(rid, A, aid);
            }
            if (st[size_t(aid)].top < 0) {
                placeTopLevel(A, aid);
                // The first article with a subject keeps it.
                p.bySubject.Add(base, aid);
            }
        }
        ++stats.Count;
        if (!A->IsRead())
            ++stats.UnreadCount;
        ++i;
    }

    // Discussions: a member's place follows from the sizes of the subtrees
    // before it. A reply is placed after its parent, so one walk backwards
    // sums the sizes and one walk forwards hands out the places.
    for (int32_t x : p.placed) {
        st[size_t(x)].movedFrom = 1;
        st[size_t(x)].parentKey = 0;
    }
    for (size_t k = p.placed.size(); k-- > 0;) {
        const auto& x = st[size_t(p.placed[k])];
        if (x.parent >= 0)
            st[size_t(x.parent)].movedFrom += x.movedFrom;
    }
    for (int32_t id : p.placed) {
        auto& x = st[size_t(id)];
        int32_t& used = x.parent >= 0 ? st[size_t(x.parent)].parentKey : p.threads[size_t(x.thread)].used;
        x.pos = (x.parent >= 0 ? st[size_t(x.parent)].pos + 1 : 0) + used;
        used += x.movedFrom;
    }
    for (auto& links : p.threads)
        if (!links.isSet)
            links.thread->Articles.resize(size_t(links.count));
    for (size_t k = 0; k < p.placed.size(); ++k) {
        if (k + kAhead < p.placed.size())
            PrefetchMemory(p.byId[size_t(p.placed[k + kAhead])]);
        const int32_t id = p.placed[k];
        const auto& x = st[size_t(id)];
        TArticle* a = p.byId[size_t(id)];
        a->ListIndex = x.pos;
        p.threads[size_t(x.thread)].thread->Articles[size_t(x.pos)] = a;
    }

    // Sets: each set's members in the order they were placed, gathered by
    // a counting sort; then by part number, a later duplicate before an
    // earlier one. Those placed before the set was complete are complete.
    std::vector<int32_t> start(p.threads.size() + 1, 0);
    for (size_t ti = 0; ti < p.threads.size(); ++ti)
        start[ti + 1] = start[ti] + (p.threads[ti].isSet ? p.threads[ti].count : 0);
    std::vector<int32_t> bySet(p.parts.size());
    {
        std::vector<int32_t> fill(start.begin(), start.end() - 1);
        for (int32_t id : p.parts)
            bySet[size_t(fill[size_t(st[size_t(id)].thread)]++)] = id;
    }
    struct TPartRank {
        int32_t part, rank, id;
    };
    std::vector<TPartRank> ranks;
    for (size_t ti = 0; ti < p.threads.size(); ++ti) {
        const auto& links = p.threads[ti];
        if (!links.isSet)
            continue;
        const auto first = size_t(start[ti]), count = size_t(links.count);
        ranks.clear();
        for (size_t k = 0; k < count; ++k) {
            if (k + kAhead < count)
                PrefetchMemory(p.byId[size_t(bySet[first + k + kAhead])]);
            const int32_t id = bySet[first + k];
            TArticle* a = p.byId[size_t(id)];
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
            TArticle* a = p.byId[size_t(r.id)];
            a->ListIndex = int32_t(members.size());
            members.push_back(a);
        }
    }

    // Each thread's score comes from its final members, as setting each
    // member's score again as it joined leaves it; folder windows do not
    // score threads.
    scoresPending_ = newsgroup;
}

void TArticleLists::RecomputeThreadScores()
{
    const size_t n = threads_.size();
    for (size_t k = 0; k < n; ++k) {
        if (k + 4 < n)
            PrefetchMembers(threads_[k + 4]);
        threads_[k].RecomputeScore();
    }
    scoresPending_ = false;
}
