// The runner plays tests/games/sounds.game, a version-2 game on the audio engine: every sound
// kind plays and ends, voices are numbered from 400001, names and lookups answer, the listener
// and mask cases, fades, pause, resume, stop and loops behave, and audio group 1 loads from its
// own file with one completion event. Under "-noaudio" every audio built-in answers real 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

std::vector<std::string> Block(const GameRun& run)
{
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& line : run.lines) {
        if (line == "-- begin") in = true;
        else if (line == "-- end") break;
        else if (in && line.rfind("Total memory", 0) != 0) out.push_back(line);
    }
    return out;
}

double After(const std::vector<std::string>& lines, const std::string& label)
{
    for (const std::string& l : lines)
        if (l.rfind(label + " ", 0) == 0)
            return std::atof(l.c_str() + label.size() + 1);
    ADD_FAILURE() << "no line " << label;
    return -1;
}

TEST(SoundsGame, PlaysEverySoundKindAndLoadsAGroup)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    const GameRun run = PlayGame("sounds", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = Block(run);
    // The create event's lines come first, in order.
    const std::vector<std::string> created = {
        "voices 400001 400002 400003 400004",
        "playing 1111",
        "length 0.10 1 1",
        "types 0 -1 0",
        "index 0 3 5",   // two sounds named snd_twin: the later one
        "name snd_twin snd_wav <undefined>",
        "exists 100",
        "Error: no sound exists for soundid 6",
        "missing -1",
        "snd_grp: Audio Group 1 is not loaded",
        "unloaded -1",
        "mask 1",
        "mask 4294967295",
        "listener -1 -1",
        "listener x 0",   // listener 1 is ignored
        "audio_music_is_playing :: deprecated function",
        "music 0",
        "audio_play_music :: deprecated function",
        "groups grp_music 10 100 0",
        "Audio group 1 -> Loading...",
        "load 1 0",   // a second load while loading is refused
    };
    ASSERT_GE(lines.size(), created.size()) << run.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(created.size())), created);
    // The group's load ends on its own thread: its lines keep their order among themselves.
    const std::vector<std::string> group = {
        "Audio group 1 -> Loaded", "audiogroup_load", "1", "progress 100", "group play 1",
        "Audio group 1 -> Unloading...", "unload 10", "Audio group 1 -> Unloaded",
    };
    EXPECT_EQ(GameLines(run, group), group);
    const std::vector<std::string> steps = {"paused 1", "resumed 01", "stopped 0", "loops 10"};   // loop 2 loops, -1 not
    EXPECT_EQ(GameLines(run, steps), steps);
    // The track position follows the clock: about half the second-long sound at frame 30.
    EXPECT_GT(After(lines, "position"), 0.4);
    EXPECT_LT(After(lines, "position"), 1.0);
    // A 1000 ms fade at 60 frames a second takes 62 frames.
    EXPECT_NEAR(After(lines, "fade"), 1.0 - 30.0 / 62.0, 0.04);
    EXPECT_GT(After(lines, "fade61"), 0.0);
    EXPECT_EQ(After(lines, "fade62"), 0.0);
    // On the audio engine the legacy built-ins do nothing, except the 3D ones, which report.
    const std::vector<std::string> tail = {"ended 0000", "legacy add 0"};
    EXPECT_EQ(GameLines(run, tail), tail);
    EXPECT_NE(run.output.find("Sound does not exist."), std::string::npos);
}

TEST(SoundsGame, WithoutAudioEveryBuiltinAnswersZero)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    const GameRun run = PlayGame("sounds", {"-noerrors", "-noaudio"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> expected = {
        "voices 0 0 0 0", "playing 0000", "length 0 0 0", "types 0 0 0", "index 0 3 5",
        "name 0 0 0", "exists 000", "missing 0", "unloaded 0", "mask 0", "mask 0", "listener 0 0",
        "music 0", "groups 0 00 0 0", "load 0 0", "paused 0", "resumed 00", "stopped 0", "loops 00",
        "position 0", "fade 0", "fade61 0", "fade62 0", "ended 0000", "legacy add 0",
    };
    EXPECT_EQ(Block(run), expected) << run.output;
    EXPECT_EQ(run.output.find("Sound does not exist."), std::string::npos);
}

} // namespace
