// OPTN: the options in their newer layout (negative first word, layout version 2), or the
// older one (a word per switch), with the game's constants.
#include "gamebuild/chunks.h"

namespace gb {

namespace {

// The older layout: one word per switch. Word -> flag bit of the newer layout.
constexpr uint32_t kOldSwitchWords[][2] = {
    {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {6, 5},   {7, 6},   {9, 7},
    {13, 8},  {15, 9},  {16, 10}, {17, 11}, {18, 12}, {19, 13}, {20, 14}, {22, 15},
    {23, 16}, {27, 17}, {29, 18}, {31, 20}, {32, 21}, {33, 22}, {34, 23},
};

void write_old_optn(BuildContext& ctx, ChunkOut& out) {
  const Options& o = ctx.game.options;
  uint32_t words[35] = {};
  for (const auto& s : kOldSwitchWords) words[s[0]] = (o.flags >> s[1]) & 1u;
  words[5] = uint32_t(o.number);
  words[8] = o.window_colour;
  for (uint32_t word : words) out.w.u32(word);
  out.w.u32(uint32_t(o.constants.size()));  // 35
  for (const Constant& c : o.constants) {
    ctx.text(out, c.name);
    ctx.text(out, c.value);
  }
}

}  // namespace

bool write_optn(BuildContext& ctx, ChunkOut& out) {
  const Options& o = ctx.game.options;
  if (o.old_layout) {
    write_old_optn(ctx, out);
    return true;
  }
  ByteWriter& w = out.w;
  w.u32(0x80000000u);   // 0: marks the newer layout
  w.u32(2);             // 1: layout version
  w.u32(o.flags);       // 2
  w.u32(0);             // 3
  w.i32(o.number);      // 4
  w.u32(o.window_colour);  // 5
  w.zeros(4 * 7);       // 6-12
  w.u32(0);             // 13: no text
  w.u32(0);             // 14
  w.u32(uint32_t(o.constants.size()));
  for (const Constant& c : o.constants) {
    ctx.text(out, c.name);
    ctx.text(out, c.value);
  }
  return true;
}

}  // namespace gb
