/*
 * Reads a game data file back from its bytes and collects inconsistencies as lines of text instead
 * of stopping at the first. check_game builds the GameFile, passes its chunk list to check_chunks
 * and runs the other groups through guarded, all adding to one Problems list. Order matters: the
 * string count comes before the bytecode walk, and the CodeMap from that walk feeds both the
 * reference chains and the code indices of the resources. A group that throws an Error loses its
 * remaining checks, but the later groups still run.
 */
#include "gamebuild/check.h"

#include <map>
#include <memory>
#include <set>

#include "gamebuild/builtin_vars.h"
#include "gamebuild/error.h"
#include "gamebuild/gamefile.h"
#include "vm/code/bytecode.h"

namespace gb {

namespace {

using Problems = std::vector<std::string>;

// Chunks that must come before others for the loader's passes.
const struct {
  const char* first;
  const char* then;
  bool optional = false;  // the first chunk may be absent
} kOrder[] = {
    {"OPTN", "SOND"}, {"OPTN", "AUDO"}, {"OPTN", "AGRP"},
    {"TPAG", "TXTR"}, {"CODE", "FUNC"}, {"VARI", "FUNC"},
    {"EXTN", "FUNC", true},
};

void check_chunks(const GameFile& f, Problems& p) {
  const auto& chunks = f.chunks();
  // The empty test has to come first, since chunks[0] does not exist in a file without chunks.
  if (chunks.empty() || (chunks[0].tag != "GEN8" && chunks[0].tag != "GEN7" && chunks[0].tag != "GENL"))
    p.push_back("the header chunk GEN8 is not the first chunk");
  std::map<std::string, size_t> position;
  for (size_t i = 0; i < chunks.size(); i++) {
    const ChunkInfo& c = chunks[i];
    // emplace keeps the first position of a repeated tag, so the order rules below judge a
    // duplicated chunk by its first occurrence.
    if (!position.emplace(c.tag, i).second) p.push_back("chunk " + tag_text(c.tag) + " appears twice");
    if (c.payload % 4) p.push_back("chunk " + tag_text(c.tag) + " starts at offset " + std::to_string(c.payload) + ", not 4-byte aligned");
    // A byte of 0x80 or more is caught whether char is signed (it is then below 0x20) or unsigned
    // (above 0x7E). The break limits this to one problem per chunk.
    for (char ch : c.tag)
      if (ch < 0x20 || ch > 0x7E) {
        p.push_back("chunk tag " + tag_text(c.tag) + " is not printable");
        break;
      }
  }
  for (const auto& rule : kOrder) {
    auto a = position.find(rule.first), b = position.find(rule.then);
    // A rule applies only if its second chunk exists. With FUNC present, a missing CODE is a
    // problem, while a missing EXTN is not, because that rule is optional.
    if (b == position.end() || (rule.optional && a == position.end())) continue;
    if (a == position.end() || a->second > b->second)
      p.push_back(std::string("chunk ") + rule.first + " must come before " + rule.then);
  }
}

// Instruction starts of one code entry, by file offset.
struct CodeMap {
  std::vector<FileCodeEntry> entries;
  // Holds the instructions of all entries together, because a reference chain runs from one code
  // entry into the next.
  std::map<uint32_t, uint32_t> instructions;  // file offset -> instruction word
};

// Decodes each entry linearly from offset 0, noting where instructions start. Branches are judged
// after the walk, because a forward target is not yet in starts when its branch is read.
CodeMap check_code(const GameFile& f, size_t string_count, Problems& p) {
  CodeMap m;
  m.entries = read_code(f);
  const ByteReader& r = f.r();
  for (const FileCodeEntry& e : m.entries) {
    const std::string who = "code entry " + e.name;
    if (e.length % 4) p.push_back(who + ": length " + std::to_string(e.length) + " is not a multiple of 4");
    if (e.bytecode % 4) p.push_back(who + ": bytecode at offset " + std::to_string(e.bytecode) + " is not 4-byte aligned");
    std::set<uint32_t> starts;
    std::vector<std::pair<uint32_t, int64_t>> targets;
    uint32_t at = 0;
    while (at + 4 <= e.length) {
      const uint32_t w = r.u32(e.bytecode + at);
      starts.insert(at);
      m.instructions[e.bytecode + at] = w;
      // Branch offsets count words from the branch itself: at byte 8 an offset of -2 gives 8 - 8 =
      // 0. A PopEnv with the break type byte is left out, so its offset is not taken as a target.
      if (bc::is_branch(bc::opcode(w)) &&
          !(bc::opcode(w) == bc::op::PopEnv && bc::type_byte(w) == bc::kPopEnvBreakTypeByte))
        targets.emplace_back(at, int64_t(at) + int64_t(bc::branch_offset(w)) * 4);
      // The operand is the word after the instruction; at + 8 <= e.length keeps the read inside
      // this entry.
      if (bc::opcode(w) == bc::op::Push && bc::t1(w) == bc::type::String && at + 8 <= e.length &&
          r.u32(e.bytecode + at + 4) >= string_count)
        p.push_back(who + ": push.s at " + std::to_string(at) + " names string " +
                    std::to_string(r.u32(e.bytecode + at + 4)) + " of " + std::to_string(string_count));
      at += bc::instruction_size(w);
    }
    // With length 12, an 8-byte instruction at 8 moves at to 16 and is reported here.
    if (at != e.length) p.push_back(who + ": the last instruction runs past the code's end");
    // A target equal to the length is accepted, as it leaves the code at its end; any other must
    // be a recorded start. The sign is tested before the cast to uint32_t.
    for (auto [from, to] : targets)
      if (to < 0 || to > int64_t(e.length) || (to < int64_t(e.length) && !starts.count(uint32_t(to))))
        p.push_back(who + ": branch at " + std::to_string(from) + " leads to " + std::to_string(to) +
                    ", which is no instruction of this code");
    // A start of 0 or of exactly the length needs no instruction there, so an empty entry passes.
    if (e.start && e.start != e.length && !starts.count(e.start))
      p.push_back(who + ": start offset " + std::to_string(e.start) + " is no instruction");
  }
  return m;
}

// Serves as the fits test for variable chains in check_links. PushL, PushG and PushB qualify
// whatever their type, whereas Push and Pop depend on their first type.
bool is_variable_access(uint32_t w) {
  uint8_t op = bc::opcode(w);
  if (op == bc::op::Push) return bc::t1(w) == bc::type::Variable;
  if (op == bc::op::PushL || op == bc::op::PushG || op == bc::op::PushB) return true;
  if (op == bc::op::Pop) return bc::t1(w) == bc::type::Int || bc::t1(w) == bc::type::Variable;
  return false;
}

// Walks one chain: every step must land on a fitting instruction, and none twice.
template <typename Link, typename Fits>
void check_chain(const GameFile& f, const CodeMap& code, const std::string& who, uint32_t first, uint32_t count,
                 std::set<uint32_t>& seen, Link link, Fits fits, Problems& p) {
  uint32_t at = first;
  // The count bounds the walk, not the final link of 0. If two references at 100 and 140 are
  // counted as three, the link 0 at 140 leads back to 140, which is reported as linked twice.
  for (uint32_t k = 0; k < count; k++) {
    auto it = code.instructions.find(at);
    if (it == code.instructions.end()) {
      p.push_back(who + ": reference " + std::to_string(k) + " at offset " + std::to_string(at) + " is no instruction");
      return;
    }
    if (!fits(it->second)) {
      p.push_back(who + ": reference " + std::to_string(k) + " at offset " + std::to_string(at) +
                  " is not an instruction that takes this reference");
      return;
    }
    if (!seen.insert(at).second) {
      p.push_back(who + ": reference at offset " + std::to_string(at) + " is linked twice");
      return;
    }
    // The link sits in the operand word after the instruction but measures from instruction to
    // instruction, so it is added to at, not to at + 4. It is signed, hence the 64-bit sum.
    at = uint32_t(int64_t(at) + link(f.r().u32(at + 4)));
  }
}

void check_links(const GameFile& f, const CodeMap& code, Problems& p) {
  // Shared by the variable and function chains, so an instruction claimed by two different names
  // is found too. Variable links are unpacked with var_link, while a function's operand is the
  // distance as a whole.
  std::set<uint32_t> seen;
  for (const FileVar& v : read_vari(f).vars)
    check_chain(f, code, "variable " + v.name, v.first, v.count, seen,
                [](uint32_t op) { return int64_t(bc::var_link(op)); }, is_variable_access, p);
  for (const FileFunc& fn : read_func(f).funcs)
    check_chain(f, code, "function " + fn.name, fn.first, fn.count, seen,
                [](uint32_t op) { return int64_t(int32_t(op)); },
                [](uint32_t w) { return bc::opcode(w) == bc::op::Call; }, p);
}

// A kind -6 entry resolves its name among the global names, then the instance names, and only
// then among the built-ins: a kind -1 or -5 entry of a built-in's name ahead of it would turn the
// name's instance-context references into references of that slot.
void check_lookup_order(const GameFile& f, Problems& p) {
  if (f.bytecode_version() <= 14) return;  // older files carry no kinds: every name is looked up
  const std::vector<FileVar> vars = read_vari(f).vars;
  std::map<std::string, size_t> first_slot;  // built-in name -> its first kind -1 or -5 entry
  for (size_t i = 0; i < vars.size(); i++) {
    const FileVar& v = vars[i];
    if (!is_builtin_variable(v.name)) continue;
    if (v.kind == -1 || v.kind == -5) {
      // emplace keeps the earliest slot. Since the entries are visited in order, a kind -5 entry
      // at 3 is reported for a kind -6 entry at 7, but not the other way round.
      first_slot.emplace(v.name, i);
    } else if (v.kind == -6) {
      auto it = first_slot.find(v.name);
      if (it != first_slot.end())
        p.push_back("variable " + v.name + ": the kind " + std::to_string(vars[it->second].kind) + " entry " +
                    std::to_string(it->second) + " stands ahead of the kind -6 entry " + std::to_string(i) +
                    ", which then reaches that slot instead of the built-in");
    }
  }
}

// Every record and text inside the file (the reader throws otherwise); ids not negative and
// used once.
void check_extensions(const GameFile& f, Problems& p) {
  // One set for all packages and files, so ids must differ across the whole game. Negative ids are
  // reported without being entered.
  std::set<int32_t> ids;
  for (const FileExtensionPackage& pkg : read_extensions(f))
    for (const FileExtensionFile& file : pkg.files)
      for (const FileExtensionFunction& fn : file.functions) {
        if (fn.id < 0) p.push_back("extension function " + fn.name + ": id " + std::to_string(fn.id) + " is negative");
        else if (!ids.insert(fn.id).second)
          p.push_back("extension function " + fn.name + ": id " + std::to_string(fn.id) + " is used twice");
      }
}

// With a count of 5, the indices 0 to 4 pass and 5 is reported; -1 passes only where allow_none
// says that having no code is valid.
void check_index(int32_t index, size_t count, bool allow_none, const std::string& what, Problems& p) {
  if ((allow_none && index == -1) || (index >= 0 && size_t(index) < count)) return;
  p.push_back(what + " " + std::to_string(index) + " does not exist");
}

void check_resources(const GameFile& f, size_t codes, Problems& p) {
  for (const FileScript& s : read_scripts(f))
    if (s.present) check_index(s.code, codes, false, "script " + s.name + ": code entry", p);
  for (int32_t c : read_global_init(f)) check_index(c, codes, false, "global initialisation: code entry", p);
  std::vector<FileObject> objects = read_objects(f);
  for (const FileObject& o : objects) {
    if (!o.present) continue;
    // A parent of -1 means none. An index within range still fails if that slot is not present,
    // because absent objects keep their place in the list.
    if (o.parent != -1 && (o.parent < 0 || size_t(o.parent) >= objects.size() || !objects[size_t(o.parent)].present))
      p.push_back("object " + o.name + ": parent " + std::to_string(o.parent) + " does not exist");
    for (const FileEvent& e : o.events) check_index(e.code, codes, false, "object " + o.name + ": event code entry", p);
  }
  for (const FilePath& path : read_paths(f)) {
    if (!path.present) continue;
    if (path.kind != 0 && path.kind != 1)
      p.push_back("path " + path.name + ": kind " + std::to_string(path.kind) + " is neither 0 nor 1");
    if (path.precision < 0 || path.precision > 8)
      p.push_back("path " + path.name + ": precision " + std::to_string(path.precision) + " is outside 0..8");
    if (path.count < 0) p.push_back("path " + path.name + ": point count " + std::to_string(path.count) + " is negative");
  }
  for (const FileTimeLine& t : read_timelines(f)) {
    if (!t.present) continue;
    for (size_t i = 0; i < t.moments.size(); i++) {
      const FileMoment& m = t.moments[i];
      // Steps must rise strictly, so two moments at the same step are reported.
      if (i > 0 && m.step <= t.moments[i - 1].step)
        p.push_back("timeline " + t.name + ": moment " + std::to_string(m.step) + " is not after the one before");
      check_index(m.code, codes, true, "timeline " + t.name + ": moment code entry", p);
    }
  }
  for (const FileSprite& s : read_sprites(f)) {
    if (!s.present) continue;
    if (s.width < 0 || s.height < 0) p.push_back("sprite " + s.name + ": negative size");
    // Only the value -2 is reported; other negative values, such as -1, pass.
    for (int32_t e : s.frames)
      if (e == -2) p.push_back("sprite " + s.name + ": a frame is no texture page entry");
  }
  for (const FileFont& font : read_fonts(f).fonts) {
    if (!font.present) continue;
    if (font.sheet == -2) p.push_back("font " + font.name + ": its glyph sheet is no texture page entry");
    // Equal neighbouring codes pass here; only a falling code is a problem.
    for (size_t i = 1; i < font.glyphs.size(); i++)
      if (font.glyphs[i].code < font.glyphs[i - 1].code)
        p.push_back("font " + font.name + ": glyph " + std::to_string(font.glyphs[i].code) + " is out of order");
  }
  std::vector<FileRoom> rooms = read_rooms(f);
  // Instance ids must be unique across all rooms, unlike the layer ids and placements below, which
  // start afresh in each room.
  std::set<int32_t> ids;
  int32_t highest = 0;
  for (const FileRoom& r : rooms) {
    if (!r.present) continue;
    const std::string who = "room " + r.name;
    check_index(r.code, codes, true, who + ": creation code entry", p);
    if (r.views.size() > 8) p.push_back(who + ": more than eight views");
    if (r.backgrounds > 8) p.push_back(who + ": more than eight backgrounds");
    for (const FileInstance& in : r.instances) {
      // A negative object index is passed over; any other must name a present object.
      if (in.object >= 0 && (size_t(in.object) >= objects.size() || !objects[size_t(in.object)].present))
        p.push_back(who + ": instance " + std::to_string(in.id) + " of object " + std::to_string(in.object) + ", which does not exist");
      check_index(in.code, codes, true, who + ": instance creation code entry", p);
      check_index(in.precreate, codes, true, who + ": instance pre-create code entry", p);
      if (!ids.insert(in.id).second) p.push_back(who + ": instance id " + std::to_string(in.id) + " is used twice");
      if (in.id > highest) highest = in.id;
    }
    std::set<int32_t> layer_ids, placed;
    for (const FileLayer& l : r.layers) {
      const std::string which = who + ": layer " + std::to_string(l.id);
      if (!layer_ids.insert(l.id).second) p.push_back(which + " is used twice");
      for (int32_t id : l.instances) {
        bool found = false;
        for (const FileInstance& in : r.instances) found = found || in.id == id;
        if (!found) p.push_back(which + ": instance " + std::to_string(id) + " is not an instance of the room");
        // placed spans the layers of this room, so an id listed twice within a single layer is
        // reported as well.
        if (!placed.insert(id).second) p.push_back(which + ": instance " + std::to_string(id) + " is on two layers");
      }
    }
  }
  FileHeader h = read_header(f);
  for (int32_t r : h.room_order)
    if (r < 0 || size_t(r) >= rooms.size() || !rooms[size_t(r)].present)
      p.push_back("room order: room " + std::to_string(r) + " does not exist");
  // The header's id must be at least the highest one used: 100005 in a room against 100004 in the
  // header is a problem.
  if (highest > int32_t(h.last_instance))
    p.push_back("header: last instance id " + std::to_string(h.last_instance) + " is below the instance id " +
                std::to_string(highest) + " of a room");
}

// Runs one group of checks; a decoding error becomes a problem of its own.
template <typename F>
void guarded(const char* what, Problems& p, F f) {
  // Problems added before the throw are kept. Exceptions other than Error pass through to the
  // caller.
  try {
    f();
  } catch (const Error& e) {
    p.push_back(std::string(what) + ": " + e.what());
  }
}

}  // namespace

std::vector<std::string> check_game(const std::vector<uint8_t>& bytes) {
  Problems p;
  std::unique_ptr<GameFile> f;
  try {
    f = std::make_unique<GameFile>(bytes);
  } catch (const Error& e) {
    // Without a readable container there is nothing for the other checks to work on, so this is
    // the sole problem returned.
    p.push_back(e.what());
    return p;
  }
  check_chunks(*f, p);
  // Stays 0 if the strings cannot be read, in which case each push.s found is reported as well.
  size_t strings = 0;
  guarded("STRG", p, [&] { strings = read_strings(*f).size(); });
  guarded("OPTN", p, [&] { if (f->find("OPTN")) read_options(*f); });
  // Stays empty if check_code throws, so the chain and code index checks that follow find no
  // instructions or entries.
  CodeMap code;
  guarded("CODE", p, [&] { code = check_code(*f, strings, p); });
  guarded("VARI/FUNC", p, [&] { check_links(*f, code, p); });
  guarded("VARI", p, [&] { check_lookup_order(*f, p); });
  guarded("EXTN", p, [&] { check_extensions(*f, p); });
  // The result is dropped: decoding is itself the check, as an offset out of range throws. The
  // same holds for options, sounds, textures and backgrounds.
  guarded("SHDR", p, [&] { read_shaders(*f); });
  guarded("resources", p, [&] { check_resources(*f, code.entries.size(), p); });
  guarded("sounds", p, [&] { read_sounds(*f); });
  guarded("textures", p, [&] { read_textures(*f); });
  guarded("backgrounds", p, [&] { read_backgrounds(*f); });
  return p;
}

}  // namespace gb
