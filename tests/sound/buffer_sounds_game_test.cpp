// The runner plays tests/games/buffer_sounds.game: sounds made from buffer bytes have the
// length their data type, channels, rate and offset give; the refused cases answer -1 with
// their message; a buffer resized under a playing sound leaves it playing; a queue of three
// buffers reports each as it finishes, and a queue freed with two unplayed buffers reports both
// as shut down; a buffer a sound was made from cannot be deleted. The game ends on that refusal.
// tests/games/recording.game records from a capture device fed by a file of known samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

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

// tests/games/recording.game records from ALSA's file plugin: the default capture device reads
// a raw file of known samples, and recorder 0 hands them on in events 73 until it is stopped.
TEST(BufferSoundsGame, RecordingEventsCarryTheCapturedSamples)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    char dirTemplate[] = "/tmp/recording_XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    std::vector<int16_t> input(16000 * 4);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = int16_t(int(i * 37 % 20000) - 10000);
    std::ofstream(dir + "/in.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size() * 2));
    std::ofstream(dir + "/.asoundrc") << "pcm.!default {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n"
                                         " infile \"" << dir << "/in.raw\"\n format \"raw\"\n}\n";
    std::ofstream(dir + "/alsoft.conf") << "drivers = wave,alsa\n[wave]\nfile = /dev/null\n";
    const GameRun run = PlayGameWith(RUNNER_EXE, std::string(RUNNER_BINARY_DIR) + "/games/recording.unx", {"-noerrors"},
                                     {{"HOME", dir}, {"ALSOFT_DRIVERS", "wave,alsa"}, {"ALSOFT_CONF", dir + "/alsoft.conf"}},
                                     30);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> events;
    for (const std::string& line : run.lines)
        if (line.rfind("event 73 ", 0) == 0 || line.rfind("recorders ", 0) == 0 || line.rfind("stop ", 0) == 0)
            events.push_back(line);
    ASSERT_EQ(events.size(), 5u) << run.output;
    EXPECT_EQ(events[0], "recorders 1 start 0");
    // The first event starts at the file's first sample, -10000 (bytes 0xF0 0xD8); each event
    // comes from recorder 0 and holds more than 1600 samples.
    EXPECT_EQ(events[1], "event 73 0 1 240 216");
    for (size_t i = 2; i < 4; ++i)
        EXPECT_EQ(events[i].rfind("event 73 0 1 ", 0), 0u) << events[i];
    EXPECT_EQ(events[4], "stop 0");
}
