// The chunk writers, in file order. Adding a chunk is one writer file plus one line in the
// table of chunks.cpp; the order there is the order in the file.
#pragma once

#include "gamebuild/build_context.h"

namespace gb {

// Writes a chunk's payload; answers false when the game has nothing for this chunk.
using ChunkWriterFn = bool (*)(BuildContext& ctx, ChunkOut& out);

struct ChunkWriter {
  const char* tag;
  ChunkWriterFn write;
  bool late;  // written after every other chunk (the string table collects all texts)
};

const ChunkWriter* chunk_writers(size_t* count);

// TPAG payload position of entry i of `count` entries (the chunks that point at entries).
constexpr uint32_t kTpagEntryBytes = 22;
uint32_t tpag_entry_position(size_t count, size_t i);

bool write_gen8(BuildContext&, ChunkOut&);
bool write_optn(BuildContext&, ChunkOut&);
bool write_lang(BuildContext&, ChunkOut&);
bool write_path(BuildContext&, ChunkOut&);
bool write_sond(BuildContext&, ChunkOut&);
bool write_agrp(BuildContext&, ChunkOut&);
bool write_audo(BuildContext&, ChunkOut&);
// The AUDO entry index of sound i within its group's entries; -1 when it has none.
int32_t sound_audio_index(const Game& game, size_t i);
// The file of audio group `group` (1 and up): a container whose only chunk is AUDO, its entry
// offsets counted from the start of that file. Empty when the group has no sound data.
std::vector<uint8_t> build_audio_group(const Game& game, int32_t group);
bool write_scpt(BuildContext&, ChunkOut&);
bool write_glob(BuildContext&, ChunkOut&);
bool write_tmln(BuildContext&, ChunkOut&);
bool write_font(BuildContext&, ChunkOut&);

bool write_objt(BuildContext&, ChunkOut&);
bool write_room(BuildContext&, ChunkOut&);
bool write_code(BuildContext&, ChunkOut&);
bool write_vari(BuildContext&, ChunkOut&);
bool write_func(BuildContext&, ChunkOut&);
bool write_sprt(BuildContext&, ChunkOut&);
bool write_tpag(BuildContext&, ChunkOut&);
bool write_txtr(BuildContext&, ChunkOut&);
bool write_embi(BuildContext&, ChunkOut&);
bool write_strg(BuildContext&, ChunkOut&);
bool write_bgnd(BuildContext&, ChunkOut&);
bool write_extn(BuildContext&, ChunkOut&);
bool write_shdr(BuildContext&, ChunkOut&);

}  // namespace gb
