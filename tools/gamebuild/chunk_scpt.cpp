// SCPT (the script table) and GLOB (the global initialisation code).
#include "gamebuild/chunks.h"

namespace gb {

bool write_scpt(BuildContext& ctx, ChunkOut& out) {
  const std::vector<Script>& scripts = ctx.game.scripts;
  out.pointer_list(scripts.size(), [&](size_t i) {
    ctx.text(out, scripts[i].name);
    out.w.i32(scripts[i].code);
  });
  return true;
}

bool write_glob(BuildContext& ctx, ChunkOut& out) {
  out.w.u32(uint32_t(ctx.game.global_init.size()));
  for (int32_t c : ctx.game.global_init) out.w.i32(c);
  return true;
}

}  // namespace gb
