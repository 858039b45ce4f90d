// Vector shape data as the runner reads it (game-file kind-1 blocks and ".qns" files): a
// plain description of items, fills, triangulated parts, frames and masks, and its writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gb::vec {

// A stored matrix: a, c, tx, b, d, ty (three unused words follow when written).
struct Matrix {
  float a = 1, c = 0, tx = 0, b = 0, d = 1, ty = 0;
};

struct Stop {
  int32_t ratio;
  uint32_t colour;  // 0xAABBGGRR
};

struct Fill {
  int32_t kind = 1;                 // 1 solid, 2 gradient, 3 bitmap, others unknown
  uint32_t colour = 0xFFFFFFFF;     // solid
  int32_t gradient_kind = 0;        // 0 linear, 1 radial
  int32_t entry = -1;               // gradient frame entry (version 8 on)
  Matrix matrix;
  std::vector<Stop> stops;
  int32_t bitmap_kind = 1, bitmap_id = 0;
};

// Counts are written from the arrays.
struct Part {
  int32_t first_word = 0, fill = 0, line = -1;
  std::vector<float> fill_vertices;     // x, y pairs
  std::vector<int32_t> pairs;           // 2 per pair
  std::vector<int32_t> fill_triangles;  // 3 per triangle
  std::vector<float> line_vertices;
  std::vector<int32_t> line_triangles;
  std::vector<int32_t> fill_fringe;     // 2 per edge
  std::vector<float> fill_offsets;      // one pair per fill vertex
  std::vector<int32_t> line_fringe;
  std::vector<float> line_offsets;
};

struct Group {
  std::vector<Fill> fills;
  std::vector<uint32_t> lines;
  std::vector<Part> parts;
};

struct Item {
  int32_t kind = 1, id = 0;
  float bounds[4] = {};
  std::vector<Group> groups;  // shape
  // bitmap
  int32_t format = 6, width = 0, height = 0, entry = -1;
  std::vector<uint8_t> data, alpha, palette;
};

struct Placement {
  int32_t draw = 1, item = 0, depth = 1, clip = 0;
  int32_t multiply[4] = {256, 256, 256, 256}, add[4] = {0, 0, 0, 0};
  float bounds[4] = {};
  Matrix matrix;
};

struct Frame {
  float bounds[4] = {};  // x min, x max, y min, y max, in twentieths
  std::vector<Placement> placements;
};

struct Shapes {
  int32_t version = 4;                 // 4: the tables word alone; otherwise bit 31 and this
  std::vector<uint8_t> jpeg_tables;
  std::vector<Item> items;
  int32_t timeline_word = 0;
  float bounds[4] = {};                // x min, x max, y min, y max, in twentieths
  std::vector<Frame> frames;
  int32_t mask_width = 0, mask_height = 0;
  std::vector<std::vector<uint8_t>> masks;  // run bytes
};

std::vector<uint8_t> write(const Shapes& shapes);

// The version a piece of shape data declares (4 when its first word is not negative).
int32_t version_of(const std::vector<uint8_t>& data);

}  // namespace gb::vec
