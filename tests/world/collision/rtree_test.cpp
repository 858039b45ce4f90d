// The collision R-tree: splits, removal that shortens the tree, removal under a stale box, and
// random inserts, moves and removes that must keep every entry findable, every cover holding
// its children and every node below the root between 2 and 6 branches.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "world/collision/rtree.h"

namespace {

// Distinct fake instance pointers: the tree never dereferences its data.
CInstance* Data(int i)
{
    return reinterpret_cast<CInstance*>(uintptr_t(0x1000 + 16 * i));
}

bool Contains(const BoundingBox& outer, const BoundingBox& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// Checks the node's invariants and collects its entries with their boxes.
void CheckNode(const RTree::Node* node, bool isRoot, std::multimap<CInstance*, BoundingBox>* entries)
{
    if (!isRoot) {
        EXPECT_GE(node->count, RTree::kMinBranches);
    }
    EXPECT_LE(node->count, RTree::kMaxBranches);
    for (int32_t i = 0; i < node->count; ++i) {
        const RTree::Branch& b = node->branches[i];
        if (node->IsLeaf()) {
            entries->emplace(b.data, b.rect);
            continue;
        }
        EXPECT_EQ(b.child->level, node->level - 1);
        EXPECT_TRUE(Contains(b.rect, RTree::Cover(b.child))) << "a cover must hold its child's branches";
        CheckNode(b.child, false, entries);
    }
}

std::multimap<CInstance*, BoundingBox> CheckTree(const RTree& tree)
{
    std::multimap<CInstance*, BoundingBox> entries;
    CheckNode(tree.Root(), true, &entries);
    return entries;
}

bool Collect(CInstance* data, void* user)
{
    static_cast<std::vector<CInstance*>*>(user)->push_back(data);
    return true;
}

std::vector<CInstance*> Find(const RTree& tree, const BoundingBox& r)
{
    std::vector<CInstance*> found;
    tree.Search(tree.Root(), r, nullptr, Collect, &found);
    return found;
}

BoundingBox Box(int x, int y, int size = 4)
{
    return {x, y, x + size - 1, y + size - 1};
}

} // namespace

TEST(RTreeTest, SeventhEntrySplitsTheRootAndRemovalsShortenTheTree)
{
    RTree tree;
    for (int i = 0; i < 6; ++i)
        tree.Insert(Box(i * 100, 0), Data(i));
    EXPECT_EQ(tree.RootLevel(), 0);
    tree.Insert(Box(600, 0), Data(6));
    ASSERT_EQ(tree.RootLevel(), 1);
    ASSERT_EQ(tree.Root()->count, 2);
    EXPECT_EQ(tree.Root()->branches[0].child->count + tree.Root()->branches[1].child->count, 7);
    CheckTree(tree);

    // Take entries out of the smaller leaf until it underflows: its last entry is re-inserted
    // and the root, left with one branch, gives way to that leaf.
    for (int i = 0; i < 7 && tree.RootLevel() > 0; ++i)
        EXPECT_FALSE(tree.Remove(Box(i * 100, 0), Data(i), false));
    EXPECT_EQ(tree.RootLevel(), 0);
    const auto entries = CheckTree(tree);
    EXPECT_GE(entries.size(), 2u);
    EXPECT_EQ(tree.NodesInUse(), 1);
}

TEST(RTreeTest, RemovalFindsAnEntryFiledUnderAStaleBoxOnlyWithRetry)
{
    RTree tree;
    for (int i = 0; i < 20; ++i)
        tree.Insert(Box(i * 10, i * 10), Data(i));
    // Entry 3 stands at (30, 30); ask for it at a place far away.
    EXPECT_TRUE(tree.Remove(Box(500, 500), Data(3), false)) << "not found without retry";
    EXPECT_FALSE(tree.Remove(Box(500, 500), Data(3), true));
    EXPECT_TRUE(tree.Remove(Box(30, 30), Data(3), true)) << "already gone";
    const auto entries = CheckTree(tree);
    EXPECT_EQ(entries.size(), 19u);
    EXPECT_EQ(entries.count(Data(3)), 0u);
}

TEST(RTreeTest, SearchStopsWhenTheCallbackSaysSoAndCountsWhatItVisited)
{
    RTree tree;
    for (int i = 0; i < 10; ++i)
        tree.Insert(Box(0, 0), Data(i));
    int32_t counter = 0;
    EXPECT_TRUE(tree.Search(tree.Root(), Box(3, 3, 1), &counter, nullptr, nullptr));
    EXPECT_EQ(counter, 10) << "edges are inclusive";
    int32_t stops = 0;
    auto stopAtThird = [](CInstance*, void* user) { return ++*static_cast<int32_t*>(user) < 3; };
    EXPECT_FALSE(tree.Search(tree.Root(), Box(0, 0), nullptr, stopAtThird, &stops));
    EXPECT_EQ(stops, 3);
    EXPECT_TRUE(Find(tree, Box(4, 0)).empty()) << "a box starting just past the right edge";
}

TEST(RTreeTest, RandomInsertsMovesAndRemovesKeepTheTreeSound)
{
    std::mt19937 rng(29);
    for (int round = 0; round < 20; ++round) {
        RTree tree(16);   // small blocks: the pool grows and recycles
        std::map<int, BoundingBox> live;
        auto randomBox = [&] {
            std::uniform_int_distribution<int> pos(-500, 500), size(1, 60);
            const int x = pos(rng), y = pos(rng);
            return BoundingBox{x, y, x + size(rng), y + size(rng)};
        };
        for (int step = 0; step < 400; ++step) {
            const int action = std::uniform_int_distribution<int>(0, 9)(rng);
            const int id = std::uniform_int_distribution<int>(0, 150)(rng);
            auto it = live.find(id);
            if (it == live.end()) {
                const BoundingBox b = randomBox();
                tree.Insert(b, Data(id));
                live[id] = b;
            } else if (action < 6) {   // move, sometimes from a stale box
                const BoundingBox asked = action < 2 ? randomBox() : it->second;
                ASSERT_FALSE(tree.Remove(asked, Data(id), true));
                it->second = randomBox();
                tree.Insert(it->second, Data(id));
            } else {
                ASSERT_FALSE(tree.Remove(it->second, Data(id), true));
                live.erase(it);
            }
        }
        const auto entries = CheckTree(tree);
        ASSERT_EQ(entries.size(), live.size());
        for (const auto& [id, box] : live) {
            ASSERT_EQ(entries.count(Data(id)), 1u);
            EXPECT_EQ(entries.find(Data(id))->second.left, box.left);
            const auto found = Find(tree, box);
            EXPECT_NE(std::find(found.begin(), found.end(), Data(id)), found.end());
        }
    }
}
