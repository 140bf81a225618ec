#pragma once
// The lists an articles window keeps its header list in, and the small
// types that describe them: the view filters and the counts.
#include "model/Article.h"
#include "model/Mailbox.h"

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

// Every article of a group or folder is held in a TArticleList (Mailbox.h),
// which owns them, as the cache and folder loaders fill it.
// Articles held by reference: the filter buffers.
using TArticleRefs = std::vector<TArticle*>;
// Nodes held by reference: the top-level entries and the rows.
using TNodeList = std::vector<TNode*>;

// The view filters, in the order of the Filter menu.
enum TFilterKind : uint8_t {
    fkNone = 0,
    fkCustom = 1,
    fkQuick = 2,           // the filter box
    fkHideIncomplete = 3,
    fkBinariesOnly = 4,
    fkScore = 5,
    fkXpatHits = 6,
    fkNewOnly = 7,
    fkQueued = 8,
    fkUnread = 9,
    fkInvert = 10,
    fkCached = 11,
    fkKeep = 12,           // the view is taken as it is
    fkThreadNew = 13,
    fkThreadScore = 14,
    fkThreadUnread = 15,
    fkThreadQueued = 16,
};

// Counts over all articles or over the filtered view.
struct TListStats {
    int32_t Count = 0;
    int32_t UnreadCount = 0;
    int32_t CompleteSets = 0;
    int32_t SetCount = 0;
};

// Which list a view is: none, every article, or one of the two buffers
// that filter results alternate between.
enum class TViewId : uint8_t { None, Articles, BufferA, BufferB };

// The thread of a node that is a thread record; nil for an article. (The
// record classes are final: the exact type tells, cheaper than a cast.)
inline TAThread* AsThread(TNode* node)
{
    return node && typeid(*node) == typeid(TAThread) ? static_cast<TAThread*>(node) : nullptr;
}
inline const TAThread* AsThread(const TNode* node)
{
    return node && typeid(*node) == typeid(TAThread) ? static_cast<const TAThread*>(node) : nullptr;
}

// Asks for the memory of a thread's first members ahead of a loop that
// reads them: a thread's members lie anywhere in memory.
inline void PrefetchMembers(const TAThread& Thread, size_t Most = 32)
{
    const size_t n = Thread.Articles.size() < Most ? Thread.Articles.size() : Most;
    for (size_t i = 0; i < n; ++i)
        __builtin_prefetch(Thread.Articles[i]);
}
