/*
 * Yields the articles in placing order by moving places, not articles, along the heavy paths of a
 * forest. The constructor cuts the rings, splits the forest into paths and gives each path a treap
 * of the places its waiting articles hold, top down. PlaceNext finds the treap that holds the next
 * place, climbs to the root of that tree and shifts the places passed one step down. Place numbers
 * double as treap node numbers, so a place belongs to one sequence at a time. PlaceNext may be
 * called at most once per article.
 */
#include "articles/WaitingForest.h"

#include <utility>

TWaitingForest::TWaitingForest(std::vector<int32_t> Parent) : parent_(std::move(Parent))
{
    const size_t n = parent_.size();
    placed_.assign(n, 0);
    left_.assign(n, -1);
    right_.assign(n, -1);
    up_.assign(n, -1);
    size_.assign(n, 1);
    rootPath_.assign(n, -1);
    priority_.resize(n);
    // The fixed seed gives the same treap shapes on every run. It must not be zero, because this
    // shift-and-xor step would then yield zero forever.
    uint32_t x = 0x9e3779b9u;
    for (auto& p : priority_) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p = x;
    }
    // The rings must go first: BuildPaths starts from the roots, so an article of an uncut ring
    // would never get a path.
    CutRings();
    BuildPaths();
}

void TWaitingForest::CutRings()
{
    // Each ring is cut where the first walk into it closes it: the walk of
    // the lowest place of the articles that lead into it. It enters the
    // ring at some article E and stops at the one whose parent is E.
    const size_t n = parent_.size();
    // State 0 is unseen, 1 is on the current walk, 2 is finished. Meeting a 1 means this walk has
    // just closed a new ring; meeting a 2 means it joins an older walk and inherits its ring, if
    // any.
    std::vector<uint8_t> state(n, 0), onRing(n, 0);
    std::vector<int32_t> ringOf(n, -1), stack;
    int32_t rings = 0;
    for (size_t u = 0; u < n; ++u) {
        if (state[u] != 0)
            continue;
        stack.clear();
        int32_t v = int32_t(u);
        while (v >= 0 && state[size_t(v)] == 0) {
            state[size_t(v)] = 1;
            stack.push_back(v);
            v = parent_[size_t(v)];
        }
        int32_t ring = -1;
        if (v >= 0 && state[size_t(v)] == 1) {
            ring = rings++;
            int32_t w = v;
            do {
                onRing[size_t(w)] = 1;
                w = parent_[size_t(w)];
            } while (w != v);
        } else if (v >= 0) {
            ring = ringOf[size_t(v)];
        }
        for (int32_t s : stack) {
            state[size_t(s)] = 2;
            ringOf[size_t(s)] = ring;
        }
    }
    std::vector<int32_t> lowest(size_t(rings), -1);
    for (size_t u = 0; u < n; ++u)
        if (ringOf[u] >= 0 && lowest[size_t(ringOf[u])] < 0)
            lowest[size_t(ringOf[u])] = int32_t(u);
    // With parents 0->1, 1->2, 2->1 the lowest place is 0, the ring is entered at 1, and 2 loses
    // its parent and becomes the root. An article that is its own parent is simply cut from
    // itself.
    for (int32_t x : lowest) {
        int32_t e = x;
        while (!onRing[size_t(e)])
            e = parent_[size_t(e)];
        int32_t y = e;
        while (parent_[size_t(y)] != e)
            y = parent_[size_t(y)];
        parent_[size_t(y)] = -1;
    }
}

void TWaitingForest::BuildPaths()
{
    const size_t n = parent_.size();
    std::vector<int32_t> head(n, -1), sibling(n, -1), order, subtree(n, 1), heavy(n, -1);
    order.reserve(n);
    for (size_t u = n; u-- > 0;) {
        const int32_t p = parent_[u];
        if (p >= 0) {
            sibling[u] = head[size_t(p)];
            head[size_t(p)] = int32_t(u);
        } else {
            order.push_back(int32_t(u));
        }
    }
    // The list grows while it is read, which puts each parent before its children. Read backwards
    // below, it completes every subtree size before the parent uses it.
    for (size_t k = 0; k < order.size(); ++k)
        for (int32_t c = head[size_t(order[k])]; c >= 0; c = sibling[size_t(c)])
            order.push_back(c);
    for (size_t k = order.size(); k-- > 0;) {
        const int32_t v = order[k];
        const int32_t p = parent_[size_t(v)];
        if (p >= 0) {
            subtree[size_t(p)] += subtree[size_t(v)];
            if (heavy[size_t(p)] < 0 || subtree[size_t(v)] > subtree[size_t(heavy[size_t(p)])])
                heavy[size_t(p)] = v;
        }
    }
    pathOf_.assign(n, -1);
    indexOf_.assign(n, -1);
    nodes_.reserve(n);
    for (int32_t v : order) {
        const int32_t p = parent_[size_t(v)];
        // A heavy child lies on its parent's path already; only roots and the other children start
        // one. Since each such step up at least doubles the subtree, a climb crosses few paths.
        if (p >= 0 && heavy[size_t(p)] == v)
            continue;
        TPath path;
        path.first = int32_t(nodes_.size());
        const auto id = int32_t(paths_.size());
        int32_t root = -1;
        for (int32_t w = v; w >= 0; w = heavy[size_t(w)]) {
            pathOf_[size_t(w)] = id;
            indexOf_[size_t(w)] = path.count++;
            nodes_.push_back(w);
            // Each article holds its own place to begin with.
            root = Merge(root, w);
        }
        paths_.push_back(path);
        SetRoot(id, root);
    }
}

void TWaitingForest::Pull(int32_t t)
{
    size_[size_t(t)] = 1 + Size(left_[size_t(t)]) + Size(right_[size_t(t)]);
}

int32_t TWaitingForest::Merge(int32_t a, int32_t b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    // The larger priority stays on top, and all of a stays before all of b. The caller must reset
    // the parent of the resulting root, which SetRoot does.
    if (priority_[size_t(a)] > priority_[size_t(b)]) {
        const int32_t r = Merge(right_[size_t(a)], b);
        right_[size_t(a)] = r;
        up_[size_t(r)] = a;
        Pull(a);
        return a;
    }
    const int32_t l = Merge(a, left_[size_t(b)]);
    left_[size_t(b)] = l;
    up_[size_t(l)] = b;
    Pull(b);
    return b;
}

void TWaitingForest::Split(int32_t t, int32_t k, int32_t& a, int32_t& b)
{
    if (t < 0) {
        a = b = -1;
        return;
    }
    // The first k places go to a and the rest to b. Both resulting roots get up_ -1, as IndexOf
    // climbs until it meets that value.
    if (Size(left_[size_t(t)]) >= k) {
        int32_t l = -1, r = -1;
        Split(left_[size_t(t)], k, l, r);
        left_[size_t(t)] = r;
        if (r >= 0)
            up_[size_t(r)] = t;
        Pull(t);
        a = l;
        b = t;
    } else {
        int32_t l = -1, r = -1;
        Split(right_[size_t(t)], k - Size(left_[size_t(t)]) - 1, l, r);
        right_[size_t(t)] = l;
        if (l >= 0)
            up_[size_t(l)] = t;
        Pull(t);
        a = t;
        b = r;
    }
    if (a >= 0)
        up_[size_t(a)] = -1;
    if (b >= 0)
        up_[size_t(b)] = -1;
}

int32_t TWaitingForest::IndexOf(int32_t t, int32_t& root) const
{
    int32_t index = Size(left_[size_t(t)]);
    int32_t x = t;
    while (up_[size_t(x)] >= 0) {
        const int32_t p = up_[size_t(x)];
        // Coming up from a right child, the parent and its whole left subtree lie before t.
        if (right_[size_t(p)] == x)
            index += Size(left_[size_t(p)]) + 1;
        x = p;
    }
    root = x;
    return index;
}

void TWaitingForest::SetRoot(int32_t path, int32_t t)
{
    paths_[size_t(path)].root = t;
    if (t >= 0) {
        up_[size_t(t)] = -1;
        // Valid for the current root only; entries of former roots are stale and must not be read.
        rootPath_[size_t(t)] = path;
    }
}

int32_t TWaitingForest::EraseAt(int32_t path, int32_t index)
{
    int32_t a = -1, b = -1, mid = -1, c = -1;
    Split(paths_[size_t(path)].root, index, a, b);
    Split(b, 1, mid, c);
    SetRoot(path, Merge(a, c));
    // The place leaves as a treap of one node, ready to be pushed onto another path.
    left_[size_t(mid)] = right_[size_t(mid)] = up_[size_t(mid)] = -1;
    size_[size_t(mid)] = 1;
    return mid;
}

void TWaitingForest::PushFront(int32_t path, int32_t t)
{
    SetRoot(path, Merge(t, paths_[size_t(path)].root));
}

int32_t TWaitingForest::PlaceNext()
{
    const int32_t place = next_++;
    int32_t root = -1;
    int32_t index = IndexOf(place, root);
    int32_t path = rootPath_[size_t(root)];
    // Up from the article that holds the place to the root of its tree,
    // one heavy path at a time: where the walk leaves each.
    std::vector<TLeave>& walk = walk_;
    walk.clear();
    for (;;) {
        walk.push_back({path, index});
        const TPath& h = paths_[size_t(path)];
        // With a part of this path placed, the parent of its first waiting article is placed, so
        // that article is the root sought.
        if (h.placed > 0)
            break;
        const int32_t p = parent_[size_t(nodes_[size_t(h.first)])];
        if (p < 0 || placed_[size_t(p)])
            break;
        path = pathOf_[size_t(p)];
        // The sequence covers waiting articles only, so the placed ones above are subtracted.
        index = indexOf_[size_t(p)] - paths_[size_t(path)].placed;
    }
    // The place is taken; each article passed takes the place its parent
    // held; the root leaves its path.
    EraseAt(walk[0].path, walk[0].index);
    // Erasing alone shifts the places above the gap one article down. In a chain with articles 2,
    // 1, 0 from the top holding places 2, 1, 0, place 0 is erased, article 2 is placed, and 1 and
    // 0 now hold 2 and 1. Where the walk crossed paths, the parent's place goes to the front of
    // the lower path.
    for (size_t j = 1; j < walk.size(); ++j)
        PushFront(walk[j - 1].path, EraseAt(walk[j].path, walk[j].index));
    TPath& top = paths_[size_t(walk.back().path)];
    const int32_t z = nodes_[size_t(top.first + top.placed)];
    ++top.placed;
    placed_[size_t(z)] = 1;
    return z;
}
