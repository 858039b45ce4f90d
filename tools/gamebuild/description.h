// mkgame's game description: a small line-oriented text naming the header, scripts, objects
// with their events, rooms and the room order, with assembly bodies (tools/README.md).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gamebuild/game.h"

namespace gb {

// Throws gb::Error "file:line: message" on the first mistake.
Game parse_description(std::string_view text, const std::string& file = "<description>");
Game load_description(const std::string& path);

// Description text -> game data file bytes.
std::vector<uint8_t> make_game(std::string_view description, const std::string& file = "<description>");

}  // namespace gb
