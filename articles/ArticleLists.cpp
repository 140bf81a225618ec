/*
 * Keeps one window's articles, its views and its rows in step. Articles owns the records; the
 * buffers, TopLevel and Rows hold plain pointers into it and into threads_, so those go before
 * what they point at. A view feeds TopLevel, and TopLevel is flattened into Rows, where each
 * node's Row must equal its index, or -1 when hidden. Entry points such as ExpandThread or
 * HdrsColumnClick call Settle first, because a background task may hold TopLevel and the rows.
 * Edits to the rows sit inside a TRowsChange, with SetItemCount called before it closes.
 */
#include "articles/ArticleLists.h"

#include "articles/NoListCalls.h"
#include "articles/ThreadingTask.h"

#include <QObject>

#include <algorithm>

namespace {

// At entry k the loop asks for entry k + 4, so the first four entries of a list get no prefetch
// and the last four steps ask for nothing.
constexpr size_t kFlattenAhead = 4;

void PrefetchEntry(const TNode* node)
{
    if (const TAThread* t = AsThread(node))
        PrefetchMembers(*t);
    else
        __builtin_prefetch(node);
}

// The host of lists that have no window.
class TNoListHost final : public TNoListCalls<IArticleListHost> {};

IArticleListHost& NoHost()
{
    static TNoListHost host;
    return host;
}

} // namespace

// host_ is never null: a missing host is replaced by one that does nothing, so the routines call
// Host() without a check.
TArticleLists::TArticleLists(IArticleListHost* Host) : host_(Host ? Host : &NoHost()) {}

TArticleLists::~TArticleLists()
{
    // The window may be half gone: it is not told.
    host_ = &NoHost();
    // This has to come before FreeThreads, whose Settle would otherwise hand over a finished
    // threading to lists that are going away.
    AbandonThreading();
    FreeThreads();
}

void TArticleLists::BeginRowsChange()
{
    // Only the outermost change reaches the host, whose calls must not nest. In SetAllExpanded the
    // count goes 0, 1, 2 through FlattenRows and back to 0, and the host hears one pair.
    if (rowsChanging_++ == 0)
        Host().RowsAboutToChange();
}

void TArticleLists::EndRowsChange()
{
    if (--rowsChanging_ == 0)
        Host().RowsChanged();
}

void TArticleLists::SetHost(IArticleListHost* Host)
{
    // Swap hosts only while no rows change is open; otherwise the old host gets RowsAboutToChange
    // and the new one RowsChanged.
    host_ = Host ? Host : &NoHost();
}

// ---- views

TArticleRefs& TArticleLists::Buffer(TViewId Id)
{
    // Every id but BufferB gives buffer A, so callers must rule out Articles and None themselves.
    return Id == TViewId::BufferB ? FilterBufferB : FilterBufferA;
}

TViewId TArticleLists::OtherBuffer() const
{
    // From Articles the answer is BufferA; from a buffer it is the one not being shown, so a
    // result can be written while the current view is read.
    return View == TViewId::BufferA ? TViewId::BufferB : TViewId::BufferA;
}

size_t TArticleLists::ViewCount(TViewId Id) const
{
    switch (Id) {
    case TViewId::Articles:
        return Articles.size();
    case TViewId::BufferA:
        return FilterBufferA.size();
    case TViewId::BufferB:
        return FilterBufferB.size();
    case TViewId::None:
        break;
    }
    // None counts as empty, so loops over a view never ask ViewItem for an entry of it.
    return 0;
}

TArticle* TArticleLists::ViewItem(TViewId Id, size_t Index) const
{
    // Index is not checked and must be below ViewCount(Id).
    switch (Id) {
    case TViewId::Articles:
        return Articles[Index].get();
    case TViewId::BufferA:
        return FilterBufferA[Index];
    case TViewId::BufferB:
        return FilterBufferB[Index];
    case TViewId::None:
        break;
    }
    return nullptr;
}

void TArticleLists::AppendToView(TArticle* Article)
{
    if (View == TViewId::BufferA || View == TViewId::BufferB)
        Buffer(View).push_back(Article);
}

void TArticleLists::StoreViewOrder(const TArticleRefs& Order)
{
    if (View == TViewId::Articles) {
        // The same articles in another order: hand the ownership round.
        for (auto& a : Articles)
            static_cast<void>(a.release());
        // Order must name each article exactly once: one left out would have no owner, and one
        // named twice would have two. The release above keeps reset from deleting an article that
        // a later slot still needs.
        for (size_t i = 0; i < Order.size(); ++i)
            Articles[i].reset(Order[i]);
    } else if (View != TViewId::None) {
        Buffer(View) = Order;
    }
}

std::unique_ptr<TArticle> TArticleLists::NewArticle() const
{
    return std::make_unique<TArticle>(Arena);
}

void TArticleLists::ClearArticles()
{
    Settle();
    TRowsChange change(*this);
    // Threads, rows and buffers point at the articles, so they are emptied before Articles frees
    // them.
    FreeThreads();
    FilterBufferA.clear();
    FilterBufferB.clear();
    View = TViewId::Articles;
    UndoView = TViewId::None;
    Articles.clear();
}

// ---- threads and rows

TAThread* TArticleLists::NewThread(const TArenaPtr& arena)
{
    // A deque does not move its elements when it grows at the end, so the pointers TopLevel holds
    // to earlier threads stay valid.
    return &threads_.emplace_back(arena);
}

void TArticleLists::FreeThreads()
{
    Settle();
    // Rows point at threads too: they go with them.
    TRowsChange change(*this);
    Rows.clear();
    Host().SetItemCount(0, false);
    TopLevel.clear();
    threads_.clear();
    threadArena_ = TArenaPtr();
    scoresPending_ = false;
}

void TArticleLists::FlattenRows(bool Expanded)
{
    Settle();
    TRowsChange change(*this);
    // An expanded list needs at most one row per article and one per thread: 100 articles in 20
    // threads take no more than 120.
    FlattenInto(TopLevel, Expanded, scoresPending_, ViewCount() + threads_.size(), Rows);
    scoresPending_ = false;
}

// Numbers the rows while building them. A thread with three members followed by a lone article
// gives rows 0, 1 to 3 and 4 when expanded; collapsed, the thread is 0, its members are -1 and the
// lone article is 1.
void TArticleLists::FlattenInto(const TNodeList& TopLevel, bool Expanded, bool ScoresPending,
                                size_t ExpandedRoom, TNodeList& Rows)
{
    Rows.clear();
    Rows.reserve(Expanded ? ExpandedRoom : TopLevel.size());
    const size_t n = TopLevel.size();
    for (size_t k = 0; k < n; ++k) {
        // The members of a later thread are asked for now: a thread's
        // members lie anywhere in memory.
        if (k + kFlattenAhead < n)
            PrefetchEntry(TopLevel[k + kFlattenAhead]);
        TNode* node = TopLevel[k];
        node->Row = int32_t(Rows.size());
        Rows.push_back(node);
        TAThread* t = AsThread(node);
        if (!t)
            continue;
        t->Expanded = Expanded;
        if (ScoresPending)
            t->RecomputeScore();
        t->UpdateFromMembers();
        for (TArticle* m : t->Articles) {
            m->Row = Expanded ? int32_t(Rows.size()) : -1;
            if (Expanded)
                Rows.push_back(m);
        }
    }
}

void TArticleLists::FlattenRowsInBackground(bool Expanded)
{
    Settle();
    // For a large view the rows are not ready on return, so the count below is set only on the
    // direct path.
    if (LargeView()) {
        StartFlatten(Expanded, true);
        return;
    }
    FlattenRows(Expanded);
    Host().SetItemCount(int32_t(Rows.size()), true);
}

void TArticleLists::RebuildRows()
{
    Settle();
    TRowsChange change(*this);
    RowsByOwnState(TopLevel, ViewCount() + threads_.size(), Rows);
}

void TArticleLists::RowsByOwnState(const TNodeList& TopLevel, size_t Room, TNodeList& Rows)
{
    Rows.clear();
    Rows.reserve(Room);
    for (TNode* node : TopLevel) {
        node->Row = int32_t(Rows.size());
        Rows.push_back(node);
        TAThread* t = AsThread(node);
        if (!t)
            continue;
        for (TArticle* m : t->Articles) {
            m->Row = t->Expanded ? int32_t(Rows.size()) : -1;
            if (t->Expanded)
                Rows.push_back(m);
        }
    }
}

int32_t TArticleLists::ExpandThread(int32_t Row, bool AutoCollapse)
{
    Settle();
    if (Row < 0 || size_t(Row) >= Rows.size())
        return Row;
    TAThread* t = AsThread(Rows[size_t(Row)]);
    if (!t || t->Expanded)
        return Row;
    if (AutoCollapse)
        Host().CheckAutoCollapse(nullptr);
    // Collapsing another thread may have moved this one.
    const int32_t r = t->Row;
    // The thread's stored row is checked against Rows before it is used as the place to insert.
    if (r < 0 || size_t(r) >= Rows.size() || Rows[size_t(r)] != t)
        return Row;
    {
        TRowsChange change(*this);
        // With the thread on row 2 and three members, these take rows 3 to 5 and the old row 3
        // becomes 6, so everything after r is renumbered.
        Rows.insert(Rows.begin() + r + 1, t->Articles.begin(), t->Articles.end());
        t->Expanded = true;
        for (size_t i = size_t(r) + 1; i < Rows.size(); ++i)
            Rows[i]->Row = int32_t(i);
        LastExpandedRow = r;
        Host().SetItemCount(int32_t(Rows.size()), true);
    }
    Host().RedrawRows(r, r + std::max(Host().VisibleRowCount(), 0));
    Host().FocusRow(r);
    return r;
}

void TArticleLists::CollapseThread(int32_t Row)
{
    Settle();
    if (Row == LastExpandedRow)
        LastExpandedRow = -1;
    if (Row < 0 || size_t(Row) >= Rows.size())
        return;
    TNode* node = Rows[size_t(Row)];
    TAThread* t = AsThread(node);
    // A row that is no thread is an article; its Thread is null when it stands alone, and then
    // there is nothing to collapse.
    if (!t)
        t = static_cast<TArticle*>(node)->Thread;
    if (!t || !t->Expanded || t->Row < 0)
        return;
    const auto r = size_t(t->Row);
    {
        TRowsChange change(*this);
        t->Expanded = false;
        size_t end = r + 1;
        // The members end at the next entry of depth 0. This relies on members having a Depth
        // above 0 and top-level entries having 0. A thread on row 2 with three members stops at
        // end = 6, and rows 3 to 5 are erased.
        while (end < Rows.size() && Rows[end]->Depth > 0) {
            Rows[end]->Row = -1;
            ++end;
        }
        Rows.erase(Rows.begin() + ptrdiff_t(r) + 1, Rows.begin() + ptrdiff_t(end));
        for (size_t i = r + 1; i < Rows.size(); ++i)
            Rows[i]->Row = int32_t(i);
        Host().SetItemCount(int32_t(Rows.size()), true);
    }
    Host().RedrawRows(int32_t(r), int32_t(r) + std::max(Host().VisibleRowCount(), 0));
    Host().FocusRow(int32_t(r));
}

TSortValues TArticleLists::SortValues(bool FirstArticleLines) const
{
    return TSortValues(SortColumn, SortDir, IsNewsgroup(), FirstArticleLines);
}

void TArticleLists::HdrsColumnClick(int32_t Column, bool CtrlHeld)
{
    Settle();
    if (Rows.empty())
        return;
    const int32_t focused = Host().FocusedRow();
    // The node is remembered rather than its row number, since the sort gives it another row.
    TNode* keep = focused >= 0 && size_t(focused) < Rows.size() ? Rows[size_t(focused)] : nullptr;
    if (Column == SortColumn) {
        SortDir = -SortDir;
    } else {
        // A first click on the queue, lines or score column sorts downwards, on other columns
        // upwards; a second click on the same column flips the sign.
        SortDir = Column == scQueue || Column == scLines || Column == scScoreOrServer ? -1 : 1;
        SortColumn = Column;
    }
    Host().SetSortIndicator(SortColumn, SortDir > 0 ? TSortIndicator::Ascending : TSortIndicator::Descending);
    if (LargeView()) {
        auto task = BeginRearrange(true);
        task->Step = TThreadingTask::TStep::Sort;
        task->Sort = SortValues(CtrlHeld);
        task->Keep = keep;
        Host().SetGauge("Sorting...");
        StartInBackground(std::move(task));
        return;
    }
    {
        TRowsChange change(*this);
        SortNodes(TopLevel, SortValues(CtrlHeld));
        // ListIndex is the place in TopLevel and must follow the new order before the rows are
        // rebuilt.
        for (size_t i = 0; i < TopLevel.size(); ++i)
            TopLevel[i]->ListIndex = int32_t(i);
        RebuildRows();
        Host().SetItemCount(int32_t(Rows.size()), true);
    }
    Host().FocusRow(keep && keep->Row >= 0 ? keep->Row : 0);
}

void TArticleLists::SetAllExpanded(bool Value)
{
    Settle();
    AllExpanded = Value;
    Host().AllExpandedChanged(Value);
    if (LargeView()) {
        StartFlatten(Value, false);
        return;
    }
    // The outer change keeps the host from reading rows until it also has the new count.
    TRowsChange change(*this);
    FlattenRows(Value);
    Host().SetItemCount(int32_t(Rows.size()), false);
}

void TArticleLists::SetThreaded(bool Value, bool Rethread)
{
    Settle();
    Threaded = Value;
    Host().ThreadedChanged(Value);
    // fkQuick as the kind filters nothing and keeps the undo view; a
    // filter-box result becomes the view that is threaded.
    if (Rethread)
        ThreadArticlesInBackground(false, Value, false, fkQuick);
}

void TArticleLists::AddArrived(std::unique_ptr<TArticle> Article)
{
    // A threading in the background has taken the rows away; it is handed over first so that the
    // article is appended to the finished lists.
    Settle();
    TArticle* a = Article.get();
    Articles.push_back(std::move(Article));
    ++AllStats.Count;
    if (!a->IsRead())
        ++AllStats.UnreadCount;
    // An article the box rejects is still owned and counted in AllStats, but gets no row and does
    // not join the filtered view.
    if (!FilterText.empty() && !FilterBoxInvalid && !PassesFilterBox(*a))
        return;
    a->ListIndex = int32_t(TopLevel.size());
    TopLevel.push_back(a);
    a->Row = int32_t(Rows.size());
    Rows.push_back(a);
    if (!ViewIsArticles() && View != TViewId::None) {
        AppendToView(a);
        ++FilterStats.Count;
        if (!a->IsRead())
            ++FilterStats.UnreadCount;
    }
}

bool TArticleLists::PassesFilterBox(const TArticle& Article)
{
    TPerlre& re = FilterBoxRegex;
    // Without a compiled pattern there is nothing to test against, so the article is let through.
    if (!re.IsCompiled())
        return true;
    switch (FilterColumn) {
    case 1:
        return re.Match(Article.FromName()) || re.Match(Article.FromAddress());
    case 2:
        return re.Match(Article.Newsgroups());
    default:
        return re.Match(Article.Subject());
    }
}
