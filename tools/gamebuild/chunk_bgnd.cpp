// BGND: the backgrounds, one record of 32-bit words each.
#include "gamebuild/chunks.h"

namespace gb {

bool write_bgnd(BuildContext& ctx, ChunkOut& out) {
  const std::vector<Background>& list = ctx.game.backgrounds;
  if (list.empty()) return false;
  const bool version2 = ctx.game.header.major > 1;
  out.pointer_list(list.size(), [&](size_t i) {
    const Background& b = list[i];
    ctx.text(out, b.name);
    out.w.u32(b.transparent);
    out.w.u32(b.smooth);
    out.w.u32(b.preload);
    // A background without a page entry gets a null pointer instead of a TPAG position.
    if (b.entry < 0)
      out.w.u32(0);
    else
      out.ptr_to("TPAG", tpag_entry_position(ctx.game.page_entries.size(), size_t(b.entry)));
    // Leaves the lambda, ending this record only; the next background still follows.
    if (!version2) return;
    // A negative tile_version means unset: 2 is then chosen with tiles, 1 without.
    const int32_t tile_version = b.tile_version >= 0 ? b.tile_version : b.has_tiles ? 2 : 1;
    out.w.u32(uint32_t(tile_version));
    if (tile_version < 2) return;
    for (int32_t v : {b.tile_width, b.tile_height, b.border_x, b.border_y, b.columns, b.frames_per_tile,
                      b.tile_count, 0})
      out.w.u32(uint32_t(v));
    // Low half first: a frame_time of 2^32 + 5 is written as 5, then 1.
    out.w.u32(uint32_t(uint64_t(b.frame_time)));
    out.w.u32(uint32_t(uint64_t(b.frame_time) >> 32));
    for (int32_t f : b.frames) out.w.u32(uint32_t(f));
  });
  return true;
}

}  // namespace gb
