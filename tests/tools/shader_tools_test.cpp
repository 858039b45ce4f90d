// The builder's shader blocks, gamedump's listing of SHDR and its checks.
#include <gtest/gtest.h>

#include <string>

#include "gamebuild/builder.h"
#include "gamebuild/check.h"
#include "gamebuild/description.h"
#include "gamebuild/dump.h"
#include "gamebuild/gamefile.h"
#include "tools/tools_support.h"

namespace {

// Builds three shader entries, one with texts, one empty and one with a blob, and compares the
// records read back and the dump's listing with the description. A second test expects errors for
// bad statements and a finding for a spoiled blob size. The raw string is closed around
// TEST_GAMES_DIR so that the compiler joins the directory into the file paths.
const char* const kShaders = R"(name shaders
shader sh_a
  type 2
  source 3 "vertex"
  text 4 )" TEST_GAMES_DIR R"(/images/quad.png
  attributes in_Position in_Colour
end
empty_shader
shader sh_b
  extension 2
  blob 1 )" TEST_GAMES_DIR R"(/images/quad.png
end
)";

TEST(ShaderTools, RecordsRoundTripAndAreListed) {
  const std::vector<uint8_t> bytes = gb::make_game(kShaders);
  const std::vector<gb::FileShader> list = gb::read_shaders(gb::GameFile(bytes));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "sh_a");
  EXPECT_EQ(list[0].type, 2);
  // Statement numbers start at 1 and the arrays at 0: source 3 lands in texts[2], text 4 in
  // has_text[3] and blob 1 in blob_offsets[0].
  EXPECT_EQ(list[0].texts[2], "vertex");
  EXPECT_TRUE(list[0].has_text[3]);
  EXPECT_FALSE(list[0].has_text[0]);
  EXPECT_EQ(list[0].extension, -1);
  EXPECT_EQ(list[0].attributes, (std::vector<std::string>{"in_Position", "in_Colour"}));
  EXPECT_FALSE(list[1].present);
  EXPECT_EQ(list[2].extension, 2);
  EXPECT_NE(list[2].blob_offsets[0], 0u);
  EXPECT_GT(list[2].blob_sizes[0], 0u);
  EXPECT_EQ(list[2].blob_offsets[5], 0u);
  const std::string dump = gb::dump_game(bytes);
  EXPECT_NE(dump.find("shaders (3):\n  0 sh_a  type 2  texts 3 (6 bytes)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  1 (none)\n  2 sh_b  type 1  texts none\n    extension 2\n    blob 1 at "), std::string::npos)
      << dump;
  EXPECT_TRUE(gb::check_game(bytes).empty());
}

TEST(ShaderTools, BadStatementsAndSpoiledRecordsAreRefused) {
  ExpectErrors({{"shader s\n  source 9 x\nend", "out of range"},
                {"shader s\n  shiny\nend", "unknown shader statement 'shiny'"},
                {"shader s\n", "missing 'end' of shader s"}},
               [](const char* text) { gb::make_game(text); });
  std::vector<uint8_t> bytes = gb::make_game(kShaders);
  const gb::GameFile file(bytes);
  // A count comes first, then one 4-byte offset per shader, so 4 + 4 * 2 reaches the third entry,
  // sh_b, which has the blob.
  const uint32_t record = gb::ByteReader(bytes).u32(file.find("SHDR")->payload + 4 + 4 * 2);
  // The blob does not start at offset 0, so a size equal to the whole file must run past its end.
  const uint32_t past = uint32_t(bytes.size());
  for (int b = 0; b < 4; b++) bytes[record + 52 + b] = uint8_t(past >> (8 * b));   // blob 1's size
  std::string problems;
  for (const std::string& p : gb::check_game(bytes)) problems += p + "\n";
  EXPECT_NE(problems.find("shader blob"), std::string::npos) << problems;
}

}  // namespace
