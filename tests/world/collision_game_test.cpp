// The collision game played by the runner with the collision tree off and on: a mover walks
// into a solid wall (both events once a frame while they meet, the mover pushed back each
// time) and two overlapping instances at rest meet again every frame. Within a frame the
// events may come in either order.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "gamebuild/builder.h"
#include "gamebuild/description.h"
#include "gamebuild/game.h"
#include "world/game_run_support.h"
#include "world/options.h"

namespace {

using Lines = std::vector<std::string>;

// The printed lines cut into frames at the mover's end step, each frame's events sorted.
std::vector<Lines> Frames(const GameRun& run)
{
    const Lines only = {"wall hits mover", "mover hits wall", "rest a hits rest b", "mover x"};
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

TEST(CollisionGame, TheSameEventsEveryFrameWithTheTreeOffAndOn)
{
    std::vector<Lines> expected;
    for (int frame = 1; frame <= 12; ++frame) {
        // Moving 3 a step from 0, the mover's box (16 wide) reaches the wall at 40 at x = 27:
        // from then on it is put back to 24 before the events and again after moving on.
        Lines events = {"rest a hits rest b"};
        if (frame >= 9)
            events = {"mover hits wall", "rest a hits rest b", "wall hits mover"};
        events.push_back(std::to_string(std::min(frame * 3, 24)));
        expected.push_back(events);
    }
    for (uint32_t flags : {0x10u, 0x10u | option_bit::CollisionTree}) {
        SCOPED_TRACE(flags);
        const GameRun run = PlayWithOptions(flags);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Frames(run), expected) << run.output;
    }
}
