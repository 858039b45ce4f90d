// FONT: the font slots, each a record {name, face, size, bold, italic, packed first / charset /
// anti-aliasing, last, glyph sheet entry, scale, glyph offsets} with its glyph records
// {code, x, y, width, height, shift, offset, no kerning}, then the 256-code table.
#include <algorithm>

#include "gamebuild/chunks.h"

namespace gb {

bool write_font(BuildContext& ctx, ChunkOut& out) {
  const std::vector<Font>& fonts = ctx.game.fonts;
  if (fonts.empty()) return false;
  ByteWriter& w = out.w;
  w.u32(uint32_t(fonts.size()));
  std::vector<uint32_t> slots;
  for (size_t i = 0; i < fonts.size(); i++) slots.push_back(out.ptr_slot());
  for (size_t i = 0; i < fonts.size(); i++) {
    const Font& f = fonts[i];
    out.set_ptr(slots[i], w.size());
    ctx.text(out, f.name);
    if (f.face.empty()) w.u32(0);
    else ctx.text(out, f.face);
    w.i32(f.size);
    w.u32(f.bold ? 1 : 0);
    w.u32(f.italic ? 1 : 0);
    const uint32_t aa = f.antialias < 0 ? 0 : uint32_t(f.antialias + 1);
    w.u32((uint32_t(f.first) & 0xFFFF) | (uint32_t(f.charset) & 0xFF) << 16 | (aa & 0xFF) << 24);
    w.i32(f.last);
    if (f.entry < 0) w.u32(0);
    else out.ptr_to("TPAG", tpag_entry_position(ctx.game.page_entries.size(), size_t(f.entry)));
    w.f32(f.scale_x);
    w.f32(f.scale_y);
    std::vector<FontGlyph> glyphs = f.glyphs;
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const FontGlyph& a, const FontGlyph& b) { return a.code < b.code; });
    w.u32(uint32_t(glyphs.size()));
    std::vector<uint32_t> glyph_slots;
    for (size_t g = 0; g < glyphs.size(); g++) glyph_slots.push_back(out.ptr_slot());
    for (size_t g = 0; g < glyphs.size(); g++) {
      out.set_ptr(glyph_slots[g], w.size());
      const FontGlyph& gl = glyphs[g];
      w.u16(uint16_t(gl.code));
      for (int32_t v : {gl.x, gl.y, gl.width, gl.height, gl.shift, gl.offset, 0}) w.u16(uint16_t(v));
    }
  }
  for (uint32_t c = 0; c < 256; c++)
    w.u16(c < ctx.game.font_codes.size() ? ctx.game.font_codes[c] : uint16_t(c));
  return true;
}

}  // namespace gb
