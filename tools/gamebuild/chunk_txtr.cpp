// TPAG (texture page entries), TXTR (texture pages with their image data) and EMBI (embedded
// image names).
#include "gamebuild/chunks.h"

namespace gb {

namespace {

}  // namespace

// A count word and one offset per entry precede the entries, which lie back to back. For 3
// entries, entry 2 is at 4 + 12 + 44 = 60. The other chunks rely on this sum, so it must match
// what write_tpag lays out.
uint32_t tpag_entry_position(size_t count, size_t i) { return uint32_t(4 + 4 * count + kTpagEntryBytes * i); }

bool write_tpag(BuildContext& ctx, ChunkOut& out) {
  const std::vector<PageEntry>& entries = ctx.game.page_entries;
  if (entries.empty()) return false;
  out.pointer_list(entries.size(), [&](size_t i) {
    const PageEntry& e = entries[i];
    // Eleven 16-bit values make the 22 bytes of kTpagEntryBytes; adding a field means changing
    // both. Just the low 16 bits are kept, so -1 is stored as 65535.
    for (int32_t v : {e.x, e.y, e.width, e.height, e.x_offset, e.y_offset, e.crop_width, e.crop_height,
                      e.frame_width, e.frame_height, e.page})
      out.w.u16(uint16_t(v));
  });
  return true;
}

bool write_txtr(BuildContext& ctx, ChunkOut& out) {
  const std::vector<TexturePage>& pages = ctx.game.texture_pages;
  if (pages.empty()) return false;
  const bool mip_word = ctx.game.header.major > 1;
  // Filled by the callback in page order, so that the image data can follow after all the page
  // records.
  std::vector<uint32_t> data_slots;
  out.pointer_list(pages.size(), [&](size_t i) {
    out.w.u32(pages[i].scale ? 1 : 0);
    if (mip_word) out.w.u32(pages[i].mip);
    data_slots.push_back(out.ptr_slot());
  });
  for (size_t i = 0; i < pages.size(); i++) {
    // Padding comes before the offset is taken, so the slot points at the image and not at the
    // gap.
    out.w.align(4);
    out.set_ptr(data_slots[i], out.w.size());
    out.w.bytes(pages[i].data.data(), pages[i].data.size());
  }
  out.w.align(4);
  return true;
}

bool write_embi(BuildContext& ctx, ChunkOut& out) {
  const std::vector<EmbeddedImage>& images = ctx.game.embedded;
  if (images.empty()) return false;
  out.w.u32(ctx.game.embedded_version);
  out.w.u32(uint32_t(images.size()));
  for (const EmbeddedImage& e : images) {
    ctx.text(out, e.name);
    // A negative entry means the image has no page entry and is stored as 0.
    if (e.entry < 0)
      out.w.u32(0);
    else
      out.ptr_to("TPAG", tpag_entry_position(ctx.game.page_entries.size(), size_t(e.entry)));
  }
  return true;
}

}  // namespace gb
