// Joints in a played physics room, at two scales: ids from 1 and never reused, a revolute
// joint's limit, anchors and lengths read back in pixels, a rope and a weld holding their
// bodies, a gear refused on a distance joint, and deleting a gear's joint or a jointed body.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game_script_support.h"
#include "physics_game_support.h"

namespace {

// A body of the given object: a box of half size (hw, hh) with density (0: static).
std::string Body(const std::string& name, double hw, double hh, double density, const std::string& more = "")
{
    return "object " + name + "\n" + PhysicsEvent("create", "global.f = physics_fixture_create()\n"
                                                            "physics_fixture_set_box_shape(global.f, " +
                                                                std::to_string(hw) + ", " + std::to_string(hh) +
                                                                ")\nphysics_fixture_set_density(global.f, " +
                                                                std::to_string(density) +
                                                                ")\nphysics_fixture_bind(global.f, -1)\n") +
           more + "end\n";
}

GameRun PlayJoints(const std::string& scale)
{
    const std::string d =
        Body("obj_anchor", 5, 5, 0) + Body("obj_arm", 30, 3, 1) + Body("obj_bob", 4, 4, 1) +
        Body("obj_rope", 4, 4, 1, PhysicsEvent("step end", "show \"rope\" point_distance(100, 50, self.x, self.y)\n")) +
        Body("obj_weld", 4, 4, 1, PhysicsEvent("step end", "if global.n == 119\nshow \"weld x\" self.x\nshow \"weld y\" self.y\nend\n")) + Body("obj_wheel", 6, 6, 1) +
        "object obj_ctrl\n" + PhysicsEvent("create", "global.n = 0\n") + PhysicsEvent("step end", R"(
inc global.n
show "angle" physics_joint_get_value(global.rev, 8)
if global.n == 120
# the gear goes with the joint it turns, and the arm with its joints
physics_joint_delete(global.rev2)
show "gear gone" physics_joint_get_value(global.gear, 8)
instance_destroy(obj_arm)
end
if global.n == 125
game_end()
end
)") + "end\nroom rm\n  size 320 240\n  speed 60\n  physics 0 10 " + scale + R"(
  instance obj_anchor 100 50
  instance obj_arm 130 50
  instance obj_bob 160 50
  instance obj_rope 100 90
  instance obj_weld 130 100
  instance obj_wheel 200 50
  instance obj_ctrl 0 0
  code
)" + GameScript(R"(
global.rev = physics_joint_revolute_create(obj_anchor, obj_arm, 100, 50, -45, 45, 1, 0, 0, 0, 0)
show "rev id" global.rev
show "anchor x" physics_joint_get_value(global.rev, 0)
show "anchor y" physics_joint_get_value(global.rev, 1)
global.dist = physics_joint_distance_create(obj_anchor, obj_bob, 100, 50, 160, 50, 0)
physics_joint_set_value(global.dist, 15, 5)
show "length" physics_joint_get_value(global.dist, 15)
show "gear on distance" physics_joint_gear_create(obj_arm, obj_bob, global.rev, global.dist, 1)
physics_joint_delete(global.dist)
show "after delete" physics_joint_get_value(global.dist, 15)
global.rope = physics_joint_rope_create(obj_anchor, obj_rope, 100, 50, 100, 90, 40, 0)
show "rope id" global.rope
show "rope max" physics_joint_get_value(global.rope, 22)
show "weld id" physics_joint_weld_create(obj_anchor, obj_weld, 130, 100, 0, 0, 0, 0)
global.rev2 = physics_joint_revolute_create(obj_anchor, obj_wheel, 200, 50, 0, 0, 0, 0, 0, 0, 0)
global.gear = physics_joint_gear_create(obj_arm, obj_wheel, global.rev, global.rev2, 2)
show "gear id" global.gear
)") + "  end\nend\n";
    return PlayPhysicsGame("phys_joints", d);
}

class PhysicsJointGame : public testing::TestWithParam<const char*> {};

TEST_P(PhysicsJointGame, JointsHoldAndReadBackInPixels)
{
    const std::string scale = GetParam();
    const double s = std::stod(scale);
    const GameRun run = PlayJoints(scale);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto one = [&](const char* label) {
        const std::vector<double> v = Numbers(run, label);
        return v.empty() ? NAN : v[0];
    };
    EXPECT_EQ(one("rev id"), 1);
    EXPECT_NEAR(one("anchor x"), 100, 1e-3);
    EXPECT_NEAR(one("anchor y"), 50, 1e-3);
    // Set in metres, read in pixels.
    EXPECT_NEAR(one("length"), 5 / s, 1e-2);
    EXPECT_EQ(one("gear on distance"), -1);
    EXPECT_NE(run.output.find("A joint does not exist"), std::string::npos);
    EXPECT_EQ(one("after delete"), 0);
    // Ids go on after the deleted joint 2.
    EXPECT_EQ(one("rope id"), 3);
    EXPECT_NEAR(one("rope max"), 40, 1e-3);
    EXPECT_EQ(one("weld id"), 4);
    EXPECT_EQ(one("gear id"), 6);
    // The arm swings down to its limit and stays inside it (within the library's angular slop).
    const std::vector<double> angle = Numbers(run, "angle");
    ASSERT_GE(angle.size(), 119u);
    for (size_t i = 0; i < 119; ++i)
        EXPECT_LE(std::fabs(angle[i]), 0.785398 + 0.035) << "frame " << i + 1;
    EXPECT_NEAR(std::fabs(angle[100]), 0.785398, 0.035);
    // The rope never lets its body further than its length (plus slop); the weld keeps its body.
    const std::vector<double> rope = Numbers(run, "rope");
    EXPECT_LE(*std::max_element(rope.begin(), rope.end()), 40.0 + 0.05 / s);
    EXPECT_NEAR(one("weld x"), 130, 1);
    EXPECT_NEAR(one("weld y"), 100, 1);
    EXPECT_EQ(one("gear gone"), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, PhysicsJointGame, testing::Values("0.1", "0.05"));

}  // namespace
