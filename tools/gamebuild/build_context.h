// What the chunk writers share while a game file is laid out: the game, the string table, the
// variable and function link plan, and the payload writer with its deferred file offsets.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gamebuild/bytes.h"
#include "gamebuild/game.h"

namespace gb {

// A 32-bit word of a payload that will hold an absolute file offset once every chunk's
// position is known.
struct Fixup {
  enum Kind { Local, OtherChunk, String } kind;
  uint32_t at;          // position of the word in this payload
  uint32_t offset = 0;  // Local, OtherChunk: position in the target payload
  std::string chunk;    // OtherChunk: the target chunk's tag
  uint32_t string = 0;  // String: index in the string table (the offset is that of the text)
};

struct ChunkOut {
  ByteWriter w;
  std::vector<Fixup> fixups;

  // A word holding the file offset of position `local` of this payload.
  void ptr(uint32_t local) { fixups.push_back({Fixup::Local, w.reserve32(), local, {}, 0}); }
  // A word to be pointed later with set_ptr, for forward references.
  uint32_t ptr_slot() { return w.reserve32(); }
  void set_ptr(uint32_t slot, uint32_t local) { fixups.push_back({Fixup::Local, slot, local, {}, 0}); }
  void ptr_to(std::string_view chunk, uint32_t offset) {
    fixups.push_back({Fixup::OtherChunk, w.reserve32(), offset, std::string(chunk), 0});
  }
  void ptr_to_string(uint32_t index) { fixups.push_back({Fixup::String, w.reserve32(), 0, {}, index}); }

  // A pointer list {count, offsets} with its n entries right behind it; entry(i) writes one.
  template <typename F>
  void pointer_list(size_t n, F entry) {
    w.u32(uint32_t(n));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < n; i++) slots.push_back(ptr_slot());
    for (size_t i = 0; i < n; i++) {
      set_ptr(slots[i], w.size());
      entry(i);
    }
  }
};

// One VARI entry: a variable as the loader defines it, with the CODE payload positions of the
// instructions that reference it.
struct LinkedVar {
  std::string name;
  int32_t kind;  // -1 instance, -5 global, -7 local, -6 a name the loader looks up (built-ins)
  int32_t id;    // slot, or -6
  std::vector<uint32_t> refs;
};

struct LinkedFunc {
  std::string name;
  std::vector<uint32_t> refs;
};

struct BuildContext {
  explicit BuildContext(const Game& g) : game(g) {}

  const Game& game;

  // String table: every text of the file, once.
  std::vector<std::string> strings;
  std::map<std::string, uint32_t, std::less<>> string_index;
  std::vector<uint32_t> string_text_pos;  // STRG payload position of each text (set by STRG)
  uint32_t intern(std::string_view text);
  // A word holding the file offset of the text (0 for an empty optional text when allowed).
  void text(ChunkOut& out, std::string_view s) { out.ptr_to_string(intern(s)); }

  // Link plan (made before any chunk is written).
  std::vector<LinkedVar> vars;
  std::vector<LinkedFunc> funcs;
  std::vector<std::vector<uint32_t>> code_vars;   // per code entry, per VarRef: index in vars
  std::vector<std::vector<uint32_t>> code_funcs;  // per code entry, per FuncRef: index in funcs
  uint32_t global_count = 0, instance_count = 0, local_count = 0;

  // Instance ids handed out to the rooms' instances, per room and instance.
  std::vector<std::vector<int32_t>> instance_ids;
  int32_t last_instance_id = 100000;
  // Tile ids handed out to the rooms' tiles, per room and tile.
  std::vector<std::vector<int32_t>> tile_ids;
  int32_t last_tile_id = 10000000;
};

// Fills vars/funcs/code_vars/code_funcs and the counts (variables.cpp).
void plan_links(BuildContext& ctx);
// Fills instance_ids, last_instance_id, tile_ids and last_tile_id.
void plan_instances(BuildContext& ctx);

}  // namespace gb
