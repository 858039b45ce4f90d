// Physics built-ins called wrongly in a played game: without a world, without a body, with
// unknown or deleted ids, and with values the rigid-body library would not take (not a
// number, negative damping, limits the wrong way round, a body joined to itself, shapes too
// large to weigh, a polygon of points on one line, particles placed or sent at no number).
// Each gives its message and result, and the game goes on; the polygon's report is fatal and
// ends the game after its frame.
#include <gtest/gtest.h>

#include <cmath>

#include "game_script_support.h"
#include "physics_game_support.h"

namespace {

struct Case {
    const char* label;
    double result;
};

// Event lines that give the calling instance a dynamic box body of that half size (pixels).
std::string BoxBody(int half)
{
    const std::string h = std::to_string(half);
    return "global.f = physics_fixture_create()\nphysics_fixture_set_box_shape(global.f, " + h + ", " + h +
           ")\nphysics_fixture_set_density(global.f, 1)\nphysics_fixture_bind(global.f, -1)\n";
}

TEST(PhysicsErrorsGame, BadCallsReportAndTheGameGoesOn)
{
    const std::string d = "object obj_ctrl\nend\nobject obj_b1\n" + PhysicsEvent("create", BoxBody(5) + R"(
global.report = 0
)") + PhysicsEvent("step end", "if global.report == 1\nshow \"still falling\" self.phy_speed_y\nend\n") +
                          "end\nobject obj_b2\nend\nobject obj_end\n" + PhysicsEvent("create", "global.report = 1\n") +
                          PhysicsEvent("step end", R"(
show "alive" instance_number(obj_b1)
# Only the far particle and the one of no alpha were made; the steps since moved them cleanly.
show "particles" physics_particle_count()
# Too few vertices is a fatal script error: the game ends after this frame.
global.p = physics_fixture_create()
physics_fixture_set_polygon_shape(global.p)
physics_fixture_add_point(global.p, 0, 0)
physics_fixture_add_point(global.p, 10, 0)
physics_fixture_add_point(global.p, 20, 0)
show "collinear" physics_fixture_bind(global.p, obj_b2)
)") + "end\nroom rm_plain\n  instance obj_ctrl 0 0\n  code\n" + GameScript(R"(
show "gravity" physics_world_gravity(0, 10)
show "pause" physics_pause_enable(1)
global.g = physics_fixture_create()
show "circle" physics_fixture_set_circle_shape(global.g, 5)
show "bind" physics_fixture_bind(global.g, -1)
show "force" physics_apply_force(0, 0, 1, 1)
show "friction" physics_get_friction(0)
show "joint" physics_joint_distance_create(-1, 100123, 0, 0, 1, 1, 0)
show "joint delete" physics_joint_delete(1)
room_goto_next()
)") + "  end\nend\nroom rm_phys\n  speed 60\n  physics 0 10 0.1\n  instance obj_b1 50 50\n  instance obj_b2 90 50\n"
                                                     "  code\n" + GameScript(R"(
show "no fixture" physics_fixture_set_density(999, 1)
show "no joint" physics_joint_get_value(77, 0)
show "no joint motor" physics_joint_enable_motor(77, 1)
show "no body joint" physics_joint_distance_create(obj_b1, obj_b2, 0, 0, 1, 1, 0)
global.h = physics_fixture_create()
physics_fixture_set_circle_shape(global.h, 5)
physics_fixture_set_linear_damping(global.h, -1)
show "negative damping" physics_fixture_bind(global.h, obj_b2)
physics_fixture_set_linear_damping(global.h, 0)
physics_fixture_set_density(global.h, nan)
show "nan density" physics_fixture_bind(global.h, obj_b2)
physics_fixture_set_density(global.h, 1)
show "bound" physics_fixture_bind(global.h, obj_b2)
show "nan gravity" physics_world_gravity(nan, 10)
show "limits" physics_joint_revolute_create(obj_b1, obj_b2, 70, 50, 45, -45, 1, 0, 0, 0, 0)
show "self joint" physics_joint_distance_create(obj_b1, obj_b1, 50, 50, 60, 50, 0)
show "nan anchor" physics_joint_distance_create(obj_b1, obj_b2, nan, 50, 60, 50, 0)
show "pulley ratio" physics_joint_pulley_create(obj_b1, obj_b2, 50, 0, 90, 0, 0, 0, 0, 0, 0, 0)
show "nan particle" physics_particle_create(0, nan, 50, 0, 0, 16777215, 1, 0)
show "inf particle" physics_particle_create(0, 50, -inf, 0, 0, 16777215, 1, 0)
show "inf particle speed" physics_particle_create(0, 50, 50, 0, inf, 16777215, 1, 0)
physics_particle_group_begin(0, 0, nan, 50, 0, 0, 0, 0, 16777215, 1, 0, 0)
physics_particle_group_box(10, 10)
show "nan particle group" physics_particle_group_end()
show "far particle" physics_particle_create(0, 1e30, -1e30, 1e30, 0, 16777215, 1, 0)
show "inf alpha particle" physics_particle_create(0, 60, 60, 0, 0, 16777215, inf, 0)
global.k = physics_fixture_create()
physics_fixture_set_circle_shape(global.k, 1e30)
physics_fixture_set_density(global.k, 1)
show "huge circle" physics_fixture_bind(global.k, obj_b2)
physics_fixture_set_polygon_shape(global.k)
physics_fixture_add_point(global.k, 0, 0)
physics_fixture_add_point(global.k, 1e20, 0)
physics_fixture_add_point(global.k, 0, 1e20)
show "huge polygon" physics_fixture_bind(global.k, obj_b2)
# A small triangle's corner far away: measured from that corner the area rounds to nothing.
physics_fixture_set_polygon_shape(global.k)
physics_fixture_add_point(global.k, -0.5, 0.5)
physics_fixture_add_point(global.k, -0.5, -0.5)
physics_fixture_add_point(global.k, 2e9, 2e9)
show "far thin polygon" physics_fixture_bind(global.k, obj_b2)
# Each of these masses leaves its weight room in a step; the two on one body do not.
physics_fixture_set_circle_shape(global.k, 8)
physics_fixture_set_density(global.k, 1.2e31)
show "heavy circle" physics_fixture_bind(global.k, obj_b2)
show "second heavy circle" physics_fixture_bind(global.k, obj_b2)
physics_fixture_delete(global.k)
physics_fixture_delete(global.h)
show "deleted fixture" physics_fixture_set_density(global.h, 1)
show "unknown delete" physics_fixture_delete(12345)
instance_create(0, 0, obj_end)
)") + "  end\nend\n";
    const GameRun run = PlayPhysicsGame("phys_errors", d);
    ASSERT_EQ(run.status, 0) << run.output;
    const Case cases[] = {
        {"gravity", 0}, {"pause", 0}, {"circle", 0}, {"bind", -1}, {"force", 0}, {"friction", -1},
        {"joint", -1}, {"joint delete", 0}, {"no fixture", 0}, {"no joint", 0}, {"no joint motor", 0},
        {"no body joint", -1}, {"negative damping", -1}, {"nan density", -1}, {"bound", 0}, {"nan gravity", 0},
        {"limits", -1}, {"self joint", -1}, {"nan anchor", -1}, {"pulley ratio", -1}, {"nan particle", -1},
        {"inf particle", -1}, {"inf particle speed", -1}, {"nan particle group", -1}, {"far particle", 0}, {"inf alpha particle", 1}, {"huge circle", -1}, {"huge polygon", -1}, {"far thin polygon", -1},
        {"heavy circle", 1}, {"second heavy circle", -1},
        {"deleted fixture", 0}, {"unknown delete", 0}, {"collinear", -1}, {"alive", 1}, {"particles", 2},
    };
    for (const Case& c : cases) {
        const std::vector<double> v = Numbers(run, c.label);
        ASSERT_EQ(v.size(), 1u) << c.label << "\n" << run.output;
        EXPECT_EQ(v[0], c.result) << c.label;
    }
    // Gravity stayed as it was: the bodies fall.
    EXPECT_GT(Numbers(run, "still falling").at(0), 0);
    for (const char* message : {
             "The current room does not have a physics world representation",
             "physics_pause_enable() The current room does not have a physics world representation",
             "Cannot bind a fixture if no physics world exists for the current room",
             "The instance does not have an associated physics representation",
             "Unable to find instance: 100123",
             "The physics fixture does not exist",
             "A joint does not exist",
             "physics_joint_distance_create: An instance does not have an associated physics representation",
             "Too few vertices in polygon shape fixture for obj_b2",
         })
        EXPECT_NE(run.output.find(message), std::string::npos) << message;
}

// With debugging on (options.ini "Debug"), a value the library would not take is reported
// with the check it would fail; without it the refusal is silent. Either way nothing is made.
TEST(PhysicsErrorsGame, RefusalsAreReportedOnceDebuggingIsOn)
{
    const std::string d = "object obj_b\n" + PhysicsEvent("create", BoxBody(5)) + "end\nobject obj_ctrl\n" +
                          PhysicsEvent("create", R"(
show "self joint" physics_joint_distance_create(obj_b, obj_b, 50, 50, 60, 50, 0)
game_end()
)") + "end\nroom rm\n  physics 0 10 0.1\n  instance obj_b 50 50\n  instance obj_ctrl 0 0\nend\n";
    for (bool debug : {false, true}) {
        const GameRun run =
            PlayPhysicsGame("phys_refusal", d, {"-noerrors"}, debug ? "[Linux]\nDebug=1\n" : "");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Numbers(run, "self joint"), std::vector<double>{-1});
        EXPECT_EQ(run.output.find("def->bodyA != def->bodyB") != std::string::npos, debug) << run.output;
    }
}

// Calls that once ended or froze the process: a particle polygon of points the library would
// weld, or of no number; a mass too small to invert (an object's own density, a fixture's at
// its bind); a density whose weight on a 1 m² body overflows in the step; a gravity whose move
// in one step squares past the float range (the library's clamp then stops the body for good),
// and an update speed whose longer step would do that with the gravity the world has; an
// update speed asking for more steps than a frame takes, and iterations beyond what a step
// takes. Each is answered (refused, or the steps and iterations capped) and reported with the
// check it would fail, and the game goes on: the body keeps a place that is a number, frame
// after frame, and falls at its true pace, the capped steps sharing each frame's time. A body
// refused as the room starts is reported for its own object's creation. An update speed below
// zero takes no step: the body stays where it is.
TEST(PhysicsErrorsGame, CallsThatWouldEndOrFreezeTheGameAreAnswered)
{
    // obj_tiny's body is made from its sprite's shape points as the room starts.
    const std::string d = "sprite spr_block\n  entries none\n  size 10 10\nend\nobject obj_heavy\n" +
                          PhysicsEvent("create", BoxBody(5) + R"(
show "overflowing weight" physics_set_density(0, 1e38)
show "density kept" physics_get_density(0)
)") + PhysicsEvent("step end", "show \"heavy y\" self.y\nshow \"heavy speed\" self.phy_linear_velocity_y\n") +
                          "end\nobject obj_tiny\n  sprite spr_block\n  physics 1\n  physics_point -5 -5\n  physics_point 5 -5\n"
                          "  physics_point 5 5\n  physics_point -5 5\n  physics_density 1e-42\n" +
                          PhysicsEvent("create", "show \"tiny object\" physics_get_density(0)\n") +
                          "end\nobject obj_ctrl\n" + PhysicsEvent("create", R"(
global.frames = 0
show "freezing gravity" physics_world_gravity(0, 1e23)
physics_world_gravity(0, 1e21)
show "speed freezing the gravity" physics_world_update_speed(1)
physics_world_gravity(0, 10)
global.t = physics_fixture_create()
physics_fixture_set_box_shape(global.t, 5, 5)
physics_fixture_set_density(global.t, 1e-42)
show "tiny fixture bind" physics_fixture_bind(global.t, obj_tiny)
physics_particle_create(0, 100, 100, 0, 0, 16777215, 1, 0)
physics_particle_create(0, 101, 100, 0, 0, 16777215, 1, 0)
global.welded = ds_list_create()
ds_list_add(global.welded, 0, 0, 0.02, 0, 0, 0.5)
show "welded polygon" physics_particle_delete_region_poly(global.welded)
global.nan = ds_list_create()
ds_list_add(global.nan, 0, 0, 1000, 0, nan, 1000)
show "nan polygon" physics_particle_delete_region_poly(global.nan)
show "particles kept" physics_particle_count()
show "huge update speed" physics_world_update_speed(2000000000)
show "huge iterations" physics_world_update_iterations(2000000000)
)") + PhysicsEvent("step end", R"(
inc global.frames
if global.frames == 3
show "negative update speed" physics_world_update_speed(-30)
end
if global.frames == 4
show "huge negative update speed" physics_world_update_speed(-2000000000)
end
if global.frames == 5
show "frames" global.frames
game_end()
end
)") + "end\nroom rm\n  speed 30\n  physics 0 10 0.1\n  instance obj_heavy 160 50\n  instance obj_tiny 60 50\n"
                          "  instance obj_ctrl 0 0\nend\n";
    const GameRun run = PlayPhysicsGame("phys_freeze", d, {"-noerrors"}, "[Linux]\nDebug=1\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const Case cases[] = {
        {"welded polygon", 0}, {"nan polygon", 0}, {"particles kept", 2}, {"overflowing weight", 0},
        {"density kept", 1},   {"tiny object", -1},   {"tiny fixture bind", -1}, {"huge update speed", 0},
        {"huge iterations", 0}, {"freezing gravity", 0}, {"speed freezing the gravity", 0},
        {"negative update speed", 0}, {"huge negative update speed", 0}, {"frames", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Numbers(run, c.label), std::vector<double>{c.result}) << c.label << "\n" << run.output;
    for (const char* check : {"area > b2_epsilon", "b2IsValid(v)", "m_I > 0.0f"})
        EXPECT_NE(run.output.find(check), std::string::npos) << check;
    // The freezing gravity and the update speed are each refused once.
    const std::string moveCheck = "b2IsValid(b2Dot(translation, translation))";
    size_t refusals = 0;
    for (size_t at = run.output.find(moveCheck); at != std::string::npos; at = run.output.find(moveCheck, at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 2u) << run.output;
    // obj_tiny's body, refused as the room starts, is reported for that object's creation, not
    // for the event prepared or run last.
    EXPECT_NE(run.output.find("of Create Event\nfor object obj_tiny:\n\n\nm_I > 0.0f"), std::string::npos)
        << run.output;
    const std::vector<double> y = Numbers(run, "heavy y");
    ASSERT_EQ(y.size(), 5u) << run.output;
    for (double v : y)
        EXPECT_TRUE(std::isfinite(v) && v >= 50) << v;
    // Each frame of 1/30 s adds 10 m/s² × 1/30 s = 1/3 m/s, 3.33 pixels a second at 0.1: the
    // gravity and the update speed refused were not taken. Below zero, no step: the last two
    // frames leave the body as it was.
    const std::vector<double> speed = Numbers(run, "heavy speed");
    ASSERT_EQ(speed.size(), 5u) << run.output;
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(speed[k], (k + 1) * 10.0 / 3.0, 0.01) << k;
    for (size_t k = 3; k < 5; ++k) {
        EXPECT_EQ(y[k], y[2]) << k;
        EXPECT_EQ(speed[k], speed[2]) << k;
    }
}

}  // namespace
