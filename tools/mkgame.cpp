// mkgame: game description -> game data file.
#include <cstdio>
#include <cstring>
#include <string>

#include "gamebuild/builder.h"
#include "gamebuild/description.h"
#include "gamebuild/error.h"

int main(int argc, char** argv) {
  std::string in, out;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (argv[i][0] == '-' || !in.empty()) {
      std::fprintf(stderr, "usage: mkgame DESCRIPTION -o GAMEFILE\n");
      return 2;
    } else {
      in = argv[i];
    }
  }
  if (in.empty() || out.empty()) {
    std::fprintf(stderr, "usage: mkgame DESCRIPTION -o GAMEFILE\n");
    return 2;
  }
  try {
    gb::write_file(out, gb::build_game(gb::load_description(in)));
  } catch (const gb::Error& e) {
    std::fprintf(stderr, "mkgame: %s\n", e.what());
    std::remove(out.c_str());
    return 1;
  }
  return 0;
}
