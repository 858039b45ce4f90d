// The GUI layer sized apart from the window, seen from both ends: the runner plays
// tests/games/gui_pointer.game on a private virtual display, where the GUI is 320 x 240 in a
// 640 x 480 window. Its Draw GUI rectangle at GUI (10, 10) must land on window pixels
// (20, 20)-(39, 39), one drawn after the GUI was made to follow the window within the same
// event at (100, 100)-(109, 109), and the real pointer, moved to window (20, 20) through XTest,
// must read back as GUI (10, 10).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/x11_support.h"
#include "world/game_run_support.h"

namespace {

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

TEST(XTestGuiPointer, GuiDrawingAndPointerFollowTheGuiSize)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb could not be started";
    Display* probe = XOpenDisplay(display.Name().c_str());
    ASSERT_NE(probe, nullptr);
    const XErrorHandler previousHandler = XSetErrorHandler(IgnoreXError);
    int event, error, major, minor;
    if (!XTestQueryExtension(probe, &event, &error, &major, &minor)) {
        XCloseDisplay(probe);
        GTEST_SKIP() << "the X server has no XTest extension";
    }

    // Until the game ends: keep the pointer at window (20, 20), wherever the window is.
    std::atomic<bool> done{false};
    std::thread pointer([&] {
        while (!done) {
            if (const Window w = FindWindowNamed(probe, "gui_pointer")) {
                int x = 0, y = 0;
                Window child;
                XTranslateCoordinates(probe, w, DefaultRootWindow(probe), 20, 20, &x, &y, &child);
                XTestFakeMotionEvent(probe, -1, x, y, CurrentTime);
            }
            XSync(probe, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const std::string previousDisplay = std::getenv("DISPLAY");
    setenv("DISPLAY", display.Name().c_str(), 1);
    GameRun run;
    {
        ScratchHome home;
        run = PlayGame("gui_pointer", {"-noerrors"});
        done = true;
        pointer.join();
        setenv("DISPLAY", previousDisplay.c_str(), 1);

        ASSERT_EQ(run.status, 0) << run.output;
        SavedImage image;
        ASSERT_TRUE(ReadSavedPNG(home.path + "/.config/gui_pointer/gui.png", &image)) << run.output;
        ASSERT_EQ(image.width, 640);
        ASSERT_EQ(image.height, 480);
        constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kBlack = 0;   // red in the low byte
        const struct {
            int x, y;
            uint32_t colour;
        } pixels[] = {{20, 20, kRed},   {39, 39, kRed},    {39, 20, kRed},    {30, 30, kRed},
                      {19, 20, kBlack}, {20, 19, kBlack},  {40, 39, kBlack},  {39, 40, kBlack},
                      {10, 10, kBlack}, {100, 100, kBlue}, {109, 109, kBlue}, {110, 105, kBlack},
                      {200, 200, kBlack}};
        for (const auto& p : pixels) {
            const uint32_t rgb = image.pixels[size_t(p.y) * 640 + size_t(p.x)] & 0xFFFFFFu;
            EXPECT_EQ(rgb, p.colour) << p.x << "," << p.y;
        }
    }
    XCloseDisplay(probe);
    XSetErrorHandler(previousHandler);

    const std::map<std::string, std::string> probes = GameProbes(run.output);
    EXPECT_EQ(probes.count("gui x") ? probes.at("gui x") : "<missing>", "10") << run.output;
    EXPECT_EQ(probes.count("gui y") ? probes.at("gui y") : "<missing>", "10");
}

}  // namespace
