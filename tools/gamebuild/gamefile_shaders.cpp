// Decoding the SHDR chunk back into records (gamefile.h).
#include "gamebuild/error.h"
#include "gamebuild/gamefile.h"

namespace gb {

std::vector<FileShader> read_shaders(const GameFile& f) {
  std::vector<FileShader> out;
  const ChunkInfo* c = f.find("SHDR");
  if (!c) return out;
  const ByteReader& r = f.r();
  for (uint32_t at : read_pointer_list(f, *c, c->payload, "shader")) {
    FileShader s;
    if (!at) {
      // A zero offset still takes a place, so the result lines up with the pointer list.
      out.push_back(s);
      continue;
    }
    s.present = true;
    r.require(at, 44, "shader record");
    s.name = f.text(r.u32(at));
    const uint32_t type = r.u32(at + 4);
    // The top bit is a flag and not part of the type: 0x80000001 gives type 1 and announces the
    // versioned block behind the attribute names.
    s.type = int32_t(type & 0x7FFFFFFFu);
    for (int t = 0; t < 8; t++) {
      const uint32_t off = r.u32(at + 8 + 4 * uint64_t(t));
      // Keeps a text with offset 0 apart from one that is stored but empty.
      s.has_text[t] = off != 0;
      s.texts[t] = f.text(off);
    }
    const uint32_t n = r.u32(at + 40);
    r.require(uint64_t(at) + 44, uint64_t(n) * 4, "shader attribute names");
    for (uint32_t i = 0; i < n; i++) s.attributes.push_back(f.text(r.u32(at + 44 + 4 * uint64_t(i))));
    // The first byte after the attribute offsets; with n = 2 it is at + 52.
    const uint64_t p = uint64_t(at) + 44 + 4 * uint64_t(n);
    if (type & 0x80000000u) {
      r.require(p, 4, "shader extension version");
      s.extension = r.i32(p);
      const int blobs = s.extension >= 2 ? 6 : s.extension >= 1 ? 4 : 0;
      r.require(p + 4, uint64_t(blobs) * 8, "shader blob table");
      for (int b = 0; b < blobs; b++) {
        s.blob_offsets[b] = r.u32(p + 4 + 8 * uint64_t(b));
        // Every slot takes 8 bytes, but the second word of slots 4 and 5 is not read as a size, so
        // the check below covers just their start.
        s.blob_sizes[b] = b < 4 ? r.u32(p + 8 + 8 * uint64_t(b)) : 0;
        if (s.blob_offsets[b]) r.require(s.blob_offsets[b], s.blob_sizes[b], "shader blob");
      }
    }
    out.push_back(s);
  }
  return out;
}

}  // namespace gb
