// ThreadArticles: the threading pass over the view (TThreadingPass), the
// sort of the top-level entries, the rows and the first article shown. The
// pass, the sort and the rows read and write nothing the window shows, so
// that a large view can be threaded on a second core while the window goes
// on showing (no rows) and the event loop keeps running. Thread scores
// are computed once per thread, from the final member list.
#include "articles/ArticleLists.h"
#include "articles/ThreadingPass.h"
#include "articles/ThreadingTask.h"
#include "model/Settings.h"
#include "platform/MessageBoxes.h"

#include <QObject>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <exception>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <thread>

void TArticleLists::ThreadArticles(bool Filter, bool threaded, bool GotoFirst, TFilterKind Kind)
{
    Settle();
    auto task = BeginThreading(Filter, threaded, GotoFirst, Kind);
    BuildThreading(*task);
    EndThreading(*task);
}

void TArticleLists::ThreadArticlesInBackground(bool Filter, bool threaded, bool GotoFirst, TFilterKind Kind,
                                               std::function<void()> Then)
{
    Settle();
    if (ViewCount(View) < BackgroundThreadingFrom) {
        ThreadArticles(Filter, threaded, GotoFirst, Kind);
        if (Then)
            Then();
        return;
    }
    // The window reads no rows until the new ones are handed over (the
    // rows change begins here): the old ones point at records the pass
    // changes.
    auto task = BeginThreading(Filter, threaded, GotoFirst, Kind);
    if (!task->Threaded && task->SortColumn >= 0)
        Host().SetGauge("Sorting...");
    task->Then = std::move(Then);
    StartInBackground(std::move(task));
}

void TArticleLists::StartInBackground(std::unique_ptr<TThreadingTask> Task)
{
    task_ = std::move(Task);
    if (!guard_)
        guard_ = std::make_unique<QObject>();
    TThreadingTask& task = *task_;
    task.Serial = ++threadingSerial_;
    QObject* guard = guard_.get();
    try {
        task.Worker = std::thread([this, &task, guard, serial = task.Serial] {
            BuildThreading(task);
            // Handed over on the event loop; a settle that came first leaves
            // nothing to do.
            QMetaObject::invokeMethod(
                guard,
                [this, serial] {
                    if (!task_ || task_->Serial != serial)
                        return;
                    try {
                        Settle();
                    } catch (const std::exception& e) {
                        Boxes().ShowError(e.what());
                    } catch (...) {
                        Boxes().ShowError("Unexpected error while threading");
                    }
                },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No second thread to be had: the work is done here.
        BuildThreading(task);
        Settle();
    }
}

std::unique_ptr<TArticleLists::TThreadingTask> TArticleLists::BeginRearrange(bool KeepScroll)
{
    BeginRowsChange();
    auto task = std::make_unique<TThreadingTask>();
    task->KeepScroll = KeepScroll;
    task->ViewSize = ViewCount() + threads_.size(); // the room of the rows
    task->TopLevel.swap(TopLevel);
    TNodeList().swap(Rows);
    return task;
}

void TArticleLists::StartFlatten(bool Expanded, bool KeepScroll)
{
    auto task = BeginRearrange(KeepScroll);
    task->Step = TThreadingTask::TStep::Flatten;
    task->Expanded = Expanded;
    task->ScoresPending = scoresPending_;
    scoresPending_ = false;
    StartInBackground(std::move(task));
}

void TArticleLists::EndRearrange(TThreadingTask& task)
{
    TopLevel.swap(task.TopLevel);
    if (task.Error) {
        // The entries stand as they are; their rows are made again so that
        // the list shows them, then the error goes on.
        scoresPending_ = scoresPending_ || task.ScoresPending;
        try {
            RowsByOwnState(TopLevel, task.ViewSize, Rows);
        } catch (...) {
            Rows.clear();
        }
        Host().SetItemCount(int32_t(Rows.size()), task.KeepScroll);
        EndRowsChange();
        Host().SetGauge("Ready", 0);
        std::rethrow_exception(task.Error);
    }
    Rows.swap(task.Rows);
    Host().SetItemCount(int32_t(Rows.size()), task.KeepScroll);
    EndRowsChange();
    if (task.Step == TThreadingTask::TStep::Sort) {
        Host().FocusRow(task.Keep && task.Keep->Row >= 0 ? task.Keep->Row : 0);
        Host().SetGauge("Ready", 0);
    }
    Host().UpdateMenu();
}

void TArticleLists::Settle()
{
    if (!task_)
        return;
    std::unique_ptr<TThreadingTask> task = std::move(task_);
    if (task->Worker.joinable())
        task->Worker.join();
    EndThreading(*task);
    if (task->Then)
        task->Then();
}

void TArticleLists::AbandonThreading()
{
    if (!task_)
        return;
    std::unique_ptr<TThreadingTask> task = std::move(task_);
    if (task->Worker.joinable())
        task->Worker.join();
    if (task->Step != TThreadingTask::TStep::Thread) {
        // The entries stand; only the rows were being made.
        TopLevel.swap(task->TopLevel);
        return;
    }
    // The articles keep the places the pass gave them; the threads they
    // point at go with the task, so every place is taken back.
    for (auto& a : Articles)
        TThreadingPass::ResetPlacement(*a);
}

std::unique_ptr<TArticleLists::TThreadingTask> TArticleLists::BeginThreading(bool Filter, bool threaded,
                                                                             bool GotoFirst, TFilterKind Kind)
{
    // Outbox and sent folders are never threaded.
    if (!IsNewsgroup() && FolderKind() != mkFolder && FolderKind() != mkQueue)
        threaded = false;

    // The view reads no row from here until the rows stand again (before
    // the first article is looked for, which moves the focus); on a second
    // core that spans turns of the event loop, until the hand-over.
    BeginRowsChange();
    try {
        FilterStep(Filter, Kind);
    } catch (...) {
        EndRowsChange();
        throw;
    }

    auto task = std::make_unique<TThreadingTask>();
    // The rows go with the threads they point at; the old records are
    // freed with the task. Their room goes too: the new lists are made
    // beside them.
    TNodeList().swap(Rows);
    TNodeList().swap(TopLevel);
    task->OldThreads.swap(threads_);
    task->OldThreadArena = std::move(threadArena_);
    threadArena_ = TArenaPtr();
    scoresPending_ = false;

    task->Threaded = threaded;
    task->GotoFirst = GotoFirst;
    task->Expanded = AllExpanded;
    task->Sort = SortValues(false);
    task->SortColumn = SortColumn;
    task->View = View;
    task->ViewSize = ViewCount();
    // Every article loses its place; the threading pass does it for the
    // articles of its view as it reads them, so when the view is every
    // article it is left to the pass.
    task->ResetAll = !threaded || View != TViewId::Articles;
    task->ScoreThreads = IsNewsgroup();
    if (threaded) {
        task->NewSubjectNewThread = Settings.NewSubjectNewThread && !Host().ReconstructingThread();
        Host().SetGauge("Threading...");
    }
    return task;
}

void TArticleLists::BuildThreading(TThreadingTask& task) noexcept
{
    try {
        switch (task.Step) {
        case TThreadingTask::TStep::Sort:
            SortNodes(task.TopLevel, task.Sort);
            for (size_t i = 0; i < task.TopLevel.size(); ++i)
                task.TopLevel[i]->ListIndex = int32_t(i);
            RowsByOwnState(task.TopLevel, task.ViewSize, task.Rows);
            return;
        case TThreadingTask::TStep::Flatten:
            FlattenInto(task.TopLevel, task.Expanded, task.ScoresPending, task.ViewSize, task.Rows);
            return;
        case TThreadingTask::TStep::Thread:
            break;
        }
        task.OldThreads.clear();
        task.OldThreadArena = TArenaPtr();
#ifdef __GLIBC__
        // The pass needs room for every article of the view: memory freed by
        // the download (lines, old rows) goes back to the system first
        // rather than staying beside it.
        if (task.ViewSize >= BackgroundThreadingFrom)
            malloc_trim(0);
#endif
        if (task.ResetAll)
            for (auto& a : Articles)
                TThreadingPass::ResetPlacement(*a);
        TArticleRefs& order = task.Order;
        order.reserve(task.ViewSize);
        for (size_t i = 0; i < task.ViewSize; ++i)
            order.push_back(ViewItem(task.View, i));
        TListStats& stats = task.Stats;
        // Grows as entries come: most articles of a large view are members.
        TNodeList& topLevel = task.TopLevel;
        bool scoresPending = false;
        if (task.Threaded) {
            TThreadingTarget target{topLevel, task.Threads, task.ThreadArena, Arena, MultiPartThreading,
                                    task.NewSubjectNewThread};
            TThreadingPass(target, order, stats).Run();
            // Each thread's score comes from its final members, as setting
            // each member's score again as it joined leaves it; folder
            // windows do not score threads.
            scoresPending = task.ScoreThreads;
            topLevel.shrink_to_fit();
            if (task.SortColumn >= 0) {
                if (scoresPending && task.SortColumn == scScoreOrServer) {
                    RecomputeThreadScores(task.Threads);
                    scoresPending = false;
                }
                SortNodes(topLevel, task.Sort);
                for (size_t i = 0; i < topLevel.size(); ++i)
                    topLevel[i]->ListIndex = int32_t(i);
            }
        } else {
            if (task.SortColumn >= 0)
                SortNodes(order, task.Sort);
            for (size_t i = 0; i < order.size(); ++i) {
                TArticle* a = order[i];
                a->ListIndex = a->Row = int32_t(i);
                topLevel.push_back(a);
                if (!a->IsRead())
                    ++stats.UnreadCount;
            }
            stats.Count = int32_t(order.size());
        }
        FlattenInto(topLevel, task.Expanded, scoresPending, task.ViewSize + task.Threads.size(), task.Rows);
    } catch (...) {
        task.Error = std::current_exception();
    }
}

void TArticleLists::EndThreading(TThreadingTask& task)
{
    if (task.Step != TThreadingTask::TStep::Thread) {
        EndRearrange(task);
        return;
    }
    if (task.Error) {
        // Nothing of the task is shown; the articles keep no place in it.
        // The list is told it is empty, so that it reads rows again.
        for (auto& a : Articles)
            TThreadingPass::ResetPlacement(*a);
        Host().SetItemCount(0, false);
        EndRowsChange();
        Host().SetGauge("Ready", 0);
        std::rethrow_exception(task.Error);
    }
    StoreViewOrder(task.Order);
    TopLevel.swap(task.TopLevel);
    threads_.swap(task.Threads);
    threadArena_ = std::move(task.ThreadArena);
    Rows.swap(task.Rows);
    scoresPending_ = false;
    (FilterKind == fkNone ? AllStats : FilterStats) = task.Stats;
    const TListStats& stats = task.Stats;
    if (task.Threaded) {
        ThreadedOnce = true;
        if (task.SortColumn >= 0)
            Host().SetSortIndicator(SortColumn, SortDir > 0 ? TSortIndicator::Ascending : TSortIndicator::Descending);
    } else if (task.SortColumn >= 0) {
        Host().SetSortIndicator(SortColumn, SortDir > 0 ? TSortIndicator::Ascending : TSortIndicator::Descending);
    }

    // The rows were made with AllExpanded as it stood.
    AllExpanded = task.Expanded;
    Host().AllExpandedChanged(AllExpanded);
    Host().SetItemCount(int32_t(Rows.size()), false);

    if (MultiPartThreading && stats.SetCount > 0) {
        // The percentage rounded half up.
        const int64_t pct = (int64_t(stats.CompleteSets) * 200 + stats.SetCount) / (int64_t(stats.SetCount) * 2);
        char text[80];
        std::snprintf(text, sizeof text, "%d/%d=%" PRId64 "%% complete", stats.CompleteSets, stats.SetCount,
                      pct);
        Host().ShowPanel2(text);
    }

    EndRowsChange();
    FirstArticle(task.GotoFirst);

    Host().UpdateMenu();
    SetThreaded(task.Threaded, false);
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
    // One pass over the records instead of up to three walks over every
    // row that find nothing on a large group without scores.
    uint8_t hi = 1, scored = 1, fresh = 1;
    for (const auto& a : Articles) {
        if (a->IsRead())
            continue;
        const int32_t score = a->EffectiveScore();
        hi &= score < kTopScore;
        scored &= score < 1;
        fresh &= a->HasFlag(afOld);
        if (!(hi | scored | fresh))
            break;
    }
    gotoNothing_ = uint8_t(hi << int(TGotoKind::NextHiScore) | scored << int(TGotoKind::NextScore) |
                           fresh << int(TGotoKind::NextNew));
    struct TClear {
        uint8_t& bits;
        ~TClear() { bits = 0; }
    } clear{gotoNothing_};
    if (Host().GotoArticle(TGotoKind::NextHiScore) || Host().GotoArticle(TGotoKind::NextScore))
        return;
    const TAThread* t = AsThread(first);
    const bool fromCache = t ? !t->Articles.empty() && t->Articles.front()->HasFlag(afOld)
                             : first->HasFlag(afOld);
    if (fromCache)
        Host().GotoArticle(TGotoKind::NextNew);
}

bool TArticleLists::GotoFindsNothing(TGotoKind Kind) const
{
    return (gotoNothing_ >> int(Kind)) & 1;
}

void TArticleLists::RecomputeThreadScores(std::deque<TAThread>& Threads)
{
    const size_t n = Threads.size();
    for (size_t k = 0; k < n; ++k) {
        if (k + 4 < n)
            PrefetchMembers(Threads[k + 4]);
        Threads[k].RecomputeScore();
    }
}
