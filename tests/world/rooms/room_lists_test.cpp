// The running room's instance lists: placing by depth, re-placing after depth changes (the
// one-pass form against placing one by one), moving between the lists by activation, and the
// purge of marked instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/instances/instance_pending.h"
#include "world/rooms/room.h"
#include "world/room_support.h"
#include "world/rooms/room_table.h"

namespace {

// Makes room_ the current room for each test, as the game would have it while running, and checks
// the links of its lists.
class RoomListTest : public RoomTest {
protected:
    void SetUp() override
    {
        RoomTest::SetUp();
        g_CurrentRoom = &room_;
    }
    // The global pointer is dropped first, as room_ dies with the fixture. Clear also runs after
    // the test that has already freed the room, so it has to accept an empty one.
    void TearDown() override
    {
        g_CurrentRoom = nullptr;
        room_.Clear();
        RoomTest::TearDown();
    }
    // Both lists' links agree both ways with their ends and counts.
    static void ExpectConsistent(const CRoom& room)
    {
        ExpectConsistent(room.activeHead, room.activeTail, room.activeCount);
        ExpectConsistent(room.deactivatedHead, room.deactivatedTail, room.deactivatedCount);
    }
    // Walks forward and compares each back link with the instance just passed. An empty list must
    // have a null tail and a count of 0.
    static void ExpectConsistent(const CInstance* head, const CInstance* tail, int32_t count)
    {
        int32_t n = 0;
        const CInstance* last = nullptr;
        for (const CInstance* i = head; i != nullptr; i = i->i_next, ++n) {
            EXPECT_EQ(i->i_prev, last);
            last = i;
        }
        EXPECT_EQ(tail, last);
        EXPECT_EQ(count, n);
    }

    CRoom room_;
};

TEST_F(RoomListTest, PlacesByDepthAfterEqualDepths)
{
    for (float depth : {5.0f, 3.0f, 5.0f, 10.0f, 3.0f})
        Make(depth, &room_);
    // The head has the lowest depth. Ids run from 100001 in the order made, so depth 3 gives
    // 100002 and 100005, depth 5 gives 100001 and 100003, and depth 10 gives 100004.
    EXPECT_EQ(Ids(room_.activeHead), (std::vector<int32_t>{100002, 100005, 100001, 100003, 100004}));
    ExpectConsistent(room_);

    // A NaN depth never stops the walk: it lands at the head.
    Make(NAN, &room_);
    EXPECT_EQ(room_.activeHead->i_id, 100006);
}

TEST_F(RoomListTest, NewInstancesTakeTheNextIdAndTheirDepth)
{
    Make(1, &room_);
    // Ids continue from the last one set, not from the instances present: the next two are 100501
    // and 100502.
    Room_SetLastInstanceID(100500);
    CInstance* deep = room_.AddInstanceAtDepth(4, 5, 7, -1);
    CInstance* plain = room_.AddInstance(1, 2, -1);
    EXPECT_EQ(deep->i_id, 100501);
    EXPECT_EQ(plain->i_id, 100502);
    EXPECT_EQ(deep->i_depth, 7.0f);
    EXPECT_EQ(plain->i_x, 1.0f);
    EXPECT_EQ(Instance_Find(100502), plain);
    // The instance added without a depth is listed ahead of depth 1, and the one given depth 7
    // behind it.
    EXPECT_EQ(Ids(room_.activeHead), (std::vector<int32_t>{100502, 100001, 100501}));
    // A null layer makes no instance and uses up no id, so the last id stays 100502.
    EXPECT_EQ(room_.AddInstanceOnLayer(0, 0, nullptr, -1), nullptr);
    EXPECT_EQ(g_RoomLastInstanceId, 100502);
}

TEST_F(RoomListTest, DepthChangeTakesEffectWhenPlacedAgain)
{
    Make(0, &room_);
    CInstance* moved = Make(10, &room_);
    Make(20, &room_);
    // Writing i_depth alone does not move the instance; the list keeps its order until
    // ApplyDepthChanges places it again and brings i_listdepth up to the new depth.
    moved->i_depth = -5;
    EXPECT_EQ(Ids(room_.activeHead), (std::vector<int32_t>{100001, 100002, 100003}));
    CInstance* const changed[] = {moved};
    room_.ApplyDepthChanges(changed, 1);
    EXPECT_EQ(Ids(room_.activeHead), (std::vector<int32_t>{100002, 100001, 100003}));
    EXPECT_EQ(moved->i_listdepth, -5.0f);
    ExpectConsistent(room_);
}

// The one-pass re-placing gives exactly what taking the listed instances out and placing them
// back one by one gives, ties, repeats, deactivated entries and NaN depths included.
TEST_F(RoomListTest, DepthChangesMatchPlacingOneByOne)
{
    // The fixed seed gives the same trials on each run, so a failing trial number can be repeated.
    std::mt19937 random(7);
    // The doubled 0 and 2 make ties frequent. NaN stands last, so a draw modulo 7 leaves it out
    // and one modulo 8 lets it in.
    const float depths[] = {-3, 0, 0, 1, 2, 2, 5, NAN};
    for (int trial = 0; trial < 300; ++trial) {
        CRoom fast, slow;
        const int n = 1 + int(random() % 40);
        std::vector<CInstance*> a, b;
        for (int i = 0; i < n; ++i) {
            const float depth = depths[random() % (trial % 3 == 0 ? 8 : 7)];
            a.push_back(Make(depth));
            b.push_back(Make(depth));
            // Each pair shares one id, which lets the two rooms be compared by their id lists.
            b.back()->i_id = a.back()->i_id;
            fast.AddToActiveList(a.back());
            slow.AddToActiveList(b.back());
        }
        std::vector<CInstance*> listA, listB;
        // Up to 2n - 1 changes over n instances, so one instance is often listed several times,
        // with its latest depth counting. Zero changes can come up too.
        const int changes = int(random() % (2 * n));
        for (int k = 0; k < changes; ++k) {
            const int i = int(random() % n);
            const float depth = depths[random() % (trial % 5 == 0 ? 8 : 7)];
            a[i]->i_depth = b[i]->i_depth = depth;
            listA.push_back(a[i]);
            listB.push_back(b[i]);
        }
        // Only the flag is set, without UpdateActivation, so the instance is still linked in the
        // active list. A depth change must leave it where it is.
        if (n > 2 && trial % 4 == 0) {
            a[1]->i_deactivated = b[1]->i_deactivated = true;
        }

        fast.ApplyDepthChanges(listA.data(), int32_t(listA.size()));
        // The reference takes out all changed instances before it puts any back, in the order they
        // were first listed. Putting each back at once would compare it with neighbours still
        // standing at their old places, and ties could fall differently.
        std::vector<CInstance*> taken;
        for (CInstance* i : listB) {
            if (i->i_deactivated || std::find(taken.begin(), taken.end(), i) != taken.end())
                continue;
            slow.UnlinkInstance(i);
            taken.push_back(i);
        }
        for (CInstance* i : taken)
            slow.AddToActiveList(i);

        ASSERT_EQ(Ids(fast.activeHead), Ids(slow.activeHead)) << "trial " << trial;
        ExpectConsistent(fast);
        for (int i = 0; i < n; ++i)
            a[i]->i_deactivated = b[i]->i_deactivated = false;
    }
}

// An instance listed for a depth change that this room does not hold (one parked in a
// persistent room that was left) is not touched, and neither list is disturbed.
TEST_F(RoomListTest, DepthChangeOfAnInstanceOfAnotherRoomIsIgnored)
{
    CRoom parked;
    Make(1, &parked);
    CInstance* elsewhere = Make(2, &parked);
    Make(3, &parked);
    Make(0, &room_);
    // Depth -10 would bring the instance to the head of either list, so unchanged orders show that
    // neither call below placed it.
    elsewhere->i_depth = -10;
    CInstance* const changed[] = {elsewhere};
    room_.ApplyDepthChanges(changed, 1);
    room_.ReplaceByDepth(elsewhere);
    EXPECT_EQ(Ids(room_.activeHead), (std::vector<int32_t>{100004}));
    EXPECT_EQ(Ids(parked.activeHead), (std::vector<int32_t>{100001, 100002, 100003}));
    ExpectConsistent(room_);
    ExpectConsistent(parked);
}

TEST_F(RoomListTest, ActivationMovesBetweenTheLists)
{
    CInstance* a = Make(1, &room_);
    CInstance* b = Make(2, &room_);
    CInstance* c = Make(3, &room_);
    // The flag says where an instance belongs; UpdateActivation does the moving. Until then a and
    // c stay on the active list.
    c->i_deactivated = true;
    a->i_deactivated = true;
    room_.UpdateActivation();
    EXPECT_EQ(Ids(room_.activeHead), (std::vector<int32_t>{100002}));
    EXPECT_EQ(Ids(room_.deactivatedHead), (std::vector<int32_t>{100001, 100003}));
    ExpectConsistent(room_);

    // One pass has to move instances both ways: c returns to the active list while b leaves it.
    c->i_deactivated = false;
    b->i_deactivated = true;
    room_.UpdateActivation();
    EXPECT_EQ(Ids(room_.activeHead), (std::vector<int32_t>{100003}));
    EXPECT_EQ(Ids(room_.deactivatedHead), (std::vector<int32_t>{100001, 100002}));
    ExpectConsistent(room_);
}

TEST_F(RoomListTest, PurgeRemovesMarkedActiveInstancesOnly)
{
    CInstance* kept = Make(1, &room_);
    CInstance* marked = Make(2, &room_);
    CInstance* asleep = Make(3, &room_);
    asleep->i_deactivated = true;
    room_.UpdateActivation();
    // Marked, but already on the deactivated list, which the purge does not go through: it stays
    // there and can still be found by its id.
    asleep->i_marked = true;
    marked->i_marked = true;
    // Deactivated in the same step it was destroyed: still on the active list, flag set.
    CInstance* both = Make(4, &room_);
    both->i_deactivated = true;
    both->i_marked = true;
    // The queue holds pointers, so the purge has to take out the entry of an instance it removes
    // and leave the other in place.
    g_DepthChanges.AddUnique(marked);
    g_DepthChanges.AddUnique(kept);
    // The tests set i_marked directly, so the count is set by hand. The purge ends with 0 even
    // though the deactivated instance keeps its mark.
    g_MarkedInstanceCount = 3;

    room_.RemoveMarkedInstances();
    EXPECT_EQ(Ids(room_.activeHead), (std::vector<int32_t>{100001}));
    EXPECT_EQ(Ids(room_.deactivatedHead), (std::vector<int32_t>{100003}));
    EXPECT_EQ(Instance_Find(100002), nullptr);
    EXPECT_EQ(Instance_Find(100004), nullptr);
    EXPECT_EQ(Instance_Find(100003), asleep);
    ASSERT_EQ(g_DepthChanges.count, 1);
    EXPECT_EQ(g_DepthChanges.items[0], kept);
    EXPECT_EQ(g_MarkedInstanceCount, 0);
    ExpectConsistent(room_);
}

// The tree is deleted and rebuilt once when more than 250 instances are marked and tree mode is
// on: 250 is not enough, 251 is. Without tree mode even 251 cause neither.
TEST_F(RoomListTest, LargePurgesRebuildTheCollisionTree)
{
    struct Case {
        bool treeMode;
        int32_t marked;
        int rebuilds;
    };
    const Case cases[] = {{true, 250, 0}, {true, 251, 1}, {false, 251, 0}};
    for (const Case& c : cases) {
        g_RoomCalls.treeMode = c.treeMode;
        g_RoomCalls.treeDeletes = g_RoomCalls.treeRebuilds = 0;
        for (int32_t i = 0; i < c.marked; ++i)
            Make(float(i % 7), &room_)->i_marked = true;
        g_MarkedInstanceCount = c.marked;
        room_.RemoveMarkedInstances();
        EXPECT_EQ(room_.activeCount, 0);
        EXPECT_EQ(g_RoomCalls.treeDeletes, c.rebuilds) << c.marked;
        EXPECT_EQ(g_RoomCalls.treeRebuilds, c.rebuilds) << c.marked;
    }
}

// One instance waits in the depth and object queues, and a deactivated one in the activation
// queue. Clear has to empty both lists and take their instances out of the three queues and the id
// map, or a later pass would reach instances of a cleared room.
TEST_F(RoomListTest, ClearingLeavesNoPendingChanges)
{
    CInstance* a = Make(1, &room_);
    CInstance* b = Make(2, &room_);
    b->i_deactivated = true;
    room_.UpdateActivation();
    g_DepthChanges.AddUnique(a);
    g_ObjectChanges.AddUnique(a);
    g_ActivationChanges.AddUnique(b);
    room_.Clear();
    EXPECT_EQ(g_DepthChanges.count, 0);
    EXPECT_EQ(g_ObjectChanges.count, 0);
    EXPECT_EQ(g_ActivationChanges.count, 0);
    EXPECT_EQ(Instance_Find(100001), nullptr);
    EXPECT_EQ(Instance_Find(100002), nullptr);
    ExpectConsistent(room_);
}

TEST_F(RoomListTest, CleanUpEventsOnFree)
{
    CInstance* persistent = Make(1, &room_);
    persistent->i_persistent = true;
    Make(2, &room_);
    Make(3, &room_)->i_marked = true;
    // Only the persistent instance gets the event here. Free passes over it below, so between the
    // two calls it gets the event once.
    room_.CleanUpPersistentInstances();
    EXPECT_EQ(g_RoomCalls.events, (std::vector<std::pair<int32_t, int32_t>>{{100001, 12}}));

    // Freeing a version-2 room cleans up what is neither marked, deactivated nor persistent.
    g_RoomCalls.events.clear();
    // Set just around Free, as the header is global and the fixture's other steps run without it.
    g_GameHeader.version2 = true;
    room_.Free();
    g_GameHeader.version2 = false;
    // Of the three, 100001 is persistent and 100003 is marked, which leaves 100002.
    EXPECT_EQ(g_RoomCalls.events, (std::vector<std::pair<int32_t, int32_t>>{{100002, 12}}));
    // Freeing the room that is current also clears the global pointer to it.
    EXPECT_EQ(g_CurrentRoom, nullptr);
}

} // namespace
