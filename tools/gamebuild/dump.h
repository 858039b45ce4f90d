// gamedump's report: the chunk list, header, options, strings, scripts, objects, rooms, the
// variable and function tables and a disassembly of every code entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gb {

// Throws gb::Error when the container itself is unreadable; a section that cannot be decoded
// is reported in the text and the others are still printed.
std::string dump_game(const std::vector<uint8_t>& bytes);

}  // namespace gb
