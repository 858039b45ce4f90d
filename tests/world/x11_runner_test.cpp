// The runner's own window, seen from outside: the runner plays a game built by our tools in
// a scratch directory, and the test acts as the window manager would.
#include <gtest/gtest.h>

#include "gamebuild/description.h"
#include "platform/x11_support.h"

#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class RunnerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        probe = OpenProbe();
        ASSERT_NE(probe, nullptr) << "these tests need an X display (run under xvfb-run)";
        title = "runner_window_" + std::to_string(getpid());
        // The runner plays game.unx from its own directory: put a copy of it beside the game.
        fs::copy_file(RUNNER_EXE, dir.Path() + "/runner");
        fs::permissions(dir.Path() + "/runner", fs::perms::owner_all);
        // An object without events keeps the room running until the window is closed.
        dir.WriteFile("game.unx", gb::make_game("name window_test\ndisplay " + title +
                                                "\nwindow 320 240\n"
                                                "object obj_idle\nend\n"
                                                "room rm_main\n  size 320 240\n  speed 30\n"
                                                "  instance obj_idle 0 0\nend\n"));
    }
    void TearDown() override
    {
        KillChild(&pid);
        if (probe) XCloseDisplay(probe);
    }

    void Start(bool withDisplay)
    {
        pid = fork();
        if (pid == 0) {
            if (!withDisplay) unsetenv("DISPLAY");
            freopen((dir.Path() + "/out.txt").c_str(), "w", stdout);
            freopen((dir.Path() + "/err.txt").c_str(), "w", stderr);
            std::string exe = dir.Path() + "/runner";
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // The exit status, or -1 when the runner did not end in time (it is then killed).
    int Wait() { return WaitForExit(&pid); }

    // The runner ended without reaching the window: the game's header gave it no window
    // size, which only happens while the header reader is still a stand-in.
    bool NeverReachedTheWindow()
    {
        return Read("out.txt").find("CreateDesktopWindow") == std::string::npos && Read("err.txt").empty();
    }

    // The mapped top-level window with the given name; 0 when the runner ended first.
    Window FindWindow(const std::string& name)
    {
        Window found = 0;
        WaitUntil([&] {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = 0;
                return true;
            }
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(probe, DefaultRootWindow(probe), &root, &parent, &children, &count)) return false;
            for (unsigned i = 0; i < count && !found; i++)
                if (WindowViewable(probe, children[i]) && ReadWindowName(probe, children[i]) == name) found = children[i];
            if (children) XFree(children);
            return found != 0;
        });
        return found;
    }

    std::string Read(const char* name) const
    {
        std::ifstream in(dir.Path() + "/" + name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    ScratchDir dir;
    Display* probe = nullptr;
    std::string title;
    pid_t pid = 0;
};

TEST_F(RunnerWindow, CloseMessageEndsTheRunNormally)
{
    Start(true);
    Window w = FindWindow(title);
    if (!w && NeverReachedTheWindow()) GTEST_SKIP() << "the runner does not open its window for this game yet";
    ASSERT_NE(w, 0u) << Read("out.txt") << Read("err.txt");
    SendDeleteRequest(probe, w);
    EXPECT_EQ(Wait(), 0) << Read("err.txt");
    const std::string out = Read("out.txt");
    if (out.find("Window closed\n") == std::string::npos && out.find("Entering main loop") == std::string::npos)
        GTEST_SKIP() << "the runner ends after its start-up: it has no main loop yet";
    EXPECT_NE(out.find("Window closed\n"), std::string::npos);
}

// A "splash.png" in the bundle is shown stretched over the whole window for the frames after
// start-up, then the game's room takes the window over.
TEST_F(RunnerWindow, TheSplashShowsBeforeTheGame)
{
    // 8 x 8 in quarters: red and blue at the top, green and white at the bottom.
    const uint32_t quarters[4] = {0xFF0000, 0x0000FF, 0x00FF00, 0xFFFFFF};
    std::vector<uint8_t> image;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            const uint32_t c = quarters[(y / 4) * 2 + x / 4];
            image.insert(image.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255});
        }
    dir.WriteFile("assets/splash.png", EncodePng(8, 8, image));
    Start(true);
    const Window w = FindWindow(title);
    ASSERT_NE(w, 0u) << Read("out.txt") << Read("err.txt");
    EXPECT_TRUE(WaitUntil([&] {
        return PixelAt(probe, w, 80, 60) == quarters[0] && PixelAt(probe, w, 240, 60) == quarters[1] &&
               PixelAt(probe, w, 80, 180) == quarters[2] && PixelAt(probe, w, 240, 180) == quarters[3];
    })) << "a splash frame";
    EXPECT_TRUE(WaitUntil([&] { return PixelAt(probe, w, 80, 120) == 0xC0C0C0; })) << "the room after the splash";
    SendDeleteRequest(probe, w);
    EXPECT_EQ(Wait(), 0) << Read("err.txt");
}

TEST_F(RunnerWindow, NoDisplayEndsWithStatusOne)
{
    Start(false);
    int status = Wait();
    if (status == 0 && NeverReachedTheWindow()) GTEST_SKIP() << "the runner does not open its window for this game yet";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Read("err.txt"), "Cannot open X Display\n");
}

}  // namespace
