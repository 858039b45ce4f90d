// The per-instance passes of a frame step in this process, on a game made by our tools: an
// instance marked for destruction by any path leaves at the end of the step, an animation end
// fires in the step its image index wraps, and an instance set moving by its step event moves
// in that same step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "world/run/sprite_link.h"
#include "assets/sprite_table.h"
#include "builtins/builtin_call_support.h"
#include "gamebuild/description.h"
#include "world/variables/builtin_globals.h"
#include "vm/variables/builtin_variables.h"
#include "world/run/frame_step.h"
#include "assets/game_file.h"
#include "world/game_run_support.h"
#include "world/run/game_flow.h"
#include "world/instances/instance.h"
#include "world/gamefile/loader.h"
#include "world/run/main_loop.h"
#include "world/instances/object.h"
#include "world/run/path_link.h"
#include "world/rooms/room.h"

namespace {

// x += 1, the handler of the animation ends.
const char* kCountEnd = "    push.v self.x\n    push.i 1\n    conv.i.v\n    add.v.v\n    pop.v.v self.x\n";

// Three instances of obj_thing; obj_mover sets itself moving in its step event; obj_anim counts
// its animation ends in x, obj_heir inherits that handler, obj_back animates backwards.
std::string Description()
{
    return std::string("name frame_passes\n"
                       "sprite spr_three\n  entries none none none\n  size 1 1\nend\n"
                       "object obj_thing\nend\n"
                       "object obj_mover\n  event step\n    push.i 2\n    pop.v.i self.hspeed\n  end\nend\n"
                       "object obj_anim\n  sprite spr_three\n  event other 7\n") + kCountEnd + "  end\nend\n"
           "object obj_heir\n  parent obj_anim\n  sprite spr_three\nend\n"
           "object obj_back\n  sprite spr_three\n  event create\n    push.i -1\n    pop.v.i self.image_speed\n  end\n"
           "  event other 7\n" + kCountEnd + "  end\nend\n"
           "room rm_main\n  size 640 480\n"
           "  instance obj_thing 0 0\n  instance obj_thing 10 0\n  instance obj_thing 20 0\n"
           "  instance obj_mover 100 100\n  instance obj_anim 0 50\n  instance obj_heir 0 60\n"
           "  instance obj_back 0 70\nend\n";
}

class FramePasses : public BuiltinTest {
protected:
    void Load()
    {
        image_ = gb::make_game(Description());
        ASSERT_TRUE(StartGame(image_, [] {
            Sprites_Install();
            Motion_Install();
        }));
        loaded_ = true;
    }
    void TearDown() override
    {
        EndGame();
        if (loaded_)
            Sprite_Free();   // the game's sprites are not the loader's to free
        BuiltinTest::TearDown();
    }
    // The room's active instances of the object, in list order.
    static std::vector<CInstance*> Instances(int32_t object)
    {
        std::vector<CInstance*> out;
        for (CInstance* i = g_CurrentRoom->activeHead; i != nullptr; i = i->i_next)
            if (i->i_objindex == object)
                out.push_back(i);
        return out;
    }

    ScratchHome home_;   // the game's save area goes below it
    std::vector<uint8_t> image_;
    bool loaded_ = false;
};

constexpr int32_t kThing = 0;
constexpr int32_t kMover = 1;
constexpr int32_t kAnim = 2;
constexpr int32_t kHeir = 3;
constexpr int32_t kBack = 4;

// Every way an instance comes to be marked ends with the instance gone after the step: the
// step's destroy pass skips its walk only while no mark was counted.
TEST_F(FramePasses, AnInstanceMarkedByEachPathLeavesAtTheStepsEnd)
{
    Load();
    const std::vector<CInstance*> things = Instances(kThing);
    ASSERT_EQ(things.size(), 3u);
    CInstance* victim = things[1];
    const int32_t id = victim->i_id;

    // A step with nothing marked keeps everything.
    DoAStep();
    EXPECT_EQ(Instances(kThing).size(), 3u);

    // instance_destroy() of the instance itself: its destroy event, then the mark.
    Call("instance_destroy", {}, victim);
    EXPECT_TRUE(victim->i_marked);
    DoAStep();
    EXPECT_EQ(Instance_Find(id), nullptr);
    EXPECT_EQ(Instances(kThing).size(), 2u);

    // instance_destroy(id, false): marked without the destroy event.
    CInstance* second = Instances(kThing)[0];
    const int32_t secondId = second->i_id;
    Call("instance_destroy", {R(secondId), R(0)}, Instances(kMover)[0]);
    DoAStep();
    EXPECT_EQ(Instance_Find(secondId), nullptr);
    EXPECT_EQ(Instances(kThing).size(), 1u);
}

// A saved game holding an instance destroyed in the same step brings it back marked: the
// loaded instance is counted and leaves at the end of the step that applied the load.
TEST_F(FramePasses, AMarkedInstanceLoadedFromASaveLeavesAtTheStepsEnd)
{
    Load();
    CInstance* victim = Instances(kThing)[2];
    const int32_t id = victim->i_id;
    const double buffer = Real("buffer_create", {R(1024), R(1), R(1)});
    Call("instance_destroy", {}, victim);
    Call("game_save_buffer", {R(buffer)});
    DoAStep();
    EXPECT_EQ(Instance_Find(id), nullptr);

    Call("buffer_seek", {R(buffer), R(0), R(0)});
    Call("game_load_buffer", {R(buffer)});
    DoAStep();
    EXPECT_EQ(Instance_Find(id), nullptr);
    EXPECT_EQ(Instances(kThing).size(), 2u);
    Call("buffer_delete", {R(buffer)});
}

// game_save_buffer writes as the buffer's own writes would: the bytes it skips to align keep
// what they held. A wrap buffer takes a save that fits before its end, which a load from the
// save's start reads back; one that would cross the end (which no load reads) is not written.
TEST_F(FramePasses, ASaveIntoABufferKeepsTheSkippedBytesAndNeverWrapsOverItsStart)
{
    Load();
    auto byteAt = [this](double buffer, int32_t at) {
        return Call("buffer_peek", {R(buffer), R(at), R(1)}).i32;   // a u8 reads as an int32
    };
    auto fill = [this](double buffer, int32_t size) {   // every byte (a typed fill aligns)
        for (int32_t at = 0; at < size; ++at)
            Call("buffer_poke", {R(buffer), R(at), R(1), R(0xAB)});
    };
    const double grow = Real("buffer_create", {R(64), R(1), R(8)});
    fill(grow, 64);
    Call("buffer_seek", {R(grow), R(0), R(1)});
    EXPECT_EQ(Real("game_save_buffer", {R(grow)}), 1);
    EXPECT_EQ(byteAt(grow, 1), 0xAB) << "a byte skipped to align";
    const int32_t length = int32_t(Real("buffer_tell", {R(grow)})) - 8;
    Call("buffer_delete", {R(grow)});

    const int32_t size = (length + 64) / 8 * 8;
    const double wrap = Real("buffer_create", {R(size), R(2), R(8)});
    fill(wrap, size);
    Call("buffer_seek", {R(wrap), R(0), R(size - 40)});
    EXPECT_EQ(Real("game_save_buffer", {R(wrap)}), 0);
    EXPECT_EQ(Real("buffer_tell", {R(wrap)}), size - 40);
    for (int32_t at : {0, 8, size - 40, size - 1})
        EXPECT_EQ(byteAt(wrap, at), 0xAB) << at;

    Call("buffer_seek", {R(wrap), R(0), R(8)});
    EXPECT_EQ(Real("game_save_buffer", {R(wrap)}), 1);
    EXPECT_EQ(Real("buffer_tell", {R(wrap)}), 8 + length);
    CInstance* victim = Instances(kThing)[0];
    const int32_t id = victim->i_id;
    Call("instance_destroy", {}, victim);
    DoAStep();
    EXPECT_EQ(Instance_Find(id), nullptr);
    Call("buffer_seek", {R(wrap), R(0), R(8)});
    EXPECT_EQ(Real("game_load_buffer", {R(wrap)}), 1);
    DoAStep();
    EXPECT_NE(Instance_Find(id), nullptr) << "the save is read back";
    Call("buffer_delete", {R(wrap)});
}

// An animation end fires in the step the image index passes the last frame (or goes below the
// first), for a handler of the object's own and an inherited one alike.
TEST_F(FramePasses, AnAnimationEndFiresInTheStepTheIndexWraps)
{
    Load();
    CInstance* anim = Instances(kAnim)[0];
    CInstance* heir = Instances(kHeir)[0];
    CInstance* back = Instances(kBack)[0];
    std::vector<float> ends[3];
    for (int step = 0; step < 6; ++step) {
        DoAStep();
        ends[0].push_back(anim->i_x);
        ends[1].push_back(heir->i_x);
        ends[2].push_back(back->i_x);
    }
    // Three frames at speed 1: the index reaches 3 in steps 3 and 6. Backwards: -1 in step 1
    // (on to 2), and again in step 4.
    EXPECT_EQ(ends[0], (std::vector<float>{0, 0, 1, 1, 1, 2}));
    EXPECT_EQ(ends[1], (std::vector<float>{0, 0, 1, 1, 1, 2}));
    EXPECT_EQ(ends[2], (std::vector<float>{1, 1, 1, 2, 2, 2}));
    EXPECT_FLOAT_EQ(back->i_imageindex, 0);

    // A still animation keeps its index, the sign of a zero following the addition.
    anim->i_imagespeed = 0;
    anim->i_imageindex = -0.0f;
    DoAStep();
    EXPECT_EQ(anim->i_imageindex, 0);
    EXPECT_FALSE(std::signbit(anim->i_imageindex));
    EXPECT_EQ(anim->i_x, 2) << "no end";
}

// An instance still at the step's start and set moving by its step event moves in that step;
// the previous position is the position's exact value, the sign of a zero included.
TEST_F(FramePasses, AnInstanceSetMovingByItsStepEventMovesInThatStep)
{
    Load();
    CInstance* mover = Instances(kMover)[0];
    CInstance* still = Instances(kThing)[0];
    still->i_x = -0.0f;
    DoAStep();
    EXPECT_FLOAT_EQ(mover->i_x, 102);
    EXPECT_FLOAT_EQ(mover->i_xprevious, 100);
    EXPECT_TRUE(std::signbit(still->i_xprevious));
    DoAStep();
    EXPECT_FLOAT_EQ(mover->i_x, 104);
    EXPECT_FLOAT_EQ(mover->i_xprevious, 102);
}

}  // namespace
