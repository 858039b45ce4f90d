// ROOM: room records with their background, view, instance and tile lists. Backgrounds and
// tiles are written as empty lists.
#include "gamebuild/chunks.h"

namespace gb {

namespace {

void write_room_record(BuildContext& ctx, ChunkOut& out, const Room& r, const std::vector<int32_t>& ids) {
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
  w.u32(0);  // no layer block

  out.set_ptr(backgrounds, w.size());
  w.u32(0);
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
  w.u32(0);
}

}  // namespace

bool write_room(BuildContext& ctx, ChunkOut& out) {
  const std::vector<Room>& rooms = ctx.game.rooms;
  out.pointer_list(rooms.size(), [&](size_t i) { write_room_record(ctx, out, rooms[i], ctx.instance_ids[i]); });
  return true;
}

}  // namespace gb
