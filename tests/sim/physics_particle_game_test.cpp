// Physics particles in a played room: a box group falls onto a static box and rests on it
// with every particle kept and none below its top, data read into a buffer (flags 2 + 8: two
// f32 and a u32 per particle, the buffer position kept), joined groups freeing a slot that
// the next group takes, and the parameters read back in pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "game_script_support.h"
#include "physics_game_support.h"

namespace {

// Room code and the events of two objects run as one game; the checks below then read the lines it
// printed. The controller waits 150 steps, 2.5 seconds at speed 60, so the box group dropped at y
// 120 has settled before it is measured.
TEST(PhysicsParticleGame, AGroupRestsOnABoxAndItsDataReadBack)
{
    const std::string d = "object obj_floor\n" + PhysicsEvent("create", R"(
global.g = physics_fixture_create()
physics_fixture_set_box_shape(global.g, 100, 10)
physics_fixture_bind(global.g, -1)
)") + "end\nobject obj_ctrl\n" + PhysicsEvent("create", "global.n = 0\n") + PhysicsEvent("step end", R"(
inc global.n
if global.n == 150
global.before = physics_particle_count()
show "rested count" global.before
# Everything inside the floor goes: nothing may be there.
physics_particle_delete_region_box(160, 200, 100, 9.99)
show "inside floor" physics_particle_count()
show "centre y" physics_particle_group_get_centre_y(global.box)
game_end()
end
)") + "end\nroom rm\n  size 320 240\n  speed 60\n  physics 0 10 0.1\n  instance obj_floor 160 200\n"
        "  instance obj_ctrl 0 0\n  code\n" + GameScript(R"(
physics_particle_set_radius(2)
show "radius" physics_particle_get_radius()
global.b = buffer_create(64, 1, 1)
buffer_seek(global.b, 0, 4)
show "single" physics_particle_create(0, 50, 60, 0, 0, 255, 1, 3)
physics_particle_get_data_particle(0, global.b, 10)
show "tell" buffer_tell(global.b)
show "x" buffer_peek(global.b, 4, 8)
show "y" buffer_peek(global.b, 8, 8)
show "colour" buffer_peek(global.b, 12, 5)
show "after" buffer_peek(global.b, 16, 5)
show "bad buffer" physics_particle_get_data(999, 3)
physics_particle_delete(0)
physics_particle_group_begin(0, 0, 40, 40, 0, 0, 0, 0, 255, 1, 1, 0)
physics_particle_group_circle(6)
global.a = physics_particle_group_end()
physics_particle_group_begin(0, 0, 80, 40, 0, 0, 0, 0, 255, 1, 1, 0)
global.c = physics_particle_group_end()
show "slots" global.c
physics_particle_group_join(global.a, global.c)
show "joined count" physics_particle_group_count(global.c)
physics_particle_group_delete(global.a)
show "emptied" physics_particle_count()
physics_particle_group_begin(0, 0, 160, 120, 0, 0, 0, 0, 255, 1, 1, 0)
physics_particle_group_box(20, 20)
global.box = physics_particle_group_end()
show "box slot" global.box
show "made" physics_particle_count()
physics_particle_group_polygon()
physics_particle_group_add_point(0, 0)
physics_particle_group_add_point(10, 0)
show "two points" physics_particle_group_end()
)") + "  end\nend\n";
    const GameRun run = PlayPhysicsGame("phys_particles", d);
    ASSERT_EQ(run.status, 0) << run.output;
    // Takes the first number printed under a label. A label that was never printed gives NaN,
    // which fails every equality, near and ordering check below, so a missing line cannot pass.
    const auto one = [&](const char* label) {
        const std::vector<double> v = Numbers(run, label);
        return v.empty() ? NAN : v[0];
    };
    EXPECT_NEAR(one("radius"), 2, 1e-4);
    EXPECT_EQ(one("single"), 0);
    // The record was written from the seek position 4 without advancing it.
    EXPECT_EQ(one("tell"), 4);
    EXPECT_NEAR(one("x"), 50, 1e-3);
    EXPECT_NEAR(one("y"), 60, 1e-3);
    // The script's colour 255 holds red in its low byte, while the buffer's u32 holds it in bits
    // 16 to 23.
    EXPECT_EQ(one("colour"), double(0xFFFF0000u));   // alpha, red, green, blue
    // Two f32 and a u32 fill bytes 4 to 15, so the word at 16 must still be zero.
    EXPECT_EQ(one("after"), 0);
    EXPECT_EQ(one("bad buffer"), -1);
    EXPECT_NE(run.output.find("Illegal Buffer Index"), std::string::npos);
    // The second group took slot 1; joined into slot 0 it freed it; the box group takes it.
    EXPECT_EQ(one("slots"), 1);
    EXPECT_EQ(one("joined count"), 0);
    // The join moved the second group's particles into the first, so one delete removes both lots;
    // the single particle went earlier.
    EXPECT_EQ(one("emptied"), 0);
    // By now the join has freed slot 1 and the delete slot 0, and the lower free slot is handed
    // out.
    EXPECT_EQ(one("box slot"), 0);
    // Two points enclose no area, so no group is made.
    EXPECT_EQ(one("two points"), -1);
    const double made = one("made");
    // Radius 2 gives a lattice spacing of 0.75 x 2 x 2 = 3 pixels. Half extents of 20 hold about
    // 13 x 13 particles; a box only 20 wide would hold about 7 x 7 and fail.
    EXPECT_GT(made, 100);
    EXPECT_EQ(one("rested count"), made);
    // The region spans y 190.01 to 209.99, just inside the floor, so an unchanged count means no
    // particle sank in.
    EXPECT_EQ(one("inside floor"), made);
    // The floor's top is 200 - 10 = 190.
    EXPECT_LT(one("centre y"), 190);
    // A group that never fell would still be centred near 120.
    EXPECT_GT(one("centre y"), 160);
}

TEST(PhysicsParticleGame, WithoutAWorldEachCallReportsItsPrefix)
{
    // The room has no physics line, so no world exists when its code runs.
    const std::string d = "object obj_ctrl\nend\nroom rm\n  instance obj_ctrl 0 0\n  code\n" + GameScript(R"(
show "count" physics_particle_count()
show "data" physics_particle_get_data(0, 1)
show "draw" physics_particle_draw(1, 0, 0, 0)
game_end()
)") + "  end\nend\n";
    const GameRun run = PlayPhysicsGame("phys_particles_noworld", d);
    ASSERT_EQ(run.status, 0) << run.output;
    // Comparing whole vectors also requires that the label was printed exactly once.
    EXPECT_EQ(Numbers(run, "count"), std::vector<double>{-1});
    EXPECT_EQ(Numbers(run, "data"), std::vector<double>{-1});
    // Drawing answers 0 where the other two answer -1, yet it still reports.
    EXPECT_EQ(Numbers(run, "draw"), std::vector<double>{0});
    // The reported prefixes differ from the called names for data and draw, so they are matched
    // literally.
    for (const char* m : {"physics_particle_count() The current room does not have a physics world representation",
                          "physics_particle_data() The current room does not have a physics world representation",
                          "physics_particles_draw() The current room does not have a physics world representation"})
        EXPECT_NE(run.output.find(m), std::string::npos) << m;
}

}  // namespace
