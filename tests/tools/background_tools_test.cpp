// The builder's background statement, gamedump's listing of BGND and its checks.
#include <gtest/gtest.h>

#include <string>

#include "gamebuild/builder.h"
#include "gamebuild/check.h"
#include "gamebuild/description.h"
#include "gamebuild/dump.h"
#include "gamebuild/gamefile.h"
#include "tools/tools_support.h"

namespace {

// Builds a small game description with one texture entry and three backgrounds, writes it to bytes
// and reads those bytes back. The first test compares the decoded records, the dump text and the
// checker's verdict with the statements here; the second feeds in faulty statements and then
// damages one record of a good file. In the tiles line the numbers are width, height, two borders,
// columns, frames, count and time, so 3 frames of 2 tiles need the 6 values listed.
const char* const kBackgrounds = R"(name bgs
major 2
texture_page )" TEST_GAMES_DIR R"(/images/quad.png
texture_entry e 0 0 0 8 8
background bg_a e transparent smooth preload
background bg_old none tile_version 1
background bg_tiles e tiles 4 4 1 2 2 3 2 5000000000 frames 0 1 2 3 4 5
)";

TEST(BackgroundTools, RecordsRoundTripAndAreListed) {
  const std::vector<uint8_t> bytes = gb::make_game(kBackgrounds);
  const std::vector<gb::FileBackground> list = gb::read_backgrounds(gb::GameFile(bytes));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "bg_a");
  EXPECT_EQ(list[0].entry, 0);
  EXPECT_TRUE(list[0].transparent && list[0].smooth && list[0].preload);
  EXPECT_EQ(list[0].tile_version, 1) << "no tile set: version 1";
  EXPECT_EQ(list[1].entry, -1);
  EXPECT_EQ(list[2].tile_version, 2);
  // 5000000000 is above 4294967295, so a time cut to 32 bits anywhere on the way would fail here.
  EXPECT_EQ(list[2].frame_time, 5000000000);
  EXPECT_EQ(list[2].frames, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  const std::string dump = gb::dump_game(bytes);
  EXPECT_NE(dump.find("  2: bg_tiles entry 0 transparent 0 smooth 0 preload 0 tile version 2\n"
                      "    tiles 4x4 border 1,2 columns 2 frames 3 count 2 time 5000000000: 0 1 2 3 4 5\n"),
            std::string::npos)
      << dump;
  EXPECT_TRUE(gb::check_game(bytes).empty());
}

TEST(BackgroundTools, BadStatementsAndSpoiledRecordsAreRefused) {
  // The second case declares 2 frames of 2 tiles, which need 4 values, but gives 3.
  ExpectErrors({{"background b nowhere", "unknown texture entry 'nowhere'"},
                {"background b none tiles 4 4 0 0 1 2 2 10 frames 1 2 3", "lists 3 tile frames"},
                {"background b none shiny", "usage: background NAME"}},
               [](const char* text) { gb::make_game(text); });
  std::vector<uint8_t> bytes = gb::make_game(kBackgrounds);
  const gb::GameFile file(bytes);
  // Skips the chunk's count word and two record offsets to reach the offset of background 2.
  const uint32_t record = gb::ByteReader(bytes).u32(file.find("BGND")->payload + 4 + 4 * 2);
  // Four 0xFF bytes make the signed 32-bit field read as -1.
  bytes[record + 48] = 0xFF, bytes[record + 49] = 0xFF, bytes[record + 50] = 0xFF, bytes[record + 51] = 0xFF;
  std::string problems;
  for (const std::string& p : gb::check_game(bytes)) problems += p + "\n";
  EXPECT_NE(problems.find("background 2 has a negative tile-set size or count"), std::string::npos) << problems;
}

}  // namespace
