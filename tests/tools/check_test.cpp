// gamedump's consistency checks: every file the builder writes passes them, spoiled files fail
// them with a message that names the fault, and no malformed file crashes the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "gamebuild/builder.h"
#include "gamebuild/check.h"
#include "gamebuild/description.h"
#include "gamebuild/dump.h"
#include "gamebuild/error.h"
#include "gamebuild/gamefile.h"
#include "tools/tools_support.h"

namespace {

// Runs the consistency checker and the dumper over good, deliberately damaged and randomly mangled
// game files. Most tests build a file from a description, change single words at offsets found
// through the chunk table, and look for a message in the checker's list of problems. That list is
// joined into one string here, so an empty string means that the file passed and a failure prints
// every problem at once.
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += x + "\n";
  return s;
}

TEST(Check, EveryBuiltGamePasses) {
  std::vector<std::pair<std::string, std::string>> descriptions = {{"sample", kSampleGame}};
  for (const auto& e : std::filesystem::directory_iterator(TEST_GAMES_DIR))
    if (e.path().extension() == ".game") {
      // The text is passed on with its path as the name, the same way as the sample, which has no
      // file behind it.
      std::vector<uint8_t> text = gb::read_file(e.path());
      descriptions.emplace_back(e.path().string(), std::string(text.begin(), text.end()));
    }
  // The sample plus at least three files; without this a wrong or empty directory would let the
  // loop below pass with almost nothing tested.
  ASSERT_GE(descriptions.size(), 4u);
  for (const auto& [name, text] : descriptions) {
    std::vector<uint8_t> bytes = gb::make_game(text, name);
    EXPECT_EQ(joined(gb::check_game(bytes)), "") << name;
    std::string dump = gb::dump_game(bytes);
    // The dumper can note an unreadable part in its output instead of throwing, so the text has to
    // be searched as well.
    EXPECT_EQ(dump.find("cannot be read"), std::string::npos) << name << "\n" << dump;
  }
}

// Sets the 32-bit word at a file offset.
void poke(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
  // Low byte first: 1000 (0x3E8) is stored as E8 03 00 00. The vector is not grown, so all four
  // bytes from the offset on must already exist.
  for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

// Returns a copy, which outlives the temporary GameFile. The tag must be present, since the lookup
// result is dereferenced directly; a case that renames a chunk therefore has to look it up first.
gb::ChunkInfo chunk(const std::vector<uint8_t>& b, const char* tag) { return *gb::GameFile(b).find(tag); }

TEST(Check, SpoiledFilesFail) {
  const std::vector<uint8_t> good = gb::make_game(kSampleGame);
  struct Case {
    const char* fault;
    // A plain function pointer is enough because the lambdas capture nothing; whatever they need
    // they read from the bytes they are given.
    void (*spoil)(std::vector<uint8_t>&);
    const char* message;
  };
  const Case cases[] = {
      {"magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "not a game data file"},
      {"length", [](std::vector<uint8_t>& b) { poke(b, 4, uint32_t(b.size() - 7)); }, "does not match the file size"},
      {"chunk past the end", [](std::vector<uint8_t>& b) { poke(b, chunk(b, "ZZZZ").header + 4, 1000); },
       "runs past the end of the file"},
      {"order", [](std::vector<uint8_t>& b) { std::memcpy(&b[chunk(b, "CODE").header], "FUNC", 4); },
       "chunk FUNC appears twice"},
      {"order of CODE and FUNC",
       [](std::vector<uint8_t>& b) {
         // Only the tag changes, so the chunk's length still leads to the next one, and FUNC is
         // then met with no CODE before it.
         std::memcpy(&b[chunk(b, "CODE").header], "XXXX", 4);
       },
       "chunk CODE must come before FUNC"},
      {"header not first", [](std::vector<uint8_t>& b) { std::memcpy(&b[8], "GEN9", 4); }, "GEN8 is not the first chunk"},
      {"script code", [](std::vector<uint8_t>& b) {
         const gb::ChunkInfo c = chunk(b, "SCPT");
         gb::ByteReader r(b);
         // The word after the count is the first script's record offset, and the record's second
         // word is its code entry. The sample has 10 code entries, so 99 is out of range.
         poke(b, r.u32(c.payload + 4) + 4, 99);
       }, "script scr_twice: code entry 99 does not exist"},
      {"chain head", [](std::vector<uint8_t>& b) {
         const gb::ChunkInfo c = chunk(b, "VARI");
         gb::ByteReader r(b);
         // 32 is the 12-byte chunk head plus one 20-byte entry, so this is the second variable;
         // word 16 of an entry is the offset of its first reference. Adding 2 puts it in the
         // middle of an instruction word.
         poke(b, c.payload + 32 + 16, r.u32(c.payload + 32 + 16) + 2);
       }, "reference 0 at offset"},
      {"function chain into a push", [](std::vector<uint8_t>& b) {
         const gb::ChunkInfo c = chunk(b, "FUNC");
         const gb::ChunkInfo v = chunk(b, "VARI");
         gb::ByteReader r(b);
         // Starts the first function's chain at a variable's first reference: a real instruction,
         // but not one that can hold a function reference.
         poke(b, c.payload + 4 + 8, r.u32(v.payload + 32 + 16));
       }, "is not an instruction that takes this reference"},
      {"instance id above the last", [](std::vector<uint8_t>& b) {
         poke(b, chunk(b, "GEN8").payload + 12, 100000);
       }, "header: last instance id 100000 is below the instance id 100053"},
      {"room order", [](std::vector<uint8_t>& b) { poke(b, chunk(b, "GEN8").payload + 132, 7); },
       "room order: room 7 does not exist"},
      {"text offset", [](std::vector<uint8_t>& b) {
         const gb::ChunkInfo c = chunk(b, "OBJT");
         gb::ByteReader r(b);
         // The first word of an object record is the offset of its name; it now lies 100 bytes
         // beyond the end.
         poke(b, r.u32(c.payload + 4), uint32_t(b.size() + 100));
       }, "resources: text at offset"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so faults do not add up.
    std::vector<uint8_t> b = good;
    c.spoil(b);
    std::string problems = joined(gb::check_game(b));
    // Searched as a substring because one damaged word may cause several problems.
    EXPECT_NE(problems.find(c.message), std::string::npos) << c.fault << ":\n" << problems;
  }
}

TEST(Check, BranchesAndStringsStayInsideTheirCode) {
  // The code is 12 bytes long: a 4-byte branch at 0 and an 8-byte push at 4. Target 10 counts
  // words, hence byte 40 in the message, and #40 gives a string index directly instead of a text.
  std::vector<uint8_t> b = gb::make_game("object o\n event create\n  b @10\n  push.s #40\n end\nend\n");
  std::string problems = joined(gb::check_game(b));
  EXPECT_NE(problems.find("branch at 0 leads to 40, which is no instruction of this code"), std::string::npos) << problems;
  EXPECT_NE(problems.find("push.s at 4 names string 40 of"), std::string::npos) << problems;
}

// Truncated, bit-flipped and overwritten files give messages, never a crash (the sanitizer
// build would catch any read outside the buffer).
TEST(Check, MalformedFilesNeverCrashTheReader) {
  const std::vector<uint8_t> good = gb::make_game(kSampleGame);
  // The fixed seed repeats the same 400 files in every run, so a failure can be reproduced.
  std::mt19937 rng(99);
  for (int round = 0; round < 400; round++) {
    std::vector<uint8_t> b = good;
    switch (round % 3) {
      case 0:
        // The new length is from 0 to one byte short of the whole, so the empty file is possible
        // too.
        b.resize(rng() % b.size());
        break;
      case 1:
        for (int k = 0; k < 4; k++) b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
        break;
      default: {
        uint32_t at = uint32_t(rng() % (b.size() / 4)) * 4;
        // About one time in three the value is smaller than the file size, so that it can pass for
        // an offset and lead the reader further in than a wholly random word would.
        poke(b, at, rng() % 3 ? uint32_t(rng()) : uint32_t(rng() % b.size()));
      }
    }
    // Outside the try on purpose: the checker has to return its findings even for a broken
    // container, and an exception from it fails the test. The dumper may throw, but only
    // gb::Error.
    gb::check_game(b);
    try {
      gb::dump_game(b);
    } catch (const gb::Error&) {
      // an unreadable container is reported by the caller
    }
  }
}

}  // namespace

namespace {

TEST(Check, SpritesAreListedAndTheirFramesChecked) {
  std::vector<uint8_t> b = gb::make_game(
      "name s\ntexture_page images/page_a.png\ntexture_entry e 0 0 0 4 4\n"
      "sprite spr_a\n  entries e none\n  size 4 4\n  origin 2 1\nend\nno_sprite\n",
      TEST_GAMES_DIR "/s.game");
  EXPECT_EQ(joined(gb::check_game(b)), "");
  const std::string dump = gb::dump_game(b);
  EXPECT_NE(dump.find("sprites (2):\n  0 spr_a  4x4  origin 2 1"), std::string::npos) << dump;
  EXPECT_NE(dump.find("    frames 0 -1\n  1 (none)\n"), std::string::npos) << dump;
  const gb::ChunkInfo sprt = chunk(b, "SPRT");
  // The word after the sprite count is the record offset of spr_a, the first sprite.
  const uint32_t record = gb::ByteReader(b).u32(sprt.payload + 4);
  poke(b, record + 60, 8);  // the first frame points into the header
  EXPECT_NE(joined(gb::check_game(b)).find("sprite spr_a: a frame is no texture page entry"), std::string::npos);
}

// Path records as written (kind, closed, precision, points) and the faults --check names.
TEST(Check, PathRecords) {
  // Precision and the second point's speed are left out, so the dump below also shows their
  // defaults, 4 and 100.
  const char* text = "name p\npath pt_a\n  kind 1\n  closed 0\n  point 1 2 50\n  point 3 4\nend\nroom rm\nend\n";
  std::vector<uint8_t> bytes = gb::make_game(text);
  EXPECT_EQ(joined(gb::check_game(bytes)), "");
  const std::string dump = gb::dump_game(bytes);
  EXPECT_NE(dump.find("0 pt_a  kind 1  closed 0  precision 4  points 2\n    point 1 2  speed 50\n    point 3 4  speed 100\n"),
            std::string::npos) << dump;
  const uint32_t record = gb::GameFile(bytes).r().u32(chunk(bytes, "PATH").payload + 4);
  struct Case {
    uint32_t at, value;
    const char* message;
  };
  // Offsets count from the start of the path record: 4 is the kind, 12 the precision and 16 the
  // point count. A count of 1000 is a valid number, but the record holds only two points.
  const Case cases[] = {
      {4, 2, "path pt_a: kind 2 is neither 0 nor 1"},
      {12, 9, "path pt_a: precision 9 is outside 0..8"},
      {16, 0xFFFFFFFFu, "path pt_a: point count -1 is negative"},
      {16, 1000, "path points"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = bytes;
    poke(b, record + c.at, c.value);
    EXPECT_NE(joined(gb::check_game(b)).find(c.message), std::string::npos) << c.message << "\n"
                                                                             << joined(gb::check_game(b));
  }
}

}  // namespace
