// A game made by our tools draws into surfaces in one Step event, reads them back, copies and
// saves them and the screen as PNG files; the real runner plays it on the virtual display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

namespace fs = std::filesystem;


using Image = SavedImage;

bool ReadPNG(const fs::path& path, Image* out) { return ReadSavedPNG(path.string(), out); }

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;

TEST(SurfaceGame, DrawsReadsCopiesAndSaves)
{
    const fs::path home = fs::temp_directory_path() / ("surface_game_" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    GameRun run = PlayGame("surfaces", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, double> p = NumericProbes(run.output);
    const std::pair<const char*, double> exact[] = {
        {"id first", 0},          {"set", 1},                {"inner", 255},           {"reset", 1},
        {"get ext", 4278190335.0}, {"get", 255},             {"get clear", 0},         {"get outside", 0},
        {"width", 64},            {"screen red", 255},       {"screen clear", 0},      {"id second", 1},
        {"copy red", kRed},       {"copy clear", 0},         {"copy keep", kGreen},    {"part red", kRed},
        {"part clear", 0},        {"part keep", kGreen},     {"set 37", 0},            {"reset 37", 0},
        {"exists freed", 0},      {"id third", 2},           {"resize bad", 0},        {"resize ok", 1},
        {"resized", 4},           {"create ext", -1},        {"prim tri", 255},        {"prim partial", 0},
        {"prim strip", 0},        {"prim line", 0},
        // Larger than the driver's largest texture: no surface, and no record left under the
        // ids the two creations took.
        {"huge", -1},             {"huge special", -1},      {"huge exists", 0},
    };
    for (auto [label, want] : exact) {
        ASSERT_TRUE(p.count(label)) << label << "\n" << run.output;
        EXPECT_EQ(p[label], want) << label;
    }
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = run.output.find(text); at != std::string::npos; at = run.output.find(text, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count("Trying to use non-existing surface."), 1u) << run.output;
    EXPECT_EQ(count("Invalid surface dimensions"), 1u);
    EXPECT_EQ(count("surface_create_ext() not supported"), 1u);

    const fs::path area = home / ".config" / "surfaces";
    Image img;
    ASSERT_TRUE(ReadPNG(area / "shots" / "t.png", &img)) << "the missing directory is made";
    ASSERT_EQ(img.width, 32);
    ASSERT_EQ(img.height, 32);
    EXPECT_EQ(img.pixels[18 * 32 + 18], kRed);
    EXPECT_EQ(img.pixels[2 * 32 + 10], kGreen);
    EXPECT_EQ(img.pixels[30 * 32 + 30], 0u) << "alpha kept as read";
    // A part reaching left of the surface: its two left columns stay 0.
    ASSERT_TRUE(ReadPNG(area / "part.png", &img));
    ASSERT_EQ(img.width, 4);
    EXPECT_EQ(img.pixels[0], 0u);
    EXPECT_EQ(img.pixels[1], 0u);
    EXPECT_EQ(img.pixels[2], kGreen);
    ASSERT_TRUE(ReadPNG(area / "screen.png", &img));
    EXPECT_EQ(img.width, 320);
    EXPECT_EQ(img.height, 240);
    for (uint32_t px : img.pixels) ASSERT_EQ(px >> 24, 0xFFu) << "the screen is saved opaque";
    EXPECT_EQ(img.pixels[105 * 320 + 105], kRed);
    ASSERT_TRUE(ReadPNG(area / "screenpart.png", &img));
    EXPECT_EQ(img.width, 90);
    EXPECT_EQ(img.height, 90);
    EXPECT_FALSE(fs::exists(area / "none.png"));
    fs::remove_all(home);
}

// A window wider than the driver's largest texture (17000 x 100) plays: the screen and the
// application surface are made as large as the driver takes. A surface the game asks for at that
// size is still refused, and a window_set_size the display cannot take is refused with a line,
// the window keeping its size, instead of ending the process with a signal in the driver.
TEST(SurfaceGame, AWindowWiderThanTheLargestTexturePlays)
{
    const GameRun run = PlayGame("wide_window", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::map<std::string, double> p = NumericProbes(run.output);
    const std::pair<const char*, double> exact[] = {
        {"width", 17000}, {"height", 100},       {"surface", -1}, {"width after", 17000},
        {"height after", 100}, {"app", 1}, {"frames", 3},
    };
    for (auto [label, want] : exact) {
        ASSERT_TRUE(p.count(label)) << label << "\n" << run.output;
        EXPECT_EQ(p.at(label), want) << label;
    }
    EXPECT_NE(run.output.find("A window of 40000 x 40000 is larger than the display can take: it keeps its size"),
              std::string::npos)
        << run.output;
}

}  // namespace
