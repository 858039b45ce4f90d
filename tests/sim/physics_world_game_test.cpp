// Physics rooms played by the real runner: a falling circle follows the stepped fall exactly
// and comes to rest on a static box, the update speed splits a frame into steps, a paused
// world keeps still, collision events come from the contacts, and the profiler times each
// world update as an engine section.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "game_script_support.h"
#include "physics_game_support.h"

namespace {

// A ball (circle of radius 5, density 1) over a static floor box 200 x 20 centred at
// (160, 200), printing its y after every frame and ending the game after `frames` frames.
std::string FallGame(const std::string& roomLines, int frames, const std::string& ballStep = "",
                     bool ballCollides = true)
{
    std::string d = "object obj_ball\n" + PhysicsEvent("create", R"(
global.f = physics_fixture_create()
physics_fixture_set_circle_shape(global.f, 5)
physics_fixture_set_density(global.f, 1)
physics_fixture_bind(global.f, -1)
global.n = 0
global.hits = 0
)") + PhysicsEvent("step end", R"(
inc global.n
show "y" string_format(self.y, 0, 6)
show "hits" global.hits
)" + ballStep + "\nif global.n == " + std::to_string(frames) + "\ngame_end()\nend\n");
    if (ballCollides)
        d += PhysicsEvent("collision obj_floor", "inc global.hits\n");
    d += "end\nobject obj_floor\n" + PhysicsEvent("create", R"(
global.g = physics_fixture_create()
physics_fixture_set_box_shape(global.g, 100, 10)
physics_fixture_bind(global.g, -1)
)") + "end\nroom rm\n  size 320 240\n" + roomLines + "  instance obj_ball 160 20\n  instance obj_floor 160 200\nend\n";
    return d;
}

TEST(PhysicsWorldGame, ACircleFallsStepByStepAndRestsOnAStaticBox)
{
    const GameRun run = PlayPhysicsGame("phys_fall", FallGame("  speed 60\n  physics 0 10 0.1\n", 200));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<double> y = Numbers(run, "y");
    ASSERT_EQ(y.size(), 200u) << run.output;
    // Free fall for the first 100 frames: y0 + 10 (1/60)^2 n (n + 1) / 2 / 0.1 pixels.
    for (int n = 1; n <= 100; ++n)
        EXPECT_NEAR(y[size_t(n - 1)], 20 + 10.0 / 3600 * n * (n + 1) / 2 / 0.1, 1e-3) << "frame " << n;
    // At rest on the floor's top (190): centre 5 pixels above it, within the library's slop.
    EXPECT_NEAR(y.back(), 185, 0.2);
    // One collision event per update while resting (until the body falls asleep, half a
    // second after it came to rest near frame 110, when the contact is no longer solved).
    const std::vector<double> hits = Numbers(run, "hits");
    EXPECT_EQ(hits[134] - hits[114], 20);
    EXPECT_EQ(hits[199], hits[179]);
}

TEST(PhysicsWorldGame, TheProfilerTimesEachWorldUpdate)
{
    ScratchHome home;
    const GameRun run =
        PlayPhysicsGame("phys_prof", FallGame("  speed 60\n  physics 0 10 0.1\n", 20), {"-noerrors", "-profiledump", "prof.txt", "0"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::string report;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home.path))
        if (e.path().filename() == "prof.txt")
            report = FileText(e.path().string());
    ASSERT_FALSE(report.empty()) << run.output;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line) && line.compare(0, 21, "[PhysicsWorldUpdate] ") != 0) {
    }
    ASSERT_FALSE(in.fail()) << report;
    // Its last column: calls per frame, one update each.
    EXPECT_NEAR(std::atof(line.substr(line.find_last_of(' ') + 1).c_str()), 1.0, 0.1) << line;
}

std::string RoomCode(const std::string& lines) { return "  code\n" + GameScript(lines) + "  end\n"; }

// The library stepped by the runner at update speed 90 in a room of speed 60: 1/90 s, then
// 1/180 s per frame, as a world stepped here the same way.
TEST(PhysicsWorldGame, UpdateSpeedSplitsAFrameIntoSteps)
{
    const GameRun run = PlayPhysicsGame(
        "phys_speed", FallGame("  speed 60\n  physics 0 10 0.1\n" + RoomCode("physics_world_update_speed(90)\n"), 30));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<double> y = Numbers(run, "y");
    ASSERT_EQ(y.size(), 30u) << run.output;
    double v = 0, p = 2.0;   // metres
    for (size_t n = 0; n < y.size(); ++n) {
        for (double dt : {1.0 / 90, 1.0 / 180}) {
            v += 10 * dt;
            p += v * dt;
        }
        EXPECT_NEAR(y[n], p / 0.1, 1e-3) << "frame " << n + 1;
    }
}

TEST(PhysicsWorldGame, APausedWorldKeepsItsBodiesStill)
{
    const GameRun run = PlayPhysicsGame(
        "phys_pause", FallGame("  speed 60\n  physics 0 10 0.1\n" + RoomCode("physics_pause_enable(1)\n"), 10));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<double> y = Numbers(run, "y");
    ASSERT_EQ(y.size(), 10u) << run.output;
    for (double v : y)
        EXPECT_EQ(v, 20);
}

// Without a collision event between the two objects they get no collision category, and the
// ball falls through the floor.
TEST(PhysicsWorldGame, AnObjectWithoutCollisionEventsFallsThrough)
{
    const GameRun run = PlayPhysicsGame("phys_through", FallGame("  speed 60\n  physics 0 10 0.1\n", 150, "", false));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<double> y = Numbers(run, "y");
    ASSERT_EQ(y.size(), 150u) << run.output;
    EXPECT_GT(y.back(), 200);
}

}  // namespace
