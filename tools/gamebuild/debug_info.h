// The debug-information file that travels beside a game file (its extension replaced by
// ".qndebug"): a FORM container whose DBGI chunk gives, per code entry, the offset of a record
// holding the offset of its source text and the offset of its line table ({u32 word count,
// then {s32 byte offset, s32 character position in the source} pairs}); INST names the
// instances' creation code in room order, SCPT the scripts. All offsets are absolute.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamebuild/game.h"

namespace gb {

// The file's bytes, or nothing when no code entry carries `.line` or `.source`.
std::vector<uint8_t> build_debug_info(const Game& game);

// "dir/name.ext" -> "dir/name.qndebug" (empty when the name has no extension).
std::string debug_info_path(const std::string& game_path);

// Readable listing: per code entry its source lines and line table, the instance and script
// names. Throws gb::Error on a malformed file.
std::string dump_debug_info(const std::vector<uint8_t>& bytes);

// Problems of a file: offsets outside it, tables out of order, a code entry count different from
// the game's (code_count < 0: not compared).
std::vector<std::string> check_debug_info(const std::vector<uint8_t>& bytes, int64_t code_count);

}  // namespace gb
