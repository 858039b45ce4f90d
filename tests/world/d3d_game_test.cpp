// Games made by our tools drawing in 3D in the real runner on the virtual display, reading the
// pixels back in the same Step event: a version-1 game with the d3d names (hidden surfaces,
// culling, fog, lights, repeated textures, a model, the world transform) and a version-2 game
// with GPU states, a game shader reading the lights, and matrices set by the script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "world/game_run_support.h"

namespace {

int Channel(const std::string& colour, int i) { return int((std::strtoul(colour.c_str(), nullptr, 10) >> (8 * i)) & 0xFF); }

// Every channel within two steps of the shade (fog and light shades come from the programs).
::testing::AssertionResult Shade(const std::string& colour, int r, int g, int b)
{
    const int want[3] = {r, g, b};
    for (int i = 0; i < 3; i++)
        if (std::abs(Channel(colour, i) - want[i]) > 2)
            return ::testing::AssertionFailure() << colour << " is not near (" << r << ", " << g << ", " << b << ")";
    return ::testing::AssertionSuccess();
}

TEST(D3DGame, VersionOneDrawsLitFoggedAndTexturedIn3D)
{
    const GameRun run = PlayGame("d3d");
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> p = GameProbes(run.output);
    // Red draw colours lose their lowest bit: vertices taking the draw colour carry the marker clear.
    const std::pair<const char*, const char*> exact[] = {
        {"hide far first", "65280"}, {"hide near first", "65280"}, {"nohide later", "254"},
        {"nocull a", "16777214"},    {"nocull b", "16777214"},    {"empty pop", "0"},
        // A model block drawn, drawn again in another colour from its recording, and moved away.
        {"model green", "65280"},    {"model blue", "16711680"},  {"model moved", "0"},
    };
    for (auto [label, want] : exact) EXPECT_EQ(p[label], want) << label << "\n" << run.output;
    // Culling keeps one winding and drops the other.
    EXPECT_NE(p["cull a"], p["cull b"]);
    EXPECT_TRUE(p["cull a"] == "0" || p["cull b"] == "0");

    EXPECT_TRUE(Shade(p["fog start"], 0, 0, 0));
    EXPECT_TRUE(Shade(p["fog mid"], 128, 128, 128));
    EXPECT_TRUE(Shade(p["fog end"], 255, 255, 255));
    // Lit white against a 0x40 ambient: head-on and inside the range full, else the ambient.
    EXPECT_TRUE(Shade(p["dir a"], 255, 255, 255));
    EXPECT_TRUE(Shade(p["dir b"], 64, 64, 64));
    EXPECT_TRUE(Shade(p["point in"], 255, 255, 255));
    EXPECT_TRUE(Shade(p["point out"], 64, 64, 64));
    EXPECT_TRUE(Shade(p["ambient"], 64, 64, 64));

    // Red and blue halves repeated twice across the block.
    EXPECT_EQ(p["tex 40"], p["tex 200"]);
    EXPECT_EQ(p["tex 120"], p["tex 280"]);
    EXPECT_TRUE(Shade(p["tex 40"], 254, 0, 0));
    EXPECT_TRUE(Shade(p["tex 120"], 0, 0, 255));

    EXPECT_NE(run.output.find("transformed,0\n{ { 11,2,3 },  }"), std::string::npos) << run.output;
}

TEST(D3DGame, VersionTwoStatesLightsAndMatrices)
{
    const GameRun run = PlayGame("d3d_v2");
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> p = GameProbes(run.output);
    const std::pair<const char*, const char*> exact[] = {
        {"gpu before", "3368601"},        {"gpu changed", "26112"},  // green written alone, added
        {"gpu after", "3368601"},         {"matrix centre", "16777215"},
        {"matrix mirror", "0"},
    };
    for (auto [label, want] : exact) EXPECT_EQ(p[label], want) << label << "\n" << run.output;
    // The shader shows light 2's red (times its enable), the ambient's green and its range / 255.
    EXPECT_TRUE(Shade(p["shader lights"], 255, 255, 128));
    EXPECT_TRUE(Shade(p["shader light off"], 0, 255, 128));
}

}  // namespace
