// The collision tree and the tree pass in a crowd: every instance made is entered once, and the
// pass searches only for instances that can be half of a pair.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "world/collision/collision_pass.h"
#include "world/collision/collision_tree.h"
#include "world/collision/rtree.h"
#include "world/instances/instance.h"
#include "world/instances/object.h"
#include "world/instances/object_event.h"
#include "world/instance_support.h"
#include "world/gamefile/options.h"

namespace {

class CollisionPassTest : public WorldTest {
public:
    void SetUp() override
    {
        WorldTest::SetUp();
        Collision_Install();
        g_GameOptions.switches |= option_bit::CollisionTree;
        square = NewSprite({0, 0, 9, 9}, 0, 0);
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        Collision_ResetTree();
        Collision_DeleteTree();
    }

    // Instances of the object as the room makes them: at one spawn point, or spread out so
    // that no two meet.
    std::vector<CInstance*> Make(int32_t object, int count, bool spawn)
    {
        std::vector<CInstance*> made;
        for (int i = 0; i < count; ++i) {
            const float at = spawn ? 5.0f : float(made_++ * 40);
            CInstance* instance = NewInstance(object, at, spawn ? 5.0f : 1000.0f);
            EXPECT_FALSE(Collision_InTree(instance));
            Collision_AddInstance(instance);
            made.push_back(instance);
        }
        return made;
    }

    // How often the tree holds each instance.
    static std::map<CInstance*, int> Entries()
    {
        std::map<CInstance*, int> entries;
        RTree* tree = Collision_Tree();
        const BoundingBox everything = RTree::Cover(tree->Root());
        tree->Search(tree->Root(), everything, nullptr,
                     [](CInstance* c, void* user) {
                         ++(*static_cast<std::map<CInstance*, int>*>(user))[c];
                         return true;
                     },
                     &entries);
        return entries;
    }

    int32_t square = -1;
    int made_ = 0;
};

} // namespace

TEST_F(CollisionPassTest, ACrowdIsEnteredOnceEachAndOnlyInstancesThatCanMeetAreSearchedFor)
{
    const int32_t plain = NewObject(-1, square);
    const int32_t hunter = NewObject(-1, square);
    const int32_t prey = NewObject(-1, square);
    const int32_t preyChild = NewObject(prey, square);   // an event for prey answers for it too

    // 400 at one spawn point and 100 spread out, of an object without collision events; the
    // frame's tree update moves every one of them once more.
    std::vector<CInstance*> crowd = Make(plain, 400, true);
    for (CInstance* i : Make(plain, 100, false))
        crowd.push_back(i);
    HandleCollision();
    std::map<CInstance*, int> entries = Entries();
    EXPECT_EQ(entries.size(), crowd.size());
    for (CInstance* i : crowd) {
        EXPECT_EQ(entries[i], 1);
        EXPECT_TRUE(Collision_InTree(i));
    }
    EXPECT_EQ(Collision_LastSearchCount(), 0) << "no object has a collision event";
    EXPECT_EQ(g_CollisionCheckQueue.head, nullptr);

    // Hunter has an event for prey: hunters, prey and prey's children are searched for, the
    // plain instances queued with them are not.
    Object_Data(hunter)->GetOrAddEvent(kEventCollision, prey)->name = "";
    const std::vector<CInstance*> hunters = Make(hunter, 3, false);
    const std::vector<CInstance*> preys = Make(prey, 4, false);
    const std::vector<CInstance*> children = Make(preyChild, 5, false);
    Make(plain, 6, false);
    HandleCollision();
    EXPECT_EQ(Collision_LastSearchCount(), 3 + 4 + 5);
    EXPECT_EQ(Collision_LastPairCount(), 0) << "spread out: nothing meets";
    EXPECT_EQ(Entries().size(), crowd.size() + 18);

    // Taking an instance out leaves the tree without it; taking it out again finds nothing to do.
    CInstance* gone = crowd[7];
    Collision_RemoveInstance(gone);
    EXPECT_FALSE(Collision_InTree(gone));
    Collision_RemoveInstance(gone);
    EXPECT_EQ(Entries().count(gone), 0u);
    EXPECT_EQ(Entries().size(), crowd.size() + 17);
}
