// Games made by our tools, played by the real runner on the virtual display: drawing built-ins
// read back in the same Step event, a frame that goes to another room is not shown, and the
// display and window built-ins answer.
#include <gtest/gtest.h>

#include "platform/x11_support.h"
#include "wait_until.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The runner with a game in a scratch directory of its own, which is also its home: the game's
// save area is .config/<game name>/ below it.
class PlayedGame : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("render_game_" + std::to_string(getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(RUNNER_EXE, dir / "runner");
        fs::permissions(dir / "runner", fs::perms::owner_all);
    }
    void TearDown() override
    {
        KillChild(&pid);
        fs::remove_all(dir);
    }
    // With the start-up log on, the log also lists the game's strings.
    void Start(const char* game, bool startupLog)
    {
        fs::copy_file(fs::path(RUNNER_BINARY_DIR) / "games" / game, dir / "game.unx");
        pid = fork();
        if (pid == 0) {
            freopen((dir / "out.txt").c_str(), "w", stdout);
            freopen((dir / "err.txt").c_str(), "w", stderr);
            setenv("HOME", dir.c_str(), 1);
            std::string exe = (dir / "runner").string();
            if (startupLog) execl(exe.c_str(), exe.c_str(), "-debugoutput", "log.txt", static_cast<char*>(nullptr));
            else execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    int Wait() { return WaitForExit(&pid); }
    std::string Output()
    {
        std::ifstream in(dir / "out.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A file of the game's save area: the game and the test tell each other where they are.
    fs::path SaveFile(const char* game, const char* name) const { return dir / ".config" / game / name; }
    fs::path dir;
    pid_t pid = 0;
};

// Each label line is followed by the pixel read there.
std::map<std::string, uint32_t> Probes(const std::string& out)
{
    std::map<std::string, uint32_t> probes;
    std::istringstream in(out);
    std::string line, label;
    while (std::getline(in, line)) {
        if (!label.empty()) {
            probes[label] = uint32_t(std::strtoul(line.c_str(), nullptr, 10));
            label.clear();
        } else if (line.find(' ') != std::string::npos && line.find(',') != std::string::npos &&
                   line.find(':') == std::string::npos && line.size() < 24) {
            label = line;
        }
    }
    return probes;
}

int Channel(uint32_t c, int i) { return int((c >> (8 * i)) & 0xFF); }

TEST_F(PlayedGame, ShapesReadBackInTheSameStep)
{
    Start("draw.unx", true);
    ASSERT_EQ(Wait(), 0);
    std::string out = Output();
    EXPECT_NE(out.find("OpenGL: version string"), std::string::npos);
    EXPECT_NE(out.find("GR_D3D_Init()"), std::string::npos);
    std::map<std::string, uint32_t> p = Probes(out);
    const std::pair<const char*, uint32_t> exact[] = {
        {"rect a 9,9", 255},      {"rect a 10,10", 0},       {"rect a 0,0", 255},     {"rect b 0,0", 255},
        {"rect b 9,9", 255},      {"rect b 10,9", 0},        {"rectc 0,0", 0},        {"rectc 1,1", 65280},
        {"rectc 8,8", 65280},     {"rectc 9,9", 0},          {"outline 20,20", 255},  {"outline 29,29", 255},
        {"outline 29,20", 255},   {"outline 25,25", 0},      {"circle 50,50", 0xFF0000}, {"circle 50,57", 0},
        {"health75 10,75", 49216}, {"health75 90,75", 0xFF0000}, {"health0 10,90", 0xFF0000},
    };
    for (auto [label, want] : exact) {
        ASSERT_TRUE(p.count(label)) << label << "\n" << out;
        EXPECT_EQ(p[label], want) << label;
    }
    // The line shades from red at its start to blue at its end.
    EXPECT_GT(Channel(p["line 1,40"], 0), 240);
    EXPECT_LT(Channel(p["line 1,40"], 2), 15);
    EXPECT_GT(Channel(p["line 98,40"], 2), 240);
    // White at half alpha over black: blending rounds either way.
    for (int i = 0; i < 3; i++) EXPECT_NEAR(Channel(p["alpha 65,5"], i), 127.5, 0.6);
}

TEST_F(PlayedGame, FrameThatChangesRoomIsNotShown)
{
    Display* d = OpenProbe();
    ASSERT_NE(d, nullptr);
    Start("present.unx", false);
    Window w = WaitForWindowNamed(d, "present_test");
    ASSERT_NE(w, 0u);
    // The game says when the frame that goes to another room is behind it, and from then on
    // holds the window as it is until the test has read it.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(SaveFile("present", "second frame done")); })) << Output();
    // The first frame's picture may still be on its way to the server.
    uint32_t pixel = 0;
    WaitUntil([&] { return (pixel = PixelAt(d, w, 10, 10)) != 0; });
    EXPECT_EQ(pixel, 0xFF0000u) << "the red first frame stays; the green one was not presented";
    std::ofstream(SaveFile("present", "window read"));
    EXPECT_EQ(Wait(), 0);
    XCloseDisplay(d);
}

// The display and window built-ins' answers; a display request frees every surface; the caption
// set by a script names the X window.
TEST_F(PlayedGame, DisplayAndWindowBuiltIns)
{
    Display* d = OpenProbe();
    ASSERT_NE(d, nullptr);
    Start("display.unx", false);
    // The game holds its window until the test has read the caption.
    const Window w = WaitForWindowNamed(d, "display caption test");
    EXPECT_NE(w, 0u) << "window_set_caption names the window";
    EXPECT_EQ(ReadWindowName(d, w), "display caption test");
    std::ofstream(SaveFile("display", "caption read"));
    XCloseDisplay(d);
    ASSERT_EQ(Wait(), 0);
    const std::string out = Output();
    std::map<std::string, uint32_t> p = Probes(out);
    const std::pair<const char*, uint32_t> exact[] = {
        {"d frequency,0", 60},   {"d colordepth,0", 32},   {"d orientation,0", 0},  {"d test all,0", 1},
        {"d timing start,0", 0}, {"d timing set,0", 1},    {"d sleep margin,0", 25}, {"w showborder,0", 0},
        {"w visible,0", 1},      {"w stayontop,0", 0},     {"w rects,0", 0},        {"w colour,0", 0x123456},
        {"w width,0", 320},      {"d vb method,0", 0},     {"s exists,0", 0},       {"d width,0", 1280},
    };
    for (auto [label, want] : exact) {
        ASSERT_TRUE(p.count(label)) << label << "\n" << out;
        EXPECT_EQ(p[label], want) << label;
    }
    EXPECT_NE(out.find("\ndisplay caption test\n"), std::string::npos) << "window_get_caption";
}

}  // namespace
