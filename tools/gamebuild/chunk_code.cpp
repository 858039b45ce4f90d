// CODE: every code entry's bytecode followed by the 20-byte entries (older files: each entry
// followed by its bytecode), with the reference chains of VARI and FUNC threaded through the
// operand words.
#include <algorithm>
#include <cstdio>

#include "gamebuild/chunks.h"
#include "gamebuild/error.h"
#include "vm/code/bytecode.h"

namespace gb {

namespace {

// Each reference's operand holds the distance to the next reference of the same entry; the
// last one holds 0.
template <typename Refs, typename Link>
void thread_chain(ByteWriter& w, Refs& refs, Link link) {
  std::sort(refs.begin(), refs.end());
  for (size_t i = 0; i < refs.size(); i++) {
    const uint32_t operand = refs[i] + 4;
    const int64_t dist = i + 1 < refs.size() ? int64_t(refs[i + 1]) - int64_t(refs[i]) : 0;
    w.patch32(operand, link(w.get32(operand), dist));
  }
}

// The opcode byte an older file (bytecode version 14 and below) has for an instruction of
// the current format: the inverse of the loader's remap. Instructions the older format had
// no form for are refused.
uint32_t to_old_word(uint32_t w, const std::string& entry) {
  const uint32_t s = bc::slot(w);
  uint32_t index;
  if (s == bc::slot_id::Set) {
    const uint32_t kind = (w >> 8) & 0xFFu;
    if (kind < bc::cmp::Lt || kind > bc::cmp::Gt)
      throw Error(entry + ": comparison kind " + std::to_string(kind) + " has no form before bytecode version 15");
    w &= 0xFFFF00FFu;
    index = 16 + kind;
  } else {
    index = 32;
    for (uint32_t i = 0; i < 32; i++)
      if (bc::kOldOpcodeRemap[i] == s) { index = i; break; }
    if (index == 32) {
      char opcode[8];
      std::snprintf(opcode, sizeof opcode, "0x%02X", unsigned(w >> 24));
      throw Error(entry + ": instruction " + opcode + " has no form before bytecode version 15");
    }
  }
  if (bc::has_operand(w) && bc::kOldOperandSize[bc::t1(w)] != bc::kOperandSize[bc::t1(w)])
    throw Error(entry + ": an operand of type " + std::to_string(bc::t1(w)) + " has no form before bytecode version 15");
  return (w & 0xE0FFFFFFu) | index << 24;
}

uint32_t old_var_link(uint32_t op, int64_t d) {
  if (op & bc::kVarNoConfigBit) throw Error("a pop that keeps the value's flags has no form before bytecode version 15");
  return (op & ~bc::kOldVarLinkMask) | (uint32_t(d) & bc::kOldVarLinkMask);
}

// Older files: each entry is {name, length} followed directly by its bytecode, in the old
// opcode numbering.
void write_old_code(BuildContext& ctx, ChunkOut& out, std::vector<uint32_t>& slots, std::vector<uint32_t>& blob) {
  ByteWriter& w = out.w;
  const std::vector<CodeEntry>& codes = ctx.game.codes;
  for (size_t i = 0; i < codes.size(); i++) {
    const Code& c = codes[i].code;
    if (c.start != 0) throw Error(codes[i].name + ": a start offset has no form before bytecode version 15");
    out.set_ptr(slots[i], w.size());
    ctx.text(out, codes[i].name);
    w.u32(c.byte_size());
    blob[i] = w.size();
    for (size_t k = 0; k < c.words.size(); k += bc::instruction_size(c.words[k]) / 4) {
      w.u32(to_old_word(c.words[k], codes[i].name));
      for (size_t o = 1; o < bc::instruction_size(c.words[k]) / 4 && k + o < c.words.size(); o++) w.u32(c.words[k + o]);
    }
  }
}

}  // namespace

bool write_code(BuildContext& ctx, ChunkOut& out) {
  const std::vector<CodeEntry>& codes = ctx.game.codes;
  const bool old_layout = ctx.game.header.bytecode <= 14;
  ByteWriter& w = out.w;
  w.u32(uint32_t(codes.size()));
  std::vector<uint32_t> slots;
  for (size_t i = 0; i < codes.size(); i++) slots.push_back(out.ptr_slot());

  std::vector<uint32_t> blob(codes.size());
  if (old_layout) write_old_code(ctx, out, slots, blob);
  for (size_t i = 0; i < codes.size(); i++) {
    const Code& c = codes[i].code;
    if (!old_layout) {
      blob[i] = w.size();
      for (uint32_t word : c.words) w.u32(word);
    }
    // Instruction positions: the reference's operand word follows its instruction word.
    for (size_t k = 0; k < c.vars.size(); k++)
      ctx.vars[ctx.code_vars[i][k]].refs.push_back(blob[i] + (c.vars[k].word - 1) * 4);
    for (size_t k = 0; k < c.funcs.size(); k++)
      ctx.funcs[ctx.code_funcs[i][k]].refs.push_back(blob[i] + (c.funcs[k].word - 1) * 4);
    for (const StringRef& s : c.strings) w.patch32(blob[i] + s.word * 4, ctx.intern(s.text));
  }
  if (w.size() > 0x07FFFFFFu) throw Error("bytecode too large for 28-bit reference chains");
  for (LinkedVar& v : ctx.vars)
    thread_chain(w, v.refs, [&](uint32_t op, int64_t d) {
      return old_layout ? old_var_link(op, d) : bc::var_patch(op, int32_t(d));
    });
  for (LinkedFunc& f : ctx.funcs) thread_chain(w, f.refs, [](uint32_t, int64_t d) { return uint32_t(d); });
  if (old_layout) return true;

  for (size_t i = 0; i < codes.size(); i++) {
    const Code& c = codes[i].code;
    if (c.locals.size() > 0xFFFF) throw Error(codes[i].name + ": too many locals");
    if (c.arg_count > bc::kCodeArgCountMask) throw Error(codes[i].name + ": too many arguments");
    out.set_ptr(slots[i], w.size());
    ctx.text(out, codes[i].name);
    w.u32(c.byte_size());
    w.u16(uint16_t(c.locals.size()));
    w.u16(uint16_t(c.arg_count | c.flags << 13));
    w.i32(int32_t(blob[i]) - int32_t(w.size()));
    w.u32(c.start);
  }
  return true;
}

}  // namespace gb
