// ROOM: room records with their background, view, instance and tile lists; a record of format
// 2 and above (flags 0x20000 and up) points at a layer list: background, instance, asset and
// tile layers.
#include "gamebuild/chunks.h"

namespace gb {

namespace {

// An empty name becomes a zero offset rather than a reference to an empty text.
void name_or_zero(BuildContext& ctx, ChunkOut& out, const std::string& name) {
  if (name.empty()) out.w.u32(0);
  else ctx.text(out, name);
}

// Writes nine words common to each layer, then a body chosen by the layer's type. The body carries
// no length of its own, so a reader has to know the type to find where it ends, and the order of
// writes here is the format.
void write_layer(BuildContext& ctx, ChunkOut& out, const RoomLayer& l) {
  ByteWriter& w = out.w;
  name_or_zero(ctx, out, l.name);
  w.i32(l.id);
  w.i32(l.type);
  w.i32(l.depth);
  w.f32(l.x);
  w.f32(l.y);
  w.f32(l.hspeed);
  w.f32(l.vspeed);
  w.u32(l.visible);
  switch (l.type) {
  case 1:
    for (uint32_t x : {uint32_t(l.bg_visible), uint32_t(l.bg_foreground), uint32_t(l.bg_sprite),
                       uint32_t(l.bg_htiled), uint32_t(l.bg_vtiled), uint32_t(l.bg_stretch), l.bg_colour})
      w.u32(x);
    w.f32(l.bg_index);
    w.f32(l.bg_speed);
    w.i32(l.bg_speed_type);
    break;
  case 2:
    w.i32(int32_t(l.instances.size()));
    for (int32_t id : l.instances) w.i32(id);
    break;
  case 3: {
    // Both slots have to come first, side by side, because the two lists behind them vary in
    // length. A list that is switched off leaves its slot unset, which differs from an empty list:
    // that one still gets an offset and a count of 0.
    const uint32_t tiles = out.ptr_slot(), sprites = out.ptr_slot();
    if (!l.no_tile_list) {
      out.set_ptr(tiles, w.size());
      out.pointer_list(l.tiles.size(), [&](size_t i) {
        const RoomTile& t = l.tiles[i];
        // The tile's own id goes out here, while the room's older tile list takes its ids from
        // tile_ids.
        for (int32_t x : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id}) w.i32(x);
        w.f32(t.xscale);
        w.f32(t.yscale);
        w.u32(t.colour);
      });
    }
    if (!l.no_sprite_list) {
      out.set_ptr(sprites, w.size());
      out.pointer_list(l.sprites.size(), [&](size_t i) {
        const LayerSprite& s = l.sprites[i];
        name_or_zero(ctx, out, s.name);
        w.i32(s.sprite);
        w.i32(s.x);
        w.i32(s.y);
        w.f32(s.xscale);
        w.f32(s.yscale);
        w.u32(s.colour);
        w.f32(s.speed);
        w.i32(s.speed_type);
        w.f32(s.index);
        w.f32(s.angle);
      });
    }
    break;
  }
  case 4:
    w.i32(l.tileset);
    w.i32(l.width);
    w.i32(l.height);
    // The grid must hold exactly width times height cells, since no cell count is stored. Missing
    // cells become 0 and surplus ones are dropped: a 3 by 2 layer with 4 cells gets those 4 and
    // two zeros. A negative side counts as 0, and widening before the product keeps it from
    // overflowing 32 bits.
    for (size_t i = 0; i < size_t(l.width > 0 ? l.width : 0) * size_t(l.height > 0 ? l.height : 0); i++)
      w.u32(i < l.cells.size() ? l.cells[i] : 0);
    break;
  default:
    break;
  }
}

// The record has a fixed head whose slots are filled in as each list is placed after it. Both ids
// and tile_ids run parallel to the room's instances and tiles, so they need at least as many
// elements as those lists.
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
  // The comparison is signed, so flags with the top bit set count as negative and give no layer
  // list.
  const bool layers = int32_t(r.flags) >= 0x20000;
  const uint32_t layer_list = layers ? out.ptr_slot() : 0;
  // The word is present in either case, which keeps the head the same size and the lists after it
  // at the same distance.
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
  // The id comes from the build context by position, not from the instance itself, so reordering
  // instances without reordering ids would mix them up.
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
    out.pointer_list(r.layers.size(), [&](size_t i) { write_layer(ctx, out, r.layers[i]); });
  }
}

}  // namespace

// A game without rooms still gets this chunk, as a list with a count of 0. The context's
// instance_ids and tile_ids must already hold one list per room.
bool write_room(BuildContext& ctx, ChunkOut& out) {
  const std::vector<Room>& rooms = ctx.game.rooms;
  out.pointer_list(rooms.size(),
                   [&](size_t i) { write_room_record(ctx, out, rooms[i], ctx.instance_ids[i], ctx.tile_ids[i]); });
  return true;
}

}  // namespace gb
