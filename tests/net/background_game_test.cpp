// A game made by our tools draws a background every way in one Step event and reads the
// pixels back, makes, loads, duplicates and saves backgrounds at run time from files in the
// save area, and sees its refused download in the asynchronous event; the real runner plays it
// on the virtual display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "net/http_server_support.h"
#include "world/game_run_support.h"

namespace {

namespace fs = std::filesystem;

using Image = SavedImage;

bool ReadPNG(const fs::path& path, Image* out) { return ReadSavedPNG(path.string(), out); }

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

constexpr const char* kRed = "255", *kGreen = "65280", *kBlue = "16711680", *kWhite = "16777215";

TEST(BackgroundGame, DrawsMakesLoadsAndSavesBackgrounds)
{
    const fs::path home = fs::temp_directory_path() / ("background_game_" + std::to_string(getpid()));
    fs::remove_all(home);
    const fs::path area = home / ".config" / "backgrounds";
    fs::create_directories(area);
    fs::copy_file(fs::path(TEST_GAMES_DIR) / "images" / "quad.png", area / "quad.png");
    std::ofstream(area / "garbage.png") << "not an image at all";
    setenv("HOME", home.c_str(), 1);
    GameRun run = PlayGame("backgrounds", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> p = GameProbes(run.output);
    // The quadrants of the 8 x 8 image: red, green / blue, white; the screen is cleared to black.
    const std::pair<const char*, const char*> exact[] = {
        {"plain tl", kRed},          {"plain br", kWhite},       {"plain out", "0"},
        {"ext tr", kGreen},          {"ext bl", kBlue},          {"ext turned", kRed},
        {"stretched tr", kGreen},    {"stretched edge", "0"},    {"stretched ext br", kRed},
        {"part br", kWhite},         {"part out", "0"},          {"part ext bl", kBlue},
        {"general tr", kGreen},      {"stretched zero", "0"},    {"red index", "1"},
        {"red width", "4"},          {"red preload", "1"},       {"missing", "-1"},
        {"garbage", "-1"},           {"added", "2"},             {"added name", "__newbackground2"},
        {"added br", kWhite},        {"dup", "3"},               {"delete missing", "0"},
        {"replace", "1"},            {"replaced transparent", "1"}, {"url", "4"},
        {"url width", "0"},          {"index", "0"},             {"type bg", "4"},
        {"type obj", "0"},           {"type none", "-1"},        {"prefetch missing", "-1"},
        {"prefetch", "0"},           {"flush multi bad", "-1"},  {"tiled", kGreen},
        {"tiled left", kGreen},      {"async id", "4"},          {"async status", "-1"},
        {"async http", "0"},         {"async file", "http://127.0.0.1:9/none.png"},
        {"async width", "0"},
    };
    for (auto [label, want] : exact) {
        ASSERT_TRUE(p.count(label)) << label << "\n" << run.output;
        EXPECT_EQ(p[label], want) << label;
    }
    EXPECT_EQ(Count(run.output, "Trying to draw non-existing background."), 1u);
    EXPECT_EQ(Count(run.output, "Trying to delete non-existing background."), 1u);
    EXPECT_EQ(Count(run.output, "Failed to decode background data in garbage.png"), 1u);
    EXPECT_EQ(Count(run.output, "background_save() failed - no bitmap data available"), 1u);
    EXPECT_EQ(Count(run.output, "background_prefetch: Background id 99 not found"), 1u);
    EXPECT_EQ(Count(run.output, "background_flush_multi: parameter should be array of sprite indices"), 1u);

    // The plain colour: script colour 0x0000FF is the pixel word 0xFFFF0000.
    Image img;
    ASSERT_TRUE(ReadPNG(area / "red.png", &img));
    ASSERT_EQ(img.width, 4);
    ASSERT_EQ(img.height, 4);
    for (uint32_t px : img.pixels) ASSERT_EQ(px, 0xFFFF0000u);
    // The duplicate of the game file's background read its page back byte for byte.
    ASSERT_TRUE(ReadPNG(area / "dup.png", &img));
    Image source;
    ASSERT_TRUE(ReadPNG(fs::path(TEST_GAMES_DIR) / "images" / "quad.png", &source));
    EXPECT_EQ(img.width, 8);
    EXPECT_EQ(img.pixels, source.pixels);
    EXPECT_FALSE(fs::exists(area / "none.png"));
    fs::remove_all(home);
}

// Given the loopback server, the game also adds its PNG (8 x 8) and a missing image; each
// image event prints one line: B, id, status, http_status, width.
TEST(BackgroundGame, DownloadsFromTheLoopbackServer)
{
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    const fs::path home = fs::temp_directory_path() / ("background_download_" + std::to_string(getpid()));
    fs::remove_all(home);
    const fs::path area = home / ".config" / "backgrounds";
    fs::create_directories(area);
    fs::copy_file(fs::path(TEST_GAMES_DIR) / "images" / "quad.png", area / "quad.png");
    setenv("HOME", home.c_str(), 1);
    GameRun run = PlayGame("backgrounds", {"-noerrors", server.Url("")});
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> lines;
    for (const std::string& line : run.lines)
        if (line.rfind("B\t", 0) == 0) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << run.output;
    EXPECT_EQ(lines[0], "B\t4\t-1\t0\t0");
    EXPECT_EQ(lines[1], "B\t5\t0\t200\t8");
    EXPECT_EQ(lines[2], "B\t6\t-1\t404\t0");
    fs::remove_all(home);
}

}  // namespace

namespace {

// Version-2 games have no separate backgrounds: the drawing built-ins draw frame 0 of the
// sprite they name.
TEST(BackgroundGame, VersionTwoGamesDrawSpriteFrames)
{
    GameRun run = PlayGame("backgrounds_v2", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> p = GameProbes(run.output);
    const std::pair<const char*, const char*> exact[] = {
        {"plain tl", kRed}, {"plain br", kWhite}, {"stretched tr", kGreen}, {"part br", kWhite}};
    for (auto [label, want] : exact) {
        ASSERT_TRUE(p.count(label)) << label << "\n" << run.output;
        EXPECT_EQ(p[label], want) << label;
    }
    EXPECT_EQ(Count(run.output, "Trying to draw non-existing background."), 1u);
}

}  // namespace
