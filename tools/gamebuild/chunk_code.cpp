// CODE: every code entry's bytecode followed by the 20-byte entries, with the reference
// chains of VARI and FUNC threaded through the operand words.
#include <algorithm>

#include "gamebuild/chunks.h"
#include "gamebuild/error.h"
#include "vm/bytecode.h"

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

}  // namespace

bool write_code(BuildContext& ctx, ChunkOut& out) {
  const std::vector<CodeEntry>& codes = ctx.game.codes;
  ByteWriter& w = out.w;
  w.u32(uint32_t(codes.size()));
  std::vector<uint32_t> slots;
  for (size_t i = 0; i < codes.size(); i++) slots.push_back(out.ptr_slot());

  std::vector<uint32_t> blob(codes.size());
  for (size_t i = 0; i < codes.size(); i++) {
    const Code& c = codes[i].code;
    blob[i] = w.size();
    for (uint32_t word : c.words) w.u32(word);
    // Instruction positions: the reference's operand word follows its instruction word.
    for (size_t k = 0; k < c.vars.size(); k++)
      ctx.vars[ctx.code_vars[i][k]].refs.push_back(blob[i] + (c.vars[k].word - 1) * 4);
    for (size_t k = 0; k < c.funcs.size(); k++)
      ctx.funcs[ctx.code_funcs[i][k]].refs.push_back(blob[i] + (c.funcs[k].word - 1) * 4);
    for (const StringRef& s : c.strings) w.patch32(blob[i] + s.word * 4, ctx.intern(s.text));
  }
  if (w.size() > 0x07FFFFFFu) throw Error("bytecode too large for 28-bit reference chains");
  for (LinkedVar& v : ctx.vars)
    thread_chain(w, v.refs, [](uint32_t op, int64_t d) { return bc::var_patch(op, int32_t(d)); });
  for (LinkedFunc& f : ctx.funcs) thread_chain(w, f.refs, [](uint32_t, int64_t d) { return uint32_t(d); });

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
