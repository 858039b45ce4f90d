// Physics debug drawing read back on the virtual display: a static box's shape in the
// library's static colour, centres of mass as 4-pixel red and blue axes at scale 0.1, the
// bounding-box-free flags drawing nothing, and an instance drawing its own outline.
#include <gtest/gtest.h>

#include "physics_game_support.h"

namespace {

TEST(PhysicsDebugDrawGame, WorldAndInstanceDrawingReadBack)
{
    const std::string d = "object obj_floor\n" + PhysicsEvent("create", R"(
global.g = physics_fixture_create()
physics_fixture_set_box_shape(global.g, 100, 10)
physics_fixture_bind(global.g, -1)
)") + PhysicsEvent("step", R"(
draw_clear_alpha(0, 1)
physics_world_draw_debug(1)
show "shape" draw_getpixel(160, 200)
draw_clear_alpha(0, 1)
physics_world_draw_debug(4)
show "com x axis" draw_getpixel(162, 200)
show "com y axis" draw_getpixel(160, 202)
show "com beyond" draw_getpixel(166, 200)
draw_clear_alpha(0, 1)
physics_world_draw_debug(16)
show "obb" draw_getpixel(160, 200)
draw_clear_alpha(0, 1)
draw_set_colour(65280)
physics_draw_debug()
show "outline" draw_getpixel(160, 190)
show "outline below" draw_getpixel(160, 191)
show "inside" draw_getpixel(160, 200)
game_end()
)") + "end\nroom rm\n  size 320 240\n  speed 60\n  physics 0 10 0.1\n  instance obj_floor 160 200\nend\n";
    const GameRun run = PlayPhysicsGame("phys_debug_draw", d);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto one = [&](const char* label) {
        const std::vector<double> v = Numbers(run, label);
        return v.empty() ? -1 : v[0];
    };
    EXPECT_EQ(one("shape"), 128 + 230 * 256 + 128 * 65536);   // (0.5, 0.9, 0.5) x 256
    EXPECT_EQ(one("com x axis"), 255);
    EXPECT_EQ(one("com y axis"), 0xFF0000);
    EXPECT_EQ(one("com beyond"), 0);
    EXPECT_EQ(one("obb"), 0);
    EXPECT_TRUE(one("outline") == 65280 || one("outline below") == 65280) << run.output;
    EXPECT_EQ(one("inside"), 0);
}

}  // namespace
