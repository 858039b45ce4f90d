// gamedump: prints a game data file and checks its consistency.
#include <cstdio>
#include <cstring>
#include <string>

#include "gamebuild/builder.h"
#include "gamebuild/check.h"
#include "gamebuild/dump.h"
#include "gamebuild/error.h"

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
    for (const std::string& p : problems) std::fprintf(stderr, "gamedump: %s: %s\n", in.c_str(), p.c_str());
    if (!problems.empty()) return 1;
    if (!check_only) std::puts("consistency: ok");
  } catch (const gb::Error& e) {
    std::fprintf(stderr, "gamedump: %s: %s\n", in.c_str(), e.what());
    return 1;
  }
  return 0;
}
