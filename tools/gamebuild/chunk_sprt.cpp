// SPRT: the sprite records, in the layout each sprite asks for.
#include "assets/skeleton_scramble.h"
#include "gamebuild/chunks.h"
#include "gamebuild/vector_shapes.h"

namespace gb {

namespace {

// Older games' special-kind blocks of kind 0 hold the masks alone (frames: false).
void write_frames_and_masks(BuildContext& ctx, ChunkOut& out, const Sprite& s, bool count_word, bool frames = true) {
  // Plain sprites have already stored the frame count in the word before, so only the other
  // layouts ask for it here.
  if (count_word) out.w.u32(uint32_t(s.frames.size()));
  for (int32_t f : s.frames) {
    if (!frames) break;
    // A negative index means a frame without a page entry and is stored as 0. Other frames refer
    // to a position inside TPAG, computed from the entry count because that chunk comes later in
    // the file.
    if (f < 0)
      out.w.u32(0);
    else
      out.ptr_to("TPAG", tpag_entry_position(ctx.game.page_entries.size(), size_t(f)));
  }
  // The masks follow each other without padding or sizes of their own; only the end of the last
  // one is aligned.
  out.w.u32(uint32_t(s.masks.size()));
  for (const std::vector<uint8_t>& m : s.masks) out.w.bytes(m.data(), m.size());
  out.w.align(4);
}

// The format version, the texture entries of version 8 on, then the shape data.
void write_vector(BuildContext& ctx, ChunkOut& out, const Sprite& s) {
  const int32_t version = vec::version_of(s.vector_data);
  out.w.i32(version);
  if (version >= 8) {
    out.w.u32(uint32_t(s.frames.size()));
    // Here a negative index has no zero form, so each frame must name a real page entry.
    for (int32_t f : s.frames) out.ptr_to("TPAG", tpag_entry_position(ctx.game.page_entries.size(), size_t(f)));
  }
  out.w.bytes(s.vector_data.data(), s.vector_data.size());
  out.w.align(4);
}

// One unread word, the three lengths and the page size, then the scrambled texts and the PNG.
void write_skeleton(ChunkOut& out, const Sprite& s) {
  // Scrambling works in place, so it is done on copies and the sprite keeps its readable texts.
  std::vector<uint8_t> json(s.skeleton_json.begin(), s.skeleton_json.end());
  std::vector<uint8_t> atlas(s.skeleton_atlas.begin(), s.skeleton_atlas.end());
  Skeleton_ScrambleText(json.data(), json.size());
  Skeleton_ScrambleText(atlas.data(), atlas.size());
  out.w.u32(0);
  out.w.i32(int32_t(json.size()));
  out.w.i32(int32_t(atlas.size()));
  out.w.i32(int32_t(s.skeleton_png.size()));
  out.w.i32(s.skeleton_width);
  out.w.i32(s.skeleton_height);
  out.w.bytes(json.data(), json.size());
  out.w.bytes(atlas.data(), atlas.size());
  out.w.bytes(s.skeleton_png.data(), s.skeleton_png.size());
  out.w.align(4);
}

// The word after the common fields tells the layouts apart: Plain puts its frame count there,
// Counted puts 0 and then the count, Special puts -1. With 3 frames, Plain writes 3, while Counted
// writes 0, 3.
void write_record(BuildContext& ctx, ChunkOut& out, const Sprite& s) {
  const bool v2 = ctx.game.header.major > 1;
  ctx.text(out, s.name);
  for (int32_t v : {s.width, s.height, s.left, s.right, s.bottom, s.top}) out.w.i32(v);
  for (bool b : {s.transparent, s.smooth, s.preload}) out.w.u32(b ? 1 : 0);
  for (int32_t v : {s.bbox_mode, s.collision, s.origin_x, s.origin_y}) out.w.i32(v);
  switch (s.layout) {
    case Sprite::Layout::Plain:
      out.w.i32(int32_t(s.frames.size()));
      write_frames_and_masks(ctx, out, s, false);
      break;
    case Sprite::Layout::Counted:
      out.w.i32(0);
      write_frames_and_masks(ctx, out, s, true);
      break;
    case Sprite::Layout::Special:
      out.w.i32(-1);
      out.w.u32(0);  // not read
      out.w.i32(s.kind);
      if (v2) {
        out.w.f32(s.speed);
        out.w.i32(s.speed_type);
      }
      // For kind 0 the count word and the frames appear together from major version 2 on; below
      // that both are left out and the block begins with the mask count.
      if (s.kind == 0)
        write_frames_and_masks(ctx, out, s, v2, v2);
      else if (s.kind == 1 && !s.vector_data.empty())
        write_vector(ctx, out, s);
      else if (s.kind == 2 && s.skeleton)
        write_skeleton(out, s);
      else
        for (uint32_t w : s.kind_words) out.w.u32(w);
      break;
  }
}

}  // namespace

bool write_sprt(BuildContext& ctx, ChunkOut& out) {
  const std::vector<Sprite>& sprites = ctx.game.sprites;
  if (sprites.empty()) return false;
  out.w.u32(uint32_t(sprites.size()));
  std::vector<uint32_t> slots;
  // An absent sprite writes a zero word and adds a dummy 0 to slots. This keeps slots in step with
  // sprites, so the loop below can use one index for both.
  for (const Sprite& s : sprites) slots.push_back(s.present ? out.ptr_slot() : (out.w.u32(0), 0u));
  for (size_t i = 0; i < sprites.size(); i++) {
    if (!sprites[i].present) continue;
    out.set_ptr(slots[i], out.w.size());
    write_record(ctx, out, sprites[i]);
  }
  return true;
}

}  // namespace gb
