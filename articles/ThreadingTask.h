#pragma once
// The work of one ThreadArticles between its start and its hand-over.
#include "articles/ArticleLists.h"

#include <deque>
#include <exception>
#include <functional>
#include <thread>

// What a threading builds before it is shown: made on the event loop's
// thread or on a second core, handed over on the event loop.
struct TArticleLists::TThreadingTask {
    // In.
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
