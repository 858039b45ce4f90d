// gamedump: prints a game data file and checks its consistency, and the debug-information
// file beside it when there is one.
#include <cstdio>
#include <cstring>
#include <string>

#include "gamebuild/builder.h"
#include "gamebuild/check.h"
#include "gamebuild/debug_info.h"
#include "gamebuild/gamefile.h"
#include "gamebuild/dump.h"
#include "gamebuild/error.h"

// Checks the game first, then prints it, then does the same for the debug information, gathering
// problems from both into one list reported at the end on stderr. Returns 0 when consistent, 1 for
// problems or a gb::Error, and 2 for bad usage. With --check nothing goes to stdout.
int main(int argc, char** argv) {
  bool check_only = false;
  std::string in;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--check") == 0) {
      check_only = true;
    } else if (argv[i][0] == '-' || !in.empty()) {
      std::fprintf(stderr, "usage: gamedump [--check] GAMEFILE\n");
      return 2;
    } else {
      in = argv[i];
    }
  }
  if (in.empty()) {
    std::fprintf(stderr, "usage: gamedump [--check] GAMEFILE\n");
    return 2;
  }
  try {
    std::vector<uint8_t> bytes = gb::read_file(in);
    std::vector<std::string> problems = gb::check_game(bytes);
    if (!check_only) std::fputs(gb::dump_game(bytes).c_str(), stdout);
    // The debug-information file beside the game, when there is one.
    const std::string debug_path = gb::debug_info_path(in);
    // Opening the file here only tests that it exists, since read_file does the reading. An empty
    // path or a file that can't be opened skips this step without counting as a problem.
    if (FILE* f = debug_path.empty() ? nullptr : std::fopen(debug_path.c_str(), "rb")) {
      std::fclose(f);
      const std::vector<uint8_t> debug = gb::read_file(debug_path);
      // The debug information is checked against the number of code entries read from this same
      // game.
      for (const std::string& p : gb::check_debug_info(debug, gb::read_code(gb::GameFile(bytes)).size()))
        problems.push_back(p);
      if (!check_only) std::fputs(gb::dump_debug_info(debug).c_str(), stdout);
    }
    for (const std::string& p : problems) std::fprintf(stderr, "gamedump: %s: %s\n", in.c_str(), p.c_str());
    if (!problems.empty()) return 1;
    if (!check_only) std::puts("consistency: ok");
  } catch (const gb::Error& e) {
    std::fprintf(stderr, "gamedump: %s: %s\n", in.c_str(), e.what());
    return 1;
  }
  return 0;
}
