// Decoding the SPRT chunk back into records (gamefile.h).
#include <map>

#include "gamebuild/error.h"
#include "gamebuild/gamefile.h"

namespace gb {

std::vector<FileSprite> read_sprites(const GameFile& f) {
  std::vector<FileSprite> out;
  const ChunkInfo* c = f.find("SPRT");
  if (!c) return out;
  const ByteReader& r = f.r();
  const bool v2 = read_header(f).major > 1;
  std::map<uint32_t, int32_t> entry_index;
  if (const ChunkInfo* tpag = f.find("TPAG")) {
    std::vector<uint32_t> entries = read_pointer_list(f, *tpag, tpag->payload, "texture page entry");
    // emplace keeps the first index when the same offset is listed twice.
    for (size_t i = 0; i < entries.size(); i++) entry_index.emplace(entries[i], int32_t(i));
  }
  for (uint32_t at : read_pointer_list(f, *c, c->payload, "sprite")) {
    FileSprite s{};
    s.speed = 30.0f;
    if (!at) { out.push_back(s); continue; }
    s.present = true;
    r.require(at, 60, "sprite record");
    s.name = f.text(r.u32(at));
    s.width = r.i32(at + 4);
    s.height = r.i32(at + 8);
    s.left = r.i32(at + 12);
    s.right = r.i32(at + 16);
    s.bottom = r.i32(at + 20);
    s.top = r.i32(at + 24);
    s.transparent = r.u32(at + 28);
    s.smooth = r.u32(at + 32);
    s.preload = r.u32(at + 36);
    s.bbox_mode = r.i32(at + 40);
    s.collision = r.i32(at + 44);
    s.origin_x = r.i32(at + 48);
    s.origin_y = r.i32(at + 52);
    s.head_count = r.i32(at + 56);
    uint32_t list = at + 60;
    int64_t count = s.head_count;
    // A -1 in the word at + 56 is no count but marks the longer header, which carries a kind and,
    // when v2 is set, also a speed and its type.
    if (count == -1) {
      s.kind = r.i32(at + 64);
      if (v2) {
        s.speed = r.f32(at + 68);
        s.speed_type = r.i32(at + 72);
      }
      list = v2 ? at + 76 : at + 68;
      // For any other kind the header fields are all that is read; frames and masks stay empty.
      if (s.kind != 0) { out.push_back(std::move(s)); continue; }
      count = v2 ? int64_t(r.u32(list)) : 0;
      if (v2) list += 4;
    } else if (count == 0 && v2) {
      count = r.u32(list);
      list += 4;
    }
    if (count < 0) throw Error("sprite " + s.name + ": negative frame count");
    // The extra 4 bytes are the mask count, which follows the last frame offset.
    r.require(list, uint64_t(count) * 4 + 4, "sprite frame list");
    for (int64_t i = 0; i < count; i++) {
      const uint32_t e = r.u32(list + 4 * uint32_t(i));
      auto it = entry_index.find(e);
      // Frames become indices into the TPAG list: -1 stands for offset 0, -2 for an offset that
      // the list does not hold.
      s.frames.push_back(e == 0 ? -1 : it == entry_index.end() ? -2 : it->second);
    }
    s.masks = r.u32(list + 4 * uint32_t(count));
    // Mask rows are padded to whole bytes: 3 masks of 9 x 10 pixels take 3 * 10 * 2 = 60 bytes.
    const uint64_t mask_bytes = uint64_t(s.masks) * uint64_t(uint32_t(s.height)) * ((uint64_t(uint32_t(s.width)) + 7) / 8);
    r.require(list + 4 * uint32_t(count) + 4, mask_bytes, "sprite masks");
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace gb
