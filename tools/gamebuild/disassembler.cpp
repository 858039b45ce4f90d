/*
 * Renders instruction words as assembly text and tests each instruction before naming it. A first
 * pass collects instruction starts and branch targets; a second asks a Renderer for a numbers-only
 * form, assembles that and compares the words. If they match, the form with names and labels is
 * printed, otherwise the raw words. The overload for Code writes the directives first and answers
 * name lookups from the entry's own reference lists.
 */
#include "gamebuild/disassembler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "gamebuild/asm_syntax.h"
#include "gamebuild/assembler.h"
#include "gamebuild/error.h"
#include "gamebuild/lexer.h"
#include "vm/code/bytecode.h"

namespace gb {

namespace {

using syntax::Form;

std::string hex32(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

std::string real_text(double v) {
  char buf[40];
  // Seventeen significant digits are enough for any finite double to read back as the same value.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  std::string s = buf;
  if (s == "inf" || s == "-inf" || s == "nan") return s;
  // Marks whole numbers as real: 3 becomes "3.0", while "1e+20" and "-nan" contain one of these
  // characters and stay as they are.
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

std::string label_name(uint32_t offset) { return "L" + std::to_string(offset); }

// How many type suffixes an instruction shows at least: both types of the two-operand
// instructions, the first type of the others that use one.
int min_types(uint8_t opcode) {
  namespace op = bc::op;
  switch (opcode) {
    case op::Conv: case op::Mul: case op::Div: case op::Rem: case op::Mod: case op::Add: case op::Sub:
    case op::And: case op::Or: case op::Xor: case op::Shl: case op::Shr: case op::Set: case op::Pop:
    case op::Popv:
      return 2;
    default:
      return 1;
  }
}

std::string types_text(uint32_t w) {
  const uint32_t t1 = bc::t1(w), t2 = bc::t2(w);
  // A nonzero second type is shown even where one suffix would do, so its bits are not lost; a
  // zero one appears only where min_types() asks for two.
  const int n = t2 ? 2 : std::max(t1 ? 1 : 0, min_types(bc::opcode(w)));
  std::string s;
  for (int k = 0; k < n; k++) {
    const char* suffix = syntax::type_suffix(k == 0 ? t1 : t2);
    if (!suffix) return "?";  // no spelling: the caller falls back to raw words
    s += '.';
    s += suffix;
  }
  return s;
}

// Borrows names and labels by reference, so it must not outlive the disassemble() call that owns
// the label set.
struct Renderer {
  const DisasmNames& names;
  const std::set<uint32_t>& labels;  // byte offsets that carry a label
  bool raw;                          // numbers only: no names, no labels

  std::string selector(uint32_t w, uint32_t ref) const {
    if (!bc::var_selector_is_imm(ref)) return "stack";
    int32_t imm = bc::imm16(w);
    if (bc::var_selector_is_instance(ref)) return std::to_string(imm + bc::sel::kInstanceIdBase);
    if (const char* n = syntax::selector_name(imm)) return n;
    return std::to_string(imm);
  }

  // Here `at` is the offset of the operand word, four bytes past the instruction, because the name
  // lookups are keyed that way. An empty name counts as none and gives the "#id" form.
  std::string varref(uint32_t w, uint32_t ref, uint32_t at) const {
    std::string name;
    if (!raw && names.var)
      if (auto n = names.var(at)) name = *n;
    if (name.empty()) name = "#" + std::to_string(bc::var_id(ref));
    std::string s = selector(w, ref) + "." + name;
    if (bc::var_has_index(ref)) s += "[]";
    if (bc::var_no_config(ref)) s += " noconfig";
    return s;
  }

  std::string target(uint32_t w, uint32_t at) const {
    int32_t off = bc::branch_offset(w);
    // Branch offsets count words from the branch itself: at byte 8 an offset of 3 leads to 8 + 12
    // = 20, shown as L20 if labelled and as "@3" if not. The 64-bit sum keeps a target before the
    // start negative instead of wrapping.
    int64_t dest = int64_t(at) + int64_t(off) * 4;
    if (!raw && dest >= 0 && labels.count(uint32_t(dest))) return label_name(uint32_t(dest));
    return "@" + std::to_string(off);
  }

  // The text of one instruction at byte offset `at`; ops are its operand words.
  std::string render(uint32_t w, const uint32_t* ops, uint32_t at) const {
    // An empty result means that there is no text form, and disassemble() then prints raw words.
    const syntax::OpSyntax* op = syntax::find_opcode(bc::opcode(w));
    if (!op) return {};
    // Only the shapes the assembler writes: a reference or a function index takes one word.
    const uint32_t nops = bc::operand_size(w) / 4;
    const bool takes_ref = op->form == Form::PushVar || (op->form == Form::Pop && bc::t1(w) != bc::type::Empty) ||
                           (op->form == Form::Push && bc::t1(w) == bc::type::Variable) ||
                           (op->form == Form::Call && bc::opcode(w) == bc::op::Call);
    if (takes_ref && nops != 1) return {};
    std::string m = op->name;
    // Branches are finished before the type suffixes are built, since they show none.
    switch (op->form) {
      case Form::Branch:
        if (bc::opcode(w) == bc::op::PopEnv && bc::type_byte(w) == bc::kPopEnvBreakTypeByte) return m + " break";
        if (bc::opcode(w) == bc::op::PushEnv && bc::pushenv_object_form(w))
          return m + " object " + target(w, at);
        return m + " " + target(w, at);
      default:
        break;
    }
    std::string types = types_text(w);
    if (types == "?") return {};
    m += types;
    const int32_t imm = bc::imm16(w);
    switch (op->form) {
      case Form::Plain:
        // A nonzero immediate is printed because dropping it would lose bits of the word.
        return imm ? m + " " + std::to_string(imm) : m;
      case Form::Set:
        return m + " " + syntax::compare_name(bc::mode(w));
      case Form::PushImm:
      case Form::SelOnly:
        return m + " " + std::to_string(imm);
      case Form::PushVar:
        return m + " " + varref(w, ops[0], at + 4);
      case Form::Pop:
        if (bc::t1(w) == bc::type::Empty) return m + " " + std::to_string(imm);
        return m + " " + varref(w, ops[0], at + 4);
      case Form::Call: {
        // The mask drops any sign extension, so a count stored as 0xFFFF prints as 65535 and not
        // as -1.
        std::string argc = std::to_string(uint32_t(imm) & 0xFFFF);
        if (bc::opcode(w) == bc::op::CallV) return m + " " + argc;
        std::string fn;
        if (!raw && names.func)
          if (auto n = names.func(at + 4)) fn = *n;
        if (fn.empty()) fn = "#" + std::to_string(int32_t(ops[0]));
        return m + " " + fn + " " + argc;
      }
      case Form::Push:
        return m + push_operand(w, ops, at);
      case Form::Branch:
        break;
    }
    return {};
  }

  std::string push_operand(uint32_t w, const uint32_t* ops, uint32_t at) const {
    namespace ty = bc::type;
    switch (bc::t1(w)) {
      case ty::Double: {
        // The low word comes first; memcpy then reads the joined bits as a double without an
        // aliasing cast.
        uint64_t bits = uint64_t(ops[0]) | uint64_t(ops[1]) << 32;
        double v;
        std::memcpy(&v, &bits, 8);
        return " " + real_text(v);
      }
      case ty::Float: {
        float v;
        std::memcpy(&v, &ops[0], 4);
        char buf[32];
        // Nine significant digits are enough to identify any finite float.
        std::snprintf(buf, sizeof buf, "%.9g", double(v));
        return std::string(" ") + buf;
      }
      case ty::Int:
      case ty::Bool:
      case ty::DebugString:
        return " " + std::to_string(int32_t(ops[0]));
      case ty::Long:
        return " " + std::to_string(int64_t(uint64_t(ops[0]) | uint64_t(ops[1]) << 32));
      case ty::Variable:
        return " " + varref(w, ops[0], at + 4);
      case ty::String:
        if (!raw && names.string)
          if (auto s = names.string(at + 4, ops[0])) return " " + quote(*s);
        return " #" + std::to_string(ops[0]);
      case ty::Empty:
        return " " + std::to_string(bc::imm16(w));
      default:
        return "";
    }
  }
};

// True when the text assembles to exactly these words.
bool reassembles(const std::string& text, const uint32_t* words, size_t n) {
  try {
    Code c = assemble(text);
    // Sizes are compared first, so memcmp reads no further than both arrays hold.
    return c.words.size() == n && std::memcmp(c.words.data(), words, n * 4) == 0;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

std::string disassemble(const uint32_t* words, size_t count, const DisasmNames& names, uint32_t start) {
  // Instruction boundaries and branch targets first, so that targets can carry labels.
  std::set<uint32_t> starts, labels;
  for (size_t i = 0; i < count;) {
    starts.insert(uint32_t(i * 4));
    // Steps over operand words, so that they are not taken for instructions.
    i += bc::instruction_size(words[i]) / 4;
  }
  const uint32_t end = uint32_t(count * 4);
  for (uint32_t at : starts) {
    uint32_t w = words[at / 4];
    if (!bc::is_branch(bc::opcode(w))) continue;
    int64_t dest = int64_t(at) + int64_t(bc::branch_offset(w)) * 4;
    // A target inside an operand gets no label and is shown as "@n". One just past the last word
    // is allowed and gets its label after the loop below.
    if (dest >= 0 && (starts.count(uint32_t(dest)) || dest == end)) labels.insert(uint32_t(dest));
  }
  if (start && (starts.count(start) || start == end)) labels.insert(start);

  const Renderer shown{names, labels, false}, plain{names, labels, true};
  std::string out;
  if (start) out += ".start " + (labels.count(start) ? label_name(start) : std::to_string(start)) + "\n";
  for (size_t i = 0; i < count;) {
    const uint32_t at = uint32_t(i * 4), w = words[i];
    if (labels.count(at)) out += label_name(at) + ":\n";
    size_t n = bc::instruction_size(w) / 4;
    // Keeps the copy below within count; the size test that follows then stops render() from
    // reading operands that are not there.
    if (i + n > count) n = count - i;  // a truncated operand: shown raw
    std::string text;
    if (n == bc::instruction_size(w) / 4) {
      // An instruction is shown by name only when that text gives back the very same words.
      std::string check = plain.render(w, words + i + 1, at);
      // The numbers-only text is what gets tested, because a label cannot be resolved when its
      // line is assembled alone.
      if (!check.empty() && reassembles(check, words + i, n)) text = shown.render(w, words + i + 1, at);
    }
    if (text.empty()) {
      text = ".word";
      for (size_t k = 0; k < n; k++) text += " " + hex32(words[i + k]);
    }
    out += "  " + text;
    if (names.offsets) out += "  ; " + std::to_string(at);
    out += "\n";
    i += n;
  }
  if (labels.count(end)) out += label_name(end) + ":\n";
  return out;
}

std::string disassemble(const Code& code) {
  std::string out;
  if (!code.args.empty()) {
    out += ".args";
    for (const std::string& a : code.args) out += " " + a;
    out += "\n";
  }
  // Written only when the count differs from the list: two names and a count of 3 give ".args a b"
  // and then ".args 3".
  if (code.arg_count != code.args.size()) out += ".args " + std::to_string(code.arg_count) + "\n";
  if (!code.locals.empty()) {
    out += ".locals";
    for (const std::string& l : code.locals) out += " " + l;
    out += "\n";
  }
  if (code.flags) out += ".flags " + std::to_string(code.flags) + "\n";
  if (code.constructor) out += ".constructor\n";
  DisasmNames names;
  // References store word indexes while lookups come as byte offsets, so word 3 answers for 12.
  // The lambdas hold code by reference and are used only during this call.
  names.var = [&](uint32_t at) -> std::optional<std::string> {
    for (const VarRef& r : code.vars)
      if (r.word * 4 == at) return r.name;
    return std::nullopt;
  };
  names.func = [&](uint32_t at) -> std::optional<std::string> {
    for (const FuncRef& r : code.funcs)
      if (r.word * 4 == at) return r.name;
    return std::nullopt;
  };
  // The match is by position; the string index from the operand is ignored.
  names.string = [&](uint32_t at, uint32_t) -> std::optional<std::string> {
    for (const StringRef& r : code.strings)
      if (r.word * 4 == at) return r.text;
    return std::nullopt;
  };
  return out + disassemble(code.words.data(), code.words.size(), names, code.start);
}

}  // namespace gb
