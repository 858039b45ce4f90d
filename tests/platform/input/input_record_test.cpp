// Recording and playback of the frame input through real files: the record size and layout,
// frames played back in order with held keys kept after the end, a record cut short, bytes
// that are not flags, "-record" with "-playback", and a file that cannot be opened.
#include <gtest/gtest.h>

#include "platform/input/input_keys.h"
#include "platform/input/input_record.h"
#include "platform/input/input_state.h"
#include "platform/system/command_line.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class InputRecord : public testing::Test {
protected:
    void SetUp() override
    {
        IO_ResetState();
        dir = fs::temp_directory_path() / ("input_record_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        IO_CloseInputFile();
        g_CommandLine = CommandLineOptions{};
        fs::remove_all(dir);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
    static void Open(bool record, bool playback, const std::string& file)
    {
        g_CommandLine.recording = record;
        g_CommandLine.playback = playback;
        g_CommandLine.inputFile = file;
        IO_OpenInputFile();
    }
    static std::vector<uint8_t> Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Records frames where key 65 goes down in frame `press` and up in frame `release`.
    void RecordFrames(const std::string& path, int frames, int press, int release)
    {
        Open(true, false, path);
        for (int f = 1; f <= frames; ++f) {
            if (f == press)
                IO_PendingKeyDown(65);
            if (f == release)
                IO_PendingKeyUp(65);
            IO_StartFrame();
        }
        IO_CloseInputFile();
    }
    fs::path dir;
};

TEST_F(InputRecord, ARecordIs3034BytesInFieldOrder)
{
    const std::string file = Path("rec");
    Open(true, false, file);
    X11_OnChar(0, 'h');
    IO_PendingKeyDown(66);
    X11_OnButtonDown(2, 0, 0);
    X11_OnButtonDown(5, 0, 0);
    IO_StartFrame();
    IO_CloseInputFile();
    const std::vector<uint8_t> r = Read(file);
    ASSERT_EQ(r.size(), kInputRecordSize);
    EXPECT_EQ(r[0], 'h');                        // last character
    EXPECT_EQ(r[2], 'h');                        // typed text
    EXPECT_EQ(r[2052], 66);                      // last key
    EXPECT_EQ(r[2056], 66);                      // current key
    EXPECT_EQ(r[2060 + 66], 1);                  // key down
    EXPECT_EQ(r[2572 + 66], 1);                  // key pressed
    EXPECT_EQ(r[2868], 2);                       // current button of device 0
    EXPECT_EQ(r[2908 + 1], 1);                   // right button down
    EXPECT_EQ(r[3008], 1);                       // wheel down
}

TEST_F(InputRecord, PlaybackRepeatsTheFramesAndKeepsTheLastOneHeld)
{
    const std::string file = Path("rec");
    RecordFrames(file, 10, 5, 100);
    EXPECT_EQ(fs::file_size(file), 10 * kInputRecordSize);

    std::memset(&g_InputFrame, 0, sizeof g_InputFrame);
    Open(false, true, file);
    for (int f = 1; f <= 14; ++f) {
        IO_PendingKeyDown(70);   // live input is shut out
        IO_StartFrame();
        EXPECT_EQ(IO_KeyPressed(65), f == 5) << f;
        EXPECT_EQ(IO_KeyDown(65), f >= 5) << f;
        EXPECT_FALSE(IO_KeyDown(70)) << f;
    }
}

TEST_F(InputRecord, RecordAndPlaybackTogetherPlaysBackAndRecordsNothing)
{
    const std::string played = Path("played"), recorded = Path("recorded");
    RecordFrames(played, 3, 2, 3);
    g_CommandLine.inputFile = recorded;
    Open(true, true, played);   // "-record recorded -playback played": the later name wins
    EXPECT_TRUE(IO_PlaybackActive());
    EXPECT_FALSE(IO_RecordingActive());
    for (int f = 1; f <= 3; ++f)
        IO_StartFrame();
    EXPECT_FALSE(fs::exists(recorded));
}

TEST_F(InputRecord, AShortRecordAppliesTheFieldsItHoldsWhole)
{
    std::vector<uint8_t> bytes(kInputRecordSize, 0);
    for (size_t i = 2; i < 2052; i += 2)
        bytes[i] = 'x';                          // no terminator anywhere
    bytes[2052] = 65;                            // last key
    bytes[2060 + 65] = 7;                        // a flag byte that is not 0 or 1
    g_InputFrame.currentKey = 42;
    g_InputFrame.keyPressed[90] = 1;
    InputRecord_Decode(bytes.data(), 2058);      // cut inside the current key
    EXPECT_EQ(g_InputFrame.lastKey, 65);
    EXPECT_EQ(g_InputFrame.currentKey, 42) << "a field cut short stays as it was";
    EXPECT_EQ(std::strlen(IO_GetKeyboardString()), 1024u) << "the text is terminated";
    InputRecord_Decode(bytes.data(), bytes.size());
    EXPECT_EQ(g_InputFrame.keyDown[65], 1);
    EXPECT_EQ(g_InputFrame.keyPressed[90], 0);
}

TEST_F(InputRecord, AFileThatCannotBeOpenedKeepsLiveInput)
{
    Open(false, true, Path("missing/none"));
    EXPECT_FALSE(IO_PlaybackActive());
    IO_PendingKeyDown(65);
    IO_StartFrame();
    EXPECT_TRUE(IO_KeyDown(65));
    Open(true, false, Path("missing/none"));
    EXPECT_FALSE(IO_RecordingActive());
}

}  // namespace
