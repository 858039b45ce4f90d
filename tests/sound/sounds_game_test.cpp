// The runner plays tests/games/sounds.game, a version-2 game on the audio engine: every sound
// kind plays and ends, voices are numbered from 400001, names and lookups answer, the listener
// and mask cases, fades, pause, resume, stop and loops behave, and audio group 1 loads from its
// own file with one completion event. Its lines and their order are the same however slowly the
// machine runs. Under "-noaudio" every audio built-in answers real 0.
// tests/games/emitters.game plays a tone on an emitter left of the listener, then right of it,
// through the library's wave driver: the written file is loud on the left, then on the right.
// tests/games/sound_restart.game restarts, ends and switches games with sounds still playing.
// tests/games/sound_reuse.game hands voices and stream channels on (an emitter's group sound
// stopped and its group unloaded, a start offset, a stream stopped): the wave file holds each
// new sound as itself, at its own pitch and length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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
        "playing 11",   // the streamed voices play from their start; the others may have ended
        "length 0.10 1 1",
        "types 0 -1 0",
        "index 0 3 5",   // two sounds named snd_twin: the later one
        "name snd_twin snd_dec <undefined>",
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
    };
    ASSERT_GE(lines.size(), created.size()) << run.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(created.size())), created);
    // Then the steps, in this order: the game waits for every sound's end, a track position of the
    // looped second-long sound between 0.4 and 1.0, and the group's load on its own thread.
    const std::vector<std::string> steps = {
        "paused 1", "resumed 01", "stopped 0",
        "loops 10",   // loop 2 loops, -1 not
        "ended 0000", "position 1", "legacy add 0",
        "Audio group 1 -> Loading...", "load 1 0",   // a second load while loading is refused
        "Audio group 1 -> Loaded", "audiogroup_load", "1", "progress 100", "group play 1",
        "Audio group 1 -> Unloading...", "unload 10", "Audio group 1 -> Unloaded",
    };
    EXPECT_EQ(GameLines(run, steps), steps);
    // A 1000 ms fade at 60 frames a second takes 62 frames.
    EXPECT_NEAR(After(lines, "fade"), 1.0 - 30.0 / 62.0, 0.04);
    EXPECT_GT(After(lines, "fade61"), 0.0);
    EXPECT_EQ(After(lines, "fade62"), 0.0);
    // On the audio engine the legacy built-ins do nothing, except the 3D ones, which report.
    EXPECT_NE(run.output.find("Sound does not exist."), std::string::npos);
}

TEST(SoundsGame, WithoutAudioEveryBuiltinAnswersZero)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    const GameRun run = PlayGame("sounds", {"-noerrors", "-noaudio"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> expected = {
        "voices 0 0 0 0", "playing 00", "length 0 0 0", "types 0 0 0", "index 0 3 5",
        "name 0 0 0", "exists 000", "missing 0", "unloaded 0", "mask 0", "mask 0", "listener 0 0",
        "music 0", "groups 0 00 0 0", "paused 0", "resumed 00", "stopped 0", "fade 0", "fade61 0",
        "fade62 0", "loops 00", "ended 0000", "position 0", "legacy add 0", "load 0 0",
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

// Plays a game of the build's games/ with the system library writing its mix to a wave file
// (48 kHz stereo 16-bit); `frames` gets the file's frames.
GameRun PlayToWaveFile(const std::string& game, std::vector<int16_t>* frames)
{
    char dirTemplate[] = "/tmp/wave_out_XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr)
        return {};
    const std::string dir = dirTemplate, wave = dir + "/out.wav", conf = dir + "/alsoft.conf";
    std::ofstream(conf) << "drivers = wave\nfrequency = 48000\nchannels = stereo\nsample-type = int16\n"
                           "dither = false\n[wave]\nfile = " << wave << "\n";
    GameRun run = PlayGameWith(RUNNER_EXE, std::string(RUNNER_BINARY_DIR) + "/games/" + game + ".unx", {"-noerrors"},
                               {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", conf}});
    *frames = WaveFrames(wave);
    std::remove(wave.c_str());
    std::remove(conf.c_str());
    rmdir(dir.c_str());
    return run;
}

} // namespace

TEST(SoundsGame, EmittersLeftAndRightShowInTheOutputBalance)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    std::vector<int16_t> s;
    const GameRun run = PlayToWaveFile("emitters", &s);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> order = {"left 400001", "right 400002", "done"};
    EXPECT_EQ(GameLines(run, order), order) << run.output;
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

TEST(SoundsGame, VoicesAndChannelsHandedOnPlayOnlyTheNewSound)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    std::vector<int16_t> s;
    const GameRun run = PlayToWaveFile("sound_reuse", &s);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> order = {"load 1", "group 400001", "unload 1", "unloaded 0", "offset 0.50", "done"};
    EXPECT_EQ(GameLines(run, order), order) << run.output;
    for (const std::string& line : run.lines)   // no AL error on any thread
        EXPECT_TRUE(line.rfind("Error", 0) != 0 && line.find("OpenAL error") == std::string::npos &&
                    line.find("AL Error") == std::string::npos)
            << line;
    // 10 ms windows of the left channel named by their rising zero crossings to the nearest 5
    // (10: 1 kHz, 5: 500 Hz) or 0 when silent; runs of one name collapse, runs of two windows or
    // fewer (the edges of a tone) are dropped.
    std::vector<std::pair<int, int>> runs;   // crossings, windows
    for (size_t w = 0; (w + 1) * 480 * 2 <= s.size(); ++w) {
        double sum = 0;
        int crossings = 0;
        for (size_t f = w * 480; f < (w + 1) * 480; ++f) {
            sum += double(s[f * 2]) * s[f * 2];
            crossings += f > w * 480 && s[(f - 1) * 2] < 0 && s[f * 2] >= 0;
        }
        const int name = std::sqrt(sum / 480) < 1000 ? 0 : (crossings + 2) / 5 * 5;
        if (!runs.empty() && runs.back().first == name)
            ++runs.back().second;
        else
            runs.push_back({name, 1});
    }
    std::vector<std::pair<int, int>> tones;
    for (const auto& r : runs) {
        if (r.first == 0 || r.second <= 2)
            continue;
        if (!tones.empty() && tones.back().first == r.first)
            tones.back().second += r.second;
        else
            tones.push_back(r);
    }
    std::string heard;
    for (const auto& t : tones)
        heard += std::to_string(t.first) + "x" + std::to_string(t.second) + " ";
    // The group's tone; after the unload the 500 Hz sound, not the old tone again; the second
    // half of the long tone; the stream; the mono Ogg on the stream's channel at 1 kHz from its
    // first block.
    ASSERT_EQ(tones.size(), 5u) << heard;
    const int expected[] = {10, 5, 10, 5, 10};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(tones[i].first, expected[i]) << heard;
    EXPECT_NEAR(tones[2].second, 50, 10) << heard;   // the whole tone is 100 windows
}
