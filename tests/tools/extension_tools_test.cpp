// The builder's extension statement, gamedump's listing of EXTN and its checks.
#include <gtest/gtest.h>

#include <string>

#include "gamebuild/builder.h"
#include "gamebuild/check.h"
#include "gamebuild/description.h"
#include "gamebuild/dump.h"
#include "gamebuild/gamefile.h"
#include "tools/tools_support.h"

namespace {

// Builds a small game from a text description, reads its extension packages back, and compares the
// records and the dump with what the description said. A second test feeds in bad statements, then
// damages one 32-bit word of a good file at a time and expects the check to name the broken
// record. Packages hold files and files hold functions, so a function is reached through both.
const char* const kExtensions = R"(name exts
extension Pack
  file lib.dll init p_init final p_final kind 3
  function p_init init_sym 4 real
  function p_mix mix_sym 9 stdcall string string real 7
  file other.so
end
extension Second
  file two.so
  function p_two two_sym 2 real
end
code c
  call.i p_mix 3
  popz.v
end
)";

// Joins the check's findings one per line, so an empty string means no problems and a phrase can
// be searched for in all of them at once.
std::string Problems(const std::vector<uint8_t>& bytes) {
  std::string problems;
  for (const std::string& p : gb::check_game(bytes)) problems += p + "\n";
  return problems;
}

TEST(ExtensionTools, PackagesRoundTripAreListedAndComeBeforeTheFunctions) {
  const std::vector<uint8_t> bytes = gb::make_game(kExtensions);
  const gb::GameFile file(bytes);
  ASSERT_LT(file.find("EXTN")->header, file.find("FUNC")->header);
  const std::vector<gb::FileExtensionPackage> list = gb::read_extensions(file);
  ASSERT_EQ(list.size(), 2u);
  ASSERT_EQ(list[0].files.size(), 2u);
  const gb::FileExtensionFile& f = list[0].files[0];
  EXPECT_EQ(f.library, "lib.dll");
  EXPECT_EQ(f.init, "p_init");
  EXPECT_EQ(f.final, "p_final");
  EXPECT_EQ(f.kind, 3);
  ASSERT_EQ(f.functions.size(), 2u);
  const gb::FileExtensionFunction& fn = f.functions[1];
  EXPECT_EQ(fn.external, "mix_sym");
  EXPECT_EQ(fn.id, 9);
  // The word stdcall gives 11; p_init names no convention and gets 12.
  EXPECT_EQ(fn.convention, 11);
  // The first type after the convention is the result, so "string string real 7" means a string
  // result and arguments 1, 2 and 7. The bare number is kept as written, and the dump lists it as
  // real.
  EXPECT_EQ(fn.result, 1);
  EXPECT_EQ(fn.args, (std::vector<int32_t>{1, 2, 7}));
  EXPECT_EQ(list[0].files[0].functions[0].convention, 12);
  const std::string dump = gb::dump_game(bytes);
  EXPECT_NE(dump.find("extensions (2):\n  0 Pack\n    file lib.dll  init p_init  final p_final  kind 3\n"
                      "      function p_init = init_sym  id 4  convention 12  returns real  args none\n"
                      "      function p_mix = mix_sym  id 9  convention 11  returns string  args string real real\n"),
            std::string::npos)
      << dump;
  EXPECT_EQ(Problems(bytes), "");
}

TEST(ExtensionTools, BadStatementsAndRecordsOutsideTheFileAreRefused) {
  ExpectErrors({{"extension p\n  function f s 1 real\nend", "a function needs a file line before it"},
                {"extension p\n  file a.so init\nend", "usage: file LIBRARY"},
                {"extension p\n  file a.so\n  function f s x real\nend", "expected a number, found 'x'"},
                {"extension p\n  file a.so\n", "missing 'end' of extension p"}},
               [](const char* text) { gb::make_game(text); });

  struct Spoil {
    const char* what;
    uint32_t (*at)(const std::vector<uint8_t>&);
    uint32_t value;
    const char* problem;
  };
  // Static, so the captureless lambdas in the table can use it and still convert to function
  // pointers. It skips the package count and reads the first package's offset.
  static const auto package = [](const std::vector<uint8_t>& b) {
    return gb::ByteReader(b).u32(gb::GameFile(b).find("EXTN")->payload + 4);
  };
  // Goes from the first package to its first file, whose offset follows the file count at +12, and
  // from there to p_init's record.
  static const auto function = [](const std::vector<uint8_t>& b) {
    const gb::ByteReader r(b);
    const uint32_t file = r.u32(package(b) + 16);
    return r.u32(file + 20);
  };
  const Spoil spoils[] = {
      {"package record outside", [](const std::vector<uint8_t>& b) { return gb::GameFile(b).find("EXTN")->payload + 4; },
       0xFFFFFF00, "extension package record"},
      {"file count past the file", [](const std::vector<uint8_t>& b) { return package(b) + 12; }, 0x10000000,
       "extension file"},
      {"function name outside", [](const std::vector<uint8_t>& b) { return function(b); }, 0xFFFFFFF0, "text"},
      {"negative id", [](const std::vector<uint8_t>& b) { return function(b) + 4; }, 0xFFFFFFFF, "id -1 is negative"},
  };
  for (const Spoil& s : spoils) {
    // A fresh build for each case keeps one case's damage from causing another's finding.
    std::vector<uint8_t> bytes = gb::make_game(kExtensions);
    const uint32_t at = s.at(bytes);
    // Writes the low byte first, the order the reader expects.
    for (int i = 0; i < 4; i++) bytes[at + i] = uint8_t(s.value >> (8 * i));
    EXPECT_NE(Problems(bytes).find(s.problem), std::string::npos) << s.what << ": " << Problems(bytes);
  }
}

}  // namespace
