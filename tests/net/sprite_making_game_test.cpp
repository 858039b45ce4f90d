// A game made by our tools makes sprites at run time in one Step event (strips, the direct and
// converting paths, merges, alpha from another sprite, duplicates of a half-size page, screen
// grabs, replacements) and saves frames and strips; the files are read back with libpng and
// compared with the images they came from.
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

const fs::path kImages = fs::path(TEST_GAMES_DIR) / "images";

SavedImage Read(const fs::path& path)
{
    SavedImage img;
    EXPECT_TRUE(ReadSavedPNG(path.string(), &img)) << path;
    return img;
}

// Columns [x, x + w) of an image.
SavedImage Columns(const SavedImage& from, int x, int w)
{
    SavedImage out{w, from.height, {}};
    for (int y = 0; y < from.height; y++)
        for (int c = 0; c < w; c++) out.pixels.push_back(from.pixels[size_t(y) * from.width + x + c]);
    return out;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(SpriteMakingGame, MakesChangesAndSavesSprites)
{
    const fs::path home = fs::temp_directory_path() / ("sprite_making_" + std::to_string(getpid()));
    fs::remove_all(home);
    const fs::path area = home / ".config" / "sprite_making";
    fs::create_directories(area);
    for (const char* name : {"strip100.png", "alpha4.png", "alphas.png", "quad.png"})
        fs::copy_file(kImages / name, area / name);
    std::ofstream(area / "garbage.png") << "not an image";
    std::ofstream(area / "shape.qns") << "a vector shape";
    setenv("HOME", home.c_str(), 1);
    GameRun run = PlayGame("sprite_making", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> p = GameProbes(run.output);
    const std::pair<const char*, const char*> exact[] = {
        {"s3 number", "3"},          {"s3 width", "33"},           {"s3 height", "20"},
        {"s1 number", "1"},          {"s1 width", "100"},          {"big number", "100"},
        {"big width", "1"},          {"missing", "-1"},            {"qns", "-1"},
        {"next index", "5"},         {"direct name", "__newsprite5"}, {"merged number", "5"},
        {"merged width", "33"},      {"file number", "1"},         {"dup width", "8"},
        {"grab width", "8"},         {"off number", "0"},          {"added frame", "2"},
        {"url exists", "1"},         {"replace 8", "-1"},          {"replace", "1"},
        {"replaced number", "2"},    {"replaced width", "4"},      {"replace missing", "-1"},
        {"delete missing", "-1"},    {"delete", "1"},              {"deleted exists", "0"},
        {"duplicate missing", "-1"}, {"prefetch missing", "-1"},   {"flush", "0"},
        {"prefetch multi bad", "-1"}, {"async id", "14"},          {"async status", "-1"},
        {"async http", "0"},         {"async number", "0"},
    };
    for (auto [label, want] : exact) {
        ASSERT_TRUE(p.count(label)) << label << "\n" << run.output;
        EXPECT_EQ(p[label], want) << label;
    }
    for (const char* line : {"sprite_merge() requires the destination sprite to have been duplicated",
                             "sprite_save() failed - no bitmap data available",
                             "sprite_save_strip() failed - Missing bitmap data",
                             "sprite_add_from_surface() requires the destination sprite to have been duplicated",
                             "Cannot assign to or from non-existing sprite",
                             "sprite_prefetch: Sprite id 999 not found",
                             "sprite_prefetch_multi: parameter should be array of sprite indices"})
        EXPECT_EQ(Count(run.output, line), 1u) << line;
    EXPECT_FALSE(fs::exists(area / "nofile.png"));
    EXPECT_FALSE(fs::exists(area / "nostrip.png"));

    // A strip of three 33-pixel frames saves as the source's first 99 columns, byte for byte.
    const SavedImage source = Read(kImages / "strip100.png");
    const SavedImage strip = Read(area / "strip.png");
    EXPECT_EQ(strip.width, 99);
    EXPECT_EQ(strip.pixels, Columns(source, 0, 99).pixels);
    EXPECT_EQ(Read(area / "frame1.png").pixels, Columns(source, 33, 33).pixels);

    // Without background removal the image's alpha is kept as it is; with it (either layout)
    // the image becomes opaque and the bottom-left pixel's colour transparent.
    EXPECT_EQ(Read(area / "direct.png").pixels, Read(kImages / "alpha4.png").pixels);
    for (const char* name : {"trans.png", "long.png"}) {
        const SavedImage img = Read(area / name);
        ASSERT_EQ(img.pixels.size(), 16u) << name;
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(img.pixels[size_t(i)] >> 24, (i == 0 || i == 12) ? 0u : 255u) << name << " pixel " << i;
    }

    // Alpha from a two-frame black and white sprite: frames 0, 1, 0 take black, white, black
    // over the source's 4 x 4.
    const SavedImage alpha = Read(area / "alpha.png");
    ASSERT_EQ(alpha.width, 99);
    EXPECT_EQ(alpha.pixels[0] >> 24, 0u);
    EXPECT_EQ(alpha.pixels[33] >> 24, 255u);
    EXPECT_EQ(alpha.pixels[66] >> 24, 0u);
    EXPECT_EQ(alpha.pixels[size_t(10) * 99 + 10] >> 24, 255u);

    // The duplicate of a frame stored at half size holds the page's 4 x 4 pixels.
    const SavedImage half = Read(area / "half.png");
    EXPECT_EQ(half.width, 4);
    EXPECT_EQ(half.pixels, std::vector<uint32_t>(16, 0xFF0000FFu));
    // The screen grab of the drawn game-file sprite.
    EXPECT_EQ(Read(area / "grab.png").pixels, Read(kImages / "quad.png").pixels);
    fs::remove_all(home);
}

// Given the loopback server, the game also adds its PNG (one 8 x 8 frame) and a missing image;
// each image event prints one line: S, id, status, http_status, width, frames (an empty
// slot has no frames).
TEST(SpriteMakingGame, DownloadsFromTheLoopbackServer)
{
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    const fs::path home = fs::temp_directory_path() / ("sprite_download_" + std::to_string(getpid()));
    fs::remove_all(home);
    const fs::path area = home / ".config" / "sprite_making";
    fs::create_directories(area);
    for (const char* name : {"strip100.png", "alpha4.png", "alphas.png", "quad.png"})
        fs::copy_file(kImages / name, area / name);
    setenv("HOME", home.c_str(), 1);
    GameRun run = PlayGame("sprite_making", {"-noerrors", server.Url("")});
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> lines;
    for (const std::string& line : run.lines)
        if (line.rfind("S\t", 0) == 0) lines.push_back(line);
    // The refused address first, then the image, then the missing one, in the order asked.
    ASSERT_EQ(lines.size(), 3u) << run.output;
    EXPECT_EQ(lines[0], "S\t14\t-1\t0\t1\t0");
    EXPECT_EQ(lines[1], "S\t15\t0\t200\t8\t1");
    EXPECT_EQ(lines[2], "S\t16\t-1\t404\t1\t0");
    fs::remove_all(home);
}

}  // namespace
