// The collision R-tree: instance pointers filed under their integer boxes (inclusive edges),
// at most 6 and at least 2 branches a node, nodes drawn from a pool of blocks and recycled
// through a free list. Searches hand every entry whose box meets the query to a callback with
// the caller's own value, so concurrent queries share no state.
#pragma once

#include <cstdint>

#include "core/containers/open_hash_map.h"
#include "world/collision/bbox_sprite.h"

class CInstance;

class RTree {
public:
    static constexpr int32_t kMaxBranches = 6;
    static constexpr int32_t kMinBranches = 2;

    struct Node;
    struct Branch {
        BoundingBox rect;
        Node* child;        // inner nodes
        CInstance* data;    // leaves
    };
    struct Node {
        int32_t count;      // 0 to 6
        int32_t level;      // 0 for a leaf; -1 while fresh from the pool
        Node* parent;       // the node whose branch holds this one (null for the root)
        Branch branches[kMaxBranches];
        bool IsLeaf() const { return level < 1; }
    };

    // Answers false to stop the search.
    using Callback = bool (*)(CInstance* data, void* user);

    explicit RTree(int32_t nodesPerBlock = 1024);
    virtual ~RTree();
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    void Insert(const BoundingBox& rect, CInstance* data);
    // Removes the data's entry, looked for under rect and, with retry, anywhere under the
    // root's cover. Answers false when removed, true when not found.
    bool Remove(const BoundingBox& rect, CInstance* data, bool retry);
    // Visits every leaf entry whose box overlaps rect (edges inclusive): counts it and calls
    // the callback (when given). False when the callback stopped the search.
    bool Search(const Node* node, const BoundingBox& rect, int32_t* counter, Callback callback, void* user) const;

    const Node* Root() const { return root_; }
    int32_t RootLevel() const { return root_->level; }
    // Nodes taken from the pool and not given back (the root included).
    int32_t NodesInUse() const { return nodesInUse_; }

    static BoundingBox Cover(const Node* node);

private:
    Node* NewNode();
    void FreeNode(Node* node);
    void InsertBranch(const Branch& branch, int32_t level);
    Node* Descend(Node* node, const Branch& branch, int32_t level);
    Node* AddBranch(Node* node, const Branch& branch);
    Node* Split(Node* node, const Branch& extra);
    bool RemoveEntry(const BoundingBox& rect, CInstance* data);
    bool Walk(Node* node, const BoundingBox& rect, CInstance* data, Node** collected, int32_t* collectedCount);
    // Walk's work done from the data's leaf upward; false (nothing changed) when the walk
    // under rect would not reach the leaf.
    bool Unlink(const BoundingBox& rect, CInstance* data, Node** collected, int32_t* collectedCount);
    // The node now holds branch i: its child (or, in a leaf, its data) records that.
    void Adopt(Node* node, int32_t i);

    // The pool: blocks of nodesPerBlock nodes; the last block is filled in order, given-back
    // nodes are taken first.
    int32_t nodesPerBlock_;
    Node** blocks_ = nullptr;
    int32_t blockCount_ = 0;
    int32_t usedInLastBlock_ = 0;
    Node* freeList_ = nullptr;
    int32_t nodesInUse_ = 0;
    Node* root_ = nullptr;
    // The leaf of each entry, so that a removal goes straight to it instead of searching; given
    // up (removals walk from the root) when one data is entered twice or memory runs out.
    OpenHashMap<const void*, Node*> leaves_{64};
    bool leavesKnown_ = true;
};
