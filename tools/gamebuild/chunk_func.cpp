// FUNC: one entry per called function name with the head of its reference chain in CODE,
// then the local-variable names of every code entry.
#include "gamebuild/chunks.h"

namespace gb {

bool write_func(BuildContext& ctx, ChunkOut& out) {
  ByteWriter& w = out.w;
  // Older files (bytecode version 14 and below): the entries alone, no count, no locals.
  const bool old_layout = ctx.game.header.bytecode <= 14;
  if (!old_layout) w.u32(uint32_t(ctx.funcs.size()));
  for (const LinkedFunc& f : ctx.funcs) {
    ctx.text(out, f.name);
    w.u32(uint32_t(f.refs.size()));
    out.ptr_to("CODE", f.refs.front());
  }
  if (old_layout) return true;
  w.u32(uint32_t(ctx.game.codes.size()));
  for (const CodeEntry& e : ctx.game.codes) {
    w.u32(uint32_t(e.code.locals.size()));
    ctx.text(out, e.name);
    for (size_t i = 0; i < e.code.locals.size(); i++) {
      w.u32(uint32_t(i));
      ctx.text(out, e.code.locals[i]);
    }
  }
  return true;
}

}  // namespace gb
