// Objects with physics settings in the game file: every instance of them gets its body when
// it is made in a physics room (its fixture from the object's shape points and material),
// and a box object falls onto a static ground object it has a collision event with.
#include <gtest/gtest.h>

#include "physics_game_support.h"

namespace {

TEST(PhysicsObjectGame, ObjectBodiesComeFromTheGameFile)
{
    const std::string d = R"(sprite spr_block
  entries none
  size 10 10
end
object obj_box
  sprite spr_block
  physics 1
  physics_point -5 -5
  physics_point 5 -5
  physics_point 5 5
  physics_point -5 5
  physics_density 1
  physics_restitution 0
  physics_damping 0 0
)" + PhysicsEvent("collision obj_ground", "inc global.hits\n") +
                          PhysicsEvent("step end", R"(
inc global.n
show "dynamic" self.phy_dynamic
show "y" self.y
if global.n == 150
game_end()
end
)") + R"(end
object obj_ground
  sprite spr_block
  physics 1
  physics_point -100 -10
  physics_point 100 -10
  physics_point 100 10
  physics_point -100 10
  physics_density 0
)" + PhysicsEvent("create", "global.n = 0\nglobal.hits = 0\n") +
                          "end\nroom rm\n  size 320 240\n  speed 60\n  physics 0 10 0.1\n  instance obj_ground 160 200\n"
                          "  instance obj_box 160 100\nend\n";
    const GameRun run = PlayPhysicsGame("phys_objects", d);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<double> y = Numbers(run, "y");
    ASSERT_EQ(y.size(), 150u) << run.output;
    EXPECT_EQ(Numbers(run, "dynamic").at(0), 1);
    // Falling at first, then at rest on the ground's top (190) within the skins of the two
    // polygons.
    EXPECT_GT(y[10], y[0]);
    EXPECT_NEAR(y.back(), 185, 0.3);
}

// A physics room whose scale is no positive number is refused with the file.
TEST(PhysicsObjectGame, ARoomWithAScaleOfZeroIsRefused)
{
    const GameRun run = PlayPhysicsGame("phys_bad_scale", "object obj_a\nend\nroom rm\n  physics 0 10 0\nend\n");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("its physics scale 0 is not a positive number"), std::string::npos) << run.output;
}

}  // namespace
