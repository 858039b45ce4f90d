// Collision events from physics contacts, played by the real runner: the contact queries in
// the event, a sensor's single event, an instance changing its object inside its collision
// event, and objects without a collision event between them passing through each other.
#include <gtest/gtest.h>

#include <cmath>

#include "physics_game_support.h"

namespace {

const char* kBall = R"(
global.f = physics_fixture_create()
physics_fixture_set_circle_shape(global.f, 5)
physics_fixture_set_density(global.f, 1)
physics_fixture_bind(global.f, -1)
)";

TEST(PhysicsCollisionGame, ContactsGiveCollisionEventsAndTheirPoints)
{
    const std::string d =
        "object obj_ball\n" + PhysicsEvent("create", kBall) + PhysicsEvent("collision obj_floor", R"(
if global.first == 0
global.first = 1
show "points" self.phy_collision_points
show "x" self.phy_collision_x[0]
show "y" self.phy_collision_y[0]
show "nx" self.phy_col_normal_x[0]
show "ny" self.phy_col_normal_y[0]
end
inc global.hits
)") + "end\nobject obj_changer\n" + PhysicsEvent("create", kBall) + PhysicsEvent("collision obj_floor", R"(
instance_change(obj_plain, 0)
say "changed"
)") + "end\nobject obj_plain\nend\nobject obj_floor\n" + PhysicsEvent("create", R"(
global.g = physics_fixture_create()
physics_fixture_set_box_shape(global.g, 150, 10)
physics_fixture_bind(global.g, -1)
)") + PhysicsEvent("collision obj_changer", "inc global.floorhits\n") +
        "end\nobject obj_sensor\n" + PhysicsEvent("create", R"(
global.s = physics_fixture_create()
physics_fixture_set_box_shape(global.s, 20, 5)
physics_fixture_set_sensor(global.s, 1)
physics_fixture_bind(global.s, -1)
)") + PhysicsEvent("collision obj_ball", "inc global.sensed\n") + "end\nobject obj_ctrl\n" +
        PhysicsEvent("create", "global.first = 0\nglobal.hits = 0\nglobal.sensed = 0\nglobal.floorhits = 0\nglobal.n = 0\n") +
        PhysicsEvent("step end", R"(
inc global.n
if global.n == 130
show "hits" global.hits
show "sensed" global.sensed
show "plain" instance_number(obj_plain)
show "changer" instance_number(obj_changer)
game_end()
end
)") + R"(end
room rm
  size 320 240
  speed 60
  physics 0 10 0.1
  instance obj_ctrl 0 0
  instance obj_ball 100 20
  instance obj_sensor 100 100
  instance obj_changer 220 20
  instance obj_floor 160 200
end
)";
    const GameRun run = PlayPhysicsGame("phys_collide", d);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto one = [&](const char* label) {
        const std::vector<double> v = Numbers(run, label);
        return v.size() == 1 ? v[0] : NAN;
    };
    // A circle on a box: one point, on the floor's top under the ball, along the vertical.
    EXPECT_EQ(one("points"), 1);
    EXPECT_NEAR(one("x"), 100, 0.5);
    EXPECT_NEAR(one("y"), 190, 0.5);
    EXPECT_NEAR(one("nx"), 0, 1e-4);
    EXPECT_NEAR(std::fabs(one("ny")), 1, 1e-4);
    EXPECT_GT(one("hits"), 1);
    // The ball fell through the sensor: one event when the contact began.
    EXPECT_EQ(one("sensed"), 1);
    // The changer's body went at once; the floor's half of that record sent nothing.
    EXPECT_NE(run.output.find("changed"), std::string::npos);
    EXPECT_EQ(one("plain"), 1);
    EXPECT_EQ(one("changer"), 0);
}

}  // namespace
