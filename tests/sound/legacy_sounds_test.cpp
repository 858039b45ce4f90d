// The legacy interface: the back end plays one sound on its four sources in turn and ramps a
// volume over the frames a time gives; and the runner plays tests/games/legacy_sounds.game, an
// older game on the legacy path with a WAV sound, music asked for as "theme.mid", and the
// table operations and reports of the legacy built-ins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/audio_support.h"
#include "audio/engine/sound_properties.h"
#include "sound/legacy_backend.h"
#include "world/game_run_support.h"

using namespace ale;

namespace {

int32_t SixtyFrames() { return 60; }

TEST(LegacyBackend, PlaysOnFourSourcesInTurnAndRampsVolumes)
{
    DrivenEngine al;
    std::ifstream in(std::string(TEST_GAMES_DIR) + "/sounds/sine_1k_mono.wav", std::ios::binary);
    const std::vector<uint8_t> wav{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    HardwareSound* s = SoundHardware_Load(wav.data(), int32_t(wav.size()));
    ASSERT_NE(s, nullptr);
    std::vector<int32_t> used;
    for (int i = 0; i < 5; ++i) {
        used.push_back(s->nextSource);
        SoundHardware_Play(s, false);
    }
    EXPECT_EQ(used, (std::vector<int32_t>{0, 1, 2, 3, 0}));
    EXPECT_TRUE(SoundHardware_Playing(s));

    int32_t (*saved)() = g_AudioFrameRate;
    g_AudioFrameRate = SixtyFrames;
    SoundHardware_SetVolume(s, 0.0f, 1000);   // 16 ms frames: 62 of them
    EXPECT_EQ(s->rampFrames, 62);
    SoundHardware_SetVolume(s, 0.5f, 0);      // no time: one frame
    EXPECT_EQ(s->rampFrames, 1);
    EXPECT_FLOAT_EQ(s->gainStep, -0.5f);
    g_AudioFrameRate = saved;
    SoundHardware_Free(s);
}

TEST(LegacyBackend, MusicNamesBecomeOggFiles)
{
    EXPECT_EQ(Music_Path("theme.mp3"), "assets/theme.ogg");
    EXPECT_EQ(Music_Path("Music/Track.MP3"), "assets/music/track.ogg");
    EXPECT_EQ(Music_Path("/music/Track.MP3"), "/music/Track.ogg");
    EXPECT_EQ(Music_Path("a.b"), "assets/a.b");   // three characters keep their extension
}

TEST(LegacySoundsGame, PlaysSoundsAndMusicThroughTheLegacyPath)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    const GameRun run = PlayGame("legacy_sounds", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> expected = {
        "playing 1",
        "kind 0 preload 1",
        "missing kind -1 preload 0",
        "name snd_a 0 1",
        "exists 10",
        "OpenAL_PlayMP3: theme.mp3",   // "theme.mid" asks for theme.ogg
        "playing assets/theme.ogg",
        "theme 1",
        "add missing -1 1",            // the slot of a missing file stays, with its name
        "add 3",
        "replace 1 missing.wav",       // the slot keeps its name
        "replayed 1",
        "delete 1 0",
        "Trying to delete non-existing sound.",
        "delete again 0",
        "cd 100||",
        "Sound does not exist.",
        "isplaying missing 0",
        "engine 0 -1 -1",
        "ended 00",
        "deleting playing 1 10",       // its hardware copy goes with it; the mixer runs on
    };
    const std::vector<std::string> got = GameLines(run, expected);
    EXPECT_EQ(got, expected) << run.output;
}

} // namespace
