// STRG: every text of the file once, as {length, characters, NUL}; text offsets elsewhere
// point at the characters.
#include "gamebuild/chunks.h"

namespace gb {

bool write_strg(BuildContext& ctx, ChunkOut& out) {
  ByteWriter& w = out.w;
  w.u32(uint32_t(ctx.strings.size()));
  std::vector<uint32_t> slots;
  for (size_t i = 0; i < ctx.strings.size(); i++) slots.push_back(out.ptr_slot());
  ctx.string_text_pos.assign(ctx.strings.size(), 0);
  for (size_t i = 0; i < ctx.strings.size(); i++) {
    out.set_ptr(slots[i], w.size());
    w.u32(uint32_t(ctx.strings[i].size()));
    ctx.string_text_pos[i] = w.size();
    w.text(ctx.strings[i]);
    w.align(4);
  }
  return true;
}

}  // namespace gb
