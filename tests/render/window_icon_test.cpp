// The game window's icon under Xvfb: the PNG beside the game decoded by the image decoder
// the renderer installs, written as the window's icon property; damaged files give none.
#include <gtest/gtest.h>

#include "platform/window/window_icon.h"
#include "platform/x11_support.h"
#include "platform/window/x11_window.h"
#include "render/images/image_decode.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace {

class GameWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_WindowIconDecoder = Image_DecodePNG;   // installed at start-up in the runner
        probe = OpenProbe();
        ASSERT_NE(probe, nullptr) << "these tests need an X display (run under xvfb-run)";
    }
    void TearDown() override
    {
        DestroyGameWindow();
        if (probe) XCloseDisplay(probe);
    }
    void Open(int w, int h, const char* title)
    {
        GameWindowConfig config;
        config.title = title;
        OpenDisplayAndCreateWindow(w, h, config);
        XSync(X11_GetDisplay(), False);
    }
    ScratchDir dir;
    Display* probe = nullptr;
};

TEST_F(GameWindow, IconPropertyHoldsSizeThenArgbPixels)
{
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (int i = 0; i < 256; i++) {
        rgba[i * 4 + 0] = uint8_t(i);          // red
        rgba[i * 4 + 1] = uint8_t(255 - i);    // green
        rgba[i * 4 + 2] = 0x10;                // blue
        rgba[i * 4 + 3] = i % 2 ? 0xFF : 0x80; // alpha
    }
    dir.WriteFile("assets/icon.png", EncodePng(16, 16, rgba));
    Open(320, 240, "icon");

    std::vector<long> words = ReadProperty32(probe, X11_GetGameWindow(), "_NET_WM_ICON");
    ASSERT_EQ(words.size(), 258u);
    EXPECT_EQ(words[0], 16);
    EXPECT_EQ(words[1], 16);
    for (int i = 0; i < 256; i++) {
        uint32_t expect = uint32_t(i % 2 ? 0xFF : 0x80) << 24 | uint32_t(i) << 16 | uint32_t(255 - i) << 8 | 0x10;
        // Xlib widens each 32-bit item to a C long (sign-extended); the low 32 bits are the pixel.
        ASSERT_EQ(uint32_t(words[i + 2]), expect) << "pixel " << i;
    }
}

TEST(WindowIcon, DamagedOrMissingPngGivesNoIcon)
{
    g_WindowIconDecoder = Image_DecodePNG;
    const unsigned char junk[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3, 4, 5};
    EXPECT_TRUE(WindowIcon_FromPng(junk, sizeof junk).empty());
    EXPECT_TRUE(WindowIcon_FromPng(nullptr, 0).empty());
    std::vector<uint8_t> png = EncodePng(2, 2, std::vector<uint8_t>(16, 0xFF));
    png.resize(png.size() / 2);   // cut off inside the image data
    EXPECT_TRUE(WindowIcon_FromPng(png.data(), png.size()).empty());
}

}  // namespace
