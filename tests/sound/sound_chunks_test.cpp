// Sound data from outside is checked before use: a game file whose sound records, names or
// sound data lie outside it is refused with "Error on load" and the reason (status 1); an
// audio-group file that is missing, does not start with its AUDO chunk or has entries outside
// it leaves the group unloaded.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio/engine/sound.h"
#include "gamebuild/builder.h"
#include "gamebuild/description.h"
#include "sound/audio_groups.h"
#include "sound/sound_resources.h"
#include "world/run/startup_game_file.h"

namespace {

// Builds binary chunk files in memory, overwrites single 32-bit words in them, and checks how
// loading answers. The game-file test patches a valid image, runs the runner on it as a child
// process and judges exit status and output. The audio-group test calls the loader in this process
// instead, so its fixture swaps the global game file name and fills the global sound table, then
// undoes both. Positions count from the start of the file in both formats.
uint32_t Word(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Put(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The payload position of the chunk with that tag.
size_t Chunk(const std::vector<uint8_t>& b, const char* tag)
{
    // The walk starts at 8, past the FORM tag and its length, and each step skips an 8-byte chunk
    // header plus its payload. The earliest possible result is 16, so 0 can only mean that the tag
    // was not found.
    for (size_t at = 8; at + 8 <= b.size(); at += 8 + Word(b, at + 4))
        if (std::memcmp(b.data() + at, tag, 4) == 0)
            return at + 8;
    return 0;
}

// `status` is the exit code, or -1 if the process could not be started or did not exit by itself;
// `out` holds stdout and stderr together.
struct ProcessRun {
    int status;
    std::string out;
};

ProcessRun RunGame(const std::vector<uint8_t>& bytes)
{
    // A writable array, because mkdtemp replaces the X's in place.
    char dir[] = "/tmp/rt_sounds_XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    const std::string game = std::string(dir) + "/game.unx";
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the runner opens it.
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    const std::string command = std::string("env ALSOFT_DRIVERS=null ") + RUNNER_EXE + " -game " + game + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    // Reads to end of file before pclose, so the child can't block on a full pipe while it is
    // being waited for.
    for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int status = p ? pclose(p) : -1;
    std::remove(game.c_str());
    rmdir(dir);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::vector<uint8_t> SoundGame()
{
    const std::string path = std::string(TEST_GAMES_DIR) + "/sounds.game";
    return gb::build_game(gb::parse_description(
        "name snd\noption_flags 0x4\nsound a sounds/sine_1k_mono.wav\nsound b sounds/short_mono.ogg kind 102\n", path));
}

TEST(SoundChunks, DataOutsideTheFileIsRefused)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner reads its sounds after opening its window (run under xvfb-run)";
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* reason;
    };
    // The SOND payload is a count followed by record positions, so +4 is sound 0 and +8 is sound
    // 1; a record's first word is the position of its name. The "record" case starts inside the
    // file but has only 8 bytes left. The "list" and "data" values also catch 32-bit wraparound:
    // 0x40000000 entries of 4 bytes come to 0, and 0xFFFFFFF0 added to a position of 16 or more
    // wraps to a small number.
    const Case cases[] = {
        {"record", [](std::vector<uint8_t>& b) { Put(b, Chunk(b, "SOND") + 4, uint32_t(b.size()) - 8); },
         "sound 0 lies outside the file"},
        {"name", [](std::vector<uint8_t>& b) { Put(b, Word(b, Chunk(b, "SOND") + 8), uint32_t(b.size()) + 100); },
         "the name of sound 1 lies outside the file"},
        {"list", [](std::vector<uint8_t>& b) { Put(b, Chunk(b, "SOND"), 0x40000000u); },
         "the sound list lies outside its chunk"},
        {"data", [](std::vector<uint8_t>& b) { Put(b, Word(b, Chunk(b, "AUDO") + 4), 0xFFFFFFF0u); },
         "a wave entry lies outside the file"},
    };
    for (const Case& c : cases) {
        // A fresh image for each case, so damage does not add up.
        std::vector<uint8_t> bytes = SoundGame();
        c.damage(bytes);
        const ProcessRun run = RunGame(bytes);
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run.out;
        // The reason must directly follow the heading, so a refusal on other grounds does not
        // pass.
        EXPECT_NE(run.out.find(std::string("Error on load\n") + c.reason), std::string::npos) << c.what << "\n" << run.out;
    }
}

// A group file beside a game file in a scratch folder, and group 1 with one sound.
struct GroupFixture {
    char dir[32] = "/tmp/rt_groups_XXXXXX";
    // Copied before the constructor body overwrites the global name.
    std::string savedName = g_GameFile.name;

    GroupFixture()
    {
        mkdtemp(dir);
        g_GameFile.name = std::string(dir) + "/game.unx";
        AudioGroups_Create(2);
        auto* s = new CSound;
        s->audioGroup = 1;
        g_Sounds.push_back(s);
        g_SoundNames.push_back(nullptr);
        AudioGroup_AssignSounds();
    }
    ~GroupFixture()
    {
        AudioGroups_Free();
        Audio_FreeSoundTable();
        // Has nothing to remove in the "missing" case; otherwise the file must go first, since
        // rmdir only removes an empty folder.
        std::remove((std::string(dir) + "/audiogroup1.dat").c_str());
        rmdir(dir);
        g_GameFile.name = savedName;
    }
    void Write(const std::vector<uint8_t>& bytes)
    {
        std::ofstream(std::string(dir) + "/audiogroup1.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
};

// FORM, then a chunk of that tag holding one entry {length, bytes} (offsets from the file start).
std::vector<uint8_t> GroupFile(const char* tag, uint32_t entryLength)
{
    // 32 bytes: count at 16, entry position at 20, entry length at 24, four data bytes at 28. A
    // length of 4 ends exactly at the end of the file; 1000 runs past it.
    std::vector<uint8_t> b(16 + 8 + 4 + 4, 0);
    std::memcpy(b.data(), "FORM", 4);
    Put(b, 4, uint32_t(b.size() - 8));
    std::memcpy(b.data() + 8, tag, 4);
    Put(b, 12, 16);
    Put(b, 16, 1);
    Put(b, 20, 24);
    Put(b, 24, entryLength);
    return b;
}

TEST(AudioGroupFiles, BadFilesLeaveTheGroupUnloaded)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;   // empty: no file
        const char* message;
    };
    const Case cases[] = {
        {"missing", {}, "Failed to load audiogroup1.dat"},
        {"not AUDO first", GroupFile("SOND", 4), "Format error loading audiogroup1.dat"},
        {"entry outside", GroupFile("AUDO", 1000), "Format error loading audiogroup1.dat"},
        {"truncated", std::vector<uint8_t>{'F', 'O', 'R', 'M'}, "Format error loading audiogroup1.dat"},
    };
    for (const Case& c : cases) {
        GroupFixture f;
        if (!c.file.empty())
            f.Write(c.file);
        // Capture starts before the load call because the message is printed during it.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(AudioGroup_StartLoad(1)) << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
        EXPECT_FALSE(AudioGroup_IsLoaded(1)) << c.what;
        EXPECT_EQ(AudioGroup_GetLoadProgress(1), 0.0) << c.what;
        // Index 0 is the fixture's sound, provided the table was empty when the fixture was made.
        EXPECT_EQ(g_Sounds[0]->audioData, nullptr) << c.what;
    }
}

} // namespace
