// How the builder links a built-in variable's name, by the selector that reaches it: looked up
// by name (kind -6) in instance context, an instance variable of its own (kind -1) through a
// value or along the scope chain and in a constructor's self stores, a global through global.
// and push.g; and the order of the VARI entries, where every kind -6 entry of a name stands ahead
// of its kind -1 and -5 entries. The check reports a file where it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gamebuild/check.h"
#include "gamebuild/description.h"
#include "gamebuild/gamefile.h"

namespace {

// The VARI entries of `name`, in file order, as "kind/references".
std::vector<std::string> entries_of(const std::vector<uint8_t>& bytes, const std::string& name) {
  std::vector<std::string> out;
  for (const gb::FileVar& v : gb::read_vari(gb::GameFile(bytes)).vars)
    if (v.name == name) out.push_back(std::to_string(v.kind) + "/" + std::to_string(v.count));
  return out;
}

struct LinkCase {
  const char* what;
  const char* flags;  // the header's flags statement
  const char* code;   // bodies: one object's events, each "event ... end"; scripts allowed before
  const char* name;
  std::vector<std::string> entries;
};

TEST(VariableLinks, BuiltinNamesLinkByTheirSelector) {
  const LinkCase cases[] = {
      {"through a value, then in instance context", "flags 0x8000",
       "object o\n event create\n  push.v self.p\n  push.v -9.x\n  popz.v\n  push.v self.x\n  popz.v\n end\nend\n",
       "x", {"-6/1", "-1/1"}},
      {"a value's store and compound store", "flags 0x8000",
       "object o\n event create\n  push.v self.p\n  dup.v 0\n  push.v -9.direction\n  pop.v.v -9.direction\n end\nend\n",
       "direction", {"-1/2"}},
      {"the scope chain", "flags 0x8000",
       "object o\n event create\n  push.v -11.room_speed\n  popz.v\n end\nend\n", "room_speed", {"-1/1"}},
      {"global. before the name in an event", "",
       "object o\n event create\n  push.i 5\n  pop.v.i global.speed\n  push.v self.speed\n  popz.v\n end\nend\n",
       "speed", {"-6/1", "-5/1"}},
      {"global. in object-globals mode (the global's slot is an instance slot too)", "flags 0x8000",
       "object o\n event create\n  push.g.v global.speed\n  popz.v\n  push.v self.speed\n  popz.v\n end\nend\n",
       "speed", {"-6/1", "-1/0", "-5/1"}},
      {"builtin., other, an object, an instance id, a popped selector, push.b", "",
       "object o\n event create\n  push.v builtin.x\n  push.v other.x\n  push.v o.x\n  push.v 100001.x\n"
       "  push.i 100001\n  push.v stack.x\n  push.b.v self.x\n end\nend\n",
       "x", {"-6/6"}},
      {"a constructor's self stores; its reads and other bodies' stores", "flags 0x8000",
       "script scr_ctor\n  .constructor\n  push.i 5\n  pop.v.i self.score\n  push.v self.score\n  ret.v\nend\n"
       "script scr_method\n  push.i 5\n  pop.v.i self.score\n  push.v self.mouse_x\n  ret.v\nend\n",
       "score", {"-6/2", "-1/1"}},
      {"a constructor's read of a built-in", "flags 0x8000",
       "script scr_ctor\n  .constructor\n  push.v self.mouse_x\n  ret.v\nend\n", "mouse_x", {"-6/1"}},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = gb::make_game(std::string(c.flags) + "\n" + c.code);
    EXPECT_EQ(entries_of(bytes, c.name), c.entries);
    EXPECT_EQ(gb::check_game(bytes), std::vector<std::string>{});
  }
}

TEST(VariableLinks, CheckReportsASlotEntryAheadOfTheLookup) {
  std::vector<uint8_t> bytes = gb::make_game(
      "flags 0x8000\nobject o\n event create\n  push.v self.p\n  push.v -9.x\n  popz.v\n  push.v self.x\n"
      "  popz.v\n end\nend\n");
  // Swap the two entries of x: each keeps its own kind, id and reference chain.
  const gb::ChunkInfo vari = *gb::GameFile(bytes).find("VARI");
  const std::vector<gb::FileVar> vars = gb::read_vari(gb::GameFile(bytes)).vars;
  std::vector<size_t> xs;
  for (size_t i = 0; i < vars.size(); i++)
    if (vars[i].name == "x") xs.push_back(i);
  ASSERT_EQ(xs.size(), 2u);
  uint8_t* a = &bytes[vari.payload + 12 + 20 * xs[0]];
  uint8_t* b = &bytes[vari.payload + 12 + 20 * xs[1]];
  std::swap_ranges(a, a + 20, b);
  ASSERT_EQ(entries_of(bytes, "x"), (std::vector<std::string>{"-1/1", "-6/1"}));
  const std::vector<std::string> problems = gb::check_game(bytes);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("variable x: the kind -1 entry"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("ahead of the kind -6 entry"), std::string::npos) << problems[0];
}

}  // namespace
