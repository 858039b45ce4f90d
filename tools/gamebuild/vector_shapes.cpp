// Writing vector shape data in the layout the runner reads.
#include "gamebuild/vector_shapes.h"

#include "gamebuild/bytes.h"

namespace gb::vec {

namespace {

// Writes nine floats row by row: a, c, tx, then b, d, ty, then the constant row 0, 0, 1. The fixed
// length lets the fields after a matrix start at a known distance.
void matrix(ByteWriter& w, const Matrix& m) {
  for (float f : {m.a, m.c, m.tx, m.b, m.d, m.ty, 0.0f, 0.0f, 1.0f}) w.f32(f);
}

// Callers write the unpadded length first, so a reader must round it up to find the next field: 5
// bytes are followed by 3 of padding.
void padded(ByteWriter& w, const std::vector<uint8_t>& b) {
  w.bytes(b.data(), b.size());
  w.align(4);
}

// The kind word decides which fields follow. A kind other than 1, 2 or 3 writes that word alone.
void fill(ByteWriter& w, int32_t version, const Fill& f) {
  w.i32(f.kind);
  if (f.kind == 1) {
    w.u32(f.colour);
  } else if (f.kind == 2) {
    w.i32(f.gradient_kind);
    if (version >= 8) w.i32(f.entry);
    matrix(w, f.matrix);
    w.i32(int32_t(f.stops.size()));
    for (const Stop& s : f.stops) {
      w.i32(s.ratio);
      w.u32(s.colour);
    }
  } else if (f.kind == 3) {
    w.i32(f.bitmap_kind);
    w.i32(f.bitmap_id);
    matrix(w, f.matrix);
  }
}

// All counts come before all arrays, and both halves use the same version tests and array order,
// so a new array needs a matching change in each. Counts are in tuples while the arrays are
// written whole: 7 floats in fill_vertices would count as 3 vertices, and the extra float would
// shift everything after it.
void part(ByteWriter& w, int32_t version, const Part& p) {
  w.i32(p.first_word);
  w.i32(p.fill);
  w.i32(p.line);
  w.i32(int32_t(p.fill_vertices.size() / 2));
  w.i32(int32_t(p.pairs.size() / 2));
  w.i32(int32_t(p.fill_triangles.size() / 3));
  w.i32(int32_t(p.line_vertices.size() / 2));
  w.i32(int32_t(p.line_triangles.size() / 3));
  if (version >= 5) {
    w.i32(int32_t(p.fill_fringe.size() / 2));
    w.i32(int32_t(p.fill_offsets.size() / 2));
  }
  if (version >= 6) {
    w.i32(int32_t(p.line_fringe.size() / 2));
    w.i32(int32_t(p.line_offsets.size() / 2));
  }
  for (float f : p.fill_vertices) w.f32(f);
  for (int32_t i : p.pairs) w.i32(i);
  for (int32_t i : p.fill_triangles) w.i32(i);
  for (float f : p.line_vertices) w.f32(f);
  for (int32_t i : p.line_triangles) w.i32(i);
  if (version >= 5) {
    for (int32_t i : p.fill_fringe) w.i32(i);
    for (float f : p.fill_offsets) w.f32(f);
  }
  if (version >= 6) {
    for (int32_t i : p.line_fringe) w.i32(i);
    for (float f : p.line_offsets) w.f32(f);
  }
}

void item(ByteWriter& w, int32_t version, const Item& it) {
  w.i32(it.kind);
  w.i32(it.id);
  if (it.kind == 1) {
    for (float b : it.bounds) w.f32(b);
    w.i32(int32_t(it.groups.size()));
    for (const Group& g : it.groups) {
      w.i32(int32_t(g.fills.size()));
      w.i32(int32_t(g.lines.size()));
      w.i32(int32_t(g.parts.size()));
      for (const Fill& f : g.fills) fill(w, version, f);
      for (uint32_t c : g.lines) w.u32(c);
      for (const Part& p : g.parts) part(w, version, p);
    }
  } else if (it.kind == 2) {
    w.i32(it.format);
    w.i32(it.width);
    w.i32(it.height);
    // From version 8 a bitmap stores only its entry number, so the return leaves out the three
    // sizes and the bytes.
    if (version >= 8) {
      w.i32(it.entry);
      return;
    }
    w.i32(int32_t(it.data.size()));
    w.i32(int32_t(it.alpha.size()));
    w.i32(int32_t(it.palette.size()));
    // The three arrays are joined and padded once, not separately: sizes 5, 2 and 3 give 10 bytes
    // and 2 of padding. The sizes above are what separates them again.
    std::vector<uint8_t> all(it.data);
    all.insert(all.end(), it.alpha.begin(), it.alpha.end());
    all.insert(all.end(), it.palette.begin(), it.palette.end());
    padded(w, all);
  }
}

}  // namespace

std::vector<uint8_t> write(const Shapes& s) {
  ByteWriter w;
  const uint32_t tables = uint32_t(s.jpeg_tables.size());
  if (s.version == 4) {
    w.u32(tables);
  } else {
    // Bit 31 marks that a version word follows, which leaves 31 bits for the table size. With 16
    // table bytes and version 5 the words are 0x80000010 and 5.
    w.u32(0x80000000u | tables);
    w.i32(s.version);
  }
  padded(w, s.jpeg_tables);
  w.i32(int32_t(s.items.size()));
  for (const Item& it : s.items) item(w, s.version, it);
  w.i32(s.timeline_word);
  w.i32(int32_t(s.frames.size()));
  for (float b : s.bounds) w.f32(b);
  // The mask count and dimensions go ahead of the frames, but the mask bytes come after the last
  // frame.
  w.i32(int32_t(s.masks.size()));
  w.i32(s.mask_width);
  w.i32(s.mask_height);
  for (const Frame& f : s.frames) {
    w.i32(int32_t(f.placements.size()));
    for (float b : f.bounds) w.f32(b);
    for (const Placement& p : f.placements) {
      for (int32_t v : {p.draw, p.item, p.depth, p.clip}) w.i32(v);
      for (int32_t v : p.multiply) w.i32(v);
      for (int32_t v : p.add) w.i32(v);
      for (float b : p.bounds) w.f32(b);
      matrix(w, p.matrix);
    }
  }
  for (const std::vector<uint8_t>& m : s.masks) {
    w.i32(int32_t(m.size()));
    padded(w, m);
  }
  return w.data();
}

int32_t version_of(const std::vector<uint8_t>& d) {
  // Both header words need 8 bytes; anything shorter counts as version 4.
  if (d.size() < 8) return 4;
  const int32_t word = int32_t(uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24);
  // A set bit 31 makes the word negative, so this undoes the flag set by write.
  if (word >= 0) return 4;
  return int32_t(uint32_t(d[4]) | uint32_t(d[5]) << 8 | uint32_t(d[6]) << 16 | uint32_t(d[7]) << 24);
}

}  // namespace gb::vec
