// ThreadArticles: the threading pass over the view (TThreadingPass), the
// sort of the top-level entries and the first article shown. Thread scores
// are computed once per thread, from the final member list.
#include "articles/ArticleLists.h"
#include "articles/ThreadingPass.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <stdexcept>

void TArticleLists::ThreadArticles(bool Filter, bool threaded, bool GotoFirst, TFilterKind Kind)
{
    // Outbox and sent folders are never threaded.
    if (!IsNewsgroup() && FolderKind() != mkFolder && FolderKind() != mkQueue)
        threaded = false;

    // The view reads no row from here until the rows stand again (before
    // the first article is looked for, which moves the focus).
    std::optional<TRowsChange> change(std::in_place, *this);
    FilterStep(Filter, Kind);

    FreeThreads();
    TopLevel.reserve(ViewCount());
    // Every article loses its place; the threading pass does it for the
    // articles of its view as it reads them, so when the view is every
    // article it is left to the pass.
    if (!threaded || View != TViewId::Articles)
        for (auto& a : Articles)
            TThreadingPass::ResetPlacement(*a);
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

    change.reset();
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
    TThreadingPass(*this, view, stats).Run();
    // Each thread's score comes from its final members, as setting each
    // member's score again as it joined leaves it; folder windows do not
    // score threads.
    scoresPending_ = IsNewsgroup();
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
