// STRG: every text of the file once, as {length, characters, NUL}; text offsets elsewhere
// point at the characters.
#include "gamebuild/chunks.h"

namespace gb {

bool write_strg(BuildContext& ctx, ChunkOut& out) {
  ByteWriter& w = out.w;
  ctx.string_text_pos.assign(ctx.strings.size(), 0);
  out.pointer_list(ctx.strings.size(), [&](size_t i) {
    w.u32(uint32_t(ctx.strings[i].size()));
    ctx.string_text_pos[i] = w.size();
    w.text(ctx.strings[i]);
    w.align(4);
  });
  return true;
}

}  // namespace gb
