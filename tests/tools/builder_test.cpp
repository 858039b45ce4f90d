// The builder's file layout, read back with raw offsets: the header words, the code entries,
// the event and room records, the string table, and the VARI/FUNC reference chains.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "gamebuild/builder.h"
#include "gamebuild/bytes.h"
#include "gamebuild/description.h"
#include "gamebuild/error.h"
#include "gamebuild/gamefile.h"
#include "tools/tools_support.h"
#include "vm/code/bytecode.h"

namespace {

struct Built {
  gb::Game game;
  std::vector<uint8_t> bytes;
  gb::ByteReader r{nullptr, 0};
  std::map<std::string, uint32_t> payload;  // chunk tag -> payload offset

  explicit Built(const char* description) : game(gb::parse_description(description)), bytes(gb::build_game(game)) {
    r = gb::ByteReader(bytes);
    for (uint32_t at = 8; at < bytes.size(); at += 8 + r.u32(at + 4))
      payload[std::string(reinterpret_cast<const char*>(&bytes[at]), 4)] = at + 8;
  }
  std::string text(uint32_t offset) const { return std::string(r.text(offset)); }
  // File offset of code entry i's first instruction.
  uint32_t bytecode(uint32_t i) const {
    uint32_t entry = r.u32(payload.at("CODE") + 4 + 4 * i);
    return uint32_t(int64_t(entry) + 12 + r.i32(entry + 12));
  }
};

TEST(Builder, WritesTheContainerAndHeader) {
  Built b(kSampleGame);
  const gb::ByteReader& r = b.r;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.bytes.data()), 4), "FORM");
  EXPECT_EQ(r.u32(4) + 8, b.bytes.size());
  std::vector<std::string> order;
  for (uint32_t at = 8; at < b.bytes.size(); at += 8 + r.u32(at + 4)) {
    EXPECT_EQ(at % 4, 0u);
    order.emplace_back(reinterpret_cast<const char*>(&b.bytes[at]), 4);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"GEN8", "OPTN", "LANG", "SCPT", "GLOB", "OBJT", "ROOM", "CODE",
                                             "VARI", "FUNC", "STRG", "ZZZZ"}));

  const uint32_t h = b.payload["GEN8"];
  EXPECT_EQ(r.u8(h), 1u);       // debug disabled
  EXPECT_EQ(r.u8(h + 1), 16u);  // bytecode version
  EXPECT_EQ(b.text(r.u32(h + 4)), "sample");
  EXPECT_EQ(b.text(r.u32(h + 8)), "Release");
  EXPECT_EQ(r.u32(h + 12), 100053u);  // 100050 given, then three handed out
  EXPECT_EQ(r.u32(h + 16), 10000020u);
  EXPECT_EQ(r.u32(h + 20), 77u);
  EXPECT_EQ(b.text(r.u32(h + 40)), "sample_project");
  EXPECT_EQ(r.u32(h + 44), 2u);
  EXPECT_EQ(r.u32(h + 60), 800u);
  EXPECT_EQ(r.u32(h + 64), 600u);
  EXPECT_EQ(r.u32(h + 68), 0x8042u);
  EXPECT_EQ(b.text(r.u32(h + 100)), "Sample Game");
  EXPECT_EQ(r.u32(h + 116), 0x02000000u);
  EXPECT_EQ(r.u32(h + 120), 480u);
  EXPECT_EQ(r.u32(h + 124), 6600u);
  EXPECT_EQ(r.u32(h + 128), 2u);  // room order count, then the rooms
  EXPECT_EQ(r.u32(h + 132), 1u);
  EXPECT_EQ(r.u32(h + 136), 0u);
  EXPECT_EQ(r.f32(h + 140 + 40), 50.0f);  // game speed after ten reserved words

  const uint32_t o = b.payload["OPTN"];
  EXPECT_LT(r.i32(o), 0);
  EXPECT_EQ(r.u32(o + 4), 2u);
  EXPECT_EQ(r.u32(o + 8), 0x14u);
  EXPECT_EQ(r.u32(o + 20), 0x112233u);
  EXPECT_EQ(r.u32(o + 60), 2u);
  EXPECT_EQ(b.text(r.u32(o + 64)), "VersionMajor");
  EXPECT_EQ(b.text(r.u32(o + 76)), "hello there");

  const uint32_t l = b.payload["LANG"];
  EXPECT_EQ(r.u32(l + 4), 2u);
  EXPECT_EQ(r.u32(l + 8), 2u);
  EXPECT_EQ(b.text(r.u32(l + 16)), "k_bye");
  EXPECT_EQ(b.text(r.u32(l + 20 + 4 * 4 + 4)), "de");  // second language's region

  // Every text offset points behind a STRG length word that matches the text.
  const uint32_t s = b.payload["STRG"];
  for (uint32_t i = 0; i < r.u32(s); i++) {
    uint32_t rec = r.u32(s + 4 + 4 * i);
    EXPECT_EQ(rec % 4, 0u);
    EXPECT_EQ(r.u32(rec), b.text(rec + 4).size());
  }
}

TEST(Builder, WritesCodeEntriesObjectsAndRooms) {
  Built b(kSampleGame);
  const gb::ByteReader& r = b.r;
  const uint32_t c = b.payload["CODE"];
  ASSERT_EQ(r.u32(c), b.game.codes.size());
  for (uint32_t i = 0; i < b.game.codes.size(); i++) {
    const gb::Code& code = b.game.codes[i].code;
    uint32_t entry = r.u32(c + 4 + 4 * i);
    EXPECT_EQ(b.text(r.u32(entry)), b.game.codes[i].name);
    EXPECT_EQ(r.u32(entry + 4), code.byte_size());
    EXPECT_EQ(r.u16(entry + 8), code.locals.size());
    EXPECT_EQ(r.u16(entry + 10), code.arg_count | code.flags << 13);
    EXPECT_EQ(b.bytecode(i) % 4, 0u);
    // Words without references are written as assembled.
    EXPECT_EQ(r.u32(b.bytecode(i)), code.words[0]);
  }

  // Object 1 (obj_ball): the fixed fields, then the event block after the physics fields.
  const uint32_t objt = b.payload["OBJT"];
  const uint32_t ball = r.u32(objt + 8);
  EXPECT_EQ(b.text(r.u32(ball)), "obj_ball");
  EXPECT_EQ(r.i32(ball + 4), -1);  // sprite
  EXPECT_EQ(r.u32(ball + 8), 0u);  // visible
  EXPECT_EQ(r.u32(ball + 12), 1u);  // solid
  EXPECT_EQ(r.u32(ball + 20), 1u);  // persistent
  EXPECT_EQ(r.i32(ball + 24), 0);   // parent
  EXPECT_EQ(r.i32(ball + 28), 2);   // mask
  EXPECT_EQ(r.u32(ball + 64), 0u);  // shape points
  const uint32_t events = ball + 80;
  EXPECT_EQ(r.u32(events), 15u);
  const uint32_t step_list = r.u32(events + 4 + 4 * 3);
  ASSERT_EQ(r.u32(step_list), 1u);
  const uint32_t entry = r.u32(step_list + 4);
  EXPECT_EQ(r.i32(entry), 1);     // step begin
  EXPECT_EQ(r.u32(entry + 4), 1u);  // one action
  EXPECT_EQ(r.i32(r.u32(entry + 8) + 32), 6);  // the action record names code entry 6
  EXPECT_EQ(r.u32(r.u32(events + 4)), 0u);     // no create event

  // Room 0 (rm_start).
  const uint32_t room = r.u32(b.payload["ROOM"] + 4);
  EXPECT_EQ(b.text(r.u32(room)), "rm_start");
  EXPECT_EQ(b.text(r.u32(room + 4)), "Start");
  EXPECT_EQ(r.i32(room + 8), 1024);
  EXPECT_EQ(r.i32(room + 16), 60);
  EXPECT_EQ(r.u32(room + 20), 1u);
  EXPECT_EQ(r.u32(room + 24), 0x80u);
  EXPECT_EQ(r.u32(room + 28), 0u);
  EXPECT_EQ(r.i32(room + 32), 9);  // creation code
  EXPECT_EQ(r.u32(room + 36), 1u);
  EXPECT_EQ(r.u32(r.u32(room + 40)), 0u);  // no backgrounds
  const uint32_t views = r.u32(room + 44);
  ASSERT_EQ(r.u32(views), 2u);
  EXPECT_EQ(r.i32(r.u32(views + 4) + 28), 1024);  // port width
  EXPECT_EQ(r.i32(r.u32(views + 4) + 52), 1);     // follows obj_ball
  EXPECT_EQ(r.u32(room + 56), 1u);
  EXPECT_FLOAT_EQ(r.f32(room + 80), 9.8f);
  const uint32_t instances = r.u32(room + 48);
  ASSERT_EQ(r.u32(instances), 3u);
  const uint32_t second = r.u32(instances + 8);
  EXPECT_EQ(r.i32(second), 30);
  EXPECT_EQ(r.i32(second + 8), 1);
  EXPECT_EQ(r.i32(second + 12), 100050);
  EXPECT_EQ(r.i32(second + 16), 3);
  EXPECT_EQ(r.f32(second + 24), 0.5f);
  EXPECT_EQ(r.u32(second + 28), 0x80FF0000u);
  EXPECT_EQ(r.i32(second + 36), 3);
  EXPECT_EQ(r.i32(r.u32(instances + 4) + 12), 100051);  // ids handed out after the highest
  EXPECT_EQ(r.i32(r.u32(instances + 12) + 12), 100052);
  EXPECT_EQ(r.u32(r.u32(room + 52)), 0u);  // no tiles
}

// Walks a chain the way the loader does and returns the operand offsets it patches.
std::vector<uint32_t> walk(const gb::ByteReader& r, uint32_t first, uint32_t count, bool whole_word) {
  std::vector<uint32_t> out;
  uint32_t at = first;
  for (uint32_t k = 0; k < count; k++) {
    uint32_t operand = r.u32(at + 4);
    out.push_back(at + 4);
    at = uint32_t(int64_t(at) + (whole_word ? int64_t(int32_t(operand)) : int64_t(bc::var_link(operand))));
  }
  if (!out.empty()) {
    EXPECT_EQ(whole_word ? r.u32(out.back()) : r.u32(out.back()) & bc::kVarIdMask, 0u) << "the last link is 0";
  }
  return out;
}

TEST(Builder, ChainsReachEveryReferenceAndEndAtTheLast) {
  Built b(kSampleGame);
  const gb::ByteReader& r = b.r;

  // Where the assembler put each reference, as file offsets of operand words.
  std::map<std::string, std::multiset<uint32_t>> want_vars, want_funcs;
  std::map<std::string, std::vector<uint32_t>> flags;
  for (uint32_t i = 0; i < b.game.codes.size(); i++) {
    const gb::Code& code = b.game.codes[i].code;
    for (const gb::VarRef& v : code.vars) {
      want_vars[v.name].insert(b.bytecode(i) + 4 * v.word);
      flags[v.name].push_back(code.words[v.word] & bc::kVarFlagsMask);
    }
    for (const gb::FuncRef& f : code.funcs) want_funcs[f.name].insert(b.bytecode(i) + 4 * f.word);
  }

  const uint32_t v = b.payload["VARI"];
  std::map<std::string, std::multiset<uint32_t>> got_vars;
  std::map<std::string, std::pair<int32_t, int32_t>> kinds;
  for (uint32_t at = v + 12; at + 20 <= v + r.u32(v - 4); at += 20) {
    std::string name = b.text(r.u32(at));
    kinds[name + "/" + std::to_string(r.i32(at + 4))] = {r.i32(at + 4), r.i32(at + 8)};
    for (uint32_t op : walk(r, r.u32(at + 16), r.u32(at + 12), false)) {
      got_vars[name].insert(op);
      // The chain link sits in the low 28 bits; the reference's own bits stay.
      uint32_t top = r.u32(op) & bc::kVarFlagsMask;
      EXPECT_NE(std::find(flags[name].begin(), flags[name].end(), top), flags[name].end()) << name;
    }
  }
  EXPECT_EQ(got_vars, want_vars);
  // In object-globals mode slots 0 and 1 are the object runtime's ("prototype" and the element
  // store); the global takes the next instance slot (2, the first name used) and also names it
  // as an instance variable; hp is the next instance slot, x a built-in looked up by name, and i
  // a local of its entry.
  EXPECT_EQ(kinds["prototype/-1"], std::make_pair(-1, 0));
  EXPECT_EQ(kinds["[[ElementStore]]/-1"], std::make_pair(-1, 1));
  EXPECT_EQ(kinds["lives_left/-5"], std::make_pair(-5, 2));
  EXPECT_EQ(kinds["lives_left/-1"], std::make_pair(-1, 2));
  EXPECT_EQ(kinds["hp/-1"], std::make_pair(-1, 3));
  EXPECT_EQ(kinds["x/-6"], std::make_pair(-6, -6));
  EXPECT_EQ(kinds["i/-7"], std::make_pair(-7, 0));
  EXPECT_EQ(r.u32(v), r.u32(v + 4));  // global count follows the instance slots in this mode
  EXPECT_EQ(r.u32(v + 8), 1u);        // most locals of one entry

  const uint32_t f = b.payload["FUNC"];
  std::map<std::string, std::multiset<uint32_t>> got_funcs;
  for (uint32_t k = 0; k < r.u32(f); k++) {
    uint32_t at = f + 4 + 12 * k;
    for (uint32_t op : walk(r, r.u32(at + 8), r.u32(at + 4), true)) got_funcs[b.text(r.u32(at))].insert(op);
  }
  EXPECT_EQ(got_funcs, want_funcs);
  EXPECT_EQ(want_funcs["show_debug_message"].size(), 1u);

  // Behind the function entries: one local-name record per code entry.
  uint32_t at = f + 4 + 12 * r.u32(f);
  ASSERT_EQ(r.u32(at), b.game.codes.size());
  at += 4;
  for (const gb::CodeEntry& e : b.game.codes) {
    ASSERT_EQ(r.u32(at), e.code.locals.size());
    EXPECT_EQ(b.text(r.u32(at + 4)), e.name);
    for (size_t k = 0; k < e.code.locals.size(); k++) EXPECT_EQ(b.text(r.u32(at + 12 + 8 * k)), e.code.locals[k]);
    at += 8 + 8 * uint32_t(e.code.locals.size());
  }
}

TEST(Builder, StringConstantsIndexTheStringTable) {
  Built b("object o\n event create\n  push.s \"one\"\n  push.s \"two\"\n  push.s \"one\"\n end\nend\n");
  std::vector<std::string> strings = gb::read_strings(gb::GameFile(b.bytes));
  const uint32_t code = b.bytecode(0);
  EXPECT_EQ(strings.at(b.r.u32(code + 4)), "one");
  EXPECT_EQ(strings.at(b.r.u32(code + 12)), "two");
  EXPECT_EQ(b.r.u32(code + 20), b.r.u32(code + 4));  // one entry per distinct text
}

TEST(Builder, RefusesReferencesToMissingRecords) {
  struct Case {
    const char* what;
    void (*spoil)(gb::Game&);
    const char* message;
  };
  const Case cases[] = {
      {"script code", [](gb::Game& g) { g.scripts.push_back({"s", 5}); }, "script s names code entry 5"},
      {"event code", [](gb::Game& g) { g.objects.push_back({}); g.objects[0].name = "o"; g.objects[0].events.push_back({0, 0, 3}); },
       "an event of object o names code entry 3"},
      {"parent", [](gb::Game& g) { g.objects.push_back({}); g.objects[0].name = "o"; g.objects[0].parent = 2; },
       "object o has parent 2"},
      {"room order", [](gb::Game& g) { g.room_order = {1}; }, "room order names room 1"},
      {"oldest layout", [](gb::Game& g) { g.header.bytecode = 7; }, "bytecode version 7"},
  };
  for (const Case& c : cases) {
    gb::Game g;
    c.spoil(g);
    try {
      gb::build_game(g);
      ADD_FAILURE() << c.what;
    } catch (const gb::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
