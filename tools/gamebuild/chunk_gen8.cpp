// GEN8: the game header, with the room order behind its fixed words.
#include "gamebuild/chunks.h"

namespace gb {

bool write_gen8(BuildContext& ctx, ChunkOut& out) {
  const Header& h = ctx.game.header;
  ByteWriter& w = out.w;
  w.u8(h.debug_disabled ? 1 : 0);
  w.u8(uint8_t(h.bytecode));
  w.u16(0);
  ctx.text(out, h.name);                                      // 1
  ctx.text(out, h.config);                                    // 2
  w.i32(ctx.last_instance_id);                                // 3
  w.i32(ctx.last_tile_id);                                    // 4
  w.u32(h.game_id);                                           // 5
  w.zeros(16);                                                // 6-9
  ctx.text(out, h.project.empty() ? h.name : h.project);      // 10
  w.u32(h.major);                                             // 11
  w.zeros(12);                                                // 12-14
  w.u32(h.width);                                             // 15
  w.u32(h.height);                                            // 16
  w.u32(h.flags);                                             // 17
  w.zeros(4 + 16 + 8);                                        // 18-24
  // Older headers end their fixed words earlier; the room order follows the last one.
  const uint32_t v = h.bytecode;
  if (v >= 10) ctx.text(out, h.display.empty() ? h.name : h.display);  // 25
  if (v >= 11) w.zeros(8);                                    // 26-27
  if (v >= 12) {
    w.u32(h.features_lo);                                     // 28
    w.u32(h.features_hi);                                     // 29
  }
  if (v >= 13) w.u32(h.steam_app_id);                         // 30
  if (v >= 14) w.u32(h.debugger_port);                        // 31

  // Room order (word 32 from version 14): the given order, or every room in index order.
  const std::vector<int32_t>& order = ctx.game.room_order;
  if (order.empty()) {
    w.u32(uint32_t(ctx.game.rooms.size()));
    for (size_t i = 0; i < ctx.game.rooms.size(); i++) w.u32(uint32_t(i));
  } else {
    w.u32(uint32_t(order.size()));
    for (int32_t r : order) w.i32(r);
  }
  if (v >= 14) {
    w.zeros(40);  // reserved
    w.f32(h.game_speed);
  }
  return true;
}

}  // namespace gb
