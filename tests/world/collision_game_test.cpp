// The collision game played by the runner with the collision tree off and on: a mover walks
// into a solid wall (both events once a frame while they meet, the mover pushed back each
// time) and two overlapping instances at rest meet again every frame. Within a frame the
// events may come in either order. Two instances of an object with a collision event for
// itself meet once a frame through the tree, and in both orders through the object pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "gamebuild/builder.h"
#include "gamebuild/description.h"
#include "gamebuild/game.h"
#include "world/game_run_support.h"
#include "world/gamefile/options.h"

namespace {

using Lines = std::vector<std::string>;

// The printed lines cut into frames at the mover's end step, each frame's events sorted.
std::vector<Lines> Frames(const GameRun& run)
{
    const Lines only = {"wall hits mover", "mover hits wall", "rest a hits rest b", "twin meets twin", "mover x"};
    std::vector<Lines> frames(1);
    for (size_t i = 0; i < run.lines.size(); ++i) {
        const std::string& line = run.lines[i];
        if (std::find(only.begin(), only.end(), line) == only.end())
            continue;
        if (line != "mover x") {
            frames.back().push_back(line);
            continue;
        }
        std::sort(frames.back().begin(), frames.back().end());
        frames.back().push_back(i + 1 < run.lines.size() ? run.lines[i + 1] : "?");
        frames.emplace_back();
    }
    frames.pop_back();
    return frames;
}

GameRun PlayWithOptions(uint32_t optionFlags)
{
    const std::string path = std::string(TEST_GAMES_DIR) + "/collision.game";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    gb::Game game = gb::parse_description(text.str(), path);
    game.options.flags = optionFlags;
    const std::vector<uint8_t> bytes = gb::build_game(game);
    const std::string file = std::string(RUNNER_BINARY_DIR) + "/games/collision_options.unx";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return PlayGameFile(file, {"-noerrors"});
}

} // namespace

TEST(CollisionGame, EventsEveryFrameWithTheTreeOffAndOn)
{
    std::vector<Lines> expected;
    for (int frame = 1; frame <= 12; ++frame) {
        // Moving 3 a step from 0, the mover's box (16 wide) reaches the wall at 40 at x = 27:
        // from then on it is put back to 24 before the events and again after moving on.
        Lines events = {"rest a hits rest b"};
        if (frame >= 9)
            events = {"mover hits wall", "rest a hits rest b", "wall hits mover"};
        expected.push_back(events);
    }
    for (bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "tree" : "object pairs");
        const GameRun run = PlayWithOptions(0x10u | (tree ? option_bit::CollisionTree : 0u));
        EXPECT_EQ(run.status, 0) << run.output;
        std::vector<Lines> frames = expected;
        for (size_t f = 0; f < frames.size(); ++f) {
            // Both twins' events for each meeting: one meeting, or one in each order.
            frames[f].insert(frames[f].end(), tree ? 2 : 4, "twin meets twin");
            std::sort(frames[f].begin(), frames[f].end());
            frames[f].push_back(std::to_string(std::min(int(f + 1) * 3, 24)));
        }
        EXPECT_EQ(Frames(run), frames) << run.output;
    }
}
