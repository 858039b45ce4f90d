// The collision R-tree: quadratic-cost splits, removal that re-inserts the branches of
// underfull nodes, and a node pool that never gives memory back while the tree lives.
#include "world/collision/rtree.h"

#include <cfloat>

#include "core/memory/memory.h"

namespace {

// Deep enough for any tree of int32-counted entries with at least 2 branches a node.
constexpr int32_t kMaxDepth = 64;

// Edges are subtracted in 64 bits, as the span of two int32 edges can overflow 32. The area is
// plain width times height although edges are inclusive, so a box one pixel wide, such as {3, 0,
// 3, 9}, has area 0.
float Area(const BoundingBox& r)
{
    return float(int64_t(r.bottom) - r.top) * float(int64_t(r.right) - r.left);
}

BoundingBox Union(const BoundingBox& a, const BoundingBox& b)
{
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top, a.right > b.right ? a.right : b.right,
            a.bottom > b.bottom ? a.bottom : b.bottom};
}

bool Overlap(const BoundingBox& a, const BoundingBox& b)
{
    // Touching edges count: a box ending at x = 10 meets one starting at x = 10.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The branch whose box grows least to take rect; on a tie the smaller; the first such.
int32_t PickBranch(const BoundingBox& rect, const RTree::Node* node)
{
    int32_t best = 0;
    float bestGrowth = FLT_MAX, bestArea = FLT_MAX;
    for (int32_t i = 0; i < node->count; ++i) {
        const BoundingBox& r = node->branches[i].rect;
        const float area = Area(r);
        const float growth = Area(Union(rect, r)) - area;
        // For two boxes that already contain rect the growth is 0 in both, and the smaller area
        // decides.
        if (growth < bestGrowth || (growth == bestGrowth && area < bestArea)) {
            best = i;
            bestGrowth = growth;
            bestArea = area;
        }
    }
    return best;
}

} // namespace

RTree::RTree(int32_t nodesPerBlock) : nodesPerBlock_(nodesPerBlock > 0 ? nodesPerBlock : 1024)
{
    root_ = NewNode();
    root_->level = 0;
}

RTree::~RTree()
{
    // Frees whole blocks, which covers used and recycled nodes alike; the instances the entries
    // point to are not owned.
    for (int32_t i = 0; i < blockCount_; ++i)
        MemoryManager::Free(blocks_[i]);
    MemoryManager::Free(blocks_);
}

RTree::Node* RTree::NewNode()
{
    Node* node = freeList_;
    if (node != nullptr) {
        // Free nodes are chained through the child pointer of their first branch, so the list
        // needs no memory of its own.
        freeList_ = node->branches[0].child;
    } else {
        if (blockCount_ == 0 || usedInLastBlock_ == nodesPerBlock_) {
            // Only the array of block pointers is resized. The blocks stay where they are, so the
            // node addresses kept in parent, child and leaves_ remain valid.
            blocks_ = static_cast<Node**>(
                MemoryManager::ReallocOrEnd(blocks_, sizeof(Node*) * size_t(blockCount_ + 1), __FILE__, __LINE__));
            void* block = MEMORY_ALLOC_OR_END(sizeof(Node) * size_t(nodesPerBlock_));
            blocks_[blockCount_++] = static_cast<Node*>(block);
            usedInLastBlock_ = 0;
        }
        node = &blocks_[blockCount_ - 1][usedInLastBlock_++];
    }
    // Branches are left as they were; only those below count may be read.
    node->count = 0;
    node->level = -1;
    node->parent = nullptr;
    ++nodesInUse_;
    return node;
}

void RTree::FreeNode(Node* node)
{
    node->count = 0;
    // Overwrites the first branch, so a caller must have read all it needs from the node before
    // this.
    node->branches[0].child = freeList_;
    freeList_ = node;
    --nodesInUse_;
}

BoundingBox RTree::Cover(const Node* node)
{
    if (node->count == 0)
        return {0, 0, 0, 0};
    BoundingBox r = node->branches[0].rect;
    for (int32_t i = 1; i < node->count; ++i)
        r = Union(r, node->branches[i].rect);
    return r;
}

void RTree::Adopt(Node* node, int32_t i)
{
    const Branch& branch = node->branches[i];
    if (!node->IsLeaf()) {
        branch.child->parent = node;
        return;
    }
    // Once given up, the map is no longer kept current and stays unused for the rest of this
    // tree's life.
    if (!leavesKnown_)
        return;
    if (Node** leaf = leaves_.Find(branch.data))
        *leaf = node;
    else if (!leaves_.Insert(branch.data, node))
        leavesKnown_ = false;
}

void RTree::Insert(const BoundingBox& rect, CInstance* data)
{
    // The map has room for one leaf per data, so a second entry ends its use. The test sits here
    // and not in InsertBranch, because entries put back during a removal are still in the map and
    // are not duplicates.
    if (leavesKnown_ && leaves_.Find(data) != nullptr)
        leavesKnown_ = false;
    InsertBranch(Branch{rect, nullptr, data}, 0);
}

void RTree::InsertBranch(const Branch& branch, int32_t level)
{
    Node* split = Descend(root_, branch, level);
    if (split == nullptr)
        return;
    // The old root was split, so a new root takes both halves. The tree grows only at the top,
    // which keeps all leaves at level 0.
    Node* newRoot = NewNode();
    newRoot->level = root_->level + 1;
    newRoot->branches[0] = Branch{Cover(root_), root_, nullptr};
    newRoot->branches[1] = Branch{Cover(split), split, nullptr};
    newRoot->count = 2;
    Adopt(newRoot, 0);
    Adopt(newRoot, 1);
    root_ = newRoot;
}

RTree::Node* RTree::Descend(Node* node, const Branch& branch, int32_t level)
{
    // Goes down until the wanted level: 0 for an entry, or a higher level for the branches of a
    // dissolved inner node, whose subtrees must hang at their former height.
    if (node->level > level && node->count > 0) {
        const int32_t i = PickBranch(branch.rect, node);
        Node* split = Descend(node->branches[i].child, branch, level);
        if (split == nullptr) {
            node->branches[i].rect = Union(node->branches[i].rect, branch.rect);
            return nullptr;
        }
        // The child gave some of its branches to the split node, so its box is computed afresh; a
        // union with the new box could leave it too large.
        node->branches[i].rect = Cover(node->branches[i].child);
        return AddBranch(node, Branch{Cover(split), split, nullptr});
    }
    return AddBranch(node, branch);
}

RTree::Node* RTree::AddBranch(Node* node, const Branch& branch)
{
    if (node->count < kMaxBranches) {
        node->branches[node->count++] = branch;
        Adopt(node, node->count - 1);
        return nullptr;
    }
    return Split(node, branch);
}

RTree::Node* RTree::Split(Node* node, const Branch& extra)
{
    constexpr int32_t kCandidates = kMaxBranches + 1;
    // Seven candidates less the minimum of 2 gives 5: once a group holds 5, the rest must go to
    // the other so that it reaches 2.
    constexpr int32_t kGroupLimit = kCandidates - kMinBranches;
    Branch buffer[kCandidates];
    for (int32_t i = 0; i < kMaxBranches; ++i)
        buffer[i] = node->branches[i];
    buffer[kMaxBranches] = extra;
    // The node is emptied and refilled as group 0, which works because all seven branches are now
    // in the buffer.
    node->count = 0;

    float area[kCandidates];
    for (int32_t i = 0; i < kCandidates; ++i)
        area[i] = Area(buffer[i].rect);

    // Seeds: the pair that would waste the most area together.
    int32_t seed0 = 0, seed1 = 1;
    // Waste can be negative, so the start must lie below any value. Two 10 by 10 boxes with a gap
    // of 10 between them waste 300 - 100 - 100 = 100; the same box twice gives 100 - 200 = -100.
    float worst = -FLT_MAX;
    for (int32_t i = 0; i < kCandidates - 1; ++i)
        for (int32_t j = i + 1; j < kCandidates; ++j) {
            const float waste = Area(Union(buffer[i].rect, buffer[j].rect)) - area[i] - area[j];
            if (waste > worst) {
                worst = waste;
                seed0 = i;
                seed1 = j;
            }
        }

    int32_t group[kCandidates];
    for (int32_t& g : group)
        g = -1;
    int32_t count[2] = {1, 1};
    BoundingBox cover[2] = {buffer[seed0].rect, buffer[seed1].rect};
    float coverArea[2] = {area[seed0], area[seed1]};
    group[seed0] = 0;
    group[seed1] = 1;
    int32_t assigned = 2;

    while (assigned < kCandidates && count[0] < kGroupLimit && count[1] < kGroupLimit) {
        int32_t chosen = -1, chosenGroup = 0;
        // The difference compared below is never negative, so the first free candidate is always
        // taken and chosen cannot stay -1.
        float biggest = -1.0f;
        for (int32_t i = 0; i < kCandidates; ++i) {
            if (group[i] >= 0)
                continue;
            const float g0 = Area(Union(cover[0], buffer[i].rect)) - coverArea[0];
            const float g1 = Area(Union(cover[1], buffer[i].rect)) - coverArea[1];
            // The branch with the strongest preference goes first. If it would grow group 0 by 50
            // and group 1 by 20, d is -30, which becomes a preference of 30 for group 1. Equal
            // growth means group 0.
            float d = g1 - g0;
            int32_t g = 0;
            if (d < 0) {
                d = -d;
                g = 1;
            }
            if (d > biggest || (d == biggest && count[g] < count[chosenGroup])) {
                biggest = d;
                chosen = i;
                chosenGroup = g;
            }
        }
        group[chosen] = chosenGroup;
        ++count[chosenGroup];
        cover[chosenGroup] = Union(cover[chosenGroup], buffer[chosen].rect);
        coverArea[chosenGroup] = Area(cover[chosenGroup]);
        ++assigned;
    }
    if (assigned < kCandidates) {
        // With 5 in group 0 and only the seed in group 1, six are placed and the seventh goes to
        // group 1, making 5 and 2.
        const int32_t rest = count[0] >= kGroupLimit ? 1 : 0;
        for (int32_t& g : group)
            if (g < 0)
                g = rest;
    }

    Node* sibling = NewNode();
    sibling->level = node->level;
    for (int32_t i = 0; i < kCandidates; ++i) {
        Node* into = group[i] == 0 ? node : sibling;
        into->branches[into->count++] = buffer[i];
        // Branches that changed node get their back link corrected here; Unlink climbs by these
        // links.
        Adopt(into, into->count - 1);
    }
    return sibling;
}

bool RTree::Remove(const BoundingBox& rect, CInstance* data, bool retry)
{
    if (RemoveEntry(rect, data))
        return false;
    if (!retry)
        return true;
    // Every branch lies within the root's cover, so this second try rules out no subtree by its
    // box.
    return !RemoveEntry(Cover(root_), data);
}

bool RTree::RemoveEntry(const BoundingBox& rect, CInstance* data)
{
    Node* collected[kMaxDepth];
    int32_t collectedCount = 0;
    const bool removed = leavesKnown_ ? Unlink(rect, data, collected, &collectedCount)
                                      : Walk(root_, rect, data, collected, &collectedCount);
    if (!removed)
        return false;
    // Nodes were collected from the leaf upward, so taking them from the end puts the highest back
    // first. Their branches go in at the level they came from, before the root is shortened below.
    while (collectedCount > 0) {
        Node* node = collected[--collectedCount];
        for (int32_t i = 0; i < node->count; ++i)
            InsertBranch(node->branches[i], node->level);
        // Freed only after its branches are placed: freeing spoils the first branch, and a split
        // in the loop could be handed this very node.
        FreeNode(node);
    }
    // An inner root with one branch adds a level for nothing, so its child takes over. The cleared
    // parent marks the new root as the end of the climb in Unlink.
    while (!root_->IsLeaf() && root_->count == 1) {
        Node* old = root_;
        root_ = old->branches[0].child;
        root_->parent = nullptr;
        FreeNode(old);
    }
    if (root_->count == 0)
        root_->level = 0;
    return true;
}

bool RTree::Walk(Node* node, const BoundingBox& rect, CInstance* data, Node** collected, int32_t* collectedCount)
{
    if (node->IsLeaf()) {
        // Entries are matched by data alone; rect only steers which branches are entered. In a
        // tree that is a single leaf, rect has no effect.
        for (int32_t i = 0; i < node->count; ++i)
            if (node->branches[i].data == data) {
                node->branches[i] = node->branches[--node->count];
                return true;
            }
        return false;
    }
    for (int32_t i = 0; i < node->count; ++i) {
        Branch& branch = node->branches[i];
        if (!Overlap(rect, branch.rect) || !Walk(branch.child, rect, data, collected, collectedCount))
            continue;
        // A leaf of 2 that loses one holds 1, below the minimum, so it is cut off and its
        // remaining entry inserted again. When the collection is full the underfull node stays in
        // place, which keeps the array within bounds.
        if (branch.child->count >= kMinBranches || *collectedCount >= kMaxDepth) {
            branch.rect = Cover(branch.child);
        } else {
            collected[(*collectedCount)++] = branch.child;
            // The last branch fills the gap, so the order of branches is not kept; the child
            // pointer was saved on the line before.
            node->branches[i] = node->branches[--node->count];
        }
        return true;
    }
    return false;
}

bool RTree::Unlink(const BoundingBox& rect, CInstance* data, Node** collected, int32_t* collectedCount)
{
    Node** found = leaves_.Find(data);
    if (found == nullptr)
        return false;
    // Copied out, since the map entry that found points to is removed below.
    Node* leaf = *found;
    // The branch that leads to each node on the way up (a tree is never kMaxDepth deep); the
    // walk descends only into branches that meet rect.
    int32_t slots[kMaxDepth];
    int32_t depth = 0;
    // This first climb only checks and records, so a return of false leaves the tree as it was.
    // Remove can then try again with the root's cover.
    for (Node* node = leaf; node->parent != nullptr; node = node->parent) {
        if (depth == kMaxDepth)
            return false;
        const Node* parent = node->parent;
        int32_t i = 0;
        // Has no bound of its own: it relies on Adopt having kept parent in step with the branch
        // that holds the node.
        while (parent->branches[i].child != node)
            ++i;
        if (!Overlap(rect, parent->branches[i].rect))
            return false;
        slots[depth++] = i;
    }
    int32_t at = 0;
    while (leaf->branches[at].data != data)
        ++at;
    leaf->branches[at] = leaf->branches[--leaf->count];
    leaves_.Remove(data);
    // As the walk returns: each node on the way up refits or drops the branch it came through.
    Node* child = leaf;
    int32_t level = 0;
    // Cut-off nodes keep their parent pointer until they are freed, so the climb can go on past
    // them. The recorded slots stay right because each node is changed only at its own slot, after
    // that slot has been used.
    for (Node* node = leaf->parent; node != nullptr; child = node, node = node->parent) {
        const int32_t i = slots[level++];
        if (child->count >= kMinBranches || *collectedCount >= kMaxDepth) {
            node->branches[i].rect = Cover(child);
        } else {
            collected[(*collectedCount)++] = child;
            node->branches[i] = node->branches[--node->count];
        }
    }
    return true;
}

bool RTree::Search(const Node* node, const BoundingBox& rect, int32_t* counter, Callback callback, void* user) const
{
    if (node == nullptr)
        return true;
    for (int32_t i = 0; i < node->count; ++i) {
        const Branch& branch = node->branches[i];
        if (!Overlap(rect, branch.rect))
            continue;
        if (!node->IsLeaf()) {
            // A stop from the callback passes up through every level, so no further entry is
            // visited.
            if (!Search(branch.child, rect, counter, callback, user))
                return false;
            continue;
        }
        // Counted before the callback, so the entry that stops the search is included.
        if (counter != nullptr)
            ++*counter;
        if (callback != nullptr && !callback(branch.data, user))
            return false;
    }
    return true;
}
