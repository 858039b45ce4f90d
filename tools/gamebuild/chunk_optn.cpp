// OPTN: the options in their newer layout (negative first word, layout version 2), with the
// game's constants.
#include "gamebuild/chunks.h"

namespace gb {

bool write_optn(BuildContext& ctx, ChunkOut& out) {
  const Options& o = ctx.game.options;
  ByteWriter& w = out.w;
  w.u32(0x80000000u);   // 0: marks the newer layout
  w.u32(2);             // 1: layout version
  w.u32(o.flags);       // 2
  w.u32(0);             // 3
  w.i32(o.number);      // 4
  w.u32(o.window_colour);  // 5
  w.zeros(4 * 7);       // 6-12
  w.u32(0);             // 13: no text
  w.u32(0);             // 14
  w.u32(uint32_t(o.constants.size()));
  for (const Constant& c : o.constants) {
    ctx.text(out, c.name);
    ctx.text(out, c.value);
  }
  return true;
}

}  // namespace gb
