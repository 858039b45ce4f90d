// Bounding boxes: the two rounding rules, mirrored and rotated sprites, instances without a
// sprite, and the rotated box.
#include <gtest/gtest.h>

#include "world/collision/bbox.h"
#include "world/instances/instance.h"
#include "world/instance_support.h"
#include "world/instances/object.h"
#include "world/gamefile/options.h"

using BBoxTest = WorldTest;

TEST_F(BBoxTest, BoxesFollowTheSpritePositionScaleAngleAndRoundingRule)
{
    struct Case {
        const char* what;
        bool truncation;
        float x, y, xscale, angle;
        BoundingBox want;
    };
    const Case cases[] = {
        {"rounded", false, 100.6f, 50.2f, 1, 0, {85, 34, 116, 65}},
        {"truncated", true, 100.6f, 50.2f, 1, 0, {84, 34, 115, 65}},
        {"mirrored: still 32 pixels", false, 100.6f, 50.2f, -1, 0, {85, 34, 116, 65}},
        {"doubled", false, 100, 50, 2, 0, {68, 34, 131, 65}},
        {"a quarter turn", false, 100, 50, 1, 90, {84, 34, 115, 65}},
    };
    const int32_t square = NewSprite({0, 0, 31, 31}, 16, 16);
    CInstance* i = NewInstance(NewObject(-1, square));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_GameOptions.switches = c.truncation ? option_bit::CollisionTree : 0;
        i->SetPosition(c.x, c.y);
        i->SetImageScaleX(c.xscale);
        i->SetImageAngle(c.angle);
        i->Compute_BoundingBox(false);
        EXPECT_EQ(i->i_bbox.left, c.want.left);
        EXPECT_EQ(i->i_bbox.top, c.want.top);
        EXPECT_EQ(i->i_bbox.right, c.want.right);
        EXPECT_EQ(i->i_bbox.bottom, c.want.bottom);
        EXPECT_FALSE(i->i_bboxdirty);
    }
    // The bounding-box switch turns rounding back on in collision-tree mode.
    g_GameOptions.switches = option_bit::CollisionTree | option_bit::BoundingBoxes;
    EXPECT_FALSE(BBox_TruncationMode());
}

TEST_F(BBoxTest, ARotatedRectangleTurnsItsBoxAndCorners)
{
    // A sprite 10 wide and 20 tall with its origin at the top left, turned a quarter turn
    // counter-clockwise: the box becomes 20 wide and 10 tall, above the position.
    const int32_t tall = NewSprite({0, 0, 9, 19}, 0, 0);
    CInstance* i = NewInstance(NewObject(-1, tall), 50, 50);
    i->SetImageAngle(90);
    i->Compute_BoundingBox(false);
    EXPECT_EQ(i->i_bbox.left, 50);
    EXPECT_EQ(i->i_bbox.top, 40);
    EXPECT_EQ(i->i_bbox.right, 69);
    EXPECT_EQ(i->i_bbox.bottom, 49);
    double corners[8];
    ASSERT_TRUE(i->GetRotatedBox(corners));
    const double want[8] = {50, 50, 50, 40, 70, 40, 70, 50};
    for (int k = 0; k < 8; ++k)
        EXPECT_DOUBLE_EQ(corners[k], want[k]) << "coordinate " << k;
}

TEST_F(BBoxTest, AnInstanceWithoutASpriteIsAPointTruncatedInEveryMode)
{
    CInstance* i = NewInstance(NewObject(), 10.9f, -3.7f);
    i->i_precise = true;
    i->Compute_BoundingBox(false);
    EXPECT_EQ(i->i_bbox.left, 10);
    EXPECT_EQ(i->i_bbox.right, 10);
    EXPECT_EQ(i->i_bbox.top, -3);
    EXPECT_EQ(i->i_bbox.bottom, -3);
    EXPECT_FALSE(i->i_precise);
    double corners[8];
    EXPECT_FALSE(i->GetRotatedBox(corners));
}
