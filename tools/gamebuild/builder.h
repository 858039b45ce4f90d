// The game-file builder: lays out a game as a FORM file of chunks (file order, absolute
// offsets, 4-byte alignment, the string table and the VARI/FUNC reference chains).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamebuild/game.h"

namespace gb {

// Throws gb::Error when the game refers to something that does not exist.
std::vector<uint8_t> build_game(const Game& game);

// Writes bytes to a file; throws gb::Error when it cannot.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);

}  // namespace gb
