// The assembler and disassembler: every instruction form survives text -> words -> text, any
// word sequence survives words -> text -> words, and key encodings match the bytecode format.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gamebuild/assembler.h"
#include "gamebuild/disassembler.h"
#include "gamebuild/error.h"
#include "tools/tools_support.h"
#include "vm/code/bytecode.h"

namespace {

// Assembles `text` and expects the disassembly to read exactly like it again.
void expect_round_trip(const std::string& text) {
  SCOPED_TRACE(text);
  gb::Code code = gb::assemble(text);
  std::string back = gb::disassemble(code);
  EXPECT_EQ(back, text);
  gb::Code again = gb::assemble(back);
  EXPECT_EQ(again.words, code.words);
}

// One instruction per form: every opcode with the operand shapes and type suffixes it takes.
const char* const kForms[] = {
    // data movement
    "  push.d 1.5\n", "  push.d -0.0\n", "  push.d inf\n", "  push.d 1.0000000000000002\n",
    "  push.f 0.100000001\n", "  push.i -2147483648\n", "  push.l 9223372036854775807\n",
    "  push.b 1\n", "  push.s \"a \\\"quoted\\\"\\n text\"\n", "  push.ds 3\n", "  push.e -5\n",
    "  push.~\n", "  push.u\n",
    "  push.v self.speed\n", "  push.v other.hp\n", "  push.v all.hp\n", "  push.v noone.hp\n",
    "  push.v global.score_total\n", "  push.v builtin.hp\n", "  push.v -8.hp\n", "  push.v -9.hp\n",
    "  push.v -10.hp\n", "  push.v -11.hp\n", "  push.v -12.hp\n", "  push.v -14.hp\n",
    "  push.v 3.hp\n", "  push.v 100007.hp\n", "  push.v stack.hp\n", "  push.v self.hp[]\n",
    "  push.v stack.hp[]\n", "  push.v argument.#258\n",
    ".locals i\n  push.l.v local.i\n", "  push.g.v global.total\n", "  push.b.v self.room_speed\n",
    "  push.i.e 7\n", "  push.i.i -1\n", "  pushv.v -9\n",
    "  pop.v.v self.hp\n", "  pop.v.i other.hp[]\n", "  pop.i.d global.total\n", "  pop.v.l stack.hp\n",
    "  pop.v.v self.hp noconfig\n", "  pop.v.~ -9.hp\n", "  pop.v.u -12.hp\n", "  pop.e.i 257\n",
    ".locals n\n  pop.v.v local.n\n", "  popv.v.v -10\n",
    "  popz.v\n", "  popz.i\n", "  popz.s\n", "  dup.v 1\n", "  dup.i\n", "  dup.v 3857\n",
    // arithmetic, bitwise, unary, comparison, conversion
    "  add.i.i\n", "  add.v.v 512\n", "  sub.d.i\n", "  mul.v.s\n", "  div.l.d 256\n", "  rem.i.l\n",
    "  mod.v.v\n", "  and.b.b\n", "  or.d.b\n", "  xor.i.i\n", "  shl.i.d\n", "  shr.v.i -32768\n",
    "  neg.b\n", "  not.d 512\n", "  conv.i.v\n", "  conv.v.b 256\n", "  set.i.i lt\n", "  set.v.v le\n",
    "  set.d.d eq\n", "  set.s.s ne\n", "  set.v.i ge\n", "  set.l.l gt\n", "  set.v.v js_lt\n",
    "  set.v.v js_in\n", "  set.v.v js_sne\n", "  set.i.i none\n",
    // calls and control
    "  call.i show_debug_message 1\n", "  call.i #499999 2\n", "  call.v 3\n", "  ret.v\n", "  ret.e\n",
    "  exit.i\n", "  break.e.e\n", "  break.e.e -1\n",
    "L0:\n  b L0\n", "  b L4\nL4:\n", "  bt L4\nL4:\n", "  bf L4\nL4:\n",
    "  push.i 5\n  pushenv L20\nL12:\n  push.i 1\nL20:\n  popenv L12\n",
    "  push.v self.target\n  pushenv object L12\nL12:\n  popenv break\n",
    // directives
    ".args a b\n  push.v argument.#1\n", ".args 3\n  exit.i\n", ".flags 5\n  exit.i\n", ".constructor\n  exit.i\n",
    ".start L8\n  exit.i\n  exit.i\nL8:\n  exit.i\n",
    "  .word 0x7F000000\n", "  .word 0xC0020005 0x00000001\n",
};

TEST(Assembler, EveryFormRoundTrips) {
  for (const char* text : kForms) expect_round_trip(text);
}

TEST(Assembler, EncodesTheBytecodeFormat) {
  struct Case {
    const char* text;
    std::vector<uint32_t> words;  // references left unlinked (0)
  };
  const Case cases[] = {
      {"push.v self.speed", {0xC005FFFFu, 0xA0000000u}},
      {"push.v stack.hp[]", {0xC0050000u, 0x00000000u}},
      {"push.v 100007.hp", {0xC0050007u, 0xE0000000u}},
      {"pop.v.v local.n", {0x4555FFF9u, 0xA0000000u}},  // the exact form the interpreter specialises
      {"pop.v.v self.hp noconfig", {0x4555FFFFu, 0xB0000000u}},
      {"conv.i.v", {0x07520000u}},
      {"set.v.i ge", {0x15250500u}},
      {"push.i 7", {0xC0020000u, 7u}},
      {"push.i.e -1", {0x840FFFFFu}},
      {"push.d 1.0", {0xC0000000u, 0x00000000u, 0x3FF00000u}},
      {"push.l -2", {0xC0030000u, 0xFFFFFFFEu, 0xFFFFFFFFu}},
      {"call.i foo 2", {0xD9020002u, 0u}},
      {"call.v 1", {0x99050001u}},
      {"break.e.e", {bc::kBreakpointWord}},
      {"popenv break", {0xBBF00000u}},
      {"L: b L", {0xB6000000u}},
      {"b @-3", {0xB67FFFFDu}},
      {"push.v argument.#258", {0xC005FFF3u, 0xA0000102u}},
      {".args a b\npush.v arg.b", {0xC005FFF3u, 0xA0000001u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(gb::assemble(c.text).words, c.words);
  }
}

TEST(Assembler, RecordsReferencesWithTheirScopes) {
  gb::Code code = gb::assemble(
      ".locals i\n"
      "push.v self.hp\n push.v self.x\n push.v global.score_total\n push.v local.i\n"
      "push.v -8.i\n push.v -8.hp\n push.l.v local.tmp\n push.s \"text\"\n call.i scr_go 0\n");
  using S = gb::VarScope;
  struct Want {
    const char* name;
    S scope;
    uint32_t word;
  };
  const Want want[] = {{"hp", S::Instance, 1}, {"x", S::Builtin, 3},  {"score_total", S::Global, 5},
                       {"i", S::Local, 7},     {"i", S::Local, 9},    {"hp", S::Instance, 11},
                       {"tmp", S::Local, 13}};
  ASSERT_EQ(code.vars.size(), std::size(want));
  for (size_t k = 0; k < std::size(want); k++) {
    EXPECT_EQ(code.vars[k].name, want[k].name);
    EXPECT_EQ(code.vars[k].scope, want[k].scope) << want[k].name;
    EXPECT_EQ(code.vars[k].word, want[k].word) << want[k].name;
  }
  EXPECT_EQ(code.locals, (std::vector<std::string>{"i", "tmp"}));  // push.l declares its local
  ASSERT_EQ(code.strings.size(), 1u);
  EXPECT_EQ(code.strings[0].word, 15u);
  ASSERT_EQ(code.funcs.size(), 1u);
  EXPECT_EQ(code.funcs[0].word, 17u);
}

TEST(Assembler, NamesResolveThroughTheCaller) {
  gb::AsmOptions opt;
  opt.constant = [](std::string_view n) -> std::optional<int64_t> {
    if (n == "obj_ball") return 4;
    return std::nullopt;
  };
  gb::Code code = gb::assemble("push.i obj_ball\npush.v obj_ball.hp\npush.i.e obj_ball", opt);
  EXPECT_EQ(code.words, (std::vector<uint32_t>{0xC0020000u, 4u, 0xC0050004u, 0xA0000000u, 0x840F0004u}));
}

// Any words at all disassemble into text that assembles back to the same words: unknown
// opcodes and odd bits fall back to .word lines.
TEST(Assembler, AnyWordsSurviveDisassembly) {
  std::mt19937 rng(1234);
  const uint8_t opcodes[] = {0x05, 0x07, 0x0C, 0x15, 0x45, 0x80, 0x84, 0x86, 0x99, 0xD9, 0x9C, 0x9D,
                             0x9E, 0xB6, 0xB7, 0xBA, 0xBB, 0xC0, 0xC1, 0xC2, 0xC3, 0xFF};
  for (int round = 0; round < 3000; round++) {
    std::vector<uint32_t> words;
    int n = 1 + int(rng() % 8);
    for (int k = 0; k < n; k++) {
      uint32_t w = rng();
      // Mostly known opcodes with plausible low bits, so the named forms get exercised too.
      if (rng() % 4) w = uint32_t(opcodes[rng() % std::size(opcodes)]) << 24 | (w & (rng() % 2 ? 0x00FF0FFFu : 0x00FFFFFFu));
      words.push_back(w);
    }
    std::string text = gb::disassemble(words.data(), words.size());
    SCOPED_TRACE(text);
    ASSERT_EQ(gb::assemble(text).words, words);
  }
}

TEST(Assembler, ReportsMistakesWithTheirLine) {
  ExpectErrors({
      {"exit.i\nfoo.i", "<asm>:2: unknown mnemonic 'foo'"},
      {"add.q.i", "<asm>:1: unknown type suffix '.q'"},
      {"b nowhere", "<asm>:1: undefined label 'nowhere'"},
      {"L:\nL:", "<asm>:2: label 'L' defined twice"},
      {"push.i 4294967296", "<asm>:1: a 32-bit integer 4294967296 out of range"},
      {"push.s text", "<asm>:1: push.s takes a quoted string"},
      {"push.v speed", "<asm>:1: expected a variable reference SELECTOR.NAME"},
      {"push.v mars.hp", "<asm>:1: expected a selector, found 'mars'"},
      {"push.v 140000.hp", "<asm>:1: instance id 140000 is too large"},
      {"push.v arg.a", "<asm>:1: 'a' is not an argument declared with .args"},
      {"push.b.v self.hp", "<asm>:1: 'hp' is not a built-in variable"},
      {"call.s f 1", "<asm>:1: call takes the type .i"},
      {"set.i.i bigger", "<asm>:1: expected a comparison kind"},
      {"push.s \"open", "<asm>:1: unterminated string"},
      {".locals a a", "<asm>:1: local 'a' declared twice"},
      {"add.i.i 70000", "<asm>:1: an immediate 70000 out of range"},
  }, [](const char* text) { gb::assemble(text); });
}

}  // namespace
