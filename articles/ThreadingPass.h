#pragma once
// One threading pass over the view of the header lists: every article is
// placed as it comes (in a thread by its parent, or by its subject, or in a
// multipart set, or at the top level), and the member lists are built once
// at the end: a reply goes after the earlier replies to its parent and all
// their replies, an article joined by its subject to the end at level 1
// (so the list is the threads' tree, depth first, each level in the order
// of the pass), and a set's parts are ordered by part number with a later
// duplicate before an earlier one.
//
// A reply whose parent comes later in the view brings the parent forward
// (and the parent its own); a chain given replies first, or a ring of
// References, would be walked once per article. Past a budget of such
// steps linear in the view, the rest of the view is placed by the waiting
// forest (TWaitingForest) in the order the walks would have given.
//
// Everything the pass keeps about the articles of the view is by their
// pass id (their place in the view when the pass began; an article's Row
// holds it during the pass). What placing an article reads of its parent
// sits in its state and its record, both asked for ahead; and the loops
// ask for the memory of the articles a little ahead of them (a million
// articles lie all over memory, and a miss costs more than the work of an
// article).
#include "articles/KeyTable.h"
#include "articles/ListTypes.h"
#include "articles/MessageIdIndex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class TArticleLists;

// What a pass builds into: the lists' own top level and thread records, or
// those of a pass that runs beside the event loop, handed over when it is
// done. What the pass would ask of the window is read before it starts.
struct TThreadingTarget {
    TNodeList& TopLevel;
    std::deque<TAThread>& Threads;
    TArenaPtr& ThreadArena; // made anew by the pass: the keys of its sets
    TArenaPtr Arena;        // the window's strings
    bool MultiPart = false;
    bool NewSubjectNewThread = false;
};

// Bytes a threading pass holds, by structure.
struct TThreadingPassMemory {
    std::atomic<size_t> View{0}, State{0}, Placed{0}, MessageIds{0}, Subjects{0}, SetKeys{0}, Threads{0};
};

class TThreadingPass {
public:
    // View is reordered in place (parents before their replies); Stats
    // takes the counts of the view.
    TThreadingPass(const TThreadingTarget& Target, TArticleRefs& View, TListStats& Stats);
    TThreadingPass(const TThreadingPass&) = delete;
    TThreadingPass& operator=(const TThreadingPass&) = delete;

    void Run();

    // Not placed, in no thread, no part number.
    static void ResetPlacement(TArticle& Article);

    // What the last pass held when its placing ended (its largest), by
    // structure: for the benchmarks.
    static inline TThreadingPassMemory LastMemory;

    // The steps of walks up to parents after which the rest of the view is
    // placed by the waiting forest; below 0 the pass chooses. Tests set it
    // to compare both ways.
    static inline int32_t ForestAfterWalkSteps = -1;

private:
    // Whether an article is placed (its ListIndex: TopLevel index, 0 as a
    // member, -1 not yet) and its level (Depth) are read from the record.
    struct TState {
        int32_t pos = 0;        // place in the view; after the walk, among the thread's members
        int32_t thread = -1;    // in threads_
        int32_t parent = -1;    // the member it replies to; -1 at level 1
        int32_t movedFrom = -1; // the place it was last moved away from; after the walk, its subtree's size
        int32_t parentKey = -2; // ParentId's slot in byMessageId_, -1 not there, -2 none;
                                // after the walk, the room its replies took so far
    };
    struct TThreadLinks {
        TAThread* thread = nullptr;
        int32_t count = 0;    // members
        int32_t complete = 0; // of a set: the members it had when it became complete
        int32_t used = 0;     // room taken by level-1 subtrees (discussions)
        uint32_t setNumber = 0; // of a set, from 1; 0 a discussion
        // Parts present: numbers below 64 here, larger ones in partSet_.
        uint64_t lowParts = 0;
        bool IsSet() const { return setNumber != 0; }
    };
    // The part numbers of sets that are too large for a set's own bits:
    // (set, part) pairs, never 0.
    class TPartSet {
    public:
        // False when the pair was there already.
        bool Insert(uint32_t set, uint32_t part);

    private:
        size_t Slot(uint64_t key) const;
        void Grow();
        std::vector<uint64_t> slots_;
        size_t count_ = 0;

    public:
        size_t MemoryBytes() const { return slots_.capacity() * sizeof(uint64_t); }
    };

    // The steps.
    void Reserve();
    // Every Message-ID, then the parent of every article.
    void FindParents();
    void PlaceArticles();
    // Frees what placing alone needs; the articles by pass id from here.
    void EndPlacing();
    // Places the article at place i; false when its parent took the place
    // instead (and is placed next). Placed from the waiting forest, a
    // parent still waiting closed a ring of References.
    bool PlaceArticle(size_t i, bool fromForest = false);
    // The view from place i on, placed in the order the walks would place
    // it (TWaitingForest); false, with nothing done, when a parent may
    // change as the pass goes (a part of a set shares its Message-ID with
    // a later article).
    bool PlaceByForest(size_t i);
    // A part of a set: placed by the multipart step as soon as it comes.
    bool IsSetPart(const TArticle* A);
    void PlaceInSet(TArticle* A, int32_t aid);
    // Asks for what placing the article at place i will read.
    void Ahead(size_t i);
    void OrderDiscussions();
    void OrderSets();

    // Placing.
    int32_t NewThread(const TArenaPtr& Arena, bool IsSet);
    void PlaceMember(TArticle* A, int32_t aid, int32_t ti, int32_t depth);
    void PlaceTopLevel(TNode* Node);
    // A thread around the top-level article P, in P's place.
    int32_t ThreadAround(int32_t pid);
    void AddReply(int32_t pid, TArticle* A, int32_t aid);
    void AddLevelOne(int32_t rid, TArticle* A, int32_t aid);
    // False when the set had the part already.
    bool AddPart(int32_t ti, TArticle* A, int32_t aid);
    int32_t NewSet(std::string_view Key, int32_t Total);
    bool InsertPart(TThreadLinks& Set, int32_t Part);

    TThreadingTarget target_;
    TArticleRefs& view_;
    TListStats& stats_;
    size_t n_ = 0;
    bool multipart_ = false;
    bool newSubjectNewThread_ = false;

    // While placing, the article of a pass id is at its place in the view:
    // no table by pass id beside the lookup tables.
    TArticle* Placing(int32_t Id) const { return view_[size_t(st_[size_t(Id)].pos)]; }
    bool IsPlaced(int32_t Id) const { return Placing(Id)->ListIndex >= 0; }

    std::vector<TArticle*> byId_; // made when placing ends
    std::vector<TState> st_;
    std::vector<TThreadLinks> threads_;
    // Members in the order they were placed: those of discussions from the
    // front, set parts from the back (an article joins one thread at most).
    std::vector<int32_t> placed_;
    size_t discussionMembers_ = 0, setMembers_ = 0;
    TMessageIdIndex byMessageId_;
    TKeyTable bySubject_, bySetKey_;
    TPartSet partSet_;
    uint32_t sets_ = 0;
    std::string key_, setKey_;
};
