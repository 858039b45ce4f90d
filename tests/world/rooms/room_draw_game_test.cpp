// A version-1 game made by our tools is drawn by the real runner on the virtual display: its
// screen, saved by the game after a known frame, shows the room colour through a zoomed view,
// the application surface letterboxed into a wider window, instances of equal depth in their
// order, instances drawn by their sprites, a tile over an instance of equal depth, a
// background and a rectangle at the GUI origin; the draw events print in their order, a view
// follows its instance at its speed, and a surface left set reports the unbalanced stack.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

namespace fs = std::filesystem;

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;   // bytes red, green, blue, alpha
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu; }
};

bool ReadPNG(const fs::path& path, Image* out)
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

// Colours as the PNG holds them: red in the low byte.
constexpr uint32_t kGreen = 0x00FF00, kBlue = 0xFF0000, kRed = 0x0000FF, kGrey = 0x808080, kCyan = 0xFFFF00;

TEST(RoomDrawGame, ViewsSurfaceLetterboxOrderAndFollowing)
{
    const fs::path home = fs::temp_directory_path() / ("room_draw_game_" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    GameRun run = PlayGame("legacy_draw", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;

    // Draw events in their order; of two instances of equal depth the later-placed draws first.
    EXPECT_EQ(GameLines(run, {"ev pre", "ev begin", "ev draw", "draw a", "draw b", "ev end", "ev post", "ev gui begin",
                              "ev gui", "ev gui end"}),
              (std::vector<std::string>{"ev pre", "ev begin", "ev draw", "draw b", "draw a", "ev end", "ev post",
                                        "ev gui begin", "ev gui", "ev gui end"}));

    // The 640 x 480 surface in the 1280 x 720 window: 960 x 720 with bars of 160. The view shows
    // the room's (0, 0, 320, 240) zoomed twice, so room (x, y) lands at window (160 + 3x, 3y).
    Image img;
    ASSERT_TRUE(ReadPNG(home / ".config" / "legacy_draw" / "game_image.png", &img)) << run.output;
    EXPECT_EQ(img.width, 960) << "the game image inside the bars";
    EXPECT_EQ(img.height, 720);
    ASSERT_TRUE(ReadPNG(home / ".config" / "legacy_draw" / "legacy_draw.png", &img));
    ASSERT_EQ(img.width, 1280);
    ASSERT_EQ(img.height, 720);
    const struct {
        const char* what;
        int x, y;
        uint32_t colour;
    } cases[] = {
        {"left bar", 80, 360, kGrey},        {"left bar edge", 159, 700, kGrey}, {"surface edge", 161, 700, kGreen},
        {"right bar edge", 1120, 360, kGrey}, {"right bar", 1270, 10, kGrey},    {"room colour", 1000, 600, kGreen},
        {"first only", 310, 150, kBlue},      {"overlap", 415, 255, kBlue},      {"second only", 520, 360, kRed},
        {"sprite", 800, 140, kBlue},          {"scaled sprite", 930, 320, kBlue}, {"beside the sprite", 870, 140, kGreen},
        {"tile over its instance", 950, 80, kBlue}, {"instance beside it", 1040, 140, kRed},
        {"background", 200, 620, kBlue},      {"beside the background", 270, 620, kGreen},
        {"gui origin", 175, 15, kCyan},       {"gui not flipped", 175, 705, kGreen},
    };
    for (const auto& c : cases)
        EXPECT_EQ(img.At(c.x, c.y), c.colour) << c.what;

    // The view (400 x 300 at 100, border 32, speed 4) follows an instance at x 10 toward 0 four
    // pixels a frame, then toward its new x 600 (target 232); the frame with a surface left set
    // reports and runs no GUI event, and so does the next (the stack stays unbalanced).
    std::vector<std::string> follow;
    for (size_t i = 0; i + 1 < run.lines.size(); ++i)
        if (run.lines[i] == "view x" || run.lines[i] == "gui")
            follow.push_back(run.lines[i] + " " + run.lines[i + 1]);
    EXPECT_EQ(follow, (std::vector<std::string>{"view x 100", "gui 3", "view x 96", "gui 4", "view x 92", "gui 5",
                                                "view x 96", "gui 6", "view x 100", "view x 104", "view x 108"}));
    const std::string report =
        "ERROR!!! :: Unbalanced surface stack. You MUST use surface_reset_target() for each set.";
    EXPECT_EQ(GameLines(run, {report}).size(), 2u) << run.output;
    fs::remove_all(home);
}

TEST(RoomDrawGame, LayersDeepestFirstWithTheirEvents)
{
    const fs::path home = fs::temp_directory_path() / ("room_draw_layers_" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    GameRun run = PlayGame("layers", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, {"ev pre", "ev begin", "draw a", "draw hidden", "ev end", "ev post", "ev gui begin",
                              "ev gui", "ev gui end"}),
              (std::vector<std::string>{"ev pre", "ev begin", "draw a", "ev end", "ev post", "ev gui begin", "ev gui",
                                        "ev gui end"}));
    Image img;
    ASSERT_TRUE(ReadPNG(home / ".config" / "layers" / "layers.png", &img)) << run.output;
    ASSERT_EQ(img.width, 640);
    const uint32_t kYellow = 0x00FFFF;
    EXPECT_EQ(img.At(50, 50), kYellow) << "the background layer's fill, not the room colour";
    EXPECT_EQ(img.At(600, 400), kYellow) << "nothing of the hidden layer";
    EXPECT_EQ(img.At(150, 150), kRed) << "the instance layer over the background layer";
    EXPECT_EQ(img.At(165, 175), kBlue) << "the sprite element at (150, 150) plus its layer's offset (10, 20)";
    EXPECT_EQ(img.At(195, 175), kRed) << "beyond the 32 x 16 sprite";
    EXPECT_EQ(img.At(165, 165), kRed) << "above the sprite: no offset would put it here";
    fs::remove_all(home);
}

}  // namespace
