// The demo game (tests/games/demo.game) played by the real runner on a virtual display of the
// test's own: headless it saves its screen after a fixed number of frames, and the picture
// shows the tiled floor, the top bar's gradient, the score, the TrueType title and the player
// at its start; with the right arrow held through XTest from a second connection the player is
// seen at the room's right edge.
#include <gtest/gtest.h>

#include "platform/x11_support.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;   // bytes red, green, blue, alpha
    // 0xRRGGBB.
    uint32_t At(int x, int y) const
    {
        const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
        return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }
};

bool ReadPicture(const fs::path& path, Picture* out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    out->width = int(image.width);
    out->height = int(image.height);
    out->pixels.resize(size_t(image.width) * image.height);
    return png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr) != 0;
}

// Colours of the demo's images, with a margin for the rasterizer's rounding.
bool Near(uint32_t a, uint32_t b, int margin = 6)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > margin)
            return false;
    return true;
}
constexpr uint32_t kPlayer = 0x30D030, kFloor = 0x183050, kSeam = 0x28406A;

// How many pixels of the player's green body a 32 x 32 box at (x, y) shows (a passing ball may
// cover a few of them).
int PlayerPixels(const Picture& p, int x, int y)
{
    int n = 0;
    for (int j = y; j < y + 32 && j < p.height; j++)
        for (int i = x; i < x + 32 && i < p.width; i++)
            n += Near(p.At(i, j), kPlayer);
    return n;
}


class DemoGame : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(display.Name().empty()) << "Xvfb could not be started";
        home = fs::temp_directory_path() / ("demo_game_" + std::to_string(getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
    }
    void TearDown() override
    {
        KillChild(&pid);
        fs::remove_all(home);
    }

    // Starts the demo on the private display, saving its screen at the given frame.
    void Start(int frames)
    {
        pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", display.Name().c_str(), 1);
            setenv("HOME", home.c_str(), 1);
            setenv("RUNNER_DEMO_FRAMES", std::to_string(frames).c_str(), 1);
            if (!freopen((home / "out.txt").c_str(), "w", stdout))
                _exit(126);
            const std::string game = std::string(RUNNER_BINARY_DIR) + "/games/demo.unx";
            execl(RUNNER_EXE, RUNNER_EXE, "-game", game.c_str(), "-noerrors", static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // The exit status, or -1 when the game had to be killed after the timeout.
    int Wait() { return WaitForExit(&pid); }

    Picture Shot() const
    {
        Picture p;
        EXPECT_TRUE(ReadPicture(home / ".config" / "demo" / "demo.png", &p)) << "no screenshot";
        return p;
    }

    PrivateDisplay display;
    fs::path home;
    pid_t pid = 0;
};

TEST_F(DemoGame, HeadlessRunSavesTheSceneAndEnds)
{
    Start(120);
    ASSERT_EQ(Wait(), 0);
    const Picture p = Shot();
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    // The tiled floor: a tile's inside and its seam.
    EXPECT_TRUE(Near(p.At(20, 460), kFloor)) << std::hex << p.At(20, 460);
    EXPECT_TRUE(Near(p.At(32, 460), kSeam)) << std::hex << p.At(32, 460);
    // The player where the room placed it (304, 224), its body green; its eyes are white.
    EXPECT_GT(PlayerPixels(p, 304, 224), 400);
    EXPECT_TRUE(Near(p.At(314, 233), 0xFFFFFF)) << std::hex << p.At(314, 233);
    // The top bar's gradient runs from dark at the left to light at the right.
    const uint32_t left = p.At(20, 16), right = p.At(620, 16);
    EXPECT_LT(left & 0xFF, right & 0xFF) << std::hex << left << " " << right;
    EXPECT_FALSE(Near(p.At(320, 16), kFloor));
    // The score as text in the bar, drawn with the game's own font: white glyph pixels.
    int white = 0;
    for (int y = 8; y < 26; ++y)
        for (int x = 400; x < 500; ++x) white += Near(p.At(x, y), 0xFFFFFF) ? 1 : 0;
    EXPECT_GT(white, 20) << "no score text";
    // The title in the bar, drawn in yellow with the TrueType font loaded from the bundle: its
    // letters' box spans a line of text, not a speck.
    int x0 = 640, x1 = -1, y0 = 32, y1 = -1;
    for (int y = 0; y < 32; ++y)
        for (int x = 200; x < 390; ++x)
            if (Near(p.At(x, y), 0xFFFF00, 40)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    EXPECT_GT(x1 - x0, 60) << "no TrueType title in the bar";
    EXPECT_GT(y1 - y0, 8) << "no TrueType title in the bar";
}

TEST_F(DemoGame, HeldRightArrowMovesThePlayerToTheEdge)
{
    Display* probe = XOpenDisplay(display.Name().c_str());
    ASSERT_NE(probe, nullptr);
    int event, error, major, minor;
    if (!XTestQueryExtension(probe, &event, &error, &major, &minor)) {
        XCloseDisplay(probe);
        GTEST_SKIP() << "the X server has no XTest extension";
    }
    Start(300);
    // Find the game's window, give it the focus and the pointer, and hold the right arrow until
    // the game ends: the player stops at the room's right edge whenever the play room starts.
    Window window = 0;
    WaitUntil([&] {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(probe, DefaultRootWindow(probe), &root, &parent, &children, &count))
            return false;
        for (unsigned i = 0; i < count && window == 0; i++)
            if (WindowViewable(probe, children[i]))
                window = children[i];
        if (children)
            XFree(children);
        return window != 0;
    });
    ASSERT_NE(window, 0u);
    XWindowAttributes a;
    XGetWindowAttributes(probe, window, &a);
    XSetInputFocus(probe, window, RevertToPointerRoot, CurrentTime);
    XTestFakeMotionEvent(probe, -1, a.x + a.width / 2, a.y + a.height / 2, CurrentTime);
    XTestFakeKeyEvent(probe, XKeysymToKeycode(probe, XK_Right), True, CurrentTime);
    XSync(probe, False);
    const int status = Wait();
    XTestFakeKeyEvent(probe, XKeysymToKeycode(probe, XK_Right), False, CurrentTime);
    XSync(probe, False);
    XCloseDisplay(probe);
    ASSERT_EQ(status, 0);
    const Picture p = Shot();
    ASSERT_EQ(p.width, 640);
    EXPECT_LT(PlayerPixels(p, 304, 224), 50) << "the player is still at its start";
    EXPECT_GT(PlayerPixels(p, 608, 224), 400) << "the player is not at the right edge";
}

}  // namespace
