// PATH: paths. A record is {name, kind, closed, precision, n, n points of three floats}; a
// missing path is an empty slot (offset 0).
#include "gamebuild/chunks.h"

namespace gb {

bool write_path(BuildContext& ctx, ChunkOut& out) {
  const std::vector<Path>& paths = ctx.game.paths;
  if (paths.empty()) return false;
  ByteWriter& w = out.w;
  w.u32(uint32_t(paths.size()));
  std::vector<uint32_t> slots;
  for (size_t i = 0; i < paths.size(); i++) {
    if (paths[i].missing) w.u32(0);
    else slots.push_back(out.ptr_slot());
  }
  size_t slot = 0;
  for (const Path& p : paths) {
    if (p.missing) continue;
    out.set_ptr(slots[slot++], w.size());
    ctx.text(out, p.name);
    w.i32(p.kind);
    w.u32(p.closed);
    w.i32(p.precision);
    w.i32(int32_t(p.points.size()));
    for (const PathPointDef& pt : p.points) {
      w.f32(pt.x);
      w.f32(pt.y);
      w.f32(pt.speed);
    }
  }
  return true;
}

}  // namespace gb
