// tests/games/gamepads.game in a forked runner whose gamepad back end reads a temporary
// directory: the test plugs a stand-in pad (one end of a socketpair, its probe answered from a
// fake capability record), presses and releases its A button, pushes the left stick right and
// unplugs it, each step once the game has printed what the step before it did.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/registration.h"
#include "net/debug_server.h"
#include "platform/input/evdev.h"
#include "sim/sim_install.h"
#include "sound/sound_install.h"
#include "world/run/startup.h"
#include "wait_until.h"

// Runs the whole runner in a forked child and steers it from the test process through three
// channels: a file whose presence means the pad is plugged in, a socketpair that carries input
// events, and the child's printed output, which is polled. Before entering RunnerMain the child
// points the gamepad back end at the fake device functions, so only the device layer is replaced.
// The test alternates between one action and waiting for its printed line, and each search starts
// where the last one ended, which also checks the order.
int RunnerMain(int argc, char** argv);

namespace {

namespace fs = std::filesystem;

int s_device = -1;       // the runner's end of the stand-in pad
// Set before the fork, so the child inherits it and FakeOpen can compare paths with it.
std::string s_dir;

// Bit n lives in byte n / 8 at position n % 8: BTN_A is 0x130, or 304, which is bit 0 of byte 38.
void SetBit(uint8_t* bits, int bit) { bits[bit / 8] |= uint8_t(1 << (bit % 8)); }

int FakeOpen(const char* path, int)
{
    // Only event0 can be opened, and only while its file exists, so removing the file also stops
    // the pad from being opened again.
    if (access(path, F_OK) != 0 || s_dir + "/event0" != path)
        return -1;
    // A duplicate is handed out, so that FakeClose ends just that copy and the pad can be opened
    // again from s_device.
    return dup(s_device);
}

// The capability record of an X360-like pad: buttons A and B, sticks X/Y.
int FakeIoctl(int fd, unsigned long request, void* arg)
{
    // The descriptor is a real socket, so the switch to non-blocking reads is passed on to the
    // system.
    if (request == FIONBIO)
        return ::ioctl(fd, request, arg);
    // An ioctl request packs a type, a number and a buffer size. Name and bit queries carry the
    // caller's own buffer size, so the parts are compared instead of whole constants.
    const unsigned nr = _IOC_NR(request), size = _IOC_SIZE(request);
    if (_IOC_TYPE(request) != 'E')
        return -1;
    auto* bytes = static_cast<uint8_t*>(arg);
    if (nr >= 0x20 && nr < 0x40) {       // EVIOCGBIT(type)
        // Cleared first, so event types without a branch below answer with an empty set.
        memset(bytes, 0, size);
        if (nr == 0x20) {
            SetBit(bytes, EV_SYN);
            SetBit(bytes, EV_KEY);
            SetBit(bytes, EV_ABS);
        } else if (nr == 0x20 + EV_KEY) {
            SetBit(bytes, BTN_A);
            SetBit(bytes, BTN_B);
        } else if (nr == 0x20 + EV_ABS) {
            SetBit(bytes, ABS_X);
            SetBit(bytes, ABS_Y);
        }
        return int(size);
    }
    if (nr == 0x06) {                    // EVIOCGNAME
        snprintf(static_cast<char*>(arg), size, "Fake X360 Pad");
        return int(size);
    }
    if (nr == 0x02) {                    // EVIOCGID
        // Bus 3, vendor 045e, product 028e and version 0114, each written low byte first and
        // padded to four bytes, give 030000005e0400008e02000014010000, the identifier of the
        // mapping the test looks for. Changing one of these would lose the match and the
        // description X360 Controller.
        const input_id id{3, 0x045e, 0x028e, 0x0114};
        memcpy(arg, &id, sizeof id);
        return 0;
    }
    if (nr == 0x40 + ABS_X || nr == 0x40 + ABS_Y) {
        // In order: value, minimum, maximum, fuzz, flat and resolution. The stick rests at 0, and
        // 32767 is its far right end, which the game prints as axis 1.
        const input_absinfo info{0, -32768, 32767, 16, 128, 0};
        memcpy(arg, &info, sizeof info);
        return 0;
    }
    return -1;
}

ssize_t FakeRead(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
bool FakeExists(const char* path) { return access(path, F_OK) == 0; }
int FakeClose(int fd) { return ::close(fd); }

// Owns the temporary directory, both socket ends and the child process. SetUp prepares the first
// two before any fork, Start creates the child, and TearDown releases everything, also after a
// failed assertion.
class GamepadsGame : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time in separate directories.
        dir = fs::temp_directory_path() / ("gamepads_game_" + std::to_string(getpid()));
        fs::create_directories(dir);
        s_dir = dir.string();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    }
    void TearDown() override
    {
        // The child goes first, so it no longer uses the directory or the socket while they are
        // being removed.
        KillChild(&pid);
        close(pair[0]);
        close(pair[1]);
        fs::remove_all(dir);
    }

    // The parent returns at once with the child's id in pid; the child never returns from here,
    // but runs the game and exits.
    void Start()
    {
        const std::string out = (dir / "out.txt").string();
        pid = fork();
        if (pid != 0)
            return;
        freopen(out.c_str(), "w", stdout);
        setvbuf(stdout, nullptr, _IOLBF, 0);    // each line reaches the file as it is printed
        // Errors go to the same file, so Output() shows them when an expectation fails.
        dup2(fileno(stdout), 2);
        s_device = pair[0];
        static EvdevSeam seam{s_dir.c_str(), FakeOpen, FakeIoctl, FakeRead, FakeExists, FakeClose};
        // The seam and the hooks below must be in place before RunnerMain starts, since nothing
        // can set them in the child afterwards.
        Evdev_SetSeam(&seam);
        g_StartupHooks.installBuiltins = Builtins_Install;
        g_StartupHooks.installSim = Sim_Install;
        g_StartupHooks.installAudio = Sound_Install;
        g_StartupHooks.closeFiles = Function_File_Shutdown;
        g_StartupHooks.shutdownSim = Sim_Shutdown;
        g_StartupHooks.startDebugServices = DebugServices_Start;
        g_StartupHooks.endDebugServices = DebugServices_End;
        std::string game = std::string(RUNNER_BINARY_DIR) + "/games/gamepads.unx";
        std::string exe = "runner", flag = "-game";
        char* argv[] = {exe.data(), flag.data(), game.data(), nullptr};
        const int code = RunnerMain(3, argv);
        // _exit does not flush stdio, so the last lines would be lost without this. It is used so
        // that the child skips the exit handlers and test state copied from the parent.
        fflush(stdout);
        _exit(code);
    }

    std::string Output() const
    {
        std::ifstream in(dir / "out.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Waits for a line after the position; answers where it ends, or npos when it never came.
    size_t WaitForLine(const std::string& line, size_t from)
    {
        size_t end = std::string::npos;
        WaitUntil([&] {
            // The line break is part of the search, so a half-written line is not accepted. The
            // answer is the position after it: "count 32" found at 0 gives 0 + 8 + 1 = 9, where
            // the next search begins.
            const size_t at = Output().find(line + "\n", from);
            end = at == std::string::npos ? at : at + line.size() + 1;
            return end != std::string::npos;
        }, kExpectWithinMs, 20);
        return end;
    }
    void Send(std::vector<input_event> events)
    {
        // A SYN_REPORT closes each group of evdev events, so callers pass only the changes
        // themselves.
        events.push_back({{}, EV_SYN, SYN_REPORT, 0});
        const auto bytes = ssize_t(events.size() * sizeof(input_event));
        ASSERT_EQ(write(pair[1], events.data(), size_t(bytes)), bytes);
    }
    int Wait() { return WaitForExit(&pid); }

    fs::path dir;
    // The child reads from pair[0] through s_device; the test writes events into pair[1].
    int pair[2] = {-1, -1};
    pid_t pid = 0;
};

TEST_F(GamepadsGame, PlugPressMoveAndUnplug)
{
    // Checked before Start, so no child is launched where the game could not open a window.
    if (getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    Start();
    size_t at = WaitForLine("count 32", 0);
    ASSERT_NE(at, std::string::npos) << Output();
    // Creating the empty file is the act of plugging in. Its content does not matter, because
    // FakeOpen returns the socket instead.
    close(open((dir / "event0").c_str(), O_CREAT | O_WRONLY, 0644));
    // The step that sees the pad connected runs before the frame's system events.
    ASSERT_NE(at = WaitForLine("description X360 Controller", at), std::string::npos) << Output();
    ASSERT_NE(at = WaitForLine("event gamepad discovered 0", at), std::string::npos) << Output();
    Send({{{}, EV_KEY, BTN_A, 1}});
    ASSERT_NE(at = WaitForLine("pressed", at), std::string::npos) << Output();
    ASSERT_NE(at = WaitForLine("held", at), std::string::npos) << Output();
    Send({{{}, EV_KEY, BTN_A, 0}});
    ASSERT_NE(at = WaitForLine("released", at), std::string::npos) << Output();
    Send({{{}, EV_ABS, ABS_X, 32767}});
    ASSERT_NE(at = WaitForLine("axis 1", at), std::string::npos) << Output();
    // The socket stays open here, so the vanished file is the only sign that the pad is gone.
    fs::remove(dir / "event0");
    ASSERT_NE(at = WaitForLine("gone", at), std::string::npos) << Output();
    ASSERT_NE(at = WaitForLine("event gamepad lost 0", at), std::string::npos) << Output();
    // The game is expected to end by itself after the unplugging, with exit code 0.
    EXPECT_EQ(Wait(), 0) << Output();
    const std::string output = Output();
    EXPECT_NE(output.find("supported 1\n"), std::string::npos);
    EXPECT_NE(output.find("mappings 030000005e0400008e02000014010000,X360 Controller,platform:linux,"), std::string::npos)
        << output;
    EXPECT_NE(output.find("threshold 0.50\n"), std::string::npos) << output;
}

}  // namespace
