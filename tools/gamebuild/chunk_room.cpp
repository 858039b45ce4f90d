// ROOM: room records with their background, view, instance and tile lists; a record of format
// 2 and above (flags 0x20000 and up) points at a layer list, written empty.
#include "gamebuild/chunks.h"

namespace gb {

namespace {

void write_room_record(BuildContext& ctx, ChunkOut& out, const Room& r, const std::vector<int32_t>& ids,
                       const std::vector<int32_t>& tile_ids) {
  ByteWriter& w = out.w;
  ctx.text(out, r.name);
  ctx.text(out, r.caption);
  w.i32(r.width);
  w.i32(r.height);
  w.i32(r.speed);
  w.u32(r.persistent);
  w.u32(r.colour);
  w.u32(r.show_colour);
  w.i32(r.code);
  w.u32(r.flags);
  const uint32_t backgrounds = out.ptr_slot(), views = out.ptr_slot(), instances = out.ptr_slot(),
                 tiles = out.ptr_slot();
  w.u32(r.physics);
  w.zeros(16);
  w.f32(r.gravity_x);
  w.f32(r.gravity_y);
  w.f32(r.pixels_to_metres);
  const bool layers = int32_t(r.flags) >= 0x20000;
  const uint32_t layer_list = layers ? out.ptr_slot() : 0;
  if (!layers) w.u32(0);

  out.set_ptr(backgrounds, w.size());
  out.pointer_list(r.backgrounds.size(), [&](size_t i) {
    const RoomBackground& b = r.backgrounds[i];
    for (int32_t x : {int32_t(b.visible), int32_t(b.foreground), b.index, b.x, b.y, int32_t(b.tile_h),
                      int32_t(b.tile_v), b.hspeed, b.vspeed, int32_t(b.stretch)})
      w.i32(x);
  });
  out.set_ptr(views, w.size());
  out.pointer_list(r.views.size(), [&](size_t i) {
    const RoomView& v = r.views[i];
    for (int32_t x : {int32_t(v.visible), v.x, v.y, v.w, v.h, v.port_x, v.port_y, v.port_w, v.port_h,
                      v.hborder, v.vborder, v.hspeed, v.vspeed, v.follow})
      w.i32(x);
  });
  out.set_ptr(instances, w.size());
  out.pointer_list(r.instances.size(), [&](size_t i) {
    const RoomInstance& in = r.instances[i];
    w.i32(in.x);
    w.i32(in.y);
    w.i32(in.object);
    w.i32(ids[i]);
    w.i32(in.code);
    w.f32(in.xscale);
    w.f32(in.yscale);
    w.u32(in.colour);
    w.f32(in.angle);
    w.i32(in.precreate);
  });
  out.set_ptr(tiles, w.size());
  out.pointer_list(r.tiles.size(), [&](size_t i) {
    const RoomTile& t = r.tiles[i];
    for (int32_t x : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, tile_ids[i]}) w.i32(x);
    w.f32(t.xscale);
    w.f32(t.yscale);
    w.u32(t.colour);
  });
  if (layers) {
    out.set_ptr(layer_list, w.size());
    w.u32(0);
  }
}

}  // namespace

bool write_room(BuildContext& ctx, ChunkOut& out) {
  const std::vector<Room>& rooms = ctx.game.rooms;
  out.pointer_list(rooms.size(),
                   [&](size_t i) { write_room_record(ctx, out, rooms[i], ctx.instance_ids[i], ctx.tile_ids[i]); });
  return true;
}

}  // namespace gb
