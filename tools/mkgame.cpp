// mkgame: game description -> game data file (and its debug-information file when the code
// carries line information).
#include <cstdio>
#include <cstring>
#include <string>

#include "gamebuild/builder.h"
#include "gamebuild/chunks.h"
#include "gamebuild/debug_info.h"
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
    const gb::Game game = gb::load_description(in);
    gb::write_file(out, gb::build_game(game));
    // Code with `.line` or `.source` asks for the debug-information file beside the game.
    const std::vector<uint8_t> debug = gb::build_debug_info(game);
    const std::string debug_path = gb::debug_info_path(out);
    if (!debug.empty() && !debug_path.empty())
      gb::write_file(debug_path, debug);
    else if (!debug_path.empty())
      std::remove(debug_path.c_str());
    // Each audio group's file goes beside the game file.
    const size_t slash = out.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : out.substr(0, slash + 1);
    for (size_t g = 1; g < game.audio_groups.size(); g++) {
      std::vector<uint8_t> group = gb::build_audio_group(game, int32_t(g));
      if (!group.empty()) gb::write_file(dir + "audiogroup" + std::to_string(g) + ".dat", group);
    }
  } catch (const gb::Error& e) {
    std::fprintf(stderr, "mkgame: %s\n", e.what());
    std::remove(out.c_str());
    return 1;
  }
  return 0;
}
