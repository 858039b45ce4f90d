#include "gamebuild/chunks.h"

namespace gb {

// File order. The loader needs: the header first, OPTN before the sound chunks (SOND, AGRP,
// AUDO), TPAG before TXTR, and EXTN, CODE and VARI before FUNC (FUNC links extension names).
static const ChunkWriter kWriters[] = {
    {"GEN8", write_gen8, false}, {"OPTN", write_optn, false}, {"SOND", write_sond, false}, {"AGRP", write_agrp, false},
    {"AUDO", write_audo, false}, {"LANG", write_lang, false}, {"EXTN", write_extn, false},
    {"SPRT", write_sprt, false}, {"BGND", write_bgnd, false}, {"PATH", write_path, false},
    {"SCPT", write_scpt, false}, {"GLOB", write_glob, false}, {"SHDR", write_shdr, false}, {"FONT", write_font, false}, {"TMLN", write_tmln, false},
    {"OBJT", write_objt, false},
    {"ROOM", write_room, false}, {"CODE", write_code, false}, {"VARI", write_vari, false},
    {"FUNC", write_func, false}, {"TPAG", write_tpag, false}, {"TXTR", write_txtr, false},
    {"EMBI", write_embi, false}, {"STRG", write_strg, true},
};

const ChunkWriter* chunk_writers(size_t* count) {
  *count = sizeof kWriters / sizeof kWriters[0];
  return kWriters;
}

}  // namespace gb
