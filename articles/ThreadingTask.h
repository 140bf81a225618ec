#pragma once
// The work of one ThreadArticles, column sort or flattening between its
// start and its hand-over.
#include "articles/ArticleLists.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <thread>

// What a threading builds before it is shown: made on the event loop's
// thread or on a second core, handed over on the event loop.
struct TArticleLists::TThreadingTask {
    enum class TStep : uint8_t {
        Thread,  // the threading pass (or the plain view), the sort and the rows
        Sort,    // a column click: TopLevel sorted, the rows rebuilt as each thread stands
        Flatten, // every thread expanded or collapsed
    };
    // In.
    TStep Step = TStep::Thread;
    bool KeepScroll = false; // the list keeps its scroll position at the hand-over
    bool ScoresPending = false; // of a flattening
    TNode* Keep = nullptr;   // the node a sort focuses again
    bool Threaded = false, GotoFirst = false, Expanded = true, ScoreThreads = false;
    bool NewSubjectNewThread = false;
    TSortValues Sort;
    int32_t SortColumn = scNone;
    size_t ViewSize = 0;
    TViewId View = TViewId::Articles;
    bool ResetAll = false; // every article loses its place, not only the view's
    std::deque<TAThread> OldThreads;
    TArenaPtr OldThreadArena;
    // Out.
    TArticleRefs Order;
    TNodeList TopLevel, Rows;
    std::deque<TAThread> Threads;
    TArenaPtr ThreadArena;
    TListStats Stats;
    std::exception_ptr Error;
    // Running beside the event loop.
    std::thread Worker;
    uint32_t Serial = 0;
    std::function<void()> Then;
};
