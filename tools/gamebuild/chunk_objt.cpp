// OBJT: object definitions with their physics settings and event tables. Each event is an
// entry {subtype, action count 1, action record}; the action record's word 8 names the code.
#include "gamebuild/chunks.h"

namespace gb {

static void write_object(BuildContext& ctx, ChunkOut& out, const Object& o) {
  ByteWriter& w = out.w;
  ctx.text(out, o.name);
  w.i32(o.sprite);
  w.u32(o.visible);
  w.u32(o.solid);
  w.i32(o.depth);
  w.u32(o.persistent);
  w.i32(o.parent);
  w.i32(o.mask);
  w.u32(o.uses_physics);
  w.u32(o.sensor);
  w.i32(o.shape);
  w.f32(o.density);
  w.f32(o.restitution);
  w.i32(o.group);
  w.f32(o.linear_damping);
  w.f32(o.angular_damping);
  w.u32(uint32_t(o.shape_points.size()));
  if (ctx.game.header.bytecode >= 9) {  // older files have no friction, awake or kinematic
    w.f32(o.friction);
    w.u32(o.awake);
    w.u32(o.kinematic);
  }
  for (const PhysicsShapePoint& p : o.shape_points) {
    w.f32(p.x);
    w.f32(p.y);
  }

  // Event block: one list per event type 0-14.
  constexpr uint32_t kTypes = 15;
  w.u32(kTypes);
  uint32_t list_slots[kTypes];
  for (uint32_t t = 0; t < kTypes; t++) list_slots[t] = out.ptr_slot();
  for (uint32_t t = 0; t < kTypes; t++) {
    std::vector<const Event*> events;
    for (const Event& e : o.events)
      if (e.type == t) events.push_back(&e);
    out.set_ptr(list_slots[t], w.size());
    out.pointer_list(events.size(), [&](size_t i) {
      w.i32(events[i]->subtype);
      w.u32(1);  // one action
      out.ptr(w.size() + 4);
      w.zeros(32);  // the action record; only its word 8 is read
      w.i32(events[i]->code);
    });
  }
}

bool write_objt(BuildContext& ctx, ChunkOut& out) {
  const std::vector<Object>& objects = ctx.game.objects;
  out.pointer_list(objects.size(), [&](size_t i) { write_object(ctx, out, objects[i]); });
  return true;
}

}  // namespace gb
