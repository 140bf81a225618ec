// The threading pass against a plain model of it, step by step as the
// reader's threading is described: tables searched from the start, members
// inserted by position, the thread score set again after every member,
// multipart parts placed by a linear search. Both run on random views (with
// duplicates, missing parents, cycles, self-references, subjects with and
// without "Re:", counters of sets, lone parts) and must agree on everything
// the pass leaves behind.
#include "ListsFixture.h"
#include "articles/Multipart.h"
#include "articles/NodeCompare.h"
#include "articles/ThreadingPass.h"
#include "model/TextUtils.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- the model

struct TModel {
    // TopLevel only points at nodes. Threads owns the threads made by the pass, while the articles
    // belong to the caller and must outlive the model.
    std::vector<TNode*> TopLevel;
    std::vector<std::unique_ptr<TAThread>> Threads;
    TListStats Stats;
    TArenaPtr Arena = TArenaPtr::Create();
};

// Entries keep their order of insertion and Find returns the first exact match, so the earliest of
// several equal keys wins. Empty keys are neither stored nor found, which keeps articles without
// an id from matching each other.
template <class T>
struct TTable {
    std::vector<std::pair<std::string, T*>> entries;
    T* Find(std::string_view key) const
    {
        if (key.empty())
            return nullptr;
        for (const auto& e : entries)
            if (e.first == key)
                return e.second;
        return nullptr;
    }
    void Add(std::string_view key, T* value)
    {
        if (!key.empty())
            entries.emplace_back(std::string(key), value);
    }
};

void ModelPass(std::vector<TArticle*>& View, TModel& m, bool newsgroup, bool multipart,
               bool newSubjectNewThread)
{
    // A ListIndex below zero means an article isn't placed yet. Once placed, it is the index in
    // TopLevel for a lone article and the position within the thread for a member.
    TTable<TArticle> byId, bySubject;
    TTable<TNode> bySet;
    for (size_t i = 0; i < View.size(); ++i) {
        // All ids go in before the walk starts, so a reply can find a parent that comes later in
        // the view. Row holds the view position during the pass, which the swap below depends on.
        byId.Add(View[i]->MessageId(), View[i]);
        View[i]->Row = int32_t(i);
    }
    auto setScore = [&](TArticle* a) {
        // Setting the same score again looks idle, but it makes the thread take account of the
        // member that just joined.
        if (newsgroup)
            a->SetScore(a->Score());
    };
    auto newThread = [&](TArenaPtr arena) {
        m.Threads.push_back(std::make_unique<TAThread>(std::move(arena)));
        return m.Threads.back().get();
    };
    auto joinThread = [&](TArticle* P, TArticle* A) {
        TAThread* t = P->Thread;
        // A lone P becomes the first member of a new thread that takes over its slot, so the
        // top-level order doesn't change. The slot must be read before P's ListIndex turns into 0,
        // its position in the thread.
        if (!t) {
            t = newThread(m.Arena);
            t->SetSubject(P->Subject());
            t->ListIndex = P->ListIndex;
            m.TopLevel[size_t(P->ListIndex)] = t;
            t->Articles.push_back(P);
            P->ListIndex = 0;
            P->Depth = 1;
            P->Thread = t;
        }
        t->AddMember(A);
        setScore(A);
    };
    auto insertReply = [&](TArticle* P, TArticle* A) {
        A->Depth = P->Depth + 1;
        A->Thread = P->Thread;
        const auto& members = P->Thread->Articles;
        // A reply goes behind everything already below its parent. With depths 1, 2, 3, 2 and the
        // parent at position 1, the search passes the 3, stops at the second 2 and inserts at
        // position 3.
        size_t pos = size_t(P->ListIndex) + 1;
        while (pos < members.size() && members[pos]->Depth > P->Depth)
            ++pos;
        P->Thread->InsertMember(int32_t(pos), A);
        setScore(A);
    };
    auto multipartStep = [&](TArticle* A) {
        int32_t part, total;
        std::string key;
        // Anything that isn't a numbered part, part 0 included, is left unplaced for ordinary
        // threading.
        if (!ParseMultipartSubject(A->Subject(), part, total, key) || part <= 0)
            return;
        A->PartNumber = part;
        // A single-part post is only marked. Its ListIndex stays below zero, so it too is threaded
        // like a normal article.
        if (total == 1) {
            A->MultipartState = msSingle;
            return;
        }
        // Its own entry leaves the table.
        auto& e = byId.entries;
        // Removal goes by article and not by key, so another article with the same id can now be
        // found. Replies to this part no longer reach it as a parent.
        e.erase(std::remove_if(e.begin(), e.end(), [A](const auto& x) { return x.second == A; }), e.end());
        std::string setKey = key;
        // Parts belong together only if parent, name and address agree as well. The zero byte
        // between fields stops "ab" + "c" from giving the same key as "a" + "bc".
        for (std::string_view f : {A->ParentId(), A->FromName(), A->FromAddress()}) {
            setKey += '\0';
            setKey.append(f);
        }
        TNode* s = bySet.Find(setKey);
        auto makeSet = [&]() {
            TAThread* t = newThread(TArenaPtr::Create());
            t->SetSubject(key);
            ++m.Stats.SetCount;
            // The count starts at 1 for the part that causes the set to be made; callers add that
            // part without counting it again.
            t->PartsPresent = 1;
            t->PartsExpected = total;
            return t;
        };
        if (!s) {
            // A short part that has a parent and isn't the last of its set waits as a plain
            // top-level article. Part 1 of 3 with 50 lines waits, while with 500 lines, or as part
            // 3 of 3, it starts a set at once.
            if (A->Lines <= 100 && part != total && !A->ParentId().empty()) {
                bySet.Add(setKey, A);
                A->MultipartState = msPart;
                A->ListIndex = int32_t(m.TopLevel.size());
                m.TopLevel.push_back(A);
                return;
            }
            TAThread* t = makeSet();
            t->ListIndex = int32_t(m.TopLevel.size());
            m.TopLevel.push_back(t);
            bySet.Add(setKey, t);
            t->AddMember(A);
            A->Depth = 1;
            setScore(A);
            A->MultipartState = msPart;
            return;
        }
        // The table holds either a set or a lone waiting part; a null result here means the
        // latter.
        TAThread* set = AsThread(s);
        if (!set) {
            TArticle* L = static_cast<TArticle*>(s);
            set = makeSet();
            // The new set takes the waiting part's slot. Both uses of that index come before the
            // part joins the set, where the index becomes a position among members.
            set->ListIndex = L->ListIndex;
            m.TopLevel[size_t(L->ListIndex)] = set;
            // The key must lead to the set from now on, or the third part would find the lone
            // article and build a second set.
            for (auto& x : bySet.entries)
                if (x.second == L)
                    x.second = set;
            set->AddMember(L);
            L->Depth = 1;
            setScore(L);
        }
        A->MultipartState = msPart;
        size_t i = 0;
        // Stops at the first member whose number isn't lower. With parts 1, 2, 4 present, a 3 goes
        // to position 2, and another 2 goes to position 1, ahead of its equal.
        while (i < set->Articles.size() && set->Articles[i]->PartNumber < part)
            ++i;
        bool isNew = true;
        if (i < set->Articles.size()) {
            // This has to be checked before the insertion, which puts the new part itself at that
            // position.
            isNew = set->Articles[i]->PartNumber != part;
            set->InsertMember(int32_t(i), A);
        } else {
            set->AddMember(A);
        }
        A->Depth = 1;
        setScore(A);
        // Only a part number not seen before counts, so duplicates can't complete a set. They also
        // can't complete it twice: a duplicate that arrives after completion stays msPart.
        if (isNew) {
            ++set->PartsPresent;
            if (set->PartsExpected > 1 && set->PartsExpected == set->PartsPresent) {
                ++m.Stats.CompleteSets;
                for (TArticle* x : set->Articles)
                    x->MultipartState = msComplete;
            }
        }
    };

    std::vector<TArticle*> moved;
    size_t i = 0;
    // The index moves on only when the article at it has been placed. A swap repeats the same
    // position with the parent in it.
    while (i < View.size()) {
        TArticle* A = View[i];
        if (multipart)
            multipartStep(A);
        if (A->ListIndex < 0) {
            bool hadRe;
            const std::string_view base = StripRe(A->Subject(), hadRe);
            bool bySubjectThreading = false;
            if (!A->ParentId().empty()) {
                TArticle* P = byId.Find(A->ParentId());
                // A parent already set aside at this position is waiting for the current article,
                // so the two form a cycle. Treating the parent as missing breaks it. A
                // self-reference swaps with itself once and is caught here on the next turn.
                if (P && std::find(moved.begin(), moved.end(), P) != moved.end())
                    P = nullptr;
                // A missing parent allows threading by subject even without "Re:".
                if (!P) {
                    bySubjectThreading = true;
                } else if (P->ListIndex < 0) {
                    // The parent must be placed first, so the two trade places. If the article is
                    // at 2 and its parent at 5, the parent is handled at 2 and the article again
                    // at 5; both Row values follow so that later swaps find the right positions.
                    const auto j = size_t(P->Row);
                    std::swap(View[i], View[j]);
                    P->Row = int32_t(i);
                    A->Row = int32_t(j);
                    moved.push_back(A);
                    continue;
                } else {
                    bool r;
                    // A reply with a changed subject joins nothing here and isn't tried by subject
                    // either, so it ends up at top level.
                    if (newSubjectNewThread && CompareTextAscii(base, StripRe(P->Subject(), r)) != 0) {
                    } else if (!P->Thread) {
                        joinThread(P, A);
                        // joinThread has just given the parent depth 1, so this reply gets 2.
                        A->Depth = P->Depth + 1;
                    } else {
                        insertReply(P, A);
                    }
                }
            } else {
                // Without a parent id only a "Re:" makes the subject count; otherwise equal
                // subjects stay apart.
                bySubjectThreading = hadRe;
            }
            if (bySubjectThreading) {
                if (TArticle* R = bySubject.Find(base)) {
                    joinThread(R, A);
                    // A match by subject says nothing about whom it answers, so the article goes
                    // to the end of the thread at the first level, however deep the match lies.
                    A->Depth = 1;
                }
            }
            if (A->ListIndex < 0) {
                A->ListIndex = int32_t(m.TopLevel.size());
                m.TopLevel.push_back(A);
            }
            // The first article with a subject keeps the entry. It is added after the lookup, so
            // an article can't match itself.
            if (!base.empty() && !bySubject.Find(base))
                bySubject.Add(base, A);
        }
        ++m.Stats.Count;
        if (!A->IsRead())
            ++m.Stats.UnreadCount;
        ++i;
        // The list covers one position only. In a chain where a waits for b and b for c, both are
        // set aside; if b stayed listed, a would later take it for part of a cycle.
        moved.clear();
    }
}

// ---- random views

struct TGen {
    std::mt19937 rng;
    // Yields 0 to n - 1; n must be above zero, since a remainder by zero is undefined.
    int Pick(int n) { return int(rng() % unsigned(n)); }
};

std::vector<TArt> RandomView(TGen& g)
{
    static const char* subjects[] = {"alpha", "Beta", "beta", "gamma", "", "Re:", "abc"};
    static const char* posters[] = {"Ann", "Bob", "Cy"};
    const int n = 1 + g.Pick(70);
    std::vector<TArt> out;
    for (int i = 0; i < n; ++i) {
        std::string subject;
        if (g.Pick(3) == 0) {
            const int total = g.Pick(5);
            // Reaches from 0 to total + 1, so part 0 and parts beyond the total turn up too.
            const int part = g.Pick(total + 2);
            const char* forms[] = {"file%s (%d/%d)", "file%s [%d of %d]", "file%s (%02d/%d)"};
            char buf[64];
            std::snprintf(buf, sizeof buf, forms[g.Pick(3)], g.Pick(2) ? "" : ".b", part, total);
            subject = buf;
        } else {
            subject = subjects[g.Pick(7)];
        }
        if (g.Pick(3) == 0)
            subject = (g.Pick(2) ? "Re: " : "RE:") + subject;
        // Ids come from n + 5 numbers and parents from n + 8, so ids repeat, and the three highest
        // parent numbers can never exist.
        std::string id = g.Pick(12) == 0 ? std::string() : "<m" + std::to_string(g.Pick(n + 5)) + ">";
        std::string parent;
        if (g.Pick(5) < 3)
            parent = "<m" + std::to_string(g.Pick(n + 8)) + ">";
        static const int32_t scores[] = {-9999, -5, 0, 0, 3, 100, 9999, 8000};
        uint16_t flags = 0;
        for (TArticleFlag f : {afRead, afKept, afDeleted, afOld, afForceTop})
            if (g.Pick(5) == 0)
                flags = uint16_t(flags | Flag(f));
        // The two line counts fall on either side of the limit of 100 for a waiting part, and six
        // dates among up to 70 articles make ties common.
        out.emplace_back(subject, id, parent, posters[g.Pick(3)], g.Pick(2) ? 50 : 500, g.Pick(6) + 1,
                         scores[g.Pick(8)], flags);
    }
    return out;
}

// What a pass leaves behind, written out with the articles named by number.
std::string Describe(const std::vector<TArticle*>& view, const std::vector<TNode*>& topLevel,
                     const std::vector<TNode*>* rows, const TListStats& s)
{
    // The two sides own different articles, so pointers can't be compared; numbers and field
    // values can.
    std::ostringstream o;
    o << "stats " << s.Count << " " << s.UnreadCount << " " << s.SetCount << " " << s.CompleteSets << "\nview";
    for (const TArticle* a : view)
        o << " " << a->Number;
    auto art = [&](const TArticle* a) {
        o << " #" << a->Number << "(li " << a->ListIndex << " d " << a->Depth << " pn " << a->PartNumber << " ms "
          << int(a->MultipartState) << " sc " << a->Score() << " row " << a->Row << ")";
    };
    o << "\ntop";
    for (size_t i = 0; i < topLevel.size(); ++i) {
        const TNode* n = topLevel[i];
        o << "\n " << i << " li " << n->ListIndex;
        if (const TAThread* t = AsThread(n)) {
            o << " thread [" << t->Subject() << "] score " << t->Score() << " flags " << t->Flags << " parts "
              << t->PartsPresent << "/" << t->PartsExpected << " exp " << t->Expanded << " row " << t->Row << ":";
            for (const TArticle* a : t->Articles) {
                art(a);
                // The back pointer is checked on the spot, since printing an address would differ
                // between the sides.
                if (a->Thread != t)
                    o << "!thread";
            }
        } else {
            art(static_cast<const TArticle*>(n));
            if (static_cast<const TArticle*>(n)->Thread)
                o << "!thread";
        }
    }
    if (rows) {
        o << "\nrows";
        for (const TNode* r : *rows)
            o << " " << r->Row;
    }
    return o.str();
}

class ThreadingModelTest : public ListsTest {};

TEST_F(ThreadingModelTest, FastPassAgreesWithTheModel)
{
    TGen g{std::mt19937(20240601)};
    std::mt19937 ways(7);
    for (int round = 0; round < 4000; ++round) {
        const bool newsgroup = g.Pick(4) != 0;
        const bool multipart = g.Pick(3) != 0;
        const bool nsnt = g.Pick(3) == 0;
        const bool expanded = g.Pick(3) != 0;
        // Gives -1, no sorting, or a column from 0 to 6.
        const int32_t sortColumn = g.Pick(3) == 0 ? g.Pick(8) - 1 : -1;
        const int32_t sortDir = g.Pick(2) ? 1 : -1;
        // Now and then the view is the unread articles: a filter buffer.
        const bool unreadOnly = g.Pick(4) == 0;
        // The walks all the way, the waiting forest from the start, or from
        // a place on.
        static const int32_t forestAfter[] = {-1, 0, 1, 3, 8};
        TThreadingPass::ForestAfterWalkSteps = forestAfter[g.Pick(5)];
        Settings.ThreadScoreOpt = g.Pick(3);
        Settings.NewSubjectNewThread = nsnt;
        Settings.KeptScore = g.Pick(2) ? 8888 : 0;
        const std::vector<TArt> drawn = RandomView(g);

        // The lists.
        Lists.ClearArticles();
        // The round before may have left the unread filter on.
        Lists.FilterKind = fkNone;
        Lists.SetKind(newsgroup, mkFolder);
        Lists.MultiPartThreading = multipart;
        Lists.AllExpanded = expanded;
        Lists.SortColumn = sortColumn;
        Lists.SortDir = sortDir;
        for (const TArt& a : drawn)
            Add(a);
        // A third of the rounds thread on a second core; of those, half are
        // handed over on the event loop and half by a command that comes
        // first (its own draw, so the groups are those of the other rounds).
        const int way = int(ways() % 6);
        TArticleLists::BackgroundThreadingFrom = way < 2 ? 0 : size_t(-1);
        bool thenRan = false;
        if (unreadOnly)
            Lists.ThreadArticlesInBackground(true, true, false, fkUnread, [&] { thenRan = true; });
        else
            Lists.ThreadArticlesInBackground(false, true, false, fkNone, [&] { thenRan = true; });
        // Way 0 waits for the event loop to deliver the result, and way 1 forces the hand-over
        // through Settle. The other ways never reach the threshold and thread right here.
        if (way == 0)
            ASSERT_TRUE(WaitUntil([&] { return !Lists.ThreadingInBackground(); }, 5000)) << "round " << round;
        else
            Lists.Settle();
        ASSERT_TRUE(thenRan) << "round " << round;
        TArticleLists::BackgroundThreadingFrom = 50000;
        std::vector<TArticle*> fastView;
        for (size_t i = 0; i < Lists.ViewCount(); ++i)
            fastView.push_back(Lists.ViewItem(Lists.View, i));
        // A filtered view keeps its counts apart from those for all articles.
        const std::string fast =
            Describe(fastView, Lists.TopLevel, &Lists.Rows, unreadOnly ? Lists.FilterStats : Lists.AllStats);

        // The model, on its own copies.
        TArticleLists copies;
        std::vector<TArticle*> view;
        for (const TArt& d : drawn) {
            auto a = copies.NewArticle();
            a->SetSubject(d.Subject);
            a->SetMessageId(d.MessageId);
            a->SetParentId(d.ParentId);
            a->SetFromName(d.From);
            a->Lines = d.Lines;
            a->Date = d.Date;
            // Numbers start at 1 in drawing order and have to match those in the lists, because
            // Describe names articles by them. Read articles are still stored when filtered out,
            // so the numbering has no gaps.
            a->Number = int32_t(copies.Articles.size() + 1);
            a->Flags = d.Flags;
            a->SetScore(d.Score);
            if (!unreadOnly || !a->IsRead())
                view.push_back(a.get());
            copies.Articles.push_back(std::move(a));
        }
        TModel m;
        ModelPass(view, m, newsgroup, multipart, nsnt);
        if (sortColumn >= 0) {
            const TSortValues v(sortColumn, sortDir, newsgroup);
            // A stable sort leaves equal nodes in the order the pass gave them, which fixes one
            // result for ties.
            std::stable_sort(m.TopLevel.begin(), m.TopLevel.end(),
                             [&](TNode* a, TNode* b) { return CompareNodes(*a, *b, v) < 0; });
            for (size_t i = 0; i < m.TopLevel.size(); ++i)
                m.TopLevel[i]->ListIndex = int32_t(i);
        }
        std::vector<TNode*> rows;
        for (TNode* n : m.TopLevel) {
            // The size before the push is the index the node is about to get. An expanded thread
            // with three members starting at row 0 fills rows 0 to 3, and the next node gets 4;
            // members of a collapsed one get -1.
            n->Row = int32_t(rows.size());
            rows.push_back(n);
            if (TAThread* t = AsThread(n)) {
                t->Expanded = expanded;
                t->UpdateFromMembers();
                for (TArticle* a : t->Articles) {
                    a->Row = expanded ? int32_t(rows.size()) : -1;
                    if (expanded)
                        rows.push_back(a);
                }
            }
        }
        const std::string model = Describe(view, m.TopLevel, &rows, m.Stats);
        TThreadingPass::ForestAfterWalkSteps = -1;
        ASSERT_EQ(fast, model) << "round " << round;
    }
}

} // namespace
