// A game built from drag-and-drop actions, played by the real runner: each check prints a
// label and then what the action did.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

TEST(ActionBuiltins, MotionInstancesAndTests)
{
    const Lines expected = {
        // The relative flag moves self; the create event of the instance it makes starts with
        // the flag clear, and the flag is set again after it; the next event starts clear.
        "moved x", "10", "probe relative", "0", "relative after create", "1",
        "linear x", "12", "potential y", "1.00",
        // Relative gravity twice from direction 0: the direction is not wrapped.
        "gravity direction", "540", "gravity", "1",
        // A running alarm adds; a stopped one takes the steps; alarm 12 is ignored.
        "alarm 0", "15", "alarm 1", "10",
        "move speed", "0", "unchanged speed", "3", "Wrong argument to action_move().",
        // Speed and direction are set before the create event runs.
        "created speed", "4", "created direction", "90",
        "Creating instance for non-existing object: 99",
        // Only the existing object among the four is made; none existing makes nothing.
        "random made", "5", "fewer than 6", "1", "exactly 5", "1", "more than 5", "0",
        "aligned 64 96", "1", "aligned 64 97", "0", "aligned no grid", "1",
        "a below b", "1", "close reals equal", "1", "dice 1", "1", "dice half", "1",
        "script result", "55", "parent user 0",
        "has previous", "0", "has next", "1", "step relative", "0",
        "last has previous", "1", "last has next", "0",
    };
    const GameRun run = PlayGame("actions", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;

    // 20,000 throws of a two-sided die with a fixed seed: within 2% of 1001 in 2,000.
    auto at = std::find(run.lines.begin(), run.lines.end(), "dice 2 hits");
    ASSERT_NE(at, run.lines.end());
    ASSERT_NE(at + 1, run.lines.end());
    const double share = std::stod(*(at + 1)) / 20000.0;
    EXPECT_NEAR(share, 1001.0 / 2000.0, 0.02 * 1001.0 / 2000.0);
}

TEST(ActionBuiltins, ScoreParticlesAndHost)
{
    const Lines expected = {
        // Lives 3 to 0 sends the event once; 0 to -1 sends nothing. Relative health -10 at 5.
        "no more lives", "lives", "-1", "no more health", "health", "-5",
        "relative score", "15", "score below 100", "1", "lives equal -1", "1",
        "show score", "1", "caption lives", "L:", "show lives", "0", "caption health", "H:",
        // No emitter right after the system is made; slot 16 does nothing.
        "The particle emitter must first be created.", "particles", "10", "cleared", "0",
        "Failed to open the webpage.", "cd present", "1", "cd playing", "0",
        // A game on legacy sounds.
        "Trying to play non-existing sound.", "Trying to stop non-existing sound.", "missing sound playing", "0",
        "Trying to replace non-existing resource.", "File does not exist.",
        // Toggled twice, the window is back in its first state.
        "fullscreen before", "0", "fullscreen after two", "0",
        "Trying to save screen to empty image file name.",
    };
    ScratchHome home;
    const GameRun run = PlayGame("actions_flow", {"-noerrors"});
    // action_end_game ends the run normally.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;

    // The snapshot is a PNG of the whole window's size in the save area, though the game's
    // image fills only the middle of the window.
    SavedImage shot;
    ASSERT_TRUE(ReadSavedPNG(home.path + "/.config/actions_flow/shot.png", &shot)) << run.output;
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 240);

    // action_sleep(50, true) waits at least 50 ms.
    auto slept = std::find(run.lines.begin(), run.lines.end(), "slept");
    ASSERT_NE(slept, run.lines.end());
    ASSERT_NE(slept + 1, run.lines.end());
    EXPECT_GE(std::stod(*(slept + 1)), 50.0);
}

// Every place of the room is covered by solid walls: the instance stays after its tries; an
// instance as wide as the room has no horizontal range and keeps its column.
TEST(ActionBuiltins, MoveRandomInAFullRoom)
{
    const Lines expected = {"blocked x", "0", "blocked y", "8", "narrow x", "0"};
    const GameRun run = PlayGame("actions_random", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;
}

// On the audio engine: a looping sound plays, and after action_end_sound it does not.
TEST(ActionBuiltins, SoundOnTheAudioEngine)
{
    const Lines expected = {"playing", "1", "after end", "0"};
    const GameRun run = PlayGame("actions_sound", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;
}

// Red, green and blue of a pixel read back as 0xBBGGRR.
struct Rgb {
    int r, g, b;
};
Rgb Channels(const std::string& pixel)
{
    const long v = std::stol(pixel);
    return {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)};
}

TEST(ActionBuiltins, DrawingReadBack)
{
    const GameRun run = PlayGame("actions_draw", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::map<std::string, std::string> probes = GameProbes(run.output);
    auto at = [&](const char* label) {
        auto found = probes.find(label);
        return found == probes.end() ? std::string("-1") : found->second;
    };
    // The bar runs from red through yellow to lime; back colour 0 draws no back; bar colour 12
    // is red whatever the health.
    EXPECT_EQ(at("health 50"), "65535");
    EXPECT_EQ(at("health 100"), "65280");
    EXPECT_EQ(at("no back"), "0");
    EXPECT_EQ(at("bar 12"), "255");
    const Rgb low = Channels(at("health 10"));
    EXPECT_EQ(low.r, 255);
    EXPECT_GT(low.g, 0);
    EXPECT_LT(low.g, 255);
    EXPECT_EQ(low.b, 0);
    // Gradient corners: red at the start, blue at the end, left to right and top to bottom.
    for (const char* start : {"hor left", "vert top"}) {
        const Rgb c = Channels(at(start));
        EXPECT_GT(c.r, 230) << start;
        EXPECT_LT(c.b, 25) << start;
    }
    for (const char* end : {"hor right", "vert bottom"}) {
        const Rgb c = Channels(at(end));
        EXPECT_GT(c.b, 230) << end;
        EXPECT_LT(c.r, 25) << end;
    }
    // Three lives: three copies side by side, none after them.
    EXPECT_NE(at("life 1"), "0");
    EXPECT_EQ(at("life 3"), at("life 1"));
    EXPECT_EQ(at("no life 4"), "0");
    EXPECT_NE(run.output.find("Trying to draw a non-existing sprite."), std::string::npos);
}

}  // namespace
