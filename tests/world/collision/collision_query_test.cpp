// Collision and placement queries, each case with the collision tree off and on: not-me,
// reordered corners, hit lists, counts with child objects, ties of the nearest, and the tree's
// whole-pixel point of position_meeting.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "world/collision/collision_query.h"
#include "world/collision/collision_tree.h"
#include "world/instances/instance.h"
#include "world/instance_support.h"
#include "world/instances/object.h"
#include "world/gamefile/options.h"

namespace {

// Runs each query test twice, with the collision tree switched off and on, and expects the same
// answers from both apart from the one pixel difference that PositionMeeting checks. The objects
// share a 10 by 10 sprite with its origin at the top left, so an instance at (x, y) covers x to x
// + 9 and y to y + 9. Child descends from block, which lets the tests tell whether a query for an
// object also takes in its children.
class CollisionQueryTest : public WorldTest, public testing::WithParamInterface<bool> {
public:
    void SetUp() override
    {
        WorldTest::SetUp();
        Collision_Install();
        // Set before a test makes its instances, and added to the switches so that the others stay
        // as the base left them.
        if (GetParam())
            g_GameOptions.switches |= option_bit::CollisionTree;
        square = NewSprite({0, 0, 9, 9}, 0, 0);
        wall = NewObject(-1, square);
        block = NewObject(-1, square);
        child = NewObject(block, square);
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        Collision_ResetTree();
        Collision_DeleteTree();
    }

    // An instance of the object, entered into the tree as the room enters it.
    CInstance* At(int32_t object, float x, float y)
    {
        CInstance* instance = NewInstance(object, x, y);
        // NewInstance alone doesn't enter the instance into the tree, so without this call the
        // queries in tree mode would miss it.
        Collision_AddInstance(instance);
        return instance;
    }

    // Keeps the order in which the query filled the list, for tests where that order is part of
    // the result.
    static std::vector<int32_t> InOrder(const CollisionHits& hits)
    {
        std::vector<int32_t> ids;
        for (int i = 0; i < hits.count; ++i)
            ids.push_back(hits.items[i]->i_id);
        return ids;
    }
    // Sorts the ids, for tests that care only about which instances were hit.
    static std::vector<int32_t> Ids(const CollisionHits& hits)
    {
        std::vector<int32_t> ids;
        for (int i = 0; i < hits.count; ++i)
            ids.push_back(hits.items[i]->i_id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    int32_t square = -1, wall = -1, block = -1, child = -1;
};

// The suffix On or Off in a failing test's name tells which of the two modes broke.
INSTANTIATE_TEST_SUITE_P(Tree, CollisionQueryTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

} // namespace

TEST_P(CollisionQueryTest, PointAndRectangleQueriesWithNotMeAndReorderedCorners)
{
    CInstance* a = At(block, 0, 0);
    // a covers 0 to 9 and b covers 5 to 14 on both axes, so the point (6, 6) lies in both and (2,
    // 2) only in a.
    CInstance* b = At(block, 5, 5);
    // Self stands on the point: not-me skips it and finds the next one there.
    EXPECT_EQ(Command_CollisionPoint(a, 6, 6, block, false, true, nullptr), b);
    EXPECT_EQ(Command_CollisionPoint(a, 2, 2, block, false, true, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionPoint(a, 2, 2, block, false, false, nullptr), a);
    EXPECT_EQ(Command_CollisionPoint(a, 2, 2, a->i_id, false, true, nullptr), nullptr) << "self's own id";

    // The same queries with the three kinds of target: an object, -3 for all instances, and a
    // single instance's id.
    for (int32_t target : {block, -3, b->i_id}) {
        SCOPED_TRACE(target);
        // The corners come in the wrong order here and in the right order on the next line. The
        // area from 12 to 40 reaches b, which ends at 14, but not a, which ends at 9.
        EXPECT_EQ(Command_CollisionRectangle(a, 40, 40, 12, 12, target, false, true, nullptr), b);
        EXPECT_EQ(Command_CollisionRectangle(a, 12, 12, 40, 40, target, false, true, nullptr), b);
        EXPECT_EQ(Command_CollisionLine(a, 30, 14, 12, 12, target, false, true, nullptr), b);
        // Starts at 15, one pixel past b's last one.
        EXPECT_EQ(Command_CollisionRectangle(a, 15, 15, 40, 40, target, false, true, nullptr), nullptr);
    }
    // The wall object exists but has no instances, unlike 12345, which names no object at all.
    EXPECT_EQ(Command_CollisionRectangle(a, 0, 0, 40, 40, wall, false, false, nullptr), nullptr) << "no wall there";
    EXPECT_EQ(Command_CollisionRectangle(a, 0, 0, 40, 40, 12345, false, false, nullptr), nullptr) << "no object";
    EXPECT_EQ(Command_CollisionRectangle(a, 0, 0, 40, 40, -7, false, false, nullptr), nullptr);

    // Only a covers (2, 2), so once it is marked the query has nothing left to find, even with
    // not-me off.
    a->i_marked = true;
    EXPECT_EQ(Command_CollisionPoint(b, 2, 2, -3, false, false, nullptr), nullptr) << "a marked instance";
}

TEST_P(CollisionQueryTest, PlaceQueriesListEveryMeetingInstanceAndPutSelfBack)
{
    CInstance* self = At(block, 100, 100);
    CInstance* w1 = At(wall, 0, 0);
    CInstance* w2 = At(wall, 8, 0);
    CInstance* kid = At(child, 4, 4);
    At(wall, 50, 50);
    w2->i_solid = true;

    CollisionHits hits;
    // Given a list to fill, the call returns null even though it has hits; they are in the list.
    // Self at (3, 3) covers 3 to 12 and so meets w1, w2 and kid, but not the wall at 50.
    EXPECT_EQ(Command_InstancePlace(self, 3, 3, -3, &hits), nullptr);
    EXPECT_EQ(Ids(hits), (std::vector<int32_t>{w1->i_id, w2->i_id, kid->i_id}));
    // The query tries self out at another place, so its own position has to be back afterwards.
    EXPECT_EQ(self->i_x, 100);
    EXPECT_EQ(self->i_y, 100);

    // Self is a block too but doesn't count, so the hit can only be kid, through its parent
    // object.
    EXPECT_TRUE(Command_PlaceMeeting(self, 3, 3, block)) << "the child object's instance counts";
    EXPECT_FALSE(Command_PlaceMeeting(self, 3, 3, child + 1)) << "no such object";
    EXPECT_FALSE(Command_PlaceMeeting(self, 100, 100, -3)) << "self is never its own hit";
    EXPECT_FALSE(Command_PlaceEmpty(self, 3, 3));
    EXPECT_FALSE(Command_PlaceFree(self, 3, 3)) << "w2 is solid";
    // At (-6, -6) self covers -6 to 3. That overlaps w1 and stops one pixel short of kid, which
    // starts at 4.
    EXPECT_TRUE(Command_PlaceFree(self, -6, -6)) << "only w1, which is not solid";
    EXPECT_FALSE(Command_PlaceEmpty(self, -6, -6));
    EXPECT_TRUE(Command_PlaceEmpty(self, 200, 200));

    // w2 was the only solid instance there. w1 and kid still overlap the place, but they don't
    // keep it from being free.
    Deactivate(w2);
    EXPECT_TRUE(Command_PlaceFree(self, 3, 3)) << "deactivated instances are not met";
}

TEST_P(CollisionQueryTest, CountsNearestAndFurthest)
{
    // (10, 0) and (0, 10) are both 10 away from the origin, so list order has to settle the
    // nearest and the furthest block.
    CInstance* first = At(block, 10, 0);
    CInstance* second = At(child, 0, 10);   // the same distance from the origin
    CInstance* far = At(wall, 100, 0);
    EXPECT_EQ(Command_InstanceNumber(block), 2) << "children count";
    EXPECT_EQ(Command_InstanceNumber(child), 1);
    EXPECT_EQ(Command_InstanceNumber(-3), 3);
    EXPECT_EQ(Command_InstanceNumber(far->i_id), 1);
    EXPECT_EQ(Command_InstanceNumber(-1), 0);
    EXPECT_EQ(Command_InstanceNearest(0, 0, block), first) << "the first of equals wins";
    EXPECT_EQ(Command_InstanceFurthest(0, 0, block), first);
    EXPECT_EQ(Command_InstanceFurthest(0, 0, -3), far);
    // Unlike the count above, which accepts an instance id, this search takes an id as matching
    // nothing.
    EXPECT_EQ(Command_InstanceNearest(0, 0, far->i_id), nullptr) << "ids are not searched";
    // A marked instance drops out of the count, which leaves only first.
    second->i_marked = true;
    EXPECT_EQ(Command_InstanceNumber(block), 1);
}

TEST_P(CollisionQueryTest, PositionMeetingUsesTheWholePixelInTheTree)
{
    const int32_t precise = NewSprite({0, 0, 19, 19}, 0, 0, 1, true);
    const int32_t object = NewObject(-1, precise);
    At(object, 0, 0);
    // The recorder is global, so it is cleared before its answer is set. That answer stands in for
    // the precise mask test.
    g_MaskCalls = {};
    g_MaskCalls.answer = true;
    EXPECT_TRUE(Collision_PositionMeeting(10.7f, 5.2f, object));
    // The list walk rounds the point for the mask; the tree hands it the pixel.
    EXPECT_EQ(g_MaskCalls.shape.left, GetParam() ? 10 : 11);
    // 5.2 gives 5 whether rounded or truncated, so only the x of 10.7 tells the two modes apart.
    EXPECT_EQ(g_MaskCalls.shape.top, 5);
    // The point is still inside the box, so this shows that the mask has the last word for a
    // precise sprite.
    g_MaskCalls.answer = false;
    EXPECT_FALSE(Collision_PositionMeeting(10.7f, 5.2f, -3));
    EXPECT_FALSE(Collision_PositionMeeting(10, 5, 999)) << "an unknown object";
}

// Where several instances meet a query, the tree answers the one the list walk meets first and
// fills a hit list in the walk's order: two walls and a block in a row, met by a segment (in
// either direction), a rectangle and a placement across all three.
TEST_P(CollisionQueryTest, SeveralHitsAnswerInListOrder)
{
    CInstance* w1 = At(wall, 0, 0);
    CInstance* w2 = At(wall, 20, 0);
    CInstance* b = At(block, 40, 0);
    CInstance* self = At(child, 200, 200);
    // Six times 10 makes self 60 wide, so at x = -5 it covers -5 to 54 and spans the whole row,
    // which ends at 49.
    self->SetImageScaleX(6.0f);
    // The order in which they were made. Self is left out: it stands far away at (200, 200), and a
    // placement never reports it.
    const std::vector<int32_t> all = {w1->i_id, w2->i_id, b->i_id};
    // Block isn't among the targets because w1, the expected answer, is a wall.
    for (int32_t target : {-3, wall}) {
        SCOPED_TRACE(target);
        CInstance* first = w1;
        EXPECT_EQ(Command_CollisionLine(nullptr, -5, 5, 55, 5, target, false, false, nullptr), first);
        // Coming from the right the segment reaches b first, yet the answer must still be w1: list
        // order decides, not distance along the line.
        EXPECT_EQ(Command_CollisionLine(nullptr, 55, 5, -5, 5, target, false, false, nullptr), first);
        EXPECT_EQ(Command_CollisionLine(nullptr, 25, 12, 5, 2, target, false, false, nullptr), first);
        EXPECT_EQ(Command_CollisionRectangle(nullptr, -5, 0, 55, 5, target, false, false, nullptr), first);
        // With no list passed, the same call returns the first hit itself.
        EXPECT_EQ(Command_InstancePlace(self, -5, 0, target, nullptr), first);
    }
    CollisionHits hits;
    Command_CollisionLine(nullptr, 55, 5, -5, 5, -3, false, false, &hits);
    EXPECT_EQ(InOrder(hits), all);
    // Emptied so that the next comparison sees only the next query's hits.
    hits.Clear();
    Command_CollisionRectangle(nullptr, -5, 0, 55, 5, -3, false, false, &hits);
    EXPECT_EQ(InOrder(hits), all);
    hits.Clear();
    Command_InstancePlace(self, -5, 0, -3, &hits);
    EXPECT_EQ(InOrder(hits), all);
    // A segment that passes between the walls' rows meets none of them.
    EXPECT_EQ(Command_CollisionLine(nullptr, -5, 10.5f, 55, 10.5f, -3, false, false, nullptr), nullptr);
}
