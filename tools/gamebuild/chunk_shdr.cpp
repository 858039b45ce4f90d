// SHDR: the shaders, a pointer list (0 for a missing shader) of records {name, type (bit 31:
// an extension block follows), eight text offsets (0: none), attribute count and names, and
// with bit 31 the version word and its blob offset and size pairs}; blobs follow the record.
// Written only when the game has shaders.
#include "gamebuild/chunks.h"

namespace gb {

bool write_shdr(BuildContext& ctx, ChunkOut& out) {
  const std::vector<Shader>& shaders = ctx.game.shaders;
  if (shaders.empty()) return false;
  ByteWriter& w = out.w;
  w.u32(uint32_t(shaders.size()));
  std::vector<uint32_t> slots;
  for (size_t i = 0; i < shaders.size(); i++) slots.push_back(out.ptr_slot());
  for (size_t i = 0; i < shaders.size(); i++) {
    const Shader& sh = shaders[i];
    if (sh.missing) continue;
    out.set_ptr(slots[i], w.size());
    ctx.text(out, sh.name);
    const bool block = sh.extension >= 0;
    w.u32(uint32_t(sh.type) | (block ? 0x80000000u : 0));
    for (int t = 0; t < 8; t++) {
      if (sh.has_text[t]) ctx.text(out, sh.texts[t]);
      else w.u32(0);
    }
    w.u32(uint32_t(sh.attributes.size()));
    for (const std::string& a : sh.attributes) ctx.text(out, a);
    if (!block) continue;
    w.u32(uint32_t(sh.extension));
    const int blobs = sh.extension >= 2 ? 6 : sh.extension >= 1 ? 4 : 0;
    uint32_t blob_slots[6] = {};
    for (int b = 0; b < blobs; b++) {
      blob_slots[b] = out.ptr_slot();
      w.u32(uint32_t(sh.blobs[b].size()));
    }
    for (int b = 0; b < blobs; b++) {
      if (!sh.has_blob[b]) continue;
      out.set_ptr(blob_slots[b], w.size());
      w.bytes(sh.blobs[b].data(), sh.blobs[b].size());
    }
  }
  return true;
}

}  // namespace gb
