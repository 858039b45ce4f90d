// Moving self by rule, through the real placement queries: snapping, wrapping, moving to and out
// of contact, simple and advanced bounces, and the motion built-ins that add their own rules
// (move_random, place_snapped, move_wrap with a margin, the distances, place_meeting's targets).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "builtins/registration.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "world/collision/collision_query.h"
#include "world/collision/collision_tree.h"
#include "world/instances/instance.h"
#include "world/instance_support.h"
#include "world/instances/iterator.h"
#include "world/instances/move_commands.h"
#include "world/rooms/room.h"

namespace {

// Places instances in a 640 by 480 room and moves them, either by calling the move commands
// directly or by looking up a built-in by name through Call. Results are read from the instance's
// position and speed, or from the number the built-in returns. Set-up installs the collision
// queries and fills the function table before any test runs. Instances stay in the room as
// obstacles until deleted, so the loops remove what a later case could run into.
class MoveTest : public WorldTest {
public:
    void SetUp() override
    {
        WorldTest::SetUp();
        Collision_Install();
        // Emptied first so that the built-ins are registered into a fresh table.
        Function_FreeTable();
        InitBSLFunctions();
        room_.width = 640;
        room_.height = 480;
        // The global will point into this fixture, so the old value is kept and put back before
        // the fixture goes away.
        saved_ = g_CurrentRoom;
        g_CurrentRoom = &room_;
        square = NewSprite({0, 0, 9, 9}, 0, 0);
        // An origin halfway along the long side makes the wall reach from y - 100 to y + 99; wide
        // does the same in x. Square covers x to x + 9 from its own position.
        tall = NewSprite({0, 0, 9, 199}, 0, 100);
        wide = NewSprite({0, 0, 199, 9}, 100, 0);
        object = NewObject();
    }
    void TearDown() override
    {
        g_CurrentRoom = saved_;
        Function_FreeTable();
        WorldTest::TearDown();
        Collision_ResetTree();
        Collision_DeleteTree();
    }
    // Every instance comes from one shared object, so sprite and solidity are set on the instance,
    // after creation.
    CInstance* At(float x, float y, int32_t sprite, bool solid)
    {
        CInstance* i = NewInstance(object, x, y);
        i->SetSpriteIndex(sprite);
        i->i_solid = solid;
        return i;
    }
    double Call(const char* name, CInstance* self, std::vector<double> values, CInstance* other = nullptr)
    {
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        BuiltinFn fn = nullptr;
        Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
        std::vector<ScriptValue> args(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            SetReal(args[i], values[i]);
        ScriptValue result;
        // The result starts as 0, which is what a caller gets if no function was found or the
        // built-in sets nothing.
        SetReal(result, 0);
        if (fn)
            fn(&result, self, other, int(args.size()), args.data());
        return result.real;
    }

    CRoom room_;
    CRoom* saved_ = nullptr;
    int32_t square = -1, tall = -1, wide = -1, object = -1;
};

TEST_F(MoveTest, SnapWrapAndAim)
{
    struct Snap {
        float x, hsnap, want;
    };
    // The nearest multiple wins: 23 goes to 16 and -9 to -16. A tie goes to the even multiple, so
    // 24 (1.5 steps) gives 32, while 8 (0.5) gives 0 and 40 (2.5) gives 32. A step of 0 leaves
    // that axis alone.
    for (const Snap& c : {Snap{23, 16, 16}, {24, 16, 32}, {8, 16, 0}, {40, 16, 32}, {23, 0, 23}, {-9, 16, -16}}) {
        CInstance* i = At(c.x, 5, -1, false);
        Command_MoveSnap(i, c.hsnap, 0);
        EXPECT_EQ(i->i_x, c.want) << c.x << " on " << c.hsnap;
        EXPECT_EQ(i->i_y, 5.0f);
    }
    struct Wrap {
        float x, hspeed, want;
    };
    // Wrapping needs the instance to be outside and still heading outwards: -3 moving left becomes
    // 637, but -3 moving right stays. At 700 with no speed nothing happens.
    for (const Wrap& c : {Wrap{-3, -1, 637}, {-3, 1, -3}, {640, 2, 0}, {639, 2, 639}, {700, 0, 700}}) {
        CInstance* i = At(c.x, 5, -1, false);
        i->SetHSpeed(c.hspeed);
        Command_MoveWrap(i, true, false);
        EXPECT_EQ(i->i_x, c.want) << c.x << " at " << c.hspeed;
    }
    CInstance* i = At(10, 10, -1, false);
    // The target is 3 across and 4 down, a distance of 5, so a speed of 10 splits into 6 and 8.
    Command_MoveTowardsPoint(i, 13, 14, 10);
    EXPECT_FLOAT_EQ(i->i_hspeed, 6);
    EXPECT_FLOAT_EQ(i->i_vspeed, 8);
    EXPECT_FLOAT_EQ(i->i_speed, 10);
}

TEST_F(MoveTest, ContactAndOutside)
{
    At(50, 0, tall, true);     // a solid wall from x 50 to 59
    At(-50, 0, tall, false);   // a wall from x -50 to -41 that is not solid
    struct Case {
        const char* what;
        void (*move)(CInstance*);
        float x, y, wantX, wantY;
    };
    // The square is 10 wide, so it touches the solid wall at 40, where its last column is 49, and
    // the other wall at -40, as that one ends at -41. Leaving the solid wall leftwards from 45
    // takes 5 steps to 40; a limit of 3 stops at 42, still inside.
    const Case cases[] = {
        {"contact to the right", [](CInstance* s) { Command_MoveContact(s, 0, 0, false); }, 0, 0, 40, 0},
        {"contact within 10", [](CInstance* s) { Command_MoveContact(s, 0, 10, false); }, 0, 0, 10, 0},
        {"contact from inside does nothing", [](CInstance* s) { Command_MoveContact(s, 0, 0, false); }, 45, 0, 45, 0},
        {"contact with solids passes other walls",
         [](CInstance* s) { Command_MoveContact(s, 180, 100, false); }, 0, 0, -100, 0},
        {"contact with all stops at any wall", [](CInstance* s) { Command_MoveContact(s, 180, 100, true); }, 0, 0,
         -40, 0},
        {"outside to the left", [](CInstance* s) { Command_MoveOutside(s, 180, 0, false); }, 45, 0, 40, 0},
        {"outside within 3", [](CInstance* s) { Command_MoveOutside(s, 180, 3, false); }, 45, 0, 42, 0},
        {"outside of all, up by at most 10", [](CInstance* s) { Command_MoveOutside(s, 90, 10, true); }, -45, 0,
         -45, -10},
        {"outside when already free", [](CInstance* s) { Command_MoveOutside(s, 90, 10, false); }, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CInstance* s = At(c.x, c.y, square, false);
        c.move(s);
        // The unit step of 180 degrees keeps a trace of sin 180 in y.
        EXPECT_NEAR(s->i_x, c.wantX, 1e-4) << c.what;
        EXPECT_NEAR(s->i_y, c.wantY, 1e-4) << c.what;
        // Removed so that the next mover does not meet it, above all in the cases that stop at any
        // instance.
        Delete(s);
    }
    // A maximum of 0 means up to 1,000 steps, not none.
    At(200, 0, wide, true);
    At(400, 0, wide, true);
    // The two wide blocks cover x 100 to 499 and y 0 to 9, so the way out upwards is 10 steps,
    // ending with the square's box at y -10 to -1.
    CInstance* deep = At(150, 0, square, false);
    Command_MoveOutside(deep, 90, 0, false);
    EXPECT_FLOAT_EQ(deep->i_y, -10.0f);
}

TEST_F(MoveTest, Bounces)
{
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> blocks;   // square solid blocks
        float x, y, h, v, wantH, wantV;
    };
    // Each axis is tried alone. Beside the wall only the sideways step hits, so only h flips. With
    // the single corner block either step alone is free and just the diagonal one hits, which
    // flips both.
    const Case cases[] = {
        {"wall on the right", {{50, 0}, {50, 10}, {50, 20}}, 38, 10, 3, 2, -3, 2},
        {"floor below", {{0, 50}, {10, 50}, {20, 50}}, 10, 38, 3, 3, 3, -3},
        {"a corner block ahead", {{50, 50}}, 38, 38, 3, 3, -3, -3},
        {"in a corner", {{50, 38}, {38, 50}, {50, 50}}, 38, 38, 3, 3, -3, -3},
        {"nothing in the way", {}, 38, 38, 3, 3, 3, 3},
    };
    for (const Case& c : cases) {
        std::vector<CInstance*> blocks;
        for (auto [bx, by] : c.blocks)
            blocks.push_back(At(bx, by, square, true));
        CInstance* s = At(c.x, c.y, square, false);
        s->SetHSpeed(c.h);
        s->SetVSpeed(c.v);
        Command_MoveBounce(s, false, false);
        EXPECT_FLOAT_EQ(s->i_hspeed, c.wantH) << c.what;
        EXPECT_FLOAT_EQ(s->i_vspeed, c.wantV) << c.what;
        Delete(s);
        for (CInstance* b : blocks)
            Delete(b);
    }

    // Stuck inside: back to the previous position first.
    CInstance* wall = At(50, 100, tall, true);
    CInstance* stuck = At(52, 100, square, false);
    // Creation sets the previous position to the start, which here is inside the wall, so a free
    // one is given by hand.
    stuck->i_xprevious = 30;
    stuck->i_yprevious = 100;
    stuck->SetHSpeed(3);
    Command_MoveBounce(stuck, false, false);
    EXPECT_EQ(stuck->i_x, 30.0f);
    EXPECT_FLOAT_EQ(stuck->i_hspeed, 3) << "free ahead from where it was";

    // Advanced: off a tall wall the direction mirrors about the wall's normal.
    for (float direction : {0.0f, 30.0f, 330.0f}) {
        // The box ends at 48 and the wall starts at 50, so a step of 4 in any of the three
        // directions runs into it.
        CInstance* s = At(39, 100, square, false);
        s->SetSpeed(4);
        s->SetDirection(direction);
        Command_MoveBounce(s, true, false);
        // Against an upright wall the angle becomes 180 minus the direction; 540 keeps it positive
        // before the remainder. So 0 gives 180, 30 gives 150 and 330 gives 210.
        EXPECT_NEAR(s->i_direction, std::fmod(540.0f - direction, 360.0f), 1e-3) << direction;
        Delete(s);
    }
    CInstance* open = At(300, 300, square, false);
    open->SetSpeed(4);
    open->SetDirection(37);
    Command_MoveBounce(open, true, false);
    EXPECT_FLOAT_EQ(open->i_direction, 37) << "nothing in the way changes nothing";
    Delete(wall);
}

TEST_F(MoveTest, MotionBuiltinsWithTheirOwnRules)
{
    // An offset of 0.0004 from the grid still counts as snapped, while 0.01 does not. A step of 0
    // skips that axis, which is why y 7 does not matter here.
    CInstance* s = At(32.0004f, 7, square, false);
    EXPECT_EQ(Call("place_snapped", s, {16, 0}), 1);
    s->SetPosition(32.01f, 7);
    EXPECT_EQ(Call("place_snapped", s, {16, 0}), 0);
    EXPECT_EQ(Call("place_snapped", s, {0, 7}), 1);

    struct Wrap {
        float x, margin, want;
    };
    // The jump is the room's width plus twice the margin: -11 with margin 10 becomes -11 + 660 =
    // 649, while -5 is still within the margin. Unlike Command_MoveWrap above, no speed is needed.
    for (const Wrap& c : {Wrap{-1, 0, 639}, {641, 0, 1}, {-5, 10, -5}, {-11, 10, 649}, {320, 0, 320}}) {
        s->SetPosition(c.x, 7);
        Call("move_wrap", s, {1, 0, c.margin});
        EXPECT_FLOAT_EQ(s->i_x, c.want) << c.x << " margin " << c.margin;
    }

    s->SetPosition(100, 100);   // box 100..109
    EXPECT_EQ(Call("distance_to_point", s, {105, 105}), 0);
    // The box ends at 109, so the point is 3 across and 4 down from its corner, a distance of 5.
    EXPECT_DOUBLE_EQ(Call("distance_to_point", s, {112, 113}), 5);
    CInstance* far = At(130, 100, square, false);
    // From right edge 109 to left edge 130. The caller belongs to the same object but is passed
    // over, or the answer would be 0.
    EXPECT_FLOAT_EQ(float(Call("distance_to_object", s, {double(object)})), 21) << "the nearest other box";
    EXPECT_EQ(Call("distance_to_object", s, {double(kTargetNoone)}), 1000000);
    // A marked instance is skipped, which leaves nothing to measure to and gives the same 1000000
    // as no target.
    far->i_marked = true;
    EXPECT_EQ(Call("distance_to_object", s, {double(object)}), 1000000);
    far->i_marked = false;

    // The test is made as if s stood at x 125, where its box 125 to 134 overlaps 130 to 139; at
    // its real place it would not.
    EXPECT_EQ(Call("place_meeting", s, {125, 100, double(far->i_id)}), 1);
    EXPECT_EQ(Call("place_meeting", s, {125, 100, double(kTargetOther)}, far), 1);
    EXPECT_EQ(Call("place_meeting", s, {125, 100, double(kTargetNoone)}), 0);
    EXPECT_EQ(Call("place_meeting", s, {100, 100, double(kTargetSelf)}), 0) << "self never meets itself";

    // A room whose free places are all taken: move_random gives up where it was.
    far->i_solid = true;
    far->SetSpriteIndex(NewSprite({0, 0, 999, 999}, 500, 500));
    s->SetPosition(3, 4);
    Call("move_random", s, {0, 0});
    EXPECT_EQ(s->i_x, 3.0f);
    EXPECT_EQ(s->i_y, 4.0f);
    // With the room free it lands on the grid, its box inside the room; a box as wide as the
    // room has a range of 0 and takes its start.
    Delete(far);
    // The places are random, so the rules are checked over 20 draws rather than against one
    // expected position.
    for (int k = 0; k < 20; ++k) {
        Call("move_random", s, {16, 8});
        EXPECT_EQ(std::fmod(s->i_x, 16.0f), 0.0f);
        EXPECT_EQ(std::fmod(s->i_y, 8.0f), 0.0f);
        EXPECT_GE(s->i_x, 0);
        EXPECT_LE(s->i_x + 9, 640);
    }
    // This box is 640 wide, so x 0 is the only place where it fits the room.
    s->SetSpriteIndex(NewSprite({0, 0, 639, 9}, 0, 0));
    Call("move_random", s, {0, 0});
    EXPECT_EQ(s->i_x, 0.0f);
}

}  // namespace
