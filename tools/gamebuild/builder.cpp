/*
 * Turns a Game into the bytes of one FORM file, and reads and writes whole files. Queued images
 * are first packed on a copy, then references are checked and the link and id plans made, which
 * the chunk writers take from the shared context. Payloads are written before any position is
 * known, so their pointers wait as fixups until every chunk has been padded and placed. Only then
 * are the words patched and the chunks joined, so a payload must not change size after the layout
 * loop.
 */
#include "gamebuild/builder.h"

#include <cstdio>
#include <map>

#include "gamebuild/chunks.h"
#include "gamebuild/error.h"
#include "gamebuild/page_writer.h"

namespace gb {

// An index is the text's position in strings, which only grows here, so indices already handed out
// stay valid. A repeated text gets its first index back.
uint32_t BuildContext::intern(std::string_view text) {
  auto it = string_index.find(text);
  if (it != string_index.end()) return it->second;
  uint32_t index = uint32_t(strings.size());
  strings.emplace_back(text);
  string_index.emplace(std::string(text), index);
  return index;
}

namespace {

// -1 stands for no code and passes only where allow_none is set; other negative numbers are
// refused before the cast to size_t could make them huge.
void check_code(const Game& g, int32_t code, bool allow_none, const std::string& what) {
  if ((code == -1 && allow_none) || (code >= 0 && size_t(code) < g.codes.size())) return;
  throw Error(what + " names code entry " + std::to_string(code) + ", which does not exist");
}

// The references between records must hold before anything is written.
void validate(const Game& g) {
  if (g.header.bytecode < 8)
    throw Error("bytecode version " + std::to_string(g.header.bytecode) +
                ": the builder writes the layouts of version 8 and above only");
  if (g.header.bytecode > 255) throw Error("bytecode version above 255");
  for (const Script& s : g.scripts) check_code(g, s.code, false, "script " + s.name);
  for (int32_t c : g.global_init) check_code(g, c, false, "global initialisation");
  for (const Object& o : g.objects) {
    if (o.parent < -1 || o.parent >= int32_t(g.objects.size()))
      throw Error("object " + o.name + " has parent " + std::to_string(o.parent) + ", which does not exist");
    for (const Event& e : o.events) {
      if (e.type > 14) throw Error("object " + o.name + ": event type " + std::to_string(e.type) + " above 14");
      if (e.subtype < 0) throw Error("object " + o.name + ": negative event number");
      check_code(g, e.code, false, "an event of object " + o.name);
    }
  }
  for (const Room& r : g.rooms) {
    check_code(g, r.code, true, "room " + r.name);
    if (r.views.size() > 8) throw Error("room " + r.name + " has more than eight views");
    for (const RoomInstance& i : r.instances) {
      check_code(g, i.code, true, "an instance of room " + r.name);
      check_code(g, i.precreate, true, "an instance of room " + r.name);
    }
  }
  for (int32_t r : g.room_order)
    if (r < 0 || size_t(r) >= g.rooms.size())
      throw Error("room order names room " + std::to_string(r) + ", which does not exist");
  // Frames may be -1; any other value must index page_entries, which is why this runs on the game
  // after packing.
  for (const Sprite& s : g.sprites)
    for (int32_t f : s.frames)
      if (f < -1 || f >= int32_t(g.page_entries.size()))
        throw Error("sprite " + s.name + " names texture entry " + std::to_string(f) + ", which does not exist");
  for (const RawChunk& c : g.raw_chunks)
    if (c.tag.size() != 4) throw Error("chunk tag '" + c.tag + "' is not four characters");
}

// A chunk whose payload is kept in memory until all positions can be worked out.
struct Laid {
  std::string tag;
  ChunkOut out;
};

}  // namespace

// Explicit ids of all rooms are scanned before any are handed out, so a new id cannot clash with
// one given in a later room. With 100005 as the highest given id, the first instance with a
// negative id gets 100006.
void plan_instances(BuildContext& ctx) {
  int32_t next = 100000;
  for (const Room& r : ctx.game.rooms)
    for (const RoomInstance& i : r.instances)
      if (i.id > next) next = i.id;
  int32_t highest = next;
  for (const Room& r : ctx.game.rooms) {
    std::vector<int32_t> ids;
    for (const RoomInstance& i : r.instances) {
      int32_t id = i.id >= 0 ? i.id : ++next;
      ids.push_back(id);
      if (id > highest) highest = id;
    }
    ctx.instance_ids.push_back(std::move(ids));
  }
  // A header value of 0 or more is taken as it is; otherwise the highest id in use is recorded.
  ctx.last_instance_id = ctx.game.header.last_instance >= 0 ? ctx.game.header.last_instance : highest;

  // Tiles count on from the header's value, raised first to the highest explicit tile id.
  int32_t last_tile = ctx.game.header.last_tile;
  for (const Room& r : ctx.game.rooms)
    for (const RoomTile& t : r.tiles)
      if (t.id > last_tile) last_tile = t.id;
  for (const Room& r : ctx.game.rooms) {
    std::vector<int32_t> ids;
    for (const RoomTile& t : r.tiles) ids.push_back(t.id >= 0 ? t.id : ++last_tile);
    ctx.tile_ids.push_back(std::move(ids));
  }
  ctx.last_tile_id = last_tile;
}

std::vector<uint8_t> build_game(const Game& given) {
  // Images still waiting for the page writer go on pages of a copy of the game.
  Game packed;
  // packed lives outside this block because game and ctx keep references to it until the function
  // returns.
  if (!given.queued_images.empty()) {
    packed = given;
    pack_pages(packed);
  }
  const Game& game = given.queued_images.empty() ? given : packed;
  validate(game);
  BuildContext ctx(game);
  plan_links(ctx);
  plan_instances(ctx);

  size_t count;
  const ChunkWriter* writers = chunk_writers(&count);
  std::vector<Laid> laid;
  // Late chunks keep their place in the file order through an empty entry in laid, but are written
  // after the others, when ctx holds everything those added.
  std::vector<std::pair<size_t, const ChunkWriter*>> late;
  for (size_t i = 0; i < count; i++) {
    Laid c{writers[i].tag, {}};
    if (writers[i].late) {
      late.emplace_back(laid.size(), &writers[i]);
      laid.push_back(std::move(c));
      continue;
    }
    if (writers[i].write(ctx, c.out)) laid.push_back(std::move(c));
  }
  // Going backwards keeps the stored positions right: erasing an entry shifts only those behind
  // it, whose late writers have already run.
  for (auto it = late.rbegin(); it != late.rend(); ++it) {
    if (!it->second->write(ctx, laid[it->first].out)) laid.erase(laid.begin() + long(it->first));
  }
  for (const RawChunk& raw : game.raw_chunks) {
    Laid c{raw.tag, {}};
    c.out.w.bytes(raw.payload.data(), raw.payload.size());
    laid.push_back(std::move(c));
  }

  // Positions: every payload starts 4-aligned because every payload is padded to 4 bytes.
  std::map<std::string, uint32_t> base;
  // Starts behind FORM and its size word. A first payload of 10 bytes begins at 16 and is padded
  // to 12, so the next chunk's header is at 28 and its payload at 36.
  uint32_t pos = 8;
  for (Laid& c : laid) {
    c.out.w.align(4);
    base.emplace(c.tag, pos + 8);
    pos += 8 + c.out.w.size();
  }
  // 0 can mean that there is no string table, since no payload starts before 16.
  const uint32_t strg = base.count("STRG") ? base["STRG"] : 0;
  for (Laid& c : laid) {
    const uint32_t self = base[c.tag];
    for (const Fixup& f : c.out.fixups) {
      uint32_t value = 0;
      switch (f.kind) {
        case Fixup::Local: value = self + f.offset; break;
        case Fixup::OtherChunk:
          if (!base.count(f.chunk)) throw Error("internal: chunk " + c.tag + " points into missing chunk " + f.chunk);
          value = base[f.chunk] + f.offset;
          break;
        case Fixup::String:
          if (!strg || f.string >= ctx.string_text_pos.size()) throw Error("internal: string table missing");
          value = strg + ctx.string_text_pos[f.string];
          break;
      }
      c.out.w.patch32(f.at, value);
    }
  }

  ByteWriter file;
  file.bytes("FORM", 4);
  // The size word leaves out its own four bytes and the FORM tag.
  file.u32(pos - 8);
  for (const Laid& c : laid) {
    file.bytes(c.tag.data(), 4);
    file.u32(c.out.w.size());
    file.bytes(c.out.w.data().data(), c.out.w.size());
  }
  return std::move(file.data());
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw Error("cannot write " + path);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes buffered data and can fail too; fclose stands first so that it runs even after
  // a short write.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) throw Error("cannot write " + path);
}

std::vector<uint8_t> read_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw Error("cannot open " + path);
  std::vector<uint8_t> out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  // fread returns 0 both at the end of the file and on an error, so the stream is asked which it
  // was before it is closed.
  bool err = std::ferror(f);
  std::fclose(f);
  if (err) throw Error("cannot read " + path);
  return out;
}

}  // namespace gb
