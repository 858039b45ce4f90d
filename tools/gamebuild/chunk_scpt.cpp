// SCPT (the script table) and GLOB (the global initialisation code).
#include "gamebuild/chunks.h"

namespace gb {

bool write_scpt(BuildContext& ctx, ChunkOut& out) {
  const std::vector<Script>& scripts = ctx.game.scripts;
  out.w.u32(uint32_t(scripts.size()));
  std::vector<uint32_t> slots;
  for (size_t i = 0; i < scripts.size(); i++) slots.push_back(out.ptr_slot());
  for (size_t i = 0; i < scripts.size(); i++) {
    out.set_ptr(slots[i], out.w.size());
    ctx.text(out, scripts[i].name);
    out.w.i32(scripts[i].code);
  }
  return true;
}

bool write_glob(BuildContext& ctx, ChunkOut& out) {
  out.w.u32(uint32_t(ctx.game.global_init.size()));
  for (int32_t c : ctx.game.global_init) out.w.i32(c);
  return true;
}

}  // namespace gb
