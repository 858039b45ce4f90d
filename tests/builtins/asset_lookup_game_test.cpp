// The runner plays tests/games/asset_lookup.game: asset_get_index and asset_get_type find
// sprites, paths and objects by exact name, and a sprite and an object of one name are answered
// in each built-in's own order (the sprite's index, the object's kind).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gamebuild/builder.h"
#include "gamebuild/description.h"
#include "world/game_run_support.h"

namespace {

TEST(AssetLookupGame, FindsSpritesPathsAndObjectsInEachBuiltinsOrder)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    const std::string path = std::string(TEST_GAMES_DIR) + "/asset_lookup.game";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    gb::Game game = gb::parse_description(text.str(), path);
    for (gb::Object& o : game.objects)
        if (o.name == "twin_object") o.name = "twin";
    const std::vector<uint8_t> bytes = gb::build_game(game);
    const std::string file = "/tmp/asset_lookup_" + std::to_string(getpid()) + ".unx";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const GameRun run = PlayGameFile(file, {"-noerrors"});
    std::remove(file.c_str());
    ASSERT_EQ(run.status, 0) << run.output;

    std::vector<std::string> got;
    bool in_block = false;
    for (const std::string& line : run.lines) {
        if (line == "-- end") break;
        if (in_block) got.push_back(line);
        if (line == "-- begin") in_block = true;
    }
    // Pairs of (asset_get_index, asset_get_type).
    const std::vector<std::string> expected = {
        "0",  "1",   // spr_ball
        "1",  "1",   // spr_wall
        "0",  "5",   // pth_a
        "1",  "5",   // pth_b
        "0",  "0",   // obj_ctrl
        "2",  "0",   // twin: sprites come first for the index, objects first for the kind
        "-1", "-1",  // SPR_WALL: names compare case-sensitively
        "-1", "-1",  // nothing of that name
    };
    EXPECT_EQ(got, expected) << run.output;
}

}  // namespace
