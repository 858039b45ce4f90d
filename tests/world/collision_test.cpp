// Collision tests of instances: box edges, points, rectangles, ellipses, segments, marked
// instances, rotated sprites and what the per-pixel tests are handed.
#include <gtest/gtest.h>

#include "world/collision/bbox.h"
#include "world/instances/instance.h"
#include "world/instance_support.h"
#include "world/instances/object.h"

namespace {

// Puts instances at chosen places and checks the answers of their collision methods against
// results worked out by hand. Most tests share the fixture's plain 10 x 10 square, whose box at
// the origin covers pixels 0 to 9 both ways. The rotated and precise tests make sprites of their
// own, and g_MaskCalls shows whether a per-pixel test was reached and what it was given.
class CollisionTest : public WorldTest {
public:
    void SetUp() override
    {
        WorldTest::SetUp();
        square = NewSprite({0, 0, 9, 9}, 0, 0);
        object = NewObject(-1, square);
    }

    // An instance of the 10 x 10 square sprite at (x, y).
    CInstance* At(float x, float y) { return NewInstance(object, x, y); }

    int32_t square = -1, object = -1;
};

} // namespace

TEST_F(CollisionTest, BoxesThatTouchDoNotCollideBoxesSharingAPixelDo)
{
    CInstance* a = At(0, 0);
    struct Case {
        float x, y;
        bool hit;
    };
    // At x = 9 the second box covers 9 to 18 and shares column 9 with the first; at x = 10 it
    // covers 10 to 19 and shares nothing. At (-9, -9) the two share the single pixel (0, 0).
    for (Case c : {Case{10, 0, false}, Case{9, 0, true}, Case{0, 10, false}, Case{-10, -10, false}, Case{-9, -9, true}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        CInstance* b = At(c.x, c.y);
        EXPECT_EQ(a->Collision_Instance(b, true), c.hit);
        EXPECT_EQ(b->Collision_Instance(a, true), c.hit);
        Delete(b);
    }
    // An instance does not collide with itself, though its box overlaps itself completely.
    EXPECT_FALSE(a->Collision_Instance(a, false));
}

TEST_F(CollisionTest, PointsRectanglesEllipsesAndSegmentsAgainstTheBox)
{
    CInstance* a = At(0, 0);   // the box 0..9 x 0..9
    // Points are compared without rounding: rounded, 9.99 would become 10 and miss, and -0.01
    // would become 0 and hit.
    EXPECT_FALSE(a->Collision_Point(10, 5, false)) << "right + 1";
    EXPECT_TRUE(a->Collision_Point(9.99f, 5, false));
    EXPECT_FALSE(a->Collision_Point(-0.01f, 5, false));

    EXPECT_TRUE(a->Collision_Rectangle(20, 20, 9, 9, false)) << "either corner order";
    EXPECT_FALSE(a->Collision_Rectangle(10, 0, 20, 9, false));

    // The rectangle around the ellipse reaches the box's corner, the ellipse does not.
    EXPECT_TRUE(a->Collision_Rectangle(9, 9, 30, 30, false));
    // The centre is 19.5 and the radius 10.5, so the box's corner (9, 9) lies a full radius away
    // on both axes, outside the curve.
    EXPECT_FALSE(a->Collision_Ellipse(9, 9, 30, 30, false));
    EXPECT_TRUE(a->Collision_Ellipse(5, 5, 30, 30, false)) << "a corner of the box lies inside";
    // The centre is (5, 34) with radii 3 and 26. No corner of the box is inside, but the ellipse's
    // top point (5, 8) is, so testing corners alone would miss it.
    EXPECT_TRUE(a->Collision_Ellipse(2, 8, 8, 60, false)) << "its centre lies within the box's columns";
    // Bounds that round to one column, or whose radius halves to 0, are the rectangle's case
    // (no division by a zero radius).
    EXPECT_TRUE(a->Collision_Ellipse(9.1f, 5, 9.4f, 30, false));
    // The bounds round to 9 and 10, and the box still owns column 9. In the next case they round
    // to 10 and 11, both past its right edge.
    EXPECT_TRUE(a->Collision_Ellipse(9.4f, 5, 10.4f, 30, false));
    EXPECT_FALSE(a->Collision_Ellipse(10.4f, 5, 11.4f, 30, false));

    // Both ends lie outside the box, so the hit must come from the crossing between them.
    EXPECT_TRUE(a->Collision_Line(-5, 5, 20, 5, false));
    EXPECT_TRUE(a->Collision_Line(20, 5, -5, 5, false)) << "either direction";
    EXPECT_FALSE(a->Collision_Line(-5, 10, 20, 10, false)) << "the row below the box";
    EXPECT_FALSE(a->Collision_Line(12, -5, 12, 20, false));
}

TEST_F(CollisionTest, AMarkedInstanceCollidesWithNothing)
{
    // The shapes below would all meet the boxes of a or b, so only the mark can explain the
    // misses.
    CInstance* a = At(0, 0);
    CInstance* b = At(5, 5);
    a->i_marked = true;
    EXPECT_FALSE(a->Collision_Point(5, 5, false));
    EXPECT_FALSE(a->Collision_Rectangle(0, 0, 9, 9, false));
    EXPECT_FALSE(a->Collision_Ellipse(0, 0, 9, 9, false));
    EXPECT_FALSE(a->Collision_Line(0, 5, 9, 5, false));
    EXPECT_FALSE(a->Collision_Instance(b, false));
    EXPECT_FALSE(b->Collision_Instance(a, false)) << "as the other instance too";
}

TEST_F(CollisionTest, RotatedRectanglesTestTheirTurnedShape)
{
    // Two squares turned 45 degrees about their centres: their boxes overlap in one corner,
    // the diamonds themselves are apart.
    const int32_t rotated = NewSprite({0, 0, 9, 9}, 5, 5, 1, false, true);
    const int32_t o = NewObject(-1, rotated);
    CInstance* a = NewInstance(o, 0, 0);
    CInstance* b = NewInstance(o, 13, 13);
    a->SetImageAngle(45);
    b->SetImageAngle(45);
    // The check below reads i_bbox directly, so the boxes must be computed after the turn.
    a->Compute_BoundingBox(false);
    b->Compute_BoundingBox(false);
    // Each diamond reaches about 7.07 from its centre: a's box ends near 7 and b's starts near 6.
    // Both centres lie on the diagonal, so the same holds for the rows.
    ASSERT_GE(a->i_bbox.right, b->i_bbox.left);
    EXPECT_FALSE(a->Collision_Instance(b, false));
    // The facing edges lie about where x + y is 7.07 for a and 12 - 7.07 = 4.93 for b, so now they
    // overlap. With b at (13, 13) its edge was at 18.93.
    b->SetPosition(6, 6);
    EXPECT_TRUE(a->Collision_Instance(b, false));

    // A segment through the box's corner but past the diamond.
    EXPECT_FALSE(a->Collision_Line(3, 7, 7, 3, false));
    EXPECT_TRUE(a->Collision_Line(-7, 0, 7, 0, false));
    EXPECT_EQ(g_MaskCalls.count, 0) << "rotated is not precise";
}

TEST_F(CollisionTest, PreciseSpritesHandTheirPlacementToTheMaskTests)
{
    const int32_t precise = NewSprite({0, 0, 9, 9}, 0, 0, 3, true);
    const int32_t o = NewObject(-1, precise);
    CInstance* a = NewInstance(o, 10.6f, 20.4f);
    a->i_imageindex = 2.9f;
    a->SetImageScaleY(2);
    // With the mask test answering no, a hit can only come from the box alone.
    g_MaskCalls.answer = false;

    EXPECT_TRUE(a->Collision_Point(12.4f, 25.5f, false)) << "not precise: the box answers";
    EXPECT_EQ(g_MaskCalls.count, 0);
    EXPECT_FALSE(a->Collision_Point(12.4f, 25.5f, true));
    ASSERT_EQ(g_MaskCalls.count, 1);
    // The image index 2.9 is cut to frame 2, while the position is rounded: 10.6 to 11 and 20.4 to
    // 20.
    EXPECT_EQ(g_MaskCalls.placement.frame, 2);
    EXPECT_EQ(g_MaskCalls.placement.x, 11);
    EXPECT_EQ(g_MaskCalls.placement.y, 20);
    EXPECT_FLOAT_EQ(g_MaskCalls.placement.yscale, 2);
    EXPECT_EQ(g_MaskCalls.placement.box.left, a->i_bbox.left);
    EXPECT_EQ(g_MaskCalls.shape.left, 12);
    EXPECT_EQ(g_MaskCalls.shape.top, 26) << "25.5 rounds to the even 26";

    // The corners are given in reverse and reach the mask test in order and rounded: 11.4 to 11 on
    // the left, 21.6 to 22 at the top.
    EXPECT_FALSE(a->Collision_Rectangle(30, 40, 11.4f, 21.6f, true));
    EXPECT_EQ(g_MaskCalls.shape.left, 11);
    EXPECT_EQ(g_MaskCalls.shape.top, 22);
    EXPECT_EQ(g_MaskCalls.shape.right, 30);

    CInstance* b = NewInstance(o, 15, 25);
    g_MaskCalls.answer = true;
    EXPECT_TRUE(a->Collision_Instance(b, true));
    EXPECT_EQ(g_MaskCalls.otherPlacement.x, 15);
    // The three calls are the precise point, rectangle and instance tests above. The count is read
    // after the collision call, because && evaluates its left side first.
    EXPECT_TRUE(a->Collision_Instance(b, false) && g_MaskCalls.count == 3) << "not precise: no mask test";
}
