/*
 * Builds, prints and checks the debug file that goes with a game: a FORM container with the chunks
 * DBGI (source text and line table per code entry), INST (code names of room instances) and SCPT
 * (script names). The builder writes each table first with reserved words, then appends the texts
 * and patches their offsets, which count from the start of the file. Reading goes through a walk
 * that locates the chunks and a count check for each table, and both throw an Error on bad sizes.
 * The checker runs the dump for the sake of those errors and turns them into messages.
 */
#include "gamebuild/debug_info.h"

#include <cstring>

#include "gamebuild/bytes.h"
#include "gamebuild/error.h"

namespace gb {

namespace {

bool has_debug_info(const Code& c) { return !c.lines.empty() || !c.source.empty(); }

// The source of a code entry: its own text, or numbered lines up to its highest line.
std::string source_of(const CodeEntry& e) {
  if (!e.code.source.empty()) return e.code.source;
  std::string s;
  uint32_t last = 0;
  for (const auto& l : e.code.lines) last = l.second > last ? l.second : last;
  for (uint32_t i = 1; i <= last; i++) s += "line " + std::to_string(i) + "\n";
  return s;
}

// Character position (UTF-8 characters) of the start of line n (from 1).
int32_t line_start(const std::string& source, uint32_t n, const std::string& code) {
  int32_t chars = 0;
  uint32_t line = 1;
  for (size_t i = 0; i < source.size() && line < n; i++) {
    const unsigned char c = static_cast<unsigned char>(source[i]);
    if ((c & 0xC0) != 0x80) chars++;
    if (c == '\n') line++;
  }
  if (line < n) throw Error(code + ": .line " + std::to_string(n) + " is past the end of its source");
  return chars;
}

// Texts written after the tables, their offsets patched once placed.
struct TextFixes {
  // Each pair is the position of a reserved word and the text whose offset belongs there.
  std::vector<std::pair<uint32_t, std::string>> fixes;
  void write(ByteWriter& w) {
    for (auto& f : fixes) {
      w.patch32(f.first, w.size());
      w.text(f.second);
    }
    w.align();
    // The same object serves all three chunks, so old fixes must go or the next chunk would write
    // their texts again and repoint their words.
    fixes.clear();
  }
};

void chunk(ByteWriter& w, const char* tag, uint32_t* length_at) {
  w.bytes(tag, 4);
  *length_at = w.reserve32();
}

// The length covers the payload alone, without the tag and the length word. With the length word
// at 12 and the writer at 100, it is 84.
void end_chunk(ByteWriter& w, uint32_t length_at) { w.patch32(length_at, w.size() - length_at - 4); }

}  // namespace

std::vector<uint8_t> build_debug_info(const Game& game) {
  // One entry with a source or a line mark is enough to produce the file; otherwise the result is
  // empty.
  bool any = false;
  for (const CodeEntry& e : game.codes) any = any || has_debug_info(e.code);
  if (!any) return {};
  ByteWriter w;
  w.bytes("FORM", 4);
  const uint32_t form = w.reserve32();
  TextFixes texts;

  uint32_t at;
  chunk(w, "DBGI", &at);
  w.u32(uint32_t(game.codes.size()));
  std::vector<uint32_t> slots;
  // Each code entry owns two words, the offset of its source record and that of its line table.
  // Entries without debug information keep their place, so an entry's index here equals its index
  // in the game.
  for (size_t i = 0; i < game.codes.size(); i++) {
    slots.push_back(w.reserve32());
    w.u32(0);
  }
  for (size_t i = 0; i < game.codes.size(); i++) {
    const CodeEntry& e = game.codes[i];
    if (!has_debug_info(e.code)) continue;
    const std::string source = source_of(e);
    w.patch32(slots[i], w.size());
    // The source record is a single word that points on to the text, so a reader follows two
    // offsets to reach it.
    texts.fixes.emplace_back(w.reserve32(), source);
    w.patch32(slots[i] + 4, w.size());
    // The count is in words, not pairs: 3 marks store 6.
    w.u32(uint32_t(e.code.lines.size() * 2));
    for (const auto& l : e.code.lines) {
      w.u32(l.first);
      w.i32(line_start(source, l.second, e.name));
    }
  }
  // The texts belong to this chunk's payload, so they have to be written before its length is
  // fixed.
  texts.write(w);
  end_chunk(w, at);

  chunk(w, "INST", &at);
  // One name per instance with valid code, in room order. Names repeat when instances share code,
  // and code indices outside the table are passed over.
  std::vector<std::string> names;
  for (const Room& r : game.rooms)
    for (const RoomInstance& in : r.instances)
      if (in.code >= 0 && size_t(in.code) < game.codes.size()) names.push_back(game.codes[size_t(in.code)].name);
  w.u32(uint32_t(names.size()));
  for (const std::string& n : names) texts.fixes.emplace_back(w.reserve32(), n);
  texts.write(w);
  end_chunk(w, at);

  chunk(w, "SCPT", &at);
  w.u32(uint32_t(game.scripts.size()));
  for (const Script& s : game.scripts) texts.fixes.emplace_back(w.reserve32(), s.name);
  texts.write(w);
  end_chunk(w, at);

  w.patch32(form, w.size() - 8);
  return w.data();
}

std::string debug_info_path(const std::string& game_path) {
  const size_t slash = game_path.find_last_of('/');
  const size_t dot = game_path.rfind('.');
  // A dot before the last slash belongs to a directory, not to an extension: "a/game.bin" gives
  // "a/game.qndebug", while "a.b/game" gives an empty path.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return game_path.substr(0, dot) + ".qndebug";
}

namespace {

struct Chunks {
  // No payload can start before byte 16, so 0 is free to mean absent.
  uint64_t dbgi = 0, inst = 0, scpt = 0;  // payload offsets, 0 when absent
  uint32_t dbgi_len = 0, inst_len = 0, scpt_len = 0;
};

Chunks walk(const ByteReader& r) {
  if (r.size() < 8 || std::memcmp(r.data(), "FORM", 4) != 0) throw Error("not a FORM container");
  // The sum is made in 64 bits, so a huge stored length cannot wrap round and match the file size.
  if (uint64_t(r.u32(4)) + 8 != r.size()) throw Error("the container's length disagrees with the file size");
  Chunks c;
  for (uint64_t at = 8; at < r.size();) {
    r.require(at, 8, "chunk header");
    const std::string tag(reinterpret_cast<const char*>(r.data() + at), 4);
    const uint32_t len = r.u32(at + 4);
    r.require(at + 8, len, ("chunk " + tag).c_str());
    // If a tag occurs twice, the later chunk replaces the earlier one. Unknown tags are stepped
    // over.
    if (tag == "DBGI") c.dbgi = at + 8, c.dbgi_len = len;
    if (tag == "INST") c.inst = at + 8, c.inst_len = len;
    if (tag == "SCPT") c.scpt = at + 8, c.scpt_len = len;
    at += 8 + uint64_t(len);
  }
  return c;
}

// A counted table of entry_bytes entries at a chunk's payload.
uint32_t table_count(const ByteReader& r, uint64_t at, uint32_t len, uint32_t entry_bytes, const char* what) {
  // A missing chunk, or one too short for its count word, reads as an empty table.
  if (at == 0 || len < 4) return 0;
  const uint32_t n = r.u32(at);
  // With a length of 20 and 8-byte entries, 16 bytes remain after the count, so 2 entries pass and
  // 3 throw.
  if (uint64_t(n) * entry_bytes > len - 4) throw Error(std::string(what) + ": count past the chunk's end");
  return n;
}

}  // namespace

std::string dump_debug_info(const std::vector<uint8_t>& bytes) {
  ByteReader r(bytes);
  const Chunks c = walk(r);
  std::string out;
  const uint32_t n = table_count(r, c.dbgi, c.dbgi_len, 8, "DBGI");
  out += "debug information: " + std::to_string(n) + " code entries\n";
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t record = r.u32(c.dbgi + 4 + 8 * uint64_t(i));
    const uint32_t table = r.u32(c.dbgi + 8 + 8 * uint64_t(i));
    if (record == 0 && table == 0) continue;
    out += "  code " + std::to_string(i) + "\n";
    if (record != 0) {
      const std::string_view source = r.text(r.u32(record));
      size_t start = 0;
      // A final newline ends the last line and adds no empty one, whereas blank lines in between
      // are printed with their numbers.
      for (int line = 1; start < source.size(); line++) {
        const size_t nl = source.find('\n', start);
        const size_t end = nl == std::string_view::npos ? source.size() : nl;
        out += "    " + std::to_string(line) + ": " + std::string(source.substr(start, end - start)) + "\n";
        start = end + 1;
      }
    }
    if (table != 0) {
      const uint32_t words = r.u32(table);
      // The whole table is checked before the loop, so a false word count fails at once instead of
      // part way through the output.
      r.require(uint64_t(table) + 4, uint64_t(words) * 4, "line table");
      for (uint32_t k = 0; k + 1 < words; k += 2)
        out += "    offset " + std::to_string(r.i32(table + 4 + 4 * uint64_t(k))) + " -> character " +
               std::to_string(r.i32(table + 8 + 4 * uint64_t(k))) + "\n";
    }
  }
  const uint32_t ni = table_count(r, c.inst, c.inst_len, 4, "INST");
  out += "instance code names: " + std::to_string(ni) + "\n";
  for (uint32_t i = 0; i < ni; i++) out += "  " + std::string(r.text(r.u32(c.inst + 4 + 4 * uint64_t(i)))) + "\n";
  const uint32_t ns = table_count(r, c.scpt, c.scpt_len, 4, "SCPT");
  out += "script names: " + std::to_string(ns) + "\n";
  for (uint32_t i = 0; i < ns; i++) out += "  " + std::string(r.text(r.u32(c.scpt + 4 + 4 * uint64_t(i)))) + "\n";
  return out;
}

std::vector<std::string> check_debug_info(const std::vector<uint8_t>& bytes, int64_t code_count) {
  std::vector<std::string> problems;
  try {
    // The returned text is dropped; the call matters because it visits the offsets and counts of
    // all three chunks and throws on one that does not fit.
    dump_debug_info(bytes);
    ByteReader r(bytes);
    const Chunks c = walk(r);
    const uint32_t n = table_count(r, c.dbgi, c.dbgi_len, 8, "DBGI");
    // A negative code_count means the caller has no number to compare with, and the test is
    // skipped.
    if (code_count >= 0 && n != code_count)
      problems.push_back("debug information for " + std::to_string(n) + " code entries, the game has " +
                         std::to_string(code_count));
    for (uint32_t i = 0; i < n; i++) {
      const uint32_t table = r.u32(c.dbgi + 8 + 8 * uint64_t(i));
      if (table == 0) continue;
      const uint32_t words = r.u32(table);
      // Offsets sit at even words, so each is compared with the one two words back. Equal
      // neighbours pass; offsets 0, 8, 4 give one problem, at the 4.
      for (uint32_t k = 2; k + 1 < words; k += 2)
        if (r.i32(table + 4 + 4 * uint64_t(k)) < r.i32(table + 4 + 4 * uint64_t(k - 2)))
          problems.push_back("code " + std::to_string(i) + ": line table offsets out of order");
    }
  } catch (const Error& e) {
    // An Error ends the checking, but the problems found before it are kept in the result.
    problems.push_back(std::string("debug information: ") + e.what());
  }
  return problems;
}

}  // namespace gb
