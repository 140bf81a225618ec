#pragma once
// Moving through the articles of a window without the window: the stepping
// over the top-level list and the threads' members, the rules of the goto
// actions (unread, new, threads, queue, skip down, scores), the plan of
// what a goto does to the panes, and the back and forward history of
// viewed articles. Everything works on the lists' public rows and nodes;
// the history forgets records before they are freed.
#include "articles/ListTypes.h"
#include "model/Article.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

enum class TGotoAction : uint8_t {
    Forward,     // acaForward
    Back,        // acaBack
    Next,        // acaNext
    Prev,        // acaPrev
    NextUnread,  // acaNextUnread
    PrevUnread,  // acaPrevUnread
    NextNew,     // acaNextNew
    NextThread,  // acaNextThread
    PrevThread,  // acaPrevThread
    NextQueue,   // acaNextQueue
    SkipDown,    // acaSkipDown
    SkipDownOut, // acaSkipDownOut
    NextHiScore, // acaNextHiScore
    NextScore,   // acaNextScore
    ScanScore,   // acaScanScore
};

// A place in the list: a thread (or none) and an article (or none).
struct TNavPosition {
    TAThread* T = nullptr;
    TArticle* A = nullptr;
    bool operator==(const TNavPosition&) const = default;
};

class TNavigator {
public:
    TNavigator(const TNodeList& TopLevel, const TNodeList& Rows) : top_(TopLevel), rows_(Rows) {}

    // The position a row stands for: an article with its thread, or a thread.
    TNavPosition AtNode(TNode* Node) const;
    // One step over the top level by D (+1 or -1); a thread gives its first
    // member with First, else its last.
    void StepTop(TNavPosition& P, int D, bool First) const;
    // One step by D through the members and the top level.
    void Step(TNavPosition& P, int D) const;

    // The article the action's rule finds from Start (the starting row's
    // node); nil when none. Viewed is the viewed article (the skip-down
    // depth), Queue the batch queue in its order.
    TArticle* Find(TGotoAction Action, TNode* Start, const TArticle* Viewed,
                   const std::vector<TArticle*>& Queue) const;

private:
    TAThread* PlacedThread(const TArticle* A) const;
    const TNodeList& top_;
    const TNodeList& rows_;
};

// What a goto action does around the rule (GotoArticle).
struct TGotoContext {
    enum TPane : uint8_t { List, Viewer, Filter };
    bool Fetching = false;
    bool Interactive = true;
    TPane Focus = List;
    bool ListShown = true;
    bool ViewerShown = true;
    bool FullScreen = false;
    bool SwitchViewAtThreadEnd = false;
    bool ScrollLock = false; // move without reading
    int32_t FocusedRow = -1;
    TArticle* Viewed = nullptr;
    std::vector<TArticle*> Queue;
    bool NothingToFind = false; // known beforehand: the search would find nothing
};

struct TGotoPlan {
    bool Result = false; // an article was found
    TArticle* Found = nullptr;
    TGotoContext::TPane FocusFirst = TGotoContext::Filter; // Filter: the focus stays
    bool ShowActive = false; // the viewed article is highlighted first (it had no row)
    bool SwitchView = false; // acvSwitchView
    bool CheckAutoCollapse = false;
    TNode* CollapseNode = nullptr; // the node given to CheckAutoCollapse
    bool ScrollToFound = false;    // ScrollToArt(Found)
    TNode* FocusNode = nullptr;    // a collapsed thread's row to focus instead
    bool Read = false;             // GetArticle(Found)
    bool Beep = false;
};

TGotoPlan PlanGoto(const TNavigator& Nav, const TNodeList& Rows, TGotoAction Action, const TGotoContext& Ctx);

// The back and forward history of viewed articles. Entries are nodes of
// the window's list (not owned): Forget them before they are freed, Clear
// when the headers are loaded again.
class THistory {
public:
    static constexpr int kMenuItems = 10;

    std::vector<TNode*> Entries;
    int32_t Current = -1;
    // Raised with the entry that Back, Forward, Reselect or Select made current.
    std::function<void(TNode*)> OnSelect;
    // The menus are to be built again (BackItems, ForwardItems).
    std::function<void()> OnChanged;

    void Add(TNode* Node);
    bool Back();
    bool Forward();
    void Reselect();
    void Clear();
    // Makes entry Index current (a menu item).
    void Select(int32_t Index);
    // Drops every entry in Freed; the current entry moves to the nearest one
    // kept before it, and neighbours that became equal are joined.
    void Forget(const std::unordered_set<const TNode*>& Freed);

    bool CanBack() const { return Current > 0; }
    bool CanForward() const { return Current + 1 < int32_t(Entries.size()); }
    // Entry indexes of the menus: back from Current - 1 down, forward from
    // Current + 1 up, at most kMenuItems each.
    std::vector<int32_t> BackItems() const;
    std::vector<int32_t> ForwardItems() const;

private:
    void Changed();
};

// A history menu item's caption: the author's name (or address), ":",
// TAB, the subject.
std::string HistoryCaption(const TNode* Node);
