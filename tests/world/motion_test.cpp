// Instance motion: the coupling of speed and direction with its snapping, motion_add, friction
// and gravity, and following a path with each end action, orientation and scale.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/path.h"
#include "sim/path_table.h"
#include "world/instances/instance.h"
#include "world/instance_support.h"

namespace {

// The path table is set up after the world and freed before it, so paths exist only while the
// world does.
class MotionTest : public WorldTest {
public:
    void SetUp() override
    {
        WorldTest::SetUp();
        Path_Init();
    }
    void TearDown() override
    {
        Path_Free();
        WorldTest::TearDown();
    }
    // Each call makes a new object too, so no two instances of a test share one.
    CInstance* Instance(float x = 0, float y = 0) { return NewInstance(NewObject(), x, y); }
    // A straight open path from (0, 0) to (100, 0), length 100.
    int32_t Line()
    {
        // The third argument of AddPoint is the point's speed in percent; 100 leaves the
        // instance's path speed as given, so a speed of 2 covers 2/100 = 0.02 of this line in a
        // step.
        const int32_t p = Path_Add();
        CPath* path = Path_Get(p);
        path->SetClosed(false);
        path->AddPoint(0, 0, 100);
        path->AddPoint(100, 0, 100);
        return p;
    }
};

TEST_F(MotionTest, ComponentsAndDirectionFollowEachOtherWithSnapping)
{
    struct FromHV {
        float h, v, direction, speed;
    };
    // The y axis points down, so a negative vspeed means upwards: (3, -3) is direction 45 with
    // speed sqrt(18) = 4.2426, and (-2, 2) is 225 with sqrt(8) = 2.8284. No movement at all gives
    // direction 0.
    const FromHV fromHV[] = {
        {3, -3, 45, 4.2426405f}, {0, 2, 270, 2}, {-1, 0, 180, 1}, {1, 0, 0, 1},
        {0, 0, 0, 0}, {0, -0.5f, 90, 0.5f}, {-2, 2, 225, 2.828427f},
    };
    for (const FromHV& c : fromHV) {
        CInstance* i = Instance();
        i->SetHSpeed(c.h);
        i->SetVSpeed(c.v);
        i->UpdateSpeedFromHV();
        EXPECT_FLOAT_EQ(i->i_direction, c.direction) << c.h << ", " << c.v;
        EXPECT_FLOAT_EQ(i->i_speed, c.speed) << c.h << ", " << c.v;
    }
    struct FromSpeed {
        float direction, speed, h, v, stored;
    };
    // The stored direction is brought into 0 up to but not including 360: -90 becomes 270, and
    // both 360 and 720 become 0.
    const FromSpeed fromSpeed[] = {
        {90, 2, 0, -2, 90}, {180, 3, -3, 0, 180}, {270, 1, 0, 1, 270}, {-90, 1, 0, 1, 270},
        {720, 5, 5, 0, 0}, {360, 1, 1, 0, 0}, {45, 1, 0.70710677f, -0.70710677f, 45},
    };
    for (const FromSpeed& c : fromSpeed) {
        CInstance* i = Instance();
        i->SetSpeed(c.speed);
        // Set after the speed, so this call has to derive the components from a speed already
        // held; the friction cases below use the opposite order.
        i->SetDirection(c.direction);
        EXPECT_EQ(i->i_direction, c.stored) << c.direction;
        // Exact: the tiny products of cos 90 and sin 180 snap to whole numbers.
        if (c.h == std::nearbyint(c.h))
            EXPECT_EQ(i->i_hspeed, c.h) << c.direction;
        else
            EXPECT_FLOAT_EQ(i->i_hspeed, c.h) << c.direction;
        EXPECT_FLOAT_EQ(i->i_vspeed, c.v) << c.direction;
    }
}

TEST_F(MotionTest, MotionAddFrictionAndGravity)
{
    struct Case {
        const char* what;
        float direction, speed, friction, gravity, gravityDirection;
        float h, v, wantSpeed, wantDirection;
    };
    // Friction moves the speed towards 0 and halts there: 0.3 less 0.5 gives 0, not -0.2, and -2
    // becomes -1.5. The mixed row fixes the order: 3 - 1 = 2 across and 0.5 down give sqrt(4.25) =
    // 2.0616, whereas gravity first would give about 2.04.
    const Case cases[] = {
        {"friction stops a slow instance", 0, 0.3f, 0.5f, 0, 270, 0, 0, 0, 0},
        {"friction on a negative speed", 0, -2, 0.5f, 0, 270, -1.5f, 0, -1.5f, 0},
        {"friction slows", 90, 3, 1, 0, 270, 0, -2, 2, 90},
        {"gravity pulls a resting instance down", 0, 0, 0, 1, 270, 0, 1, 1, 270},
        {"friction first, then gravity", 0, 3, 1, 0.5f, 270, 2, 0.5f, 2.0615528f, 345.96375f},
        {"gravity to the left", 90, 0, 0, 2, 180, -2, 0, 2, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstance* i = Instance();
        i->SetDirection(c.direction);
        i->SetSpeed(c.speed);
        i->i_friction = c.friction;
        i->i_gravity = c.gravity;
        i->i_gravitydir = c.gravityDirection;
        i->ApplyFrictionGravity();
        // Gravity adds its components unsnapped: cos 270 leaves a trace in hspeed.
        EXPECT_NEAR(i->i_hspeed, c.h, 1e-6);
        EXPECT_NEAR(i->i_vspeed, c.v, 1e-6);
        EXPECT_FLOAT_EQ(i->i_speed, c.wantSpeed);
        EXPECT_FLOAT_EQ(i->i_direction, c.wantDirection);
    }
    CInstance* i = Instance();
    i->SetHSpeed(3);
    // A 3-4-5 triangle: 4 upwards on top of 3 to the right must give exactly 5.
    i->AddMotion(90, 4);
    EXPECT_FLOAT_EQ(i->i_hspeed, 3.0f);
    EXPECT_EQ(i->i_vspeed, -4.0f);
    EXPECT_EQ(i->i_speed, 5.0f) << "snapped";
    // The opposite push cancels the vertical part. A tiny rest may stay in vspeed, yet the
    // direction must come out as exactly 0.
    i->AddMotion(270, 4);
    EXPECT_NEAR(i->i_vspeed, 0.0f, 1e-6);
    EXPECT_EQ(i->i_direction, 0.0f);
}

TEST_F(MotionTest, StartingAPath)
{
    const int32_t p = Line();
    CInstance* i = Instance(10, 20);
    // With false as the fifth argument the instance jumps to the path's own coordinates, here its
    // far end (100, 0), leaving (10, 20).
    i->StartPath(p, -4, 1, 0, false, 0);
    EXPECT_EQ(i->i_pathindex, p);
    EXPECT_EQ(i->i_pathposition, 1.0f) << "a negative speed starts at the end";
    EXPECT_EQ(i->i_x, 100.0f);
    EXPECT_EQ(i->i_y, 0.0f);
    EXPECT_EQ(i->i_pathxstart, 0.0f) << "the origin stays the path's start";

    CInstance* r = Instance(10, 20);
    // With true the path is laid from where the instance stands, so its origin becomes (10, 20)
    // and the instance does not jump.
    r->StartPath(p, 2, 1, 0, true, 3);
    EXPECT_EQ(r->i_x, 10.0f);
    EXPECT_EQ(r->i_pathxstart, 10.0f);
    EXPECT_EQ(r->i_pathystart, 20.0f);
    EXPECT_EQ(r->i_pathend, 3);

    struct Refused {
        const char* what;
        int32_t path;
        float scale;
    };
    // Without points the path has length 0, which leaves nothing to divide a step by.
    const int32_t empty = Path_Add();
    const Refused refused[] = {{"a missing path", 99, 1}, {"a path of no length", empty, 1},
                               {"a negative scale", p, -1}, {"path_end", -1, 1}};
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        CInstance* j = Instance(5, 5);
        // A valid path is started first, so a refused start is seen to end the path already
        // running and not merely to leave a new instance's -1 alone.
        j->StartPath(p, 1, 1, 0, true, 0);
        j->StartPath(c.path, 3, c.scale, 0, false, 0);
        EXPECT_EQ(j->i_pathindex, -1);
        EXPECT_EQ(j->i_x, 5.0f) << "the instance stays where it is";
        EXPECT_FALSE(j->AdvancePath());
    }
}

TEST_F(MotionTest, EndActionsAtTheEndOfAPath)
{
    const int32_t p = Line();
    struct Case {
        const char* what;
        int32_t endAction;
        float startPosition, speed;
        float position, pathSpeed;
        int32_t index;          // -1: the path ended
        float x;                // the instance's x afterwards (origin 10)
        bool ended;
    };
    // A step is 0.02, so 0.99 goes to 1.01. Stopping clamps that to 1 (x 10 + 100 = 110) and keeps
    // the path speed; restarting wraps to 0.01 (x 11); continuing wraps too but moves the origin
    // to 110 (x 111). Reversing mirrors the overshoot and flips the speed's sign: 1.0 goes to
    // 1.02, then 0.98.
    const Case cases[] = {
        {"stop going forwards", 0, 0.99f, 2, 1.0f, 2, -1, 110, true},
        {"stop going backwards", 0, 0.01f, -2, 0.0f, -2, -1, 10, true},
        {"restart", 1, 0.99f, 2, 0.01f, 2, 0, 11, true},
        {"restart backwards", 1, 0.01f, -2, 0.99f, -2, 0, 109, true},
        {"continue shifts the origin by the path's span", 2, 0.99f, 2, 0.01f, 2, 0, 111, true},
        {"reverse at 1.02 turns into 0.98", 3, 1.0f, 2, 0.98f, -2, 0, 108, true},
        {"reverse at the start", 3, 0.01f, -2, 0.01f, 2, 0, 11, true},
        {"an unknown action stops", 7, 0.99f, 2, 1.0f, 2, -1, 110, true},
        {"a still path at its start does not end", 0, 0.0f, 0, 0.0f, 0, 0, 10, false},
        {"along the way", 0, 0.5f, 2, 0.52f, 2, 0, 62, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstance* i = Instance(10, 0);
        i->StartPath(p, c.speed, 1, 0, true, c.endAction);
        // Written after StartPath, which sets the position itself: 0 or 1 by the sign of the
        // speed.
        i->i_pathposition = c.startPosition;
        const bool ended = i->AdvancePath();
        EXPECT_EQ(ended, c.ended);
        EXPECT_NEAR(i->i_pathposition, c.position, 1e-5);
        EXPECT_EQ(i->i_pathspeed, c.pathSpeed);
        // Only the sign of the index column counts; 0 stands for whichever index Line returned.
        EXPECT_EQ(i->i_pathindex, c.index < 0 ? -1 : p);
        EXPECT_NEAR(i->i_x, c.x, 1e-3);
        EXPECT_EQ(i->i_speed, 0.0f) << "the step moves by position, not by speed";
    }
}

TEST_F(MotionTest, OrientationScaleAndSpeedFactors)
{
    const int32_t p = Line();
    CInstance* i = Instance(50, 50);
    i->StartPath(p, 25, 2, 90, true, 0);
    i->AdvancePath();
    // Position 0.125: 12.5 pixels along, scaled by 2 and turned to point up.
    EXPECT_NEAR(i->i_pathposition, 0.125, 1e-6);
    EXPECT_NEAR(i->i_x, 50, 1e-4);
    EXPECT_NEAR(i->i_y, 25, 1e-4);
    EXPECT_NEAR(i->i_direction, 90, 1e-3) << "the instance keeps the direction of the step";

    // A point speed of 50 percent halves the step.
    Path_Get(p)->ChangePoint(0, 0, 0, 50);
    // The change is made to the shared path, so the instances below follow it as well. At position
    // 0 the first point's 50 percent applies: 10 * 0.5 / 100 = 0.05.
    CInstance* slow = Instance(0, 0);
    slow->StartPath(p, 10, 1, 0, true, 0);
    slow->AdvancePath();
    EXPECT_NEAR(slow->i_pathposition, 0.05, 1e-6);

    // A scale of 0 leaves the position where it is: nothing infinite or NaN comes in.
    CInstance* flat = Instance(7, 7);
    // Unlike a negative scale, 0 is accepted by StartPath, so AdvancePath has to cope with a
    // scaled length of 0. Every point then falls on the origin, hence x stays 7 even at position
    // 0.5.
    flat->StartPath(p, 10, 0, 0, true, 0);
    flat->i_pathposition = 0.5f;
    EXPECT_FALSE(flat->AdvancePath());
    EXPECT_EQ(flat->i_pathposition, 0.5f);
    EXPECT_TRUE(std::isfinite(flat->i_x) && std::isfinite(flat->i_y));
    EXPECT_EQ(flat->i_x, 7.0f);

    CInstance* wild = Instance(7, 7);
    // An infinite speed would give an infinite position; the step must drop it and keep 0.5.
    wild->StartPath(p, INFINITY, 1, 0, true, 0);
    wild->i_pathposition = 0.5f;
    wild->AdvancePath();
    EXPECT_EQ(wild->i_pathposition, 0.5f);
    EXPECT_TRUE(std::isfinite(wild->i_x));
}

}  // namespace
