#pragma once
// The articles of a threading pass that wait for a parent not yet placed,
// and the order the pass places them in, without walking each chain again
// and again.
//
// The pass takes the places of the view in order. The article at the place
// it is at brings its parent forward, the parent its own, and so on up to
// an article whose parent is placed, missing, or one of those just passed
// (a ring of References); that one takes the place, and every article
// passed moves to the place its parent had. A chain given replies first
// would be walked once for each of its articles.
//
// Here the waiting articles form a forest (a ring is cut where the first
// walk into it closes it). The article placed at a place is the root of
// the tree that holds the place; the places held along the walk move one
// step down it. Each heavy path of the forest keeps the places held by its
// articles still waiting as a sequence, so a walk costs a few sequence
// operations for each heavy path it crosses: O(n log² n) over the pass.
#include <cstddef>
#include <cstdint>
#include <vector>

class TWaitingForest {
public:
    // Article u waits at place u for Parent[u] (-1: for nothing waiting).
    explicit TWaitingForest(std::vector<int32_t> Parent);

    // The article placed at the next place, 0 up.
    int32_t PlaceNext();

private:
    void CutRings();
    void BuildPaths();
    // The sequences: implicit treaps of places, one per heavy path.
    int32_t Merge(int32_t a, int32_t b);
    void Split(int32_t t, int32_t k, int32_t& a, int32_t& b);
    int32_t Size(int32_t t) const { return t < 0 ? 0 : size_[size_t(t)]; }
    void Pull(int32_t t);
    // The index of a place in its sequence, and the sequence's root.
    int32_t IndexOf(int32_t t, int32_t& root) const;
    int32_t EraseAt(int32_t path, int32_t index);
    void PushFront(int32_t path, int32_t t);
    void SetRoot(int32_t path, int32_t t);

    struct TPath {
        int32_t first = 0;  // in nodes_
        int32_t count = 0;
        int32_t placed = 0; // the nodes placed, from the top
        int32_t root = -1;  // the sequence of places of the others
    };

    std::vector<int32_t> parent_;
    std::vector<uint8_t> placed_;
    std::vector<int32_t> pathOf_, indexOf_; // of an article
    std::vector<int32_t> nodes_;            // the heavy paths' articles, top down
    std::vector<TPath> paths_;
    // Treap nodes, one per place.
    std::vector<int32_t> left_, right_, up_, size_;
    std::vector<uint32_t> priority_;
    std::vector<int32_t> rootPath_; // of a sequence's root
    struct TLeave {
        int32_t path, index;
    };
    std::vector<TLeave> walk_;
    int32_t next_ = 0;
};
