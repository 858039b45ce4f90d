/*
 * Indexes a game data file held in memory and decodes its chunks into plain records. GameFile's
 * constructor must accept the container first; it leaves a chunk list that the read functions
 * search by tag. Lists are stored as a count followed by offsets from the start of the file, so a
 * decoder fetches the offsets through pointer_list or file_list and then reads each record at its
 * own position. Layouts differ between games, and decoders choose by the bytecode version, the
 * header's major number or a value in the record itself. The list decoders return an empty result
 * for a missing chunk, while read_header and read_options throw.
 */
#include "gamebuild/gamefile.h"

#include <cstdio>

#include "gamebuild/error.h"
#include "vm/code/bytecode.h"

#include <algorithm>

namespace gb {

std::string tag_text(std::string_view tag) {
  std::string out;
  for (char c : tag) {
    // Plain char may be signed: byte 0x89 would then be negative, fail the range test for the
    // wrong reason and print as FFFFFF89 instead of 89.
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    }
  }
  return out;
}

// Members initialise in declaration order, so bytes_ must stay declared before reader_, which is
// built from it and not from the moved-out parameter.
GameFile::GameFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), reader_(bytes_) {
  if (bytes_.size() < 8) throw Error("file of " + std::to_string(bytes_.size()) + " bytes is too short for a game data file");
  std::string magic(reinterpret_cast<const char*>(bytes_.data()), 4);
  if (magic != "FORM" && magic != "MROF") throw Error("not a game data file: magic is '" + tag_text(magic) + "', not 'FORM'");
  // Held in 64 bits so that adding 8 to a length near 0xFFFFFFFF cannot wrap round to a small,
  // matching number.
  const uint64_t length = reader_.u32(4);
  // The stored length leaves out the 8 bytes of magic and length: a file of 108 bytes must say
  // 100. Truncated files and files with extra bytes at the end both stop here.
  if (length + 8 != bytes_.size())
    throw Error("container length " + std::to_string(length) + " + 8 does not match the file size " +
                std::to_string(bytes_.size()));
  uint64_t at = 8;
  // Each chunk is a 4-byte tag, a 4-byte length and the payload. A chunk at 8 with length 20 has
  // its payload at 16 and its successor at 36. Even an empty chunk moves the walk on by 8, so the
  // loop ends.
  while (at < bytes_.size()) {
    // One to seven bytes left after the last chunk cannot hold a header and are an error, not
    // padding.
    if (!reader_.contains(at, 8))
      throw Error("chunk header at offset " + std::to_string(at) + " runs past the end of the file");
    ChunkInfo c{std::string(reinterpret_cast<const char*>(bytes_.data() + at), 4), uint32_t(at), uint32_t(at + 8),
                reader_.u32(at + 4)};
    if (!reader_.contains(c.payload, c.size))
      throw Error("chunk '" + tag_text(c.tag) + "' at offset " + std::to_string(at) + " with length " +
                  std::to_string(c.size) + " runs past the end of the file");
    chunks_.push_back(c);
    at = uint64_t(c.payload) + c.size;
  }
}

// With duplicate tags the first chunk in file order wins. The pointer leads into chunks_, so it
// lasts only as long as this GameFile.
const ChunkInfo* GameFile::find(std::string_view tag) const {
  for (const ChunkInfo& c : chunks_)
    if (c.tag == tag) return &c;
  return nullptr;
}

// A header chunk too short to hold its second byte is passed over and the next tag is tried. The
// result 0 sorts below every real version, so callers comparing with >= fall back to the oldest
// layout.
uint32_t GameFile::bytecode_version() const {
  for (const char* tag : {"GEN8", "GEN7", "GENL"})
    if (const ChunkInfo* c = find(tag); c && c->size >= 2) return reader_.u8(c->payload + 1);
  return 0;
}

std::string GameFile::text(uint32_t offset) const { return offset ? std::string(reader_.text(offset)) : std::string(); }

namespace {

// For chunks a decoder cannot do without. The returned reference points into the chunk list of f,
// so f must outlive it.
const ChunkInfo& need(const GameFile& f, const char* tag) {
  const ChunkInfo* c = f.find(tag);
  if (!c) throw Error(std::string("the file has no ") + tag + " chunk");
  return *c;
}

// A count word followed by that many words must fit into the chunk.
uint32_t counted(const GameFile& f, const ChunkInfo& c, uint32_t at, uint32_t word_size, const char* what) {
  uint32_t n = f.r().u32(at);
  // The sum is done in 64 bits: a count of 0x40000000 with 4-byte words would come to 0 in 32 bits
  // and pass. Callers rely on this check before looping up to the count.
  if (uint64_t(at) + 4 + uint64_t(n) * word_size > uint64_t(c.payload) + c.size)
    throw Error(std::string(what) + " count " + std::to_string(n) + " does not fit into the " + c.tag + " chunk");
  return n;
}

// The offsets of a pointer list {count, offsets} at `at`.
std::vector<uint32_t> pointer_list(const GameFile& f, const ChunkInfo& c, uint32_t at, const char* what) {
  uint32_t n = counted(f, c, at, 4, what);
  std::vector<uint32_t> out;
  // Zero offsets are handed on as they stand. Callers that allow empty slots need them, because a
  // slot's position in the list is its index.
  for (uint32_t i = 0; i < n; i++) out.push_back(f.r().u32(at + 4 + 4 * i));
  return out;
}

// Same layout as pointer_list, but limited by the end of the file and not by a chunk, for nested
// lists that are reached through an offset inside a record.
std::vector<uint32_t> file_list(const GameFile& f, uint32_t at, const char* what) {
  uint32_t n = f.r().u32(at);
  f.r().require(at + 4, uint64_t(n) * 4, what);
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < n; i++) out.push_back(f.r().u32(at + 4 + 4 * i));
  return out;
}

}  // namespace

// pointer_list has internal linkage, so this is its entry point for other source files.
std::vector<uint32_t> read_pointer_list(const GameFile& f, const ChunkInfo& c, uint32_t at, const char* what) {
  return pointer_list(f, c, at, what);
}

FileHeader read_header(const GameFile& f) {
  const ChunkInfo* c = f.find("GEN8");
  if (!c) c = f.find("GEN7");
  if (!c) c = f.find("GENL");
  if (!c) throw Error("the file has no header chunk (GEN8)");
  const ByteReader& r = f.r();
  const uint32_t p = c->payload;
  // Zeroed first, so numeric fields that an older header does not store read as 0.
  FileHeader h{};
  h.debug_disabled = r.u8(p);
  h.bytecode = r.u8(p + 1);
  auto word = [&](uint32_t i) { return r.u32(p + 4 * i); };
  h.name = f.text(word(1));
  h.config = f.text(word(2));
  h.last_instance = word(3);
  h.last_tile = word(4);
  h.game_id = word(5);
  // These values stand for headers below version 8, which have no such words; the next block
  // overwrites them.
  h.width = 800;
  h.height = 480;
  h.flags = 2;
  // Word index of the room-order count, which moves back as versions add words before it. The
  // version tests must stay in ascending order, since each later match overrides the index.
  // Version 9 ends with 25, version 10 with 26 and version 14 with 32, which is byte 128 of the
  // payload.
  uint32_t order_word = 9;
  if (h.bytecode >= 8) {
    h.project = f.text(word(10));
    h.major = word(11);
    h.width = word(15);
    h.height = word(16);
    h.flags = word(17);
    order_word = 25;
  }
  if (h.bytecode >= 10) { h.display = f.text(word(25)); order_word = 26; }
  // Version 11 puts two more words, 26 and 27, before the room order; they are skipped, not
  // decoded.
  if (h.bytecode >= 11) order_word = 28;
  if (h.bytecode >= 12) { h.features_lo = word(28); h.features_hi = word(29); order_word = 30; }
  if (h.bytecode >= 13) { h.steam_app_id = word(30); order_word = 31; }
  h.debugger_port = 6502;
  if (h.bytecode >= 14) { h.debugger_port = word(31); order_word = 32; }
  uint32_t n = counted(f, *c, p + 4 * order_word, 4, "room order");
  for (uint32_t i = 0; i < n; i++) h.room_order.push_back(int32_t(word(order_word + 1 + i)));
  if (h.bytecode >= 14) {
    // The speed lies ten words past the end of the room order. With order_word 32 and 3 rooms that
    // is word 46, or byte 184 of the payload.
    uint32_t speed_at = p + 4 * (order_word + 1 + n + 10);
    // A chunk that ends before this word is accepted, and game_speed keeps its default of 0.
    if (speed_at + 4 <= c->payload + c->size) h.game_speed = r.f32(speed_at);
  }
  return h;
}

std::vector<FileCodeEntry> read_code(const GameFile& f) {
  std::vector<FileCodeEntry> out;
  const ChunkInfo* c = f.find("CODE");
  if (!c) return out;
  // Tested only once a CODE chunk is found, so a file without code is accepted at any version. A
  // file with no usable header reports version 0 and is refused here too.
  if (f.bytecode_version() <= 14)
    throw Error("code of bytecode version " + std::to_string(f.bytecode_version()) + " (the older layout) is not read");
  const ByteReader& r = f.r();
  for (uint32_t at : pointer_list(f, *c, c->payload, "code entry")) {
    FileCodeEntry e{};
    e.entry = at;
    r.require(at, 20, "code entry");
    e.name = f.text(r.u32(at));
    e.length = r.u32(at + 4);
    e.locals = r.u16(at + 8);
    uint16_t argw = r.u16(at + 10);
    e.args = argw & bc::kCodeArgCountMask;
    // The top three bits of the argument word are flags: 0xA002 gives 5.
    e.flags = argw >> 13;
    // The stored distance is signed and counts from its own field at +12, so bytecode may lie
    // before its entry: an entry at 1000 holding -500 leads to 512.
    e.bytecode = uint32_t(int64_t(at) + 12 + r.i32(at + 12));
    e.start = r.u32(at + 16);
    // Checked here so that users of the entry can rely on the whole range start to end being
    // inside the file.
    r.require(e.bytecode, e.length, ("bytecode of " + e.name).c_str());
    out.push_back(std::move(e));
  }
  return out;
}

FileVari read_vari(const GameFile& f) {
  FileVari v;
  const ChunkInfo* c = f.find("VARI");
  if (!c) return v;
  const ByteReader& r = f.r();
  // Three count words come before the variable records and are read without a further look at the
  // chunk size.
  if (c->size < 12) throw Error("VARI chunk of " + std::to_string(c->size) + " bytes is too short");
  v.globals = r.u32(c->payload);
  v.instances = r.u32(c->payload + 4);
  v.locals = r.u32(c->payload + 8);
  // No record count is stored: records of 20 bytes run to the end of the chunk. A chunk of 52
  // bytes holds two, and a remainder under 20 bytes is ignored.
  for (uint32_t at = c->payload + 12; at + 20 <= c->payload + c->size; at += 20) {
    uint32_t name = r.u32(at);
    // A name offset of 0 ends the list early, so zero fill behind the last record does not turn
    // into variables.
    if (!name) break;
    v.vars.push_back(FileVar{f.text(name), r.i32(at + 4), r.i32(at + 8), r.u32(at + 12), r.u32(at + 16)});
  }
  return v;
}

FileFuncChunk read_func(const GameFile& f) {
  FileFuncChunk out;
  const ChunkInfo* c = f.find("FUNC");
  if (!c) return out;
  const ByteReader& r = f.r();
  uint32_t n = counted(f, *c, c->payload, 12, "function");
  uint32_t at = c->payload + 4;
  for (uint32_t i = 0; i < n; i++, at += 12)
    out.funcs.push_back(FileFunc{f.text(r.u32(at)), r.u32(at + 4), r.u32(at + 8)});
  // A chunk that ends right after the functions is valid and simply has no local names.
  if (at >= c->payload + c->size) return out;
  uint32_t records = r.u32(at);
  at += 4;
  for (uint32_t i = 0; i < records; i++) {
    if (at + 8 > c->payload + c->size) throw Error("FUNC local-name record " + std::to_string(i) + " runs past the chunk");
    // A record is a name count and a code name, followed by that many 8-byte pairs. Only the
    // second word of a pair, the name offset, is kept.
    uint32_t count = r.u32(at);
    FileLocals l{f.text(r.u32(at + 4)), {}};
    at += 8;
    if (uint64_t(at) + uint64_t(count) * 8 > uint64_t(c->payload) + c->size)
      throw Error("FUNC local names of " + l.code + " run past the chunk");
    // The inner loop moves at along as well, which leaves it on the next record when the names are
    // done.
    for (uint32_t k = 0; k < count; k++, at += 8) l.names.push_back(f.text(r.u32(at + 4)));
    out.locals.push_back(std::move(l));
  }
  return out;
}

std::vector<std::string> read_strings(const GameFile& f) {
  std::vector<std::string> out;
  const ChunkInfo* c = f.find("STRG");
  if (!c) return out;
  for (uint32_t at : pointer_list(f, *c, c->payload, "string")) {
    uint32_t length = f.r().u32(at);
    // The extra byte is the terminator, which the stored length does not count.
    f.r().require(at + 4, uint64_t(length) + 1, "string");
    // Copied by stored length and not up to the first zero byte, so a string with embedded zeros
    // comes through whole.
    out.emplace_back(reinterpret_cast<const char*>(f.r().data() + at + 4), length);
  }
  return out;
}

std::vector<FileScript> read_scripts(const GameFile& f) {
  std::vector<FileScript> out;
  const ChunkInfo* c = f.find("SCPT");
  if (!c) return out;
  for (uint32_t at : pointer_list(f, *c, c->payload, "script")) {
    // An empty slot still gets an entry, so that indices into the result match those in the file.
    if (!at) { out.push_back(FileScript{"", -1, false}); continue; }
    out.push_back(FileScript{f.text(f.r().u32(at)), f.r().i32(at + 4), true});
  }
  return out;
}

std::vector<int32_t> read_global_init(const GameFile& f) {
  std::vector<int32_t> out;
  const ChunkInfo* c = f.find("GLOB");
  if (!c) return out;
  // These words are values, not offsets. Only the list layout is shared with the other chunks, so
  // nothing is looked up through them.
  for (uint32_t v : pointer_list(f, *c, c->payload, "global initialisation")) out.push_back(int32_t(v));
  return out;
}

std::vector<FileObject> read_objects(const GameFile& f) {
  std::vector<FileObject> out;
  const ChunkInfo* c = f.find("OBJT");
  if (!c) return out;
  const ByteReader& r = f.r();
  const uint32_t v = f.bytecode_version();
  for (uint32_t at : pointer_list(f, *c, c->payload, "object")) {
    FileObject o{};
    if (!at) { out.push_back(o); continue; }
    o.present = true;
    o.name = f.text(r.u32(at));
    uint32_t sprite = r.u32(at + 4);
    // With bits 28 to 30 clear, the top bit is a marker and is removed: 0x80000005 becomes 5.
    // Otherwise the word is kept whole, so 0xFFFFFFFF stays -1, no sprite.
    o.sprite = (sprite & 0x70000000u) == 0 ? int32_t(sprite & 0x7FFFFFFFu) : int32_t(sprite);
    o.visible = r.u32(at + 8);
    o.solid = r.u32(at + 12);
    o.depth = r.i32(at + 16);
    o.persistent = r.u32(at + 20);
    o.parent = r.i32(at + 24);
    o.mask = r.i32(at + 28);
    // Position of the event block, which follows directly only in records below version 6; the
    // physics fields push it back.
    uint32_t events = at + 32;
    if (v >= 6) {
      o.uses_physics = r.u32(at + 32);
      o.sensor = r.u32(at + 36);
      o.shape = r.i32(at + 40);
      o.density = r.f32(at + 44);
      o.restitution = r.f32(at + 48);
      o.group = r.i32(at + 52);
      o.linear_damping = r.f32(at + 56);
      o.angular_damping = r.f32(at + 60);
      uint32_t points = r.u32(at + 64);
      // A point takes 8 bytes, so a larger count could not fit into the chunk. The limit also
      // keeps 8 * points from wrapping when the event position is worked out.
      if (points > c->size / 8) throw Error("object " + o.name + " has an impossible shape point count");
      // Friction, awake and kinematic are stored from version 9; older records get fixed values
      // here.
      o.friction = v >= 9 ? r.f32(at + 68) : 0.2f;
      o.awake = v >= 9 ? r.u32(at + 72) != 0 : true;
      o.kinematic = v >= 9 ? r.u32(at + 76) != 0 : false;
      // The three words added in version 9 shift the points from +68 to +80. With 3 points, a
      // version 9 record has its event block at +104.
      const uint32_t first = v >= 9 ? at + 80 : at + 68;
      for (uint32_t k = 0; k < points; k++)
        o.shape_points.push_back({r.f32(first + 8 * k), r.f32(first + 8 * k + 4)});
      events = first + 8 * points;
    }
    // The outer list has one slot per event type, and the slot's position is the type number
    // stored in FileEvent. Slots from 15 on are ignored.
    std::vector<uint32_t> lists = file_list(f, events, "event block");
    for (uint32_t t = 0; t < lists.size() && t < 15; t++) {
      if (!lists[t]) continue;
      for (uint32_t e : file_list(f, lists[t], "event list")) {
        if (!e) continue;
        uint32_t action_list_count = r.u32(e + 4);
        // Only the first action counts. Its code id sits at +32 of the action record, and an event
        // without an action gets -1.
        uint32_t action = action_list_count ? r.u32(e + 8) : 0;
        o.events.push_back(FileEvent{t, r.i32(e), action ? r.i32(action + 32) : -1});
      }
    }
    out.push_back(std::move(o));
  }
  return out;
}

std::vector<FilePath> read_paths(const GameFile& f) {
  std::vector<FilePath> out;
  const ChunkInfo* c = f.find("PATH");
  if (!c) return out;
  const ByteReader& r = f.r();
  for (uint32_t at : pointer_list(f, *c, c->payload, "path")) {
    FilePath p{};
    if (!at) { out.push_back(p); continue; }
    p.present = true;
    r.require(at, 20, "path record");
    p.name = f.text(r.u32(at));
    p.kind = r.i32(at + 4);
    p.closed = r.u32(at + 8);
    p.precision = r.i32(at + 12);
    p.count = r.i32(at + 16);
    // The count is signed and kept as stored, so a negative one gives a path with no points and no
    // error. The test must come before the cast to uint64_t, which would turn it into a huge size.
    if (p.count > 0) {
      r.require(at + 20, uint64_t(p.count) * 12, "path points");
      for (int32_t i = 0; i < p.count; i++) {
        // Points are 12 bytes each behind the 20-byte record, so point 2 starts at +44.
        const uint64_t q = at + 20 + 12 * uint64_t(i);
        p.points.push_back({r.f32(q), r.f32(q + 4), r.f32(q + 8)});
      }
    }
    out.push_back(std::move(p));
  }
  return out;
}

FileSounds read_sounds(const GameFile& f) {
  FileSounds out;
  const ByteReader& r = f.r();
  if (const ChunkInfo* c = f.find("SOND")) {
    for (uint32_t at : pointer_list(f, *c, c->payload, "sound")) {
      FileSound s{};
      if (at) {
        s.present = true;
        r.require(at, 36, "sound record");
        s.name = f.text(r.u32(at));
        s.kind = r.i32(at + 4);
        if (r.u32(at + 8)) s.extension = f.text(r.u32(at + 8));
        if (r.u32(at + 12)) s.file = f.text(r.u32(at + 12));
        s.volume = r.f32(at + 20);
        s.word7 = r.u32(at + 28);
        s.index = r.i32(at + 32);
      }
      out.sounds.push_back(std::move(s));
    }
  }
  if (const ChunkInfo* c = f.find("AGRP"))
    for (uint32_t at : pointer_list(f, *c, c->payload, "audio group")) {
      r.require(at, 4, "audio group record");
      out.groups.push_back(f.text(r.u32(at)));
    }
  if (const ChunkInfo* c = f.find("AUDO"))
    for (uint32_t at : pointer_list(f, *c, c->payload, "sound data")) {
      // -1 keeps an empty slot apart from an entry of length 0 and holds its position, since a
      // sound refers to its data by index.
      if (!at) { out.entries.push_back(-1); continue; }
      // The length word has to be checked before its value can be used to check the data behind
      // it.
      r.require(at, 4, "sound data length");
      r.require(uint64_t(at) + 4, r.u32(at), "sound data");
      out.entries.push_back(r.u32(at));
    }
  return out;
}

std::vector<FileTimeLine> read_timelines(const GameFile& f) {
  std::vector<FileTimeLine> out;
  const ChunkInfo* c = f.find("TMLN");
  if (!c) return out;
  const ByteReader& r = f.r();
  for (uint32_t at : pointer_list(f, *c, c->payload, "timeline")) {
    FileTimeLine t{};
    if (!at) { out.push_back(t); continue; }
    t.present = true;
    r.require(at, 8, "timeline record");
    t.name = f.text(r.u32(at));
    const uint32_t count = r.u32(at + 4);
    // A moment is a pair of words, the step at +8 + 8 * i and its action list at +12 + 8 * i.
    r.require(at + 8, uint64_t(count) * 8, "timeline moments");
    for (uint32_t i = 0; i < count; i++) {
      const uint32_t list = r.u32(at + 12 + 8 * i);
      // Stays -1 when the list offset is 0 or the list is empty. Otherwise the first action of the
      // list supplies the code, as for object events.
      int32_t code = -1;
      if (list) {
        r.require(list, 4, "moment action list");
        if (r.u32(list)) {
          r.require(list + 4, 4, "moment action list");
          const uint32_t action = r.u32(list + 4);
          r.require(action, 36, "moment action record");
          code = r.i32(action + 32);
        }
      }
      t.moments.push_back(FileMoment{r.i32(at + 8 + 8 * i), code});
    }
    out.push_back(std::move(t));
  }
  return out;
}

namespace {

FileLayer read_layer(const GameFile& f, uint32_t at) {
  const ByteReader& r = f.r();
  // The first 36 bytes are common to all layer types; what follows them from p on depends on the
  // type.
  r.require(at, 36, "layer record");
  FileLayer l{};
  l.at = at;
  l.name = f.text(r.u32(at));
  l.id = r.i32(at + 4);
  l.type = r.i32(at + 8);
  l.depth = r.i32(at + 12);
  l.x = r.f32(at + 16);
  l.y = r.f32(at + 20);
  l.hspeed = r.f32(at + 24);
  l.vspeed = r.f32(at + 28);
  l.visible = r.u32(at + 32) != 0;
  const uint32_t p = at + 36;
  switch (l.type) {
  case 1:
    r.require(p, 40, "background layer");
    l.bg_visible = r.u32(p); l.bg_foreground = r.u32(p + 4); l.bg_sprite = r.i32(p + 8);
    l.bg_htiled = r.u32(p + 12); l.bg_vtiled = r.u32(p + 16); l.bg_stretch = r.u32(p + 20);
    l.bg_colour = r.u32(p + 24); l.bg_index = r.f32(p + 28); l.bg_speed = r.f32(p + 32);
    l.bg_speed_type = r.i32(p + 36);
    break;
  case 2: {
    const int32_t n = r.i32(p);
    // The sign is tested before the count is widened, as -1 would become an enormous unsigned
    // number.
    if (n < 0) throw Error("instance layer with a negative count");
    r.require(p + 4, uint64_t(n) * 4, "instance layer");
    for (int32_t i = 0; i < n; i++) l.instances.push_back(r.i32(p + 4 + 4 * uint32_t(i)));
    break;
  }
  case 3:
    // Both list offsets are kept in the record even when 0, which means the layer has no such
    // list.
    l.tile_list = r.u32(p);
    l.sprite_list = r.u32(p + 4);
    if (l.tile_list)
      for (uint32_t t : file_list(f, l.tile_list, "asset tile list")) {
        r.require(t, 48, "asset tile");
        std::vector<int32_t> v;
        // Nine words go to tiles in stored order. The two words at +36 and +40 are skipped, and
        // the colour at +44 goes to the parallel tile_colours.
        for (uint32_t k = 0; k < 9; k++) v.push_back(r.i32(t + 4 * k));
        l.tiles.push_back(v);
        l.tile_colours.push_back(r.u32(t + 44));
      }
    if (l.sprite_list)
      for (uint32_t s : file_list(f, l.sprite_list, "asset sprite list")) {
        r.require(s, 44, "asset sprite");
        // The initialiser follows the member order of FileLayer::Sprite, which groups fields by
        // type, so the offsets jump: speed_type comes from +32 and colour from +24. Reordering the
        // struct would break this silently.
        l.sprites.push_back(FileLayer::Sprite{f.text(r.u32(s)), r.i32(s + 4), r.i32(s + 8), r.i32(s + 12),
                                              r.i32(s + 32), r.f32(s + 16), r.f32(s + 20), r.f32(s + 28),
                                              r.f32(s + 36), r.f32(s + 40), r.u32(s + 24)});
      }
    break;
  case 4: {
    r.require(p, 12, "tile layer");
    l.tileset = r.i32(p);
    l.width = r.i32(p + 4);
    l.height = r.i32(p + 8);
    // Once both are known to be non-negative, width * height * 4 fits in 64 bits and the size
    // check below is exact.
    if (l.width < 0 || l.height < 0) throw Error("tile layer with a negative size");
    l.cells_at = p + 12;
    r.require(l.cells_at, uint64_t(l.width) * uint64_t(l.height) * 4, "tile layer cells");
    for (uint64_t i = 0; i < uint64_t(l.width) * uint64_t(l.height); i++) l.cells.push_back(r.u32(l.cells_at + 4 * i));
    break;
  }
  default:
    // A layer of another type keeps its common fields and is not an error.
    break;
  }
  return l;
}

}  // namespace

std::vector<FileRoom> read_rooms(const GameFile& f) {
  std::vector<FileRoom> out;
  const ChunkInfo* c = f.find("ROOM");
  if (!c) return out;
  const ByteReader& r = f.r();
  for (uint32_t at : pointer_list(f, *c, c->payload, "room")) {
    FileRoom room{};
    if (!at) { out.push_back(room); continue; }
    room.present = true;
    r.require(at, 88, "room record");
    room.name = f.text(r.u32(at));
    room.caption = f.text(r.u32(at + 4));
    room.width = r.i32(at + 8);
    room.height = r.i32(at + 12);
    room.speed = r.i32(at + 16);
    room.persistent = r.u32(at + 20);
    room.colour = r.u32(at + 24);
    room.show_colour = r.u32(at + 28);
    room.code = r.i32(at + 32);
    room.flags = r.u32(at + 36);
    // The record holds the offset of the list and the list begins with its count, hence the double
    // read. Only the count is kept, as for tiles further down.
    room.backgrounds = r.u32(r.u32(at + 40));
    for (uint32_t v : file_list(f, r.u32(at + 44), "view list")) {
      FileView view{};
      int32_t* fields[] = {&view.visible, &view.x, &view.y, &view.w, &view.h, &view.port_x, &view.port_y,
                           &view.port_w, &view.port_h};
      // The first nine words of a view are read through the pointer table in stored order; follow
      // comes from +52, past four words that are skipped.
      for (size_t k = 0; k < 9; k++) *fields[k] = r.i32(v + 4 * uint32_t(k));
      view.follow = r.i32(v + 52);
      room.views.push_back(view);
    }
    for (uint32_t i : file_list(f, r.u32(at + 48), "instance list")) {
      r.require(i, 40, "instance entry");
      // Precreate, angle and colour are stored in another order than the members of FileInstance:
      // +36, +32 and +28.
      room.instances.push_back(FileInstance{r.i32(i), r.i32(i + 4), r.i32(i + 8), r.i32(i + 12), r.i32(i + 16),
                                            r.i32(i + 36), r.f32(i + 20), r.f32(i + 24), r.f32(i + 32), r.u32(i + 28)});
    }
    room.tiles = r.u32(r.u32(at + 52));
    room.physics = f.bytecode_version() >= 6 && r.u32(at + 56);
    // Room flags of 0x20000 and above mark the longer record, whose extra word at +88 leads to the
    // layers. The comparison is signed, so a value with the top bit set counts as below the limit.
    if (int32_t(room.flags) >= 0x20000) {
      r.require(at, 92, "room record");
      room.layer_list = r.u32(at + 88);
      if (room.layer_list != 0)
        for (uint32_t l : file_list(f, room.layer_list, "layer list"))
          if (l != 0) room.layers.push_back(read_layer(f, l));
    }
    out.push_back(std::move(room));
  }
  return out;
}

FileOptions read_options(const GameFile& f) {
  FileOptions o{};
  const ChunkInfo& c = need(f, "OPTN");
  const ByteReader& r = f.r();
  // The sign of the first word tells the two layouts apart: 0x80000000 is negative and selects the
  // new one.
  o.new_layout = r.i32(c.payload) < 0;
  // Word index of the constant count: byte 140 of the payload in the old layout, byte 60 in the
  // new. The old layout leaves version and flags at 0.
  uint32_t count_word = 35;
  if (o.new_layout) {
    o.version = r.u32(c.payload + 4);
    o.flags = r.u32(c.payload + 8);
    o.window_colour = r.u32(c.payload + 20);
    count_word = 15;
  } else {
    o.window_colour = r.u32(c.payload + 32);
  }
  uint32_t at = c.payload + 4 * count_word;
  // A constant is a pair of text offsets, name then value, which makes 8 bytes each.
  uint32_t n = counted(f, c, at, 8, "constant");
  for (uint32_t i = 0; i < n; i++)
    o.constants.emplace_back(f.text(r.u32(at + 4 + 8 * i)), f.text(r.u32(at + 8 + 8 * i)));
  return o;
}

FileTextures read_textures(const GameFile& f) {
  FileTextures t;
  const ByteReader& r = f.r();
  // File offsets of the TPAG entries, kept in step with t.entries, so that an offset stored in
  // EMBI can be turned into an index.
  std::vector<uint32_t> entry_at;
  if (const ChunkInfo* c = f.find("TPAG")) {
    for (uint32_t at : pointer_list(f, *c, c->payload, "texture page entry")) {
      // An entry must lie inside TPAG itself, not merely inside the file. This also rejects offset
      // 0, so the chunk cannot have empty slots.
      if (at < c->payload || uint64_t(at) + 22 > uint64_t(c->payload) + c->size)
        throw Error("texture page entry at " + std::to_string(at) + " lies outside the TPAG chunk");
      FilePageEntry e;
      int16_t* fields[10] = {&e.x, &e.y, &e.width, &e.height, &e.x_offset, &e.y_offset, &e.crop_width,
                             &e.crop_height, &e.frame_width, &e.frame_height};
      for (int i = 0; i < 10; i++) *fields[i] = int16_t(r.u16(at + 2 * uint64_t(i)));
      e.page = r.u16(at + 20);
      t.entries.push_back(e);
      entry_at.push_back(at);
    }
  }
  if (const ChunkInfo* c = f.find("TXTR")) {
    // Games with a major number above 1 store one more word per page, which moves the data offset
    // from +4 to +8. Read only when there is a TXTR chunk, because read_header throws without a
    // header.
    const bool mip_word = read_header(f).major > 1;
    for (uint32_t at : pointer_list(f, *c, c->payload, "texture page")) {
      r.require(at, mip_word ? 12 : 8, "texture page record");
      FilePage p{r.u32(at), mip_word ? r.u32(at + 4) : 0, r.u32(at + (mip_word ? 8 : 4)), 0, 0};
      // The signature comparison below goes straight to the byte vector and past the reader's
      // checks, so all 8 bytes must be known to exist.
      r.require(p.data, 8, "texture page data");
      static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
      if (std::equal(kPng, kPng + 8, f.bytes().begin() + p.data)) {
        r.require(p.data + 16, 8, "PNG header");
        // PNG stores numbers with the most significant byte first: bytes 00 00 02 00 give 512.
        // Width is at byte 16 of the image and height at byte 20.
        auto be = [&](uint64_t a) { return uint32_t(f.bytes()[a]) << 24 | uint32_t(f.bytes()[a + 1]) << 16 |
                                           uint32_t(f.bytes()[a + 2]) << 8 | f.bytes()[a + 3]; };
        p.width = be(p.data + 16);
        p.height = be(p.data + 20);
      }
      t.pages.push_back(p);
    }
  }
  if (const ChunkInfo* c = f.find("EMBI")) {
    r.require(c->payload, 8, "EMBI header");
    t.embedded_version = r.u32(c->payload);
    // Only version 1 is decoded. For another version embedded stays empty, and embedded_version
    // tells the caller which one was found.
    if (t.embedded_version == 1) {
      const uint32_t n = counted(f, *c, c->payload + 4, 8, "embedded image");
      for (uint32_t i = 0; i < n; i++) {
        const uint32_t name = r.u32(c->payload + 8 + 8 * i), entry = r.u32(c->payload + 12 + 8 * i);
        int32_t index = -1;
        for (size_t k = 0; k < entry_at.size(); k++)
          if (entry_at[k] == entry) index = int32_t(k);
        // Offset 0 is allowed and leaves the index at -1; a non-zero offset that matches no entry
        // is an error.
        if (entry != 0 && index < 0)
          throw Error("embedded image " + std::to_string(i) + " points at no texture page entry");
        t.embedded.push_back({f.text(name), index});
      }
    }
  }
  return t;
}

std::vector<FileBackground> read_backgrounds(const GameFile& f) {
  std::vector<FileBackground> list;
  const ChunkInfo* c = f.find("BGND");
  if (!c) return list;
  const ByteReader& r = f.r();
  const bool version2 = read_header(f).major > 1;
  std::vector<uint32_t> entry_at;
  if (const ChunkInfo* t = f.find("TPAG"))
    for (uint32_t at : pointer_list(f, *t, t->payload, "texture page entry")) entry_at.push_back(at);
  for (uint32_t at : pointer_list(f, *c, c->payload, "background")) {
    FileBackground b;
    if (at == 0) {
      list.push_back(b);
      continue;
    }
    // The list size serves as the slot number in messages, which works because empty slots are
    // pushed too.
    const std::string which = "background " + std::to_string(list.size());
    r.require(at, version2 ? 24 : 20, "background record");
    b.present = true;
    b.name = f.text(r.u32(at));
    b.transparent = r.u32(at + 4) != 0;
    b.smooth = r.u32(at + 8) != 0;
    b.preload = r.u32(at + 12) != 0;
    // Entry offset 0 means no image and leaves entry at its default of -1. The same -1 after the
    // search shows that a non-zero offset matched nothing.
    if (const uint32_t entry = r.u32(at + 16)) {
      for (size_t k = 0; k < entry_at.size(); k++)
        if (entry_at[k] == entry) b.entry = int32_t(k);
      if (b.entry < 0) throw Error(which + " points at no texture page entry");
    }
    if (version2) {
      b.tile_version = r.i32(at + 20);
      // Tile-set versions below 2 keep the zero defaults, and only the shorter record is required
      // of them.
      if (b.tile_version >= 2) {
        r.require(at, 64, "background tile set");
        int32_t* fields[] = {&b.tile_width, &b.tile_height, &b.border_x, &b.border_y, &b.columns,
                             &b.frames_per_tile, &b.tile_count};
        for (size_t i = 0; i < 7; i++) {
          *fields[i] = r.i32(at + 24 + 4 * i);
          // Negative values must be refused before tile_count and frames_per_tile are widened and
          // multiplied below.
          if (*fields[i] < 0) throw Error(which + " has a negative tile-set size or count");
        }
        b.frame_time = int64_t(r.u64(at + 56));
        // Frames are stored for all tiles in a row: 10 tiles with 2 frames each take 20 words, or
        // 80 bytes, from +64.
        const uint64_t n = uint64_t(b.tile_count) * uint64_t(b.frames_per_tile);
        r.require(uint64_t(at) + 64, n * 4, "background tile frames");
        for (uint64_t i = 0; i < n; i++) b.frames.push_back(r.i32(at + 64 + 4 * i));
      }
    }
    list.push_back(std::move(b));
  }
  return list;
}

ReferenceMap read_references(const GameFile& f) {
  ReferenceMap m;
  const ByteReader& r = f.r();
  // Also bounds the work: a chain whose links form a loop is still left after a limited number of
  // steps.
  const uint64_t most = f.bytes().size() / 8;  // a reference takes at least two words
  for (const FileVar& v : read_vari(f).vars) {
    if (v.count > most) throw Error("variable " + v.name + " claims " + std::to_string(v.count) + " references");
    uint32_t at = v.first;
    for (uint32_t k = 0; k < v.count; k++) {
      // Each link is an instruction whose operand is the word at +4. The map is keyed by that
      // operand's offset, and the operand also holds the distance to the next reference, taken out
      // by bc::var_link.
      uint32_t operand = r.u32(uint64_t(at) + 4);
      m.vars[at + 4] = v.name;
      at = uint32_t(int64_t(at) + bc::var_link(operand));
    }
  }
  for (const FileFunc& fn : read_func(f).funcs) {
    if (fn.count > most) throw Error("function " + fn.name + " claims " + std::to_string(fn.count) + " references");
    uint32_t at = fn.first;
    for (uint32_t k = 0; k < fn.count; k++) {
      uint32_t operand = r.u32(uint64_t(at) + 4);
      m.funcs[at + 4] = fn.name;
      // A function operand is the distance itself, signed: from 1000 with operand 24, the map gets
      // key 1004 and the walk goes on at 1024. The target of the last link is computed but not
      // read.
      at = uint32_t(int64_t(at) + int32_t(operand));
    }
  }
  return m;
}

FileFonts read_fonts(const GameFile& f) {
  FileFonts out;
  const ChunkInfo* c = f.find("FONT");
  if (!c) return out;
  const ByteReader& r = f.r();
  const std::vector<uint32_t> slots = pointer_list(f, *c, c->payload, "font");
  // Count word, slots and table must all fit: two fonts need at least 4 + 8 + 512 = 524 bytes.
  // This also keeps the subtraction that locates the table from going below the payload.
  if (4 + 4 * uint64_t(slots.size()) + 512 > c->size)
    throw Error("the FONT chunk has no room for its 256-code table");
  std::vector<uint32_t> entry_at;
  if (const ChunkInfo* t = f.find("TPAG")) entry_at = pointer_list(f, *t, t->payload, "texture page entry");
  for (uint32_t at : slots) {
    FileFont font{};
    if (!at) { out.fonts.push_back(font); continue; }
    font.present = true;
    r.require(at, 44, "font record");
    font.name = f.text(r.u32(at));
    font.face = f.text(r.u32(at + 4));
    font.size = r.i32(at + 8);
    font.bold = r.u32(at + 12) != 0;
    font.italic = r.u32(at + 16) != 0;
    // Three fields share this word: 0x01000020 means first code 32, charset 0 and antialias 1.
    const uint32_t packed = r.u32(at + 20);
    font.first = packed & 0xFFFF;
    font.charset = packed >> 16 & 0xFF;
    font.antialias = packed >> 24;
    font.last = r.i32(at + 24);
    const uint32_t sheet = r.u32(at + 28);
    // -2 is provisional and stays only if no TPAG entry has this offset, so an unknown sheet is
    // reported to the caller instead of thrown.
    font.sheet = sheet ? -2 : -1;
    for (size_t i = 0; sheet && i < entry_at.size(); i++)
      if (entry_at[i] == sheet) font.sheet = int32_t(i);
    font.scale_x = r.f32(at + 32);
    font.scale_y = r.f32(at + 36);
    // The glyph list is part of the record, its count being the last of the 44 bytes checked
    // above.
    for (uint32_t g : file_list(f, at + 40, "font glyph list")) {
      if (!g) { font.empty_glyphs++; continue; }
      r.require(g, 16, "font glyph record");
      FileFontGlyph gl{r.u16(g), 0, 0, 0, 0, 0, 0, 0};
      int16_t* fields[7] = {&gl.x, &gl.y, &gl.width, &gl.height, &gl.shift, &gl.offset, &gl.kerning};
      for (int i = 0; i < 7; i++) *fields[i] = int16_t(r.u16(g + 2 + 2 * uint64_t(i)));
      // The last of the seven fields is the number of 4-byte kerning pairs behind the glyph. The
      // pairs are checked to be inside the file but not decoded.
      if (gl.kerning > 0) r.require(g + 16, uint64_t(gl.kerning) * 4, "font kerning pairs");
      font.glyphs.push_back(gl);
    }
    out.fonts.push_back(std::move(font));
  }
  // The table is located from the end of the chunk, as font and glyph records may lie between the
  // slots and it.
  const uint32_t table = c->payload + c->size - 512;
  for (uint32_t i = 0; i < 256; i++) out.codes.push_back(r.u16(table + 2 * i));
  return out;
}

}  // namespace gb
