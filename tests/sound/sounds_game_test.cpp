// The runner plays tests/games/sounds.game, a version-2 game on the audio engine: every sound
// kind plays and ends, voices are numbered from 400001, names and lookups answer, the listener
// and mask cases, fades, pause, resume, stop and loops behave, and audio group 1 loads from its
// own file with one completion event. Under "-noaudio" every audio built-in answers real 0.
// tests/games/emitters.game plays a tone on an emitter left of the listener, then right of it,
// through the library's wave driver: the written file is loud on the left, then on the right.
// tests/games/sound_restart.game restarts, ends and switches games with sounds still playing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// The 16-bit stereo frames of a wave file's data chunk.
std::vector<int16_t> WaveFrames(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find("data");
    if (at == std::string::npos || at + 8 > bytes.size())
        return {};
    std::vector<int16_t> s((bytes.size() - at - 8) / 4 * 2);
    std::memcpy(s.data(), bytes.data() + at + 8, s.size() * 2);
    return s;
}

} // namespace

TEST(SoundsGame, EmittersLeftAndRightShowInTheOutputBalance)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    char dirTemplate[] = "/tmp/emitters_XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate, wave = dir + "/out.wav", conf = dir + "/alsoft.conf";
    std::ofstream(conf) << "drivers = wave\nfrequency = 48000\nchannels = stereo\nsample-type = int16\n"
                           "dither = false\n[wave]\nfile = " << wave << "\n";
    const GameRun run = PlayGameWith(RUNNER_EXE, std::string(RUNNER_BINARY_DIR) + "/games/emitters.unx", {"-noerrors"},
                                     {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", conf}});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> order = {"left 400001", "right 400002", "done"};
    EXPECT_EQ(GameLines(run, order), order) << run.output;
    const std::vector<int16_t> s = WaveFrames(wave);
    std::remove(wave.c_str());
    std::remove(conf.c_str());
    rmdir(dir.c_str());
    // 10 ms windows with sound in them, each named by its louder side; runs of one side collapse.
    std::string sides;
    int loud = 0;
    for (size_t w = 0; (w + 1) * 480 * 2 <= s.size(); ++w) {
        double l = 0, r = 0;
        for (size_t f = w * 480; f < (w + 1) * 480; ++f) {
            l += double(s[f * 2]) * s[f * 2];
            r += double(s[f * 2 + 1]) * s[f * 2 + 1];
        }
        l = std::sqrt(l / 480);
        r = std::sqrt(r / 480);
        if (l + r < 1000)
            continue;   // silence, or the edge of a tone
        ASSERT_TRUE(l > 2 * r || r > 2 * l) << "window " << w << " is near the middle: " << l << " / " << r;
        const char side = l > r ? 'L' : 'R';
        ++loud;
        if (sides.empty() || sides.back() != side)
            sides += side;
    }
    EXPECT_EQ(sides, "LR");
    EXPECT_GE(loud, 10);   // two tones of 100 ms
}

TEST(SoundsGame, RestartAndGameSwitchWhileSoundsPlay)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    const std::string game = std::string(RUNNER_BINARY_DIR) + "/games/sound_restart.unx";
    const GameRun run = PlayGameFile(game, {"-noerrors", "-exit", game});
    ASSERT_EQ(run.status, 0) << run.output;
    // A WAV, a stream and a sync group play in every run; the switched-to game counts afresh.
    const std::vector<std::string> once = {"run 1 playing 11", "restart", "run 2 playing 11", "end"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(GameLines(run, once), twice) << run.output;
}
