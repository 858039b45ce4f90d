// VARI: the variable counts and one entry per linked variable, each with the head of its
// reference chain in CODE.
#include "gamebuild/chunks.h"

namespace gb {

bool write_vari(BuildContext& ctx, ChunkOut& out) {
  ByteWriter& w = out.w;
  // Older files (bytecode version 14 and below) have no counts and entries of
  // {name, reference count, first reference}: the loader gives ids by name.
  const bool old_layout = ctx.game.header.bytecode <= 14;
  if (!old_layout) {
    w.u32(ctx.global_count);
    w.u32(ctx.instance_count);
    w.u32(ctx.local_count);
  }
  for (const LinkedVar& v : ctx.vars) {
    ctx.text(out, v.name);
    if (!old_layout) {
      w.i32(v.kind);
      w.i32(v.id);
    }
    w.u32(uint32_t(v.refs.size()));
    if (v.refs.empty())
      w.u32(0);
    else
      out.ptr_to("CODE", v.refs.front());
  }
  return true;
}

}  // namespace gb
