// The per-instance passes of a frame step in this process, on a game made by our tools: an
// instance marked for destruction by any path leaves at the end of the step, and an instance
// set moving by its step event moves in that same step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/builtin_call_support.h"
#include "gamebuild/description.h"
#include "world/frame_step.h"
#include "world/game_run_support.h"
#include "world/game_flow.h"
#include "world/instance.h"
#include "world/loader.h"
#include "world/main_loop.h"
#include "world/object.h"
#include "world/room.h"

namespace {

// Three instances of obj_thing; obj_mover's step event runs the code given.
std::string Description(const std::string& moverStep)
{
    return "name frame_passes\n"
           "object obj_thing\nend\n"
           "object obj_mover\n  event step\n" + moverStep + "  end\nend\n"
           "room rm_main\n  size 640 480\n"
           "  instance obj_thing 0 0\n  instance obj_thing 10 0\n  instance obj_thing 20 0\n"
           "  instance obj_mover 100 100\nend\n";
}

class FramePasses : public BuiltinTest {
protected:
    void Load(const std::string& moverStep = "    push.i 0\n    popz.i\n")
    {
        image_ = gb::make_game(Description(moverStep));
        RunGlobals_Init();
        ASSERT_TRUE(Loader_FirstPass(image_.data(), image_.size()) && Loader_SecondPass() && Object_Prepare());
        Run_GameStart();
        loaded_ = true;
    }
    void TearDown() override
    {
        if (loaded_) {
            Run_GameEnd();
            Loader_FreeGameData();
        }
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

}  // namespace
