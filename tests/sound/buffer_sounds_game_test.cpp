// The runner plays tests/games/buffer_sounds.game: sounds made from buffer bytes have the
// length their data type, channels, rate and offset give; the refused cases answer -1 with
// their message; a buffer resized under a playing sound leaves it playing; a queue of three
// buffers reports each as it finishes, and a queue freed with two unplayed buffers reports both
// as shut down; a buffer a sound was made from cannot be deleted. The game ends on that refusal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

TEST(BufferSoundsGame, LengthsQueuesAndTheBuffersTheyHold)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    const GameRun run = PlayGame("buffer_sounds", {"-noerrors"});
    std::vector<std::string> lines;
    bool in = false;
    for (const std::string& line : run.lines) {
        if (line == "-- begin") in = true;
        else if (in && line.rfind("Total memory", 0) != 0 && line.rfind("create queue", 0) != 0) lines.push_back(line);
        if (line == "-- end") break;
    }
    const std::vector<std::string> expected = {
        "u8 mono 100000 4000.00",   // microseconds: 4 bytes at 1000 Hz
        "s16 stereo 1000.00",
        "rate high 2083.33",        // 50000 Hz counts as 48000
        "rate low 10000.00",        // 10 Hz counts as 1000
        "offset negative 10000.00",
        "offset rest 90000.00",
        "audio_create_buffer_sound: not enough data in buffer to create sound with offset 10 length 91",
        "offset over -1",
        "audio_create_buffer_sound: not enough data in buffer to create sound with offset 0 length -4",
        "negative length -1",
        "audio_create_buffer_sound: Invalid buffer id: 99",
        "bad buffer -1",
        "free 1011111",   // a second free of one id is refused
        "deleted 0",
        "queue 200000",
        "queued 111",
        "audio_queue_buffer_sound : Invalid queue id: 12345",
        "bad queue -1",
        "play queue 1",
        "audio_start_recording: device 0 not available",
        "audio_stop_recording : recorder 0 is not currently recording",
        "audio_get_recorder_info: device 0 no longer attached",
        "recorders 0 -1 -1 -1",
        "event 74 0 1 0",
        "event 74 0 2 0",
        "event 74 0 3 0",
        "resized playing 1",
        "free queue 1",
        "event 74 1 1 1",
        "event 74 1 2 1",
        "-- end",
    };
    EXPECT_EQ(lines, expected) << run.output;
    EXPECT_NE(run.output.find("Cannot delete buffer, it's in use by 1 others"), std::string::npos);
    EXPECT_EQ(run.status, 1);
}

} // namespace
