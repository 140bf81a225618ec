#pragma once
// The header list of one articles window, without the window: every article,
// the filtered view with its two buffers and the undo view, the top-level
// entries (threads and lone articles) and the rows shown, the counts, the
// sort state; and the routines that rebuild them: ThreadArticles with its
// threading, multipart and sorting steps, the flattening into rows, expanding
// and collapsing a thread, re-sorting by a column, and the view filters.
//
// Where a routine ends in a repaint, a box or a window routine, it calls the
// host (IArticleListHost), which the window implements.
#include "articles/ArticleListHost.h"
#include "articles/FilterCriteria.h"
#include "articles/ListTypes.h"
#include "articles/NodeCompare.h"
#include "model/Perlre.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The state the filter panel shows (the window picks its colour).
class QObject;

enum class TFilterPanel : uint8_t {
    NoFilter,
    Active,  // a filter is active
    Invalid, // the filter box holds an invalid pattern
};

class TArticleLists {
public:
    // Tells the host before the rows are freed or rebuilt and after they
    // stand again; a change inside another tells it once.
    class TRowsChange {
    public:
        explicit TRowsChange(TArticleLists& Lists) : lists_(Lists) { lists_.BeginRowsChange(); }
        ~TRowsChange() { lists_.EndRowsChange(); }
        TRowsChange(const TRowsChange&) = delete;
        TRowsChange& operator=(const TRowsChange&) = delete;

    private:
        TArticleLists& lists_;
    };
    void BeginRowsChange();
    void EndRowsChange();
    bool RowsChanging() const { return rowsChanging_ > 0; }

    explicit TArticleLists(IArticleListHost* Host = nullptr);
    ~TArticleLists();
    TArticleLists(const TArticleLists&) = delete;
    TArticleLists& operator=(const TArticleLists&) = delete;

    // Not owned; nil talks to a host that does nothing.
    void SetHost(IArticleListHost* Host);

    // ---- the window's kind and options, set when it opens
    void SetKind(bool IsNewsgroup, TMailboxKind FolderKind = mkFolder)
    {
        isNewsgroup_ = IsNewsgroup;
        folderKind_ = FolderKind;
    }
    bool IsNewsgroup() const { return isNewsgroup_; }
    TMailboxKind FolderKind() const { return folderKind_; } // of a folder window
    bool MultiPartThreading = false; // of the group's properties

    // ---- lists
    TArenaPtr Arena = TArenaPtr::Create(); // strings of every article of the window
    TArticleList Articles;                 // owns the articles
    TArticleRefs FilterBufferA, FilterBufferB;
    TViewId View = TViewId::Articles;
    TViewId UndoView = TViewId::None;
    TNodeList TopLevel; // threads (owned by this object) and lone articles
    TNodeList Rows;     // what the list shows, row by row

    TListStats AllStats, FilterStats;
    TFilterKind FilterKind = fkNone;

    // ---- sort and thread state
    int32_t SortColumn = scNone;
    int32_t SortDir = 1;
    bool Threaded = false;
    bool AllExpanded = true;
    bool ThreadedOnce = false;
    int32_t LastExpandedRow = -1;

    // ---- filter state
    std::string FilterText;  // the filter box text that was applied
    uint8_t FilterColumn = 0; // 0 subject "S", 1 author "F", 2 group "G"
    bool FilterBoxInvalid = false; // the box's text is not a valid pattern
    TFilterPanel FilterPanel = TFilterPanel::NoFilter;
    bool RemoveFilterEnabled = false; // also Invert Filter
    bool UndoFilterEnabled = false;
    int32_t ScoreThreshold = 0;
    int32_t XpatScore = 0; // the score pattern-search hits are given
    TFilterCriteria FilterCriteria;
    TPerlre SubjectRegex{true, PCRE_CASELESS};
    TPerlre FromRegex{true, PCRE_CASELESS};
    TPerlre FilterBoxRegex{true, PCRE_CASELESS};

    // ---- views
    size_t ViewCount(TViewId Id) const;
    TArticle* ViewItem(TViewId Id, size_t Index) const;
    size_t ViewCount() const { return ViewCount(View); }
    bool ViewIsArticles() const { return View == TViewId::Articles; }
    // Appends to the current view when it is a filter buffer.
    void AppendToView(TArticle* Article);
    // A new article whose strings go into Arena (not yet in Articles).
    std::unique_ptr<TArticle> NewArticle() const;
    // An article the download brought: owned and counted, and shown at the
    // end of the rows (and of a filtered view) when the filter box lets it
    // through; the next threading pass puts it in its place.
    void AddArrived(std::unique_ptr<TArticle> Article);
    // The filter box's pattern over a new article's subject, author or groups.
    bool PassesFilterBox(const TArticle& Article);
    // Frees threads, empties every list and frees every article.
    void ClearArticles();

    // ---- threading and rows
    // Rebuilds what the list shows: filter, threads (or the plain view),
    // sort, counts, rows, and the first article to show.
    void ThreadArticles(bool Filter, bool Threaded, bool GotoFirst, TFilterKind Kind);
    // The same with the threading, the sort and the rows on a second core
    // when the view has BackgroundThreadingFrom articles or more: the rows
    // are empty (the host told) until the new ones are handed over on the
    // event loop, and Then runs after that. Every other routine of the lists
    // (and the window's commands) settles first, waiting if need be; so does
    // a window that reads more than Rows, TopLevel and the counts.
    void ThreadArticlesInBackground(bool Filter, bool Threaded, bool GotoFirst, TFilterKind Kind,
                                    std::function<void()> Then = {});
    static inline size_t BackgroundThreadingFrom = 50000;
    bool ThreadingInBackground() const { return task_ != nullptr; }
    // Hands over a threading that runs in the background (waiting for it);
    // nothing when none runs.
    void Settle();
    // Waits for a threading in the background and drops what it built.
    void AbandonThreading();
    // Frees the thread records of TopLevel (all there are) and empties it.
    void FreeThreads();
    // Rows from the top-level entries; every thread takes Expanded and is
    // brought up to date from its members.
    void FlattenRows(bool Expanded);
    // The same with the list's count given (its scroll kept), on a second
    // core for a large view as ThreadArticlesInBackground does.
    void FlattenRowsInBackground(bool Expanded);
    // The same keeping each thread's own Expanded, without the update.
    void RebuildRows();
    // Shows the members of the collapsed thread on Row; the thread's row.
    int32_t ExpandThread(int32_t Row, bool AutoCollapse);
    // Hides the members of the thread on Row (a member row stands for it).
    void CollapseThread(int32_t Row);
    // A click on a column header; Ctrl sorts threads by their first
    // article's lines. These three rebuild a large view's rows on a second
    // core, as ThreadArticlesInBackground does.
    void HdrsColumnClick(int32_t Column, bool CtrlHeld);
    void SetAllExpanded(bool Value);
    // Rethreads when Rethread is set.
    void SetThreaded(bool Value, bool Rethread);
    // The sort values of the current state.
    TSortValues SortValues(bool FirstArticleLines = false) const;
    // While the first interesting article is looked for after a threading:
    // true when no record can be what the goto of Kind looks for, so the
    // search need not step through every row to find nothing.
    bool GotoFindsNothing(TGotoKind Kind) const;

    // ---- filters
    bool PassFilter(const TArticle& Article);
    bool FilterPredicate(TFilterKind Kind, const TArticle& Article);
    // The articles of the top-level list, threads expanded into their members.
    static void CollectTopLevelArticles(const TNodeList& TopLevel, TArticleRefs& Target);

    // The commands. Kind is the sender's filter; GotoFirst the move to the
    // first interesting article.
    void acvEZFilterExecute(TFilterKind Kind);
    void acvThFilterExecute(TFilterKind Kind);
    void FilterScore(int32_t Threshold);
    void acvFilterExecute();
    void acvUndoFilterExecute();
    void acvRemoveFilterExecute();
    void acvSwitchFilterColumnExecute();
    // The filter box's text changed.
    void coFilterChange(std::string_view Text);
    // Enter in the filter box; true when the key was used.
    bool coFilterKeyPress();

private:
    friend class TThreadingPass;

    IArticleListHost& Host() { return *host_; }
    TArticleRefs& Buffer(TViewId Id);
    TViewId OtherBuffer() const;
    // Reorders the current view to Order (the same articles).
    void StoreViewOrder(const TArticleRefs& Order);
    void FilterStep(bool Filter, TFilterKind Kind);
    struct TThreadingTask;
    std::unique_ptr<TThreadingTask> BeginThreading(bool Filter, bool Threaded, bool GotoFirst, TFilterKind Kind);
    // Reads the articles and the view, writes only the task and the
    // articles' places.
    void BuildThreading(TThreadingTask& Task) noexcept;
    void EndThreading(TThreadingTask& Task);
    // A sort or a flattening: TopLevel and the rows go to the task here
    // (the rows change begun), and come back at the hand-over.
    std::unique_ptr<TThreadingTask> BeginRearrange(bool KeepScroll);
    void EndRearrange(TThreadingTask& Task);
    void StartFlatten(bool Expanded, bool KeepScroll);
    // Runs the task on a second core and hands it over on the event loop.
    void StartInBackground(std::unique_ptr<TThreadingTask> Task);
    bool LargeView() const { return ViewCount() >= BackgroundThreadingFrom; }
    // Rows as each thread stands (expanded or not).
    static void RowsByOwnState(const TNodeList& TopLevel, size_t Room, TNodeList& Rows);
    static void FlattenInto(const TNodeList& TopLevel, bool Expanded, bool ScoresPending, size_t ExpandedRoom,
                            TNodeList& Rows);
    void FirstArticle(bool GotoFirst);
    // Of FirstArticle's searches: bit k set when the goto of TGotoKind k
    // finds nothing; zero outside FirstArticle.
    uint8_t gotoNothing_ = 0;
    TAThread* NewThread(const TArenaPtr& Arena);
    bool MatchesFilterBox(const TArticle& Article);

    // Thread scores from the members, once per thread. Left to the rows
    // when the sort does not read them (the members are read there anyway).
    static void RecomputeThreadScores(std::deque<TAThread>& Threads);

    IArticleListHost* host_;
    int32_t rowsChanging_ = 0;
    bool isNewsgroup_ = true;
    TMailboxKind folderKind_ = mkFolder;
    std::deque<TAThread> threads_; // the records in TopLevel
    TArenaPtr threadArena_;        // multipart keys of the current threads
    bool scoresPending_ = false;   // the threads' scores are still to be computed
    std::unique_ptr<TThreadingTask> task_; // a threading in the background
    std::unique_ptr<QObject> guard_;       // its hand-over dies with the lists
    uint32_t threadingSerial_ = 0;
};
