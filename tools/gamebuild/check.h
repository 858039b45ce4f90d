// Consistency checks of a game data file: the container, the chunk order the loader relies
// on, alignment, and that every offset, index and reference chain points where it should.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gb {

// One line per problem; empty when the file is consistent.
std::vector<std::string> check_game(const std::vector<uint8_t>& bytes);

}  // namespace gb
