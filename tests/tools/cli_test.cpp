// The two programs: mkgame writes a file that gamedump accepts; both report bad input with a
// clear message and a failing exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "gamebuild/builder.h"

namespace {

// Runs the built mkgame and gamedump programs through the shell and compares their exit status and
// printed text with what a user should see. Each test works in a temporary directory of its own,
// writes or copies its input there, and passes the files from one program to the other. Status 0
// means success, 1 bad input and 2 wrong usage, while -1 is kept for a command that could not be
// started or did not exit normally.
struct Outcome {
  int status;
  std::string output;
};

// The command goes to the shell unquoted, so paths in it must not contain spaces. Error output is
// merged into the same stream, which lets tests compare messages and listings alike.
Outcome run(const std::string& command) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return {-1, ""};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Called only after the output has been read to its end; a child with more output than the pipe
  // holds would otherwise still be waiting to write.
  int status = pclose(p);
  // A program killed by a signal has no exit code and gives -1, so a crash is not mistaken for a
  // reported error.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class Tools : public ::testing::Test {
 protected:
  // The process id and test name keep tests that run at the same time out of each other's files.
  // The initializer runs when the fixture is built for a test, when the current test info is set.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("tools_cli_" + std::to_string(::getpid()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
};

const std::string kMkgame = RUNNER_BINARY_DIR "/mkgame";
const std::string kGamedump = RUNNER_BINARY_DIR "/gamedump";

TEST_F(Tools, MakeThenDump) {
  Outcome made = run(kMkgame + " " TEST_GAMES_DIR "/scripts.game -o " + path("scripts.unx"));
  ASSERT_EQ(made.status, 0) << made.output;
  Outcome dumped = run(kGamedump + " " + path("scripts.unx"));
  EXPECT_EQ(dumped.status, 0) << dumped.output;
  for (const char* part : {"scripts (2):", "0 scr_double  code 1", "call.i scr_double 1", "pop.v.v local.total",
                           "push.v global.counter", "consistency: ok"})
    EXPECT_NE(dumped.output.find(part), std::string::npos) << part << "\n" << dumped.output;
  // With --check a good file prints nothing at all, not even the "consistency: ok" line of the
  // full dump.
  EXPECT_EQ(run(kGamedump + " --check " + path("scripts.unx")).output, "");
}

// Code with line information: mkgame writes the debug-information file beside the game, whose
// line table gives each marked instruction the character position of its line (counted in
// characters, not bytes); gamedump lists and checks it. Without line information none is
// written, and a stale one from an earlier build goes.
TEST_F(Tools, DebugInformationBesideTheGame) {
  // The temporary stream closes at the end of the statement, so the file is complete before mkgame
  // reads it. The doubled backslashes leave the escapes for the description parser to decode.
  std::ofstream(path("lines.game")) << "name lines\n"
                                       "script s\n"
                                       "  .source \"a = 1;\\n\\xC3\\xA9 = 2;\\nreturn;\\n\"\n"
                                       "  .line 1\n  push.i 1\n  pop.v.i global.a\n"
                                       "  .line 2\n  push.i 2\n  pop.v.i global.b\n"
                                       "  .line 3\n  exit.i\nend\n"
                                       "code cc\n  .line 2\n  exit.i\nend\n"
                                       "object o\nend\n"
                                       "room r\n  instance o 0 0 code cc\nend\n";
  Outcome made = run(kMkgame + " " + path("lines.game") + " -o " + path("lines.unx"));
  ASSERT_EQ(made.status, 0) << made.output;
  ASSERT_TRUE(std::filesystem::exists(path("lines.qndebug")));
  Outcome dumped = run(kGamedump + " " + path("lines.unx"));
  EXPECT_EQ(dumped.status, 0) << dumped.output;
  for (const char* part : {"debug information: 2 code entries", "  code 0\n    1: a = 1;\n", "offset 0 -> character 0",
                           "offset 16 -> character 7", "offset 32 -> character 14",
                           "  code 1\n    1: line 1\n    2: line 2\n    offset 0 -> character 7",
                           "instance code names: 1\n  cc\n", "script names: 1\n  s\n"})
    EXPECT_NE(dumped.output.find(part), std::string::npos) << part << "\n" << dumped.output;

  // A file that disagrees with the game is reported.
  std::vector<uint8_t> bytes = gb::read_file(path("lines.qndebug"));
  bytes[12] = 7;  // the DBGI entry count
  gb::write_file(path("lines.qndebug"), bytes);
  Outcome checked = run(kGamedump + " --check " + path("lines.unx"));
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.output.find("debug information"), std::string::npos) << checked.output;

  // Same output path as before but no line marks, so the debug file still lying there has to
  // disappear.
  std::ofstream(path("lines.game")) << "name lines\nscript s\n  exit.i\nend\n";
  ASSERT_EQ(run(kMkgame + " " + path("lines.game") + " -o " + path("lines.unx")).status, 0);
  EXPECT_FALSE(std::filesystem::exists(path("lines.qndebug")));

  std::ofstream(path("past.game")) << "name past\nscript s\n  .source \"one\\n\"\n  .line 3\n  exit.i\nend\n";
  Outcome past = run(kMkgame + " " + path("past.game") + " -o " + path("past.unx"));
  EXPECT_EQ(past.status, 1);
  EXPECT_NE(past.output.find(".line 3 is past the end of its source"), std::string::npos) << past.output;
}

TEST_F(Tools, ReportBadInput) {
  std::ofstream(path("bad.game")) << "name bad\nobject o\n  event create\n    push.q 1\n  end\nend\n";
  Outcome made = run(kMkgame + " " + path("bad.game") + " -o " + path("bad.unx"));
  EXPECT_EQ(made.status, 1);
  // Compared as a whole, so nothing else may be printed; the 4 is the line of push.q in the
  // description.
  EXPECT_EQ(made.output, "mkgame: " + path("bad.game") + ":4: unknown type suffix '.q' in 'push.q'\n");
  EXPECT_FALSE(std::filesystem::exists(path("bad.unx")));

  Outcome missing = run(kGamedump + " " + path("none.unx"));
  EXPECT_EQ(missing.status, 1);
  // The path appears twice: once as the program's prefix and once inside the error itself.
  EXPECT_EQ(missing.output, "gamedump: " + path("none.unx") + ": cannot open " + path("none.unx") + "\n");

  ASSERT_EQ(run(kMkgame + " " TEST_GAMES_DIR "/hello.game -o " + path("hello.unx")).status, 0);
  std::vector<uint8_t> bytes = gb::read_file(path("hello.unx"));
  // The length word at the front still describes the whole file, so it no longer agrees with the
  // size.
  bytes.resize(bytes.size() / 2);
  gb::write_file(path("half.unx"), bytes);
  Outcome half = run(kGamedump + " " + path("half.unx"));
  EXPECT_EQ(half.status, 1);
  EXPECT_NE(half.output.find("gamedump: " + path("half.unx") + ": container length"), std::string::npos) << half.output;

  EXPECT_EQ(run(kGamedump).status, 2);
  EXPECT_EQ(run(kMkgame + " only_one_argument.game").status, 2);
}

}  // namespace
