/*
 * Reads the timeline, object and room blocks of a game description and stores them in game_. A
 * block method takes statements through next_statement(), chooses by the first word and stops at
 * 'end'; room() hands the longer statements to helpers that work on the tokens already read and
 * get the room as an index. Code goes through body(), whose result is kept in the record. Names of
 * other things are not looked up here: the name, the place that needs it and the line go into a
 * list of uses. Layer content belongs to the latest layer, so statement order matters.
 */
#include "gamebuild/description_parser.h"

namespace gb {

namespace {

// Event type names; the position is the type number.
const char* const kEventTypes[15] = {"create", "destroy",    "alarm",   "step",    "collision",
                                     "keyboard", "mouse",    "other",   "draw",    "keypress",
                                     "keyrelease", "trigger", "cleanup", "gesture", "precreate"};
// Parallel to kEventTypes, so both must keep the same order: "alarm" is found at 2, and entry 2
// here gives "Alarm" for the code name.
const char* const kEventCodeNames[15] = {"Create", "Destroy", "Alarm", "Step", "Collision",
                                         "Keyboard", "Mouse", "Other", "Draw", "KeyPress",
                                         "KeyRelease", "Trigger", "CleanUp", "Gesture", "PreCreate"};

}  // namespace

// The timeline is built in a local and joins game_.timelines only after 'end', so a failed block
// leaves no half-filled entry there.
void Parser::timeline(std::string name) {
  TimeLine t;
  t.name = name;
  for (;;) {
    if (!next_statement()) fail("missing 'end' of timeline " + name);
    const std::string& k = word(0);
    if (k == "end") { want(1, "end"); break; }
    if (k != "moment") fail("unknown timeline property '" + k + "'");
    want(2, "moment STEP");
    const int32_t step = i32(1);
    // Equal steps are refused too: after moment 10, another 10 fails and 11 passes.
    if (!t.moments.empty() && step <= t.moments.back().step) fail("moments must be in ascending step order");
    // Moment 30 of timeline "intro" names its code "bsl_Timeline_intro_30"; since steps strictly
    // rise, the names within one timeline differ.
    const std::string code_name = "bsl_Timeline_" + name + "_" + std::to_string(step);
    t.moments.push_back(Moment{step, int32_t(body(code_name))});
  }
  game_.timelines.push_back(std::move(t));
}

void Parser::object(std::string name) {
  // The index is the size before the push, so the name given to define() and the new slot agree:
  // with two objects present, this one gets 2.
  const int32_t index = int32_t(game_.objects.size());
  define(objects_, name, index, "object");
  game_.objects.push_back(Object{});
  game_.objects.back().name = name;
  for (;;) {
    if (!next_statement()) fail("missing 'end' of object " + name);
    // Looked up by index for each statement, so no reference into the vector is carried over from
    // a pass that ran event() and body().
    Object& o = game_.objects[size_t(index)];
    const std::string& k = word(0);
    if (k == "end") { want(1, "end"); break; }
    if (k == "sprite" || k == "mask") {
      want(2, "sprite|mask N|SPRITE");
      int32_t& field = k == "sprite" ? o.sprite : o.mask;
      // A number is stored at once, while a name waits in sprite_uses_ with a flag telling mask
      // from sprite: "mask 3" sets o.mask to 3, "mask ball" adds {index, true, "ball", line_} and
      // leaves the field as it was.
      if (parse_int(word(1))) field = i32(1);
      else sprite_uses_.push_back({index, k == "mask", word(1), line_});
    }
    else if (k == "depth") { want(2, "depth N"); o.depth = i32(1); }
    else if (k == "visible") { want(2, "visible 0|1"); o.visible = flag(1); }
    else if (k == "solid") { want(2, "solid 0|1"); o.solid = flag(1); }
    else if (k == "persistent") { want(2, "persistent 0|1"); o.persistent = flag(1); }
    else if (k == "parent") { want(2, "parent OBJECT"); parent_uses_.push_back({index, word(1), line_}); }
    else if (k == "event") event(index, name);
    else if (k == "physics") { want(2, "physics SHAPE"); o.uses_physics = true; o.shape = i32(1); }
    else if (k == "physics_point") { want(3, "physics_point X Y"); o.shape_points.push_back({real(1), real(2)}); }
    else if (k == "physics_density") { want(2, "physics_density D"); o.density = real(1); }
    else if (k == "physics_restitution") { want(2, "physics_restitution R"); o.restitution = real(1); }
    else if (k == "physics_friction") { want(2, "physics_friction F"); o.friction = real(1); }
    else if (k == "physics_group") { want(2, "physics_group G"); o.group = i32(1); }
    else if (k == "physics_damping") {
      // Like the other physics_ properties, this only stores values; uses_physics is set by the
      // "physics SHAPE" statement alone.
      want(3, "physics_damping LINEAR ANGULAR");
      o.linear_damping = real(1);
      o.angular_damping = real(2);
    }
    else if (k == "physics_sensor") { want(2, "physics_sensor 0|1"); o.sensor = flag(1); }
    else if (k == "physics_awake") { want(2, "physics_awake 0|1"); o.awake = flag(1); }
    else if (k == "physics_kinematic") { want(2, "physics_kinematic 0|1"); o.kinematic = flag(1); }
    else fail("unknown object property '" + k + "'");
  }
}

// Settles the type before the number, because the words allowed as a number depend on the type.
// The event joins the object only after body() has returned.
void Parser::event(int32_t object, std::string object_name) {
  if (toks_.size() < 2 || toks_.size() > 3) fail("usage: event TYPE [NUMBER]");
  // 15 is one past the last type and means that no name matched; the word is then read as a number
  // from 0 to 14, which keeps the later index into kEventCodeNames in range.
  uint32_t type = 15;
  for (uint32_t t = 0; t < 15; t++)
    if (word(1) == kEventTypes[t]) type = t;
  if (type == 15) type = uint32_t(integer(1, 0, 14));
  Event e;
  e.type = type;
  // A missing number counts as "0", so "event create" gets subtype 0 and a code name ending in
  // "_Create_0".
  std::string sub_text = toks_.size() == 3 ? word(2) : "0";
  std::optional<std::string> collision_with;
  // Step events alone have these words for 0, 1 and 2. "event alarm begin" ends in the failure
  // below, and for a collision such a word is taken as an object name.
  if (type == 3 && sub_text == "normal") e.subtype = 0;
  else if (type == 3 && sub_text == "begin") e.subtype = 1;
  else if (type == 3 && sub_text == "end") e.subtype = 2;
  else if (auto v = parse_int(sub_text)) {
    // Checked before the cast, so 2147483648 is refused rather than turned into a negative
    // subtype.
    if (*v < 0 || *v > INT32_MAX) fail("event number out of range");
    e.subtype = int32_t(*v);
  } else if (type == 4) {
    // A collision may name the other object. The subtype is not set here; the name is queued once
    // the event has its place in the vector.
    collision_with = sub_text;
  } else {
    fail("bad event number '" + sub_text + "'");
  }
  // Saved before body() takes over the reading, so that a collision name is recorded with the line
  // of the event statement.
  const int event_line = line_;
  std::string code_name = "bsl_Object_" + object_name + "_" + kEventCodeNames[type] + "_" + sub_text;
  e.code = int32_t(body(code_name));
  game_.objects[size_t(object)].events.push_back(e);
  // The use refers to the event by position, so it can be recorded only after the push; size() - 1
  // is the event just added.
  if (collision_with)
    event_uses_.push_back({object, game_.objects[size_t(object)].events.size() - 1, *collision_with, event_line});
}

void Parser::room(std::string name) {
  const int32_t index = int32_t(game_.rooms.size());
  define(rooms_, name, index, "room");
  game_.rooms.push_back(Room{});
  game_.rooms.back().name = name;
  for (;;) {
    if (!next_statement()) fail("missing 'end' of room " + name);
    const std::string& k = word(0);
    Room& r = game_.rooms[size_t(index)];
    if (k == "end") { want(1, "end"); break; }
    if (k == "size") { want(3, "size WIDTH HEIGHT"); r.width = i32(1); r.height = i32(2); }
    else if (k == "speed") { want(2, "speed N"); r.speed = i32(1); }
    else if (k == "colour") { want(2, "colour COLOUR"); r.colour = u32(1); }
    else if (k == "show_colour") { want(2, "show_colour 0|1"); r.show_colour = flag(1); }
    else if (k == "persistent") { want(2, "persistent 0|1"); r.persistent = flag(1); }
    else if (k == "caption") { want(2, "caption TEXT"); r.caption = word(1); }
    else if (k == "flags") { want(2, "flags N"); r.flags = u32(1); }
    else if (k == "physics") {
      want(4, "physics GRAVITY_X GRAVITY_Y PIXELS_TO_METRES");
      r.physics = true;
      r.gravity_x = real(1);
      r.gravity_y = real(2);
      r.pixels_to_metres = real(3);
    } else if (k == "view") view(index);
    else if (k == "background") background(index);
    else if (k == "instance") instance(index);
    else if (k == "tile") tile(index);
    else if (k == "layer") layer(index);
    else if (k == "layer_background" || k == "layer_instances" || k == "asset_tile" || k == "asset_sprite" ||
             k == "tilemap" || k == "cells") layer_content(index, k);
    else if (k == "code") {
      want(1, "code");
      // The result waits in a local and the room is looked up after body() has returned, so the
      // assignment uses no reference obtained before the call.
      int32_t c = int32_t(body("bsl_Room_" + name + "_Create"));
      game_.rooms[size_t(index)].code = c;
    } else fail("unknown room property '" + k + "'");
  }
}

void Parser::view(int32_t room) {
  // Either the keyword with eight numbers (9 tokens) or those plus "follow" and a name (11
  // tokens); a "follow" without its object makes 10 and is refused.
  if (toks_.size() != 9 && !(toks_.size() == 11 && word(9) == "follow"))
    fail("usage: view X Y W H PORT_X PORT_Y PORT_W PORT_H [follow OBJECT]");
  RoomView v;
  v.x = i32(1); v.y = i32(2); v.w = i32(3); v.h = i32(4);
  v.port_x = i32(5); v.port_y = i32(6); v.port_w = i32(7); v.port_h = i32(8);
  Room& r = game_.rooms[size_t(room)];
  if (r.views.size() == 8) fail("a room has at most eight views");
  // Only bit 0 is added, so flags given earlier are kept. A "flags N" statement assigns the whole
  // value, so one placed after a view must carry this bit itself.
  r.flags |= 1;  // views enabled
  r.views.push_back(v);
  if (toks_.size() == 11)
    view_uses_.push_back({room, r.views.size() - 1, word(10), line_});
}

void Parser::background(int32_t room) {
  if (toks_.size() < 4) fail("usage: background INDEX X Y [hidden] [foreground] [tile H V] [speed H V] [stretch]");
  RoomBackground b;
  b.index = i32(1);
  b.x = i32(2);
  b.y = i32(3);
  // The loop has no step of its own: each branch moves i past the keyword and its values, by 1 for
  // "hidden" and by 3 for "tile 1 0". A new setting has to do the same or the loop would not end.
  for (size_t i = 4; i < toks_.size();) {
    const std::string& k = word(i);
    auto need = [&](size_t n) { need_values(i, n); };
    if (k == "hidden") { b.visible = false; i += 1; }
    else if (k == "foreground") { b.foreground = true; i += 1; }
    else if (k == "stretch") { b.stretch = true; i += 1; }
    else if (k == "tile") { need(2); b.tile_h = flag(i + 1); b.tile_v = flag(i + 2); i += 3; }
    else if (k == "speed") { need(2); b.hspeed = i32(i + 1); b.vspeed = i32(i + 2); i += 3; }
    else fail("unknown background setting '" + k + "'");
  }
  Room& r = game_.rooms[size_t(room)];
  if (r.backgrounds.size() == 8) fail("a room has at most eight backgrounds");
  r.backgrounds.push_back(b);
}

void Parser::tile(int32_t room) {
  // The keyword and eight numbers make nine tokens, so the optional settings start at token 9.
  if (toks_.size() < 9) fail("usage: tile BACKGROUND X Y LEFT TOP W H DEPTH [id N] [scale SX SY] [colour C]");
  RoomTile t;
  t.background = i32(1);
  t.x = i32(2);
  t.y = i32(3);
  t.left = i32(4);
  t.top = i32(5);
  t.width = i32(6);
  t.height = i32(7);
  t.depth = i32(8);
  for (size_t i = 9; i < toks_.size();) {
    const std::string& k = word(i);
    auto need = [&](size_t n) { need_values(i, n); };
    if (k == "id") { need(1); t.id = i32(i + 1); i += 2; }
    else if (k == "scale") { need(2); t.xscale = real(i + 1); t.yscale = real(i + 2); i += 3; }
    else if (k == "colour") { need(1); t.colour = u32(i + 1); i += 2; }
    else fail("unknown tile setting '" + k + "'");
  }
  game_.rooms[size_t(room)].tiles.push_back(t);
}

void Parser::layer(int32_t room) {
  if (toks_.size() < 4) fail("usage: layer NAME TYPE DEPTH [id N] [offset X Y] [speed H V] [hidden]");
  RoomLayer l;
  l.name = word(1);
  const std::string& type = word(2);
  // Any other word is read as a number, so "3" means the same as "assets". Numbers outside 1 to 4
  // are stored, but no layer_content() statement accepts such a layer.
  if (type == "background") l.type = 1;
  else if (type == "instances") l.type = 2;
  else if (type == "assets") l.type = 3;
  else if (type == "tiles") l.type = 4;
  else l.type = i32(2);
  l.depth = i32(3);
  for (size_t i = 4; i < toks_.size();) {
    const std::string& k = word(i);
    auto need = [&](size_t n) { need_values(i, n); };
    if (k == "id") { need(1); l.id = i32(i + 1); i += 2; }
    else if (k == "offset") { need(2); l.x = real(i + 1); l.y = real(i + 2); i += 3; }
    else if (k == "speed") { need(2); l.hspeed = real(i + 1); l.vspeed = real(i + 2); i += 3; }
    else if (k == "hidden") { l.visible = false; i += 1; }
    else fail("unknown layer setting '" + k + "'");
  }
  // A negative id takes the next number from the counter, and a larger explicit id pushes the
  // counter up. With the counter at 5, "id 9" moves it to 9 and the next automatic id is 10. The
  // counter belongs to the parser, so numbering continues from room to room.
  if (l.id < 0) l.id = ++next_layer_id_;
  else if (l.id > next_layer_id_) next_layer_id_ = l.id;
  Room& r = game_.rooms[size_t(room)];
  // Brings flags, read as signed, up to at least 0x20000 when they are below it: 1 becomes
  // 0x20001, while 0x40000 is already above and stays.
  if (int32_t(r.flags) < 0x20000) r.flags |= 0x20000;
  r.layers.push_back(l);
}

void Parser::layer_content(int32_t room, const std::string& k) {
  Room& r = game_.rooms[size_t(room)];
  if (r.layers.empty()) fail("'" + k + "' needs a layer before it");
  RoomLayer& l = r.layers.back();
  // apply handles the setting at i and returns the index of the next one, so it must return more
  // than i. The callbacks end in fail() without a return value, which relies on fail() not
  // returning.
  auto settings = [&](size_t from, auto apply) {
    for (size_t i = from; i < toks_.size();) {
      auto need = [&](size_t n) { need_values(i, n); };
      i = apply(word(i), i, need);
    }
  };
  if (k == "layer_background") {
    if (l.type != 1) fail("layer_background needs a background layer");
    if (toks_.size() < 2) fail("usage: layer_background SPRITE [settings]");
    // Values go straight into the layer, so a second layer_background line replaces what it gives
    // and keeps the rest.
    l.bg_sprite = i32(1);
    settings(2, [&](const std::string& s, size_t i, auto need) -> size_t {
      if (s == "hidden") { l.bg_visible = false; return i + 1; }
      if (s == "foreground") { l.bg_foreground = true; return i + 1; }
      if (s == "stretch") { l.bg_stretch = true; return i + 1; }
      if (s == "tile") { need(2); l.bg_htiled = flag(i + 1); l.bg_vtiled = flag(i + 2); return i + 3; }
      if (s == "colour") { need(1); l.bg_colour = u32(i + 1); return i + 2; }
      if (s == "index") { need(1); l.bg_index = real(i + 1); return i + 2; }
      if (s == "speed") { need(1); l.bg_speed = real(i + 1); return i + 2; }
      if (s == "speed_type") { need(1); l.bg_speed_type = i32(i + 1); return i + 2; }
      fail("unknown layer_background setting '" + s + "'");
    });
  } else if (k == "layer_instances") {
    if (l.type != 2) fail("layer_instances needs an instance layer");
    // Ids are appended, so a long list can be spread over several lines.
    for (size_t i = 1; i < toks_.size(); i++) l.instances.push_back(i32(i));
  } else if (k == "asset_tile") {
    if (l.type != 3) fail("asset_tile needs an asset layer");
    if (toks_.size() < 8) fail("usage: asset_tile SPRITE X Y LEFT TOP W H [scale SX SY] [colour C]");
    RoomTile t;
    // The sprite number goes into the tile's background field. No depth is read, unlike in tile(),
    // so the settings start at token 8.
    t.background = i32(1);
    t.x = i32(2);
    t.y = i32(3);
    t.left = i32(4);
    t.top = i32(5);
    t.width = i32(6);
    t.height = i32(7);
    settings(8, [&](const std::string& s, size_t i, auto need) -> size_t {
      if (s == "scale") { need(2); t.xscale = real(i + 1); t.yscale = real(i + 2); return i + 3; }
      if (s == "colour") { need(1); t.colour = u32(i + 1); return i + 2; }
      fail("unknown asset_tile setting '" + s + "'");
    });
    l.tiles.push_back(t);
    l.no_tile_list = false;
  } else if (k == "asset_sprite") {
    if (l.type != 3) fail("asset_sprite needs an asset layer");
    if (toks_.size() < 5) fail("usage: asset_sprite NAME SPRITE X Y [settings]");
    LayerSprite sp;
    sp.name = word(1);
    sp.sprite = i32(2);
    sp.x = i32(3);
    sp.y = i32(4);
    settings(5, [&](const std::string& s, size_t i, auto need) -> size_t {
      if (s == "scale") { need(2); sp.xscale = real(i + 1); sp.yscale = real(i + 2); return i + 3; }
      if (s == "colour") { need(1); sp.colour = u32(i + 1); return i + 2; }
      if (s == "speed") { need(1); sp.speed = real(i + 1); return i + 2; }
      if (s == "speed_type") { need(1); sp.speed_type = i32(i + 1); return i + 2; }
      if (s == "index") { need(1); sp.index = real(i + 1); return i + 2; }
      if (s == "angle") { need(1); sp.angle = real(i + 1); return i + 2; }
      fail("unknown asset_sprite setting '" + s + "'");
    });
    l.sprites.push_back(sp);
    l.no_sprite_list = false;
  } else if (k == "tilemap") {
    if (l.type != 4) fail("tilemap needs a tile layer");
    want(4, "tilemap TILESET W H");
    l.tileset = i32(1);
    l.width = i32(2);
    l.height = i32(3);
    // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass. The
    // limit is 16777216 cells, so 4096 by 4096 is just allowed.
    if (l.width < 0 || l.height < 0 || int64_t(l.width) * l.height > (1 << 24)) fail("tilemap size out of range");
    // Starts over with zeros, so a repeated tilemap line drops the cells read before it.
    l.cells.assign(size_t(l.width) * size_t(l.height), 0);
  } else {  // cells
    if (l.type != 4) fail("cells needs a tile layer");
    if (toks_.size() < 2) fail("usage: cells ROW WORD...");
    const int32_t row = i32(1);
    // The bounds come from the tilemap line, which therefore has to come first.
    if (row < 0 || row >= l.height) fail("cells row out of range");
    if (toks_.size() - 2 > size_t(l.width)) fail("more cells than the tilemap is wide");
    // Stored row by row: with width 20, the second word of row 2 goes to 2 * 20 + 1 = 41. Cells
    // beyond the last word given keep their value.
    for (size_t i = 2; i < toks_.size(); i++) l.cells[size_t(row) * size_t(l.width) + (i - 2)] = u32(i);
  }
}

void Parser::instance(int32_t room) {
  if (toks_.size() < 4) fail("usage: instance OBJECT X Y [id N] [scale SX SY] [colour C] [angle A] [code NAME] [precreate NAME]");
  RoomInstance in;
  in.x = i32(2);
  in.y = i32(3);
  std::string code, precreate;
  for (size_t i = 4; i < toks_.size();) {
    const std::string& k = word(i);
    auto need = [&](size_t n) { need_values(i, n); };
    if (k == "id") { need(1); in.id = i32(i + 1); i += 2; }
    else if (k == "scale") { need(2); in.xscale = real(i + 1); in.yscale = real(i + 2); i += 3; }
    else if (k == "colour") { need(1); in.colour = u32(i + 1); i += 2; }
    else if (k == "angle") { need(1); in.angle = real(i + 1); i += 2; }
    else if (k == "code") { need(1); code = word(i + 1); i += 2; }
    else if (k == "precreate") { need(1); precreate = word(i + 1); i += 2; }
    else fail("unknown instance setting '" + k + "'");
  }
  Room& r = game_.rooms[size_t(room)];
  r.instances.push_back(in);
  // The object is kept as text even if it looks like a number, and both code names go along
  // unresolved; the instance is found again by room and position.
  instance_uses_.push_back({room, r.instances.size() - 1, word(1), code, precreate, line_});
}

}  // namespace gb
