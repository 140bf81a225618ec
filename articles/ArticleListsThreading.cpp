// ThreadArticles: the threading pass over the view, multipart sets, the
// sort of the top-level entries and the first article shown.
//
// The pass places each article as it comes, but keeps the structure of a
// thread as links and builds the member lists once at its end: a reply is
// the last child of its parent (so replies to one parent keep the order of
// the pass, each after the earlier ones' descendants), an article joined by
// its subject the last entry at level 1, and a set's parts ordered by part
// number with a later duplicate before an earlier one. Thread scores are
// computed once per thread, from the final member list.
#include "articles/ArticleLists.h"
#include "articles/KeyTable.h"
#include "articles/Multipart.h"
#include "model/Settings.h"
#include "model/TextUtils.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>

namespace {

// The part numbers present in each set: (set, part) pairs, never 0.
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

} // namespace

// Everything one pass keeps about the articles of the view, by their place
// in the view when the pass began (their pass id).
struct TThreadingPass {
    struct TThreadLinks {
        TAThread* thread;
        int32_t roots = -1;   // level-1 entries, newest first (discussions)
        int32_t members = -1; // parts, newest first (sets)
        bool isSet = false;
        uint32_t setNumber = 0;
    };

    std::vector<TArticle*> byId;
    std::vector<int32_t> idAt;        // pass id of the article at each place
    std::vector<int32_t> movedFrom;   // the place an article was last moved away from
    std::vector<int32_t> firstChild;  // newest first
    std::vector<int32_t> nextSibling; // among children, level-1 entries or parts
    std::vector<TThreadLinks> threads; // by the thread's Row during the pass
    TKeyTable byMessageId, bySubject, bySetKey;
    TPartSet parts;
    uint32_t sets = 0;
    std::string setKey;

    TThreadLinks& Links(const TAThread* t) { return threads[size_t(t->Row)]; }
};

void TArticleLists::ThreadArticles(bool Filter, bool threaded, bool GotoFirst, TFilterKind Kind)
{
    // Outbox and sent folders are never threaded.
    if (!IsNewsgroup && FolderKind != 1 && FolderKind != 5)
        threaded = false;

    FilterStep(Filter, Kind);

    FreeThreads();
    TopLevel.reserve(ViewCount());
    for (auto& a : Articles) {
        a->ListIndex = -1;
        a->Thread = nullptr;
        a->Row = -1;
        a->Depth = 0;
        a->PartNumber = -1;
    }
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
        ThreadedOnce = true;
        if (SortColumn >= 0) {
            SortNodes(TopLevel, sort);
            for (size_t i = 0; i < TopLevel.size(); ++i)
                TopLevel[i]->ListIndex = int32_t(i);
            Host().SetSortIndicator(SortColumn, SortDir > 0 ? 6 : 7);
        }
    } else {
        if (SortColumn >= 0) {
            SortNodes(order, sort);
            Host().SetSortIndicator(SortColumn, SortDir > 0 ? 6 : 7);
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
        // Rounded half up, as the figure always was.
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
    if (!GotoFirst || !IsNewsgroup)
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
    if (n > size_t(INT32_MAX))
        throw std::length_error("too many articles to thread");
    const bool newsgroup = IsNewsgroup;
    const bool multipart = MultiPartThreading;
    const bool newSubjectNewThread = Settings.NewSubjectNewThread && !Host().ReconstructingThread();
    threadArena_ = TArenaPtr::Create();

    TThreadingPass p;
    p.byId = view;
    p.idAt.resize(n);
    p.movedFrom.assign(n, -1);
    p.firstChild.assign(n, -1);
    p.nextSibling.assign(n, -1);
    p.byMessageId.Reserve(n);
    p.bySubject.Reserve(n / 8);
    p.bySetKey.Reserve(n / 8);
    // Every article takes the entry numbered by its pass id, so that a part
    // leaves the table by its own entry.
    for (size_t i = 0; i < n; ++i) {
        p.idAt[i] = int32_t(i);
        view[i]->Row = int32_t(i);
        p.byMessageId.Add(view[i]->MessageId(), int32_t(i));
    }
    Host().SetGauge("Threading...");

    auto newThread = [&](const TArenaPtr& arena, bool isSet) {
        TAThread* t = NewThread(arena);
        t->BeginUpdate();
        t->Row = int32_t(p.threads.size());
        TThreadingPass::TThreadLinks links{t};
        links.isSet = isSet;
        if (isSet)
            links.setNumber = ++p.sets;
        p.threads.push_back(links);
        return t;
    };
    auto rescore = [newsgroup](TArticle* a) {
        if (newsgroup)
            a->SetScore(a->Score());
    };
    // A thread around the top-level article P, in P's place.
    auto threadAround = [&](TArticle* P, int32_t pid) {
        TAThread* t = newThread(Arena, false);
        t->SetSubject(P->Subject());
        t->ListIndex = P->ListIndex;
        TopLevel[size_t(P->ListIndex)] = t;
        P->ListIndex = 0;
        P->Depth = 1;
        P->Thread = t;
        p.Links(t).roots = pid;
        return t;
    };
    auto addChild = [&](TArticle* P, int32_t pid, TArticle* A, int32_t aid) {
        A->Thread = P->Thread;
        A->Depth = P->Depth + 1;
        A->ListIndex = 0;
        p.nextSibling[size_t(aid)] = p.firstChild[size_t(pid)];
        p.firstChild[size_t(pid)] = aid;
        rescore(A);
    };
    auto addLevelOne = [&](TArticle* R, int32_t rid, TArticle* A, int32_t aid) {
        TAThread* t = R->Thread ? R->Thread : threadAround(R, rid);
        auto& links = p.Links(t);
        A->Thread = t;
        A->Depth = 1;
        A->ListIndex = 0;
        p.nextSibling[size_t(aid)] = links.roots;
        links.roots = aid;
        rescore(A);
    };
    auto addPart = [&](TAThread* t, TArticle* A, int32_t aid) {
        auto& links = p.Links(t);
        A->Thread = t;
        A->Depth = 1;
        A->ListIndex = 0;
        p.nextSibling[size_t(aid)] = links.members;
        links.members = aid;
        rescore(A);
        return p.parts.Insert(links.setNumber, uint32_t(A->PartNumber));
    };
    auto newSet = [&](std::string_view key, int32_t total, TListStats& st) {
        TAThread* t = newThread(threadArena_, true);
        t->SetSubject(key);
        ++st.SetCount;
        t->PartsPresent = 1;
        t->PartsExpected = total;
        return t;
    };

    auto multipartStep = [&](TArticle* A, int32_t aid) {
        int32_t part = -1, total = -1;
        std::string key;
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
            if (A->Lines <= 100 && part != total && !A->ParentId().empty()) {
                p.bySetKey.Add(stored, aid);
                A->MultipartState = msPart;
                A->ListIndex = int32_t(TopLevel.size());
                TopLevel.push_back(A);
                return;
            }
            TAThread* t = newSet(key, total, stats);
            t->ListIndex = int32_t(TopLevel.size());
            TopLevel.push_back(t);
            p.bySetKey.Add(stored, -1 - t->Row);
            addPart(t, A, aid);
            A->MultipartState = msPart;
            return;
        }
        TAThread* s;
        const int32_t value = p.bySetKey.Value(entry);
        if (value >= 0) {
            // A lone part becomes a set with its second part.
            TArticle* L = p.byId[size_t(value)];
            s = newSet(key, total, stats);
            s->ListIndex = L->ListIndex;
            TopLevel[size_t(L->ListIndex)] = s;
            p.bySetKey.SetValue(entry, -1 - s->Row);
            addPart(s, L, value);
        } else {
            s = p.threads[size_t(-1 - value)].thread;
        }
        A->MultipartState = msPart;
        if (addPart(s, A, aid)) {
            ++s->PartsPresent;
            if (s->PartsExpected > 1 && s->PartsExpected == s->PartsPresent) {
                ++stats.CompleteSets;
                for (int32_t m = p.Links(s).members; m >= 0; m = p.nextSibling[size_t(m)])
                    p.byId[size_t(m)]->MultipartState = msComplete;
            }
        }
    };

    for (size_t i = 0; i < n;) {
        TArticle* A = view[i];
        const int32_t aid = p.idAt[i];
        if (multipart)
            multipartStep(A, aid);
        if (A->ListIndex < 0) {
            bool hadRe = false;
            const std::string_view base = StripRe(A->Subject(), hadRe);
            bool bySubject = false;
            const std::string_view parentId = A->ParentId();
            if (!parentId.empty()) {
                int32_t pid = p.byMessageId.Find(parentId);
                // A parent moved away from this place already closes a cycle.
                if (pid >= 0 && p.movedFrom[size_t(pid)] == int32_t(i))
                    pid = -1;
                if (pid < 0) {
                    bySubject = true;
                } else {
                    TArticle* P = p.byId[size_t(pid)];
                    if (P->ListIndex < 0) {
                        // The parent comes first: it takes this place.
                        const auto j = size_t(P->Row);
                        view[i] = P;
                        view[j] = A;
                        p.idAt[i] = pid;
                        p.idAt[j] = aid;
                        P->Row = int32_t(i);
                        A->Row = int32_t(j);
                        p.movedFrom[size_t(aid)] = int32_t(i);
                        continue;
                    }
                    bool hadParentRe = false;
                    if (newSubjectNewThread &&
                        CompareTextAscii(base, StripRe(P->Subject(), hadParentRe)) != 0) {
                        // a new subject starts a new thread
                    } else if (!P->Thread) {
                        threadAround(P, pid);
                        addChild(P, pid, A, aid);
                    } else {
                        addChild(P, pid, A, aid);
                    }
                }
            } else {
                bySubject = hadRe;
            }
            if (bySubject) {
                const int32_t rid = p.bySubject.Find(base);
                if (rid >= 0)
                    addLevelOne(p.byId[size_t(rid)], rid, A, aid);
            }
            if (A->ListIndex < 0) {
                A->ListIndex = int32_t(TopLevel.size());
                TopLevel.push_back(A);
                if (!base.empty() && p.bySubject.FindEntry(base) < 0)
                    p.bySubject.Add(base, aid);
            }
        }
        ++stats.Count;
        if (!A->IsRead())
            ++stats.UnreadCount;
        ++i;
    }

    // The member lists, once per thread.
    std::vector<int32_t> stack;
    for (auto& links : p.threads) {
        TAThread* t = links.thread;
        auto& members = t->Articles;
        if (links.isSet) {
            // Newest first, so that a stable sort by part puts a later
            // duplicate before an earlier one.
            for (int32_t m = links.members; m >= 0; m = p.nextSibling[size_t(m)])
                members.push_back(p.byId[size_t(m)]);
            std::stable_sort(members.begin(), members.end(), [](const TArticle* a, const TArticle* b) {
                return a->PartNumber < b->PartNumber;
            });
        } else {
            // Depth first; children lists are newest first, so pushing them
            // in list order pops them oldest first.
            stack.clear();
            for (int32_t r = links.roots; r >= 0; r = p.nextSibling[size_t(r)])
                stack.push_back(r);
            while (!stack.empty()) {
                const int32_t x = stack.back();
                stack.pop_back();
                members.push_back(p.byId[size_t(x)]);
                for (int32_t c = p.firstChild[size_t(x)]; c >= 0; c = p.nextSibling[size_t(c)])
                    stack.push_back(c);
            }
        }
        for (size_t k = 0; k < members.size(); ++k)
            members[k]->ListIndex = int32_t(k);
        t->Row = -1;
        t->EndUpdate();
    }
}
