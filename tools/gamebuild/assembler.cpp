/*
 * Turns assembly text into a Code object in one pass over the lines, followed by a patching step.
 * Each line may define labels and then holds one directive or instruction; directives fill in the
 * Code's properties, and instructions append 32-bit words. Branches and label addresses are
 * written as placeholders and patched once all labels are known. Names of functions, strings and
 * variables are not resolved here: a reference records which word to fill in, and the word is left
 * for the builder to link. The first error throws, with the place and line number in its message.
 */
#include "gamebuild/assembler.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "gamebuild/asm_syntax.h"
#include "gamebuild/builtin_vars.h"
#include "gamebuild/error.h"
#include "gamebuild/lexer.h"
#include "vm/code/bytecode.h"

namespace gb {

namespace {

using syntax::Form;

// The casts matter because the ctype functions are undefined for negative char values, which bytes
// above 127 can be.
bool is_identifier(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Empty parts are kept, so "push..v" gives "push", "" and "v", and the empty one is later refused
// as a type suffix. There is at least one part even for empty input.
std::vector<std::string> split_dots(std::string_view s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    parts.emplace_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Serves a single run: nothing is reset between runs, and the result is moved out at the end. The
// options are held by reference and must outlive the object.
class Assembler {
 public:
  explicit Assembler(const AsmOptions& o) : opt_(o) {}

  Code run(std::string_view text) {
    // Counting starts at the caller's first line, so messages can point into a larger file that
    // contains this code.
    line_ = opt_.first_line;
    size_t pos = 0;
    // The end position itself is allowed, so empty text and text ending in a newline are handled
    // as one last empty line, which produces nothing.
    while (pos <= text.size()) {
      size_t nl = text.find('\n', pos);
      std::string_view line = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
      do_line(line);
      if (nl == std::string_view::npos) break;
      pos = nl + 1;
      line_++;
    }
    // Has to follow the last line, since a branch may name a label defined further down.
    finish();
    return std::move(code_);
  }

 private:
  // A word to be patched when its label is known, with the source line kept so that a missing
  // label is reported where it was used.
  struct Fix {
    uint32_t word;    // index of the branch word
    std::string label;
    int line;
  };

  const AsmOptions& opt_;
  Code code_;
  int line_ = 1;
  std::map<std::string, uint32_t> labels_;  // byte offsets
  std::vector<Fix> fixes_;
  std::vector<Fix> offset_fixes_;   // push.i &label: the label's byte offset
  // The label named by .start and the line it stood on; the offset is looked up in finish().
  std::optional<std::pair<std::string, int>> start_label_;

  // Reports the current line_, which is why finish() sets line_ back to the line of each reference
  // before checking it.
  [[noreturn]] void fail(const std::string& msg) const {
    throw Error(opt_.where + ":" + std::to_string(line_) + ": " + msg);
  }

  // Labels, .line entries and the start are byte offsets, whereas fixes and references hold word
  // indexes; the two differ by a factor of 4.
  uint32_t here() const { return code_.byte_size(); }
  void emit(uint32_t w) { code_.words.push_back(w); }

  // A caller's test for built-in names replaces the standard one entirely; it does not add to it.
  bool builtin(std::string_view name) const {
    return opt_.is_builtin ? opt_.is_builtin(name) : is_builtin_variable(name);
  }

  // An integer written as a number or as a name the caller's resolver knows.
  int64_t integer(const Token& t, int64_t lo, int64_t hi, const char* what) const {
    // Numbers are tried first and the caller's resolver sees only identifiers, so a resolver
    // cannot change the meaning of a literal. Quoted text is never taken as an integer.
    std::optional<int64_t> v;
    if (!t.quoted) {
      v = parse_int(t.text);
      if (!v && opt_.constant && is_identifier(t.text)) v = opt_.constant(t.text);
    }
    if (!v) fail(std::string("expected ") + what + ", found '" + t.text + "'");
    // The check is made in 64 bits, before callers narrow the value, so an oversized number is
    // refused instead of being cut short.
    if (*v < lo || *v > hi) fail(std::string(what) + " " + t.text + " out of range");
    return *v;
  }

  // The range covers both the signed and the unsigned spelling of 16 bits: -1 and 65535 have the
  // same low bits, 0xFFFF.
  int32_t imm16(const Token& t) const { return int32_t(integer(t, -32768, 65535, "an immediate")); }

  void do_line(std::string_view line) {
    size_t first = line.find_first_not_of(" \t");
    // Tested before tokenizing, so a comment may contain text that the lexer would reject, such as
    // a lone quote.
    if (first != std::string_view::npos && line[first] == '#') return;  // a comment line
    std::vector<Token> toks;
    try {
      toks = tokenize(line);
    } catch (const Error& e) {
      // The lexer's error is thrown again through fail() to gain the place and line number.
      fail(e.what());
    }
    size_t i = 0;
    // Labels: "name:" before an instruction or alone on the line.
    while (i < toks.size() && !toks[i].quoted && toks[i].text.size() > 1 && toks[i].text.back() == ':') {
      std::string name = toks[i].text.substr(0, toks[i].text.size() - 1);
      if (!is_identifier(name)) fail("bad label name '" + name + "'");
      // The label takes the offset of the next word to be emitted. Several labels may share one
      // offset, but a name can be defined only once.
      if (!labels_.emplace(name, here()).second) fail("label '" + name + "' defined twice");
      i++;
    }
    // A blank line, or labels alone: they apply to whatever code comes next.
    if (i == toks.size()) return;
    std::vector<Token> rest(toks.begin() + long(i) + 1, toks.end());
    if (toks[i].quoted) fail("expected an instruction, found a string");
    if (toks[i].text[0] == '.')
      directive(toks[i].text, rest);
    else
      instruction(toks[i].text, rest);
  }

  void expect_count(const std::vector<Token>& args, size_t n, const std::string& what) const {
    if (args.size() != n)
      fail(what + " takes " + std::to_string(n) + " operand" + (n == 1 ? "" : "s") + ", found " +
           std::to_string(args.size()));
  }

  void directive(const std::string& name, const std::vector<Token>& args) {
    if (name == ".word") {
      if (args.empty()) fail(".word needs at least one value");
      // Accepts either spelling of 32 bits, so -1 and 4294967295 give the same word.
      for (const Token& t : args) emit(uint32_t(integer(t, INT32_MIN, UINT32_MAX, "a 32-bit value")));
    } else if (name == ".args") {
      // A lone number sets only the count, while anything else is a list of names that adds to
      // those given before. finish() settles the final count from both.
      if (args.size() == 1 && parse_int(args[0].text)) {
        code_.arg_count = uint32_t(integer(args[0], 0, bc::kCodeArgCountMask, "an argument count"));
        return;
      }
      for (const Token& t : args) {
        if (!is_identifier(t.text)) fail("bad argument name '" + t.text + "'");
        if (std::find(code_.args.begin(), code_.args.end(), t.text) != code_.args.end())
          fail("argument '" + t.text + "' named twice");
        code_.args.push_back(t.text);
      }
    } else if (name == ".locals") {
      for (const Token& t : args) {
        if (!is_identifier(t.text)) fail("bad local name '" + t.text + "'");
        // A local can also be declared by its first use, so a .locals line that comes after such a
        // use fails here as a duplicate.
        if (local_slot(t.text) >= 0) fail("local '" + t.text + "' declared twice");
        code_.locals.push_back(t.text);
      }
    } else if (name == ".flags") {
      expect_count(args, 1, ".flags");
      code_.flags = uint32_t(integer(args[0], 0, 7, "code flags"));
    } else if (name == ".start") {
      expect_count(args, 1, ".start");
      // A number is stored at once; anything else is taken as a label, which may still be
      // undefined at this point.
      if (auto v = parse_int(args[0].text))
        code_.start = uint32_t(integer(args[0], 0, UINT32_MAX, "a start offset"));
      else
        start_label_ = {args[0].text, line_};
    } else if (name == ".line") {
      expect_count(args, 1, ".line");
      const uint32_t line = uint32_t(integer(args[0], 1, INT32_MAX, "a line number"));
      if (!code_.lines.empty() && code_.lines.back().first == here()) code_.lines.pop_back();
      code_.lines.emplace_back(here(), line);
    } else if (name == ".constructor") {
      expect_count(args, 0, ".constructor");
      // Only sets a flag; its effect on variable references is applied in finish(), so the
      // directive may stand anywhere in the text.
      code_.constructor = true;
    } else if (name == ".source") {
      expect_count(args, 1, ".source");
      if (!args[0].quoted) fail(".source takes a quoted text");
      code_.source = args[0].text;
    } else {
      fail("unknown directive '" + name + "'");
    }
  }

  // The index in declaration order, or -1 for a name that is not yet declared.
  int local_slot(std::string_view name) const {
    auto it = std::find(code_.locals.begin(), code_.locals.end(), name);
    return it == code_.locals.end() ? -1 : int(it - code_.locals.begin());
  }

  void instruction(const std::string& mnemonic, const std::vector<Token>& args) {
    std::vector<std::string> parts = split_dots(mnemonic);
    std::string base = parts[0];
    size_t first_type = 1;
    // Three parts are needed to select the special push opcodes. "push.i.v" is the mnemonic
    // "push.i" with type v, while "push.i" alone is the general push with type i, followed by a
    // full 32-bit operand.
    if (base == "push" && parts.size() == 3 &&
        (parts[1] == "i" || parts[1] == "l" || parts[1] == "g" || parts[1] == "b")) {
      base = "push." + parts[1];
      first_type = 2;
    }
    // Cannot wrap around: there is at least one part, and first_type is 2 only when there are
    // three.
    if (parts.size() - first_type > 2) fail("too many type suffixes in '" + mnemonic + "'");
    // A suffix that is not written counts as type 0.
    uint32_t types[2] = {0, 0};
    for (size_t k = first_type; k < parts.size(); k++) {
      auto t = syntax::type_from_suffix(parts[k]);
      if (!t) fail("unknown type suffix '." + parts[k] + "' in '" + mnemonic + "'");
      types[k - first_type] = *t;
    }
    uint32_t t1 = types[0], t2 = types[1];

    const syntax::OpSyntax* op = nullptr;
    size_t n;
    const syntax::OpSyntax* all = syntax::all_opcodes(&n);
    for (size_t k = 0; k < n; k++) {
      if (base != all[k].name) continue;
      // "call" names two opcodes: by function index (.i) or through a value (.v).
      if (all[k].form == Form::Call &&
          t1 != (all[k].opcode == bc::op::Call ? bc::type::Int : bc::type::Variable))
        continue;
      op = &all[k];
      break;
    }
    if (!op) {
      // Reached for "call" without a suffix or with a wrong one, where "unknown mnemonic" would
      // mislead.
      if (base == "call") fail("call takes the type .i (by function) or .v (through a value)");
      fail("unknown mnemonic '" + base + "'");
    }
    assemble_op(*op, t1, t2, args);
  }

  // Encodes one instruction by its operand form. Opcode and types share the first word with a
  // 16-bit immediate or a branch offset; larger operands follow in words of their own.
  void assemble_op(const syntax::OpSyntax& op, uint32_t t1, uint32_t t2, const std::vector<Token>& args) {
    const uint8_t opc = op.opcode;
    switch (op.form) {
      case Form::Plain: {
        if (args.size() > 1) fail(std::string(op.name) + " takes at most one immediate");
        uint32_t w = bc::make_word(opc, t1, t2, args.empty() ? 0 : imm16(args[0]));
        // Some words announce an operand that follows them. This form has no way to write one, and
        // emitting the word alone would make the next instruction be read as its operand.
        if (bc::operand_size(w)) fail(std::string(op.name) + " with this type would need an operand; use .word");
        emit(w);
        return;
      }
      case Form::Set: {
        expect_count(args, 1, "set");
        // Names are tried before numbers. The kind goes into the second byte of the immediate, so
        // "eq", kind 3, is stored as 0x300.
        std::optional<uint32_t> kind = syntax::compare_from_name(args[0].text);
        if (!kind) kind = uint32_t(integer(args[0], 0, 15, "a comparison kind"));
        emit(bc::make_word(opc, t1, t2, int32_t(*kind << 8)));
        return;
      }
      case Form::PushImm:
        expect_count(args, 1, op.name);
        emit(bc::make_word(opc, t1, t2, imm16(args[0])));
        return;
      case Form::Push:
        push_constant(opc, t1, t2, args);
        return;
      case Form::PushVar:
        if (t1 != bc::type::Variable) fail(std::string(op.name) + " takes the type .v");
        variable_access(opc, t1, t2, args);
        return;
      case Form::Pop:
        // The first type picks the meaning of the operand, so it must be tested before the
        // arguments are read as a variable reference.
        if (t1 == bc::type::Empty) {  // the swap form: no reference, only the immediate
          expect_count(args, 1, "pop.e");
          emit(bc::make_word(opc, t1, t2, imm16(args[0])));
        } else if (t1 == bc::type::Int || t1 == bc::type::Variable) {
          variable_access(opc, t1, t2, args);
        } else {
          fail("pop takes the first type .i, .v or .e");
        }
        return;
      case Form::SelOnly:
        expect_count(args, 1, op.name);
        emit(bc::make_word(opc, t1, t2, selector_imm(args[0])));
        return;
      case Form::Call:
        if (opc == bc::op::CallV) {
          expect_count(args, 1, "call.v");
          emit(bc::make_word(opc, t1, t2, int32_t(integer(args[0], 0, 65535, "an argument count"))));
          return;
        }
        expect_count(args, 2, "call.i");
        // The argument count sits in the immediate, and the function takes the word after it.
        emit(bc::make_word(opc, t1, t2, int32_t(integer(args[1], 0, 65535, "an argument count"))));
        // "#N" gives the index directly and records no reference, so the builder has nothing to
        // link. Quoting the text makes it a name instead.
        if (args[0].text.size() > 1 && args[0].text[0] == '#' && !args[0].quoted) {
          emit(uint32_t(integer(Token{args[0].text.substr(1)}, INT32_MIN, UINT32_MAX, "a function index")));
        } else {
          // A quoted name may hold any characters ("@@NewObject@@"); a bare one is an identifier.
          if (args[0].text.empty() || (!args[0].quoted && !is_identifier(args[0].text)))
            fail("bad function name '" + args[0].text + "'");
          // The reference must be recorded before the placeholder is emitted, so that words.size()
          // is the placeholder's own index.
          code_.funcs.push_back(FuncRef{uint32_t(code_.words.size()), args[0].text});
          emit(0);
        }
        return;
      case Form::Branch:
        branch(opc, t1, t2, args);
        return;
    }
  }

  void push_constant(uint8_t opc, uint32_t t1, uint32_t t2, const std::vector<Token>& args) {
    namespace ty = bc::type;
    if (t1 == ty::Variable) {
      variable_access(opc, t1, t2, args);
      return;
    }
    if (t1 == ty::Empty) {
      expect_count(args, 1, "push.e");
      emit(bc::make_word(opc, t1, t2, imm16(args[0])));
      return;
    }
    const uint32_t word = bc::make_word(opc, t1, t2, 0);
    // Types without an operand are complete in this one word, so a written value would have
    // nowhere to go.
    if (bc::operand_size(word) == 0) {
      expect_count(args, 0, "push of this type");
      emit(word);
      return;
    }
    expect_count(args, 1, "push");
    const Token& a = args[0];
    // The instruction goes out before its operand is parsed, so from here on words.size() is the
    // index of the operand word.
    emit(word);
    switch (t1) {
      case ty::Double: {
        auto v = a.quoted ? std::nullopt : parse_real(a.text);
        if (!v) fail("expected a real number, found '" + a.text + "'");
        uint64_t bits;
        // Copies the bit pattern, low word first: 1.0 is 0x3FF0000000000000 and gives the words 0
        // and 0x3FF00000.
        std::memcpy(&bits, &*v, 8);
        emit(uint32_t(bits));
        emit(uint32_t(bits >> 32));
        return;
      }
      case ty::Float: {
        auto v = a.quoted ? std::nullopt : parse_real(a.text);
        if (!v) fail("expected a real number, found '" + a.text + "'");
        // The number is parsed as a double and rounded to single precision here; 1.5 becomes the
        // word 0x3FC00000.
        float f = float(*v);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        emit(bits);
        return;
      }
      case ty::Long: {
        int64_t v = integer(a, INT64_MIN, INT64_MAX, "a 64-bit integer");
        // Low word first, as for doubles: 5000000000 is 0x12A05F200 and gives 0x2A05F200, then 1.
        emit(uint32_t(uint64_t(v)));
        emit(uint32_t(uint64_t(v) >> 32));
        return;
      }
      case ty::Bool:
        if (a.text == "true" && !a.quoted) { emit(1); return; }
        if (a.text == "false" && !a.quoted) { emit(0); return; }
        emit(uint32_t(integer(a, INT32_MIN, UINT32_MAX, "a boolean")));
        return;
      case ty::String:
        // An unquoted "#N" is a raw string index, while the quoted text "#5" remains an ordinary
        // string.
        if (!a.quoted && a.text.size() > 1 && a.text[0] == '#') {
          emit(uint32_t(integer(Token{a.text.substr(1)}, 0, UINT32_MAX, "a string index")));
          return;
        }
        if (!a.quoted) fail("push.s takes a quoted string");
        // The word emitted next is a placeholder, and this entry tells the builder which word and
        // which text belong together.
        code_.strings.push_back(StringRef{uint32_t(code_.words.size()), a.text});
        emit(0);
        return;
      default:  // int32 and the debugger's string index
        if (!a.quoted && a.text.size() > 1 && a.text[0] == '&') {
          // The byte offset of a label (a try block's catch or finally address).
          if (!is_identifier(a.text.substr(1))) fail("bad label name '" + a.text.substr(1) + "'");
          // Unlike a branch, this operand becomes an absolute byte offset, so it needs a list of
          // its own.
          offset_fixes_.push_back(Fix{uint32_t(code_.words.size()), a.text.substr(1), line_});
          emit(0);
          return;
        }
        emit(uint32_t(integer(a, INT32_MIN, UINT32_MAX, "a 32-bit integer")));
        return;
    }
  }

  // A selector written as a name ("self"), a number, an instance id or an object name.
  int32_t selector_imm(const Token& t) const {
    if (auto s = syntax::selector_from_name(t.text)) return *s;
    return int32_t(integer(t, -32768, 32767, "a selector"));
  }

  // VARREF: SELECTOR.NAME with an optional "[]" (index on the stack) and an optional trailing
  // "noconfig" token. SELECTOR is a selector name, a number, an instance id, an object name,
  // "stack" (selector popped from the stack) or "arg" (a named script argument).
  // NAME is a variable name or "#N" for a raw, unlinked id.
  void variable_access(uint8_t opc, uint32_t t1, uint32_t t2, const std::vector<Token>& args) {
    if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1].text != "noconfig"))
      fail("expected a variable reference SELECTOR.NAME [noconfig]");
    std::string text = args[0].text;
    uint32_t operand = 0;
    if (args.size() == 2) operand |= bc::kVarNoConfigBit;
    // The flag marks the absence of an index, so it is set when "[]" is missing. The brackets are
    // removed here to leave a plain name.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "[]") == 0)
      text.resize(text.size() - 2);
    else
      operand |= bc::kVarNoIndexBit;
    size_t dot = text.find('.', text[0] == '-' ? 1 : 0);
    // Also refuses an empty side, as in ".x" or "self.". Only the first dot splits the text, so
    // "global.a.b" yields the name "a.b", which fails later as an identifier.
    if (args[0].quoted || dot == std::string::npos || dot == 0 || dot + 1 == text.size())
      fail("expected a variable reference SELECTOR.NAME, found '" + args[0].text + "'");
    std::string sel_text = text.substr(0, dot), name = text.substr(dot + 1);

    int32_t imm = 0;
    bool named_arg = false;
    // Leaves both the immediate and its flag unset; without the flag, the immediate is not a
    // selector.
    if (sel_text == "stack") {
      // the selector is popped from the stack
    } else if (sel_text == "arg") {
      named_arg = true;
      imm = bc::sel::Argument;
      operand |= bc::kVarSelectorImmBit;
    } else {
      operand |= bc::kVarSelectorImmBit;
      if (auto s = syntax::selector_from_name(sel_text)) {
        imm = *s;
      } else {
        // Read with the full 32-bit range because instance ids start above what an immediate can
        // hold; the narrower limits are applied below.
        int64_t v = integer(Token{sel_text}, INT32_MIN, INT32_MAX, "a selector");
        if (v >= bc::sel::kInstanceIdBase) {
          // Ids are stored relative to the base, so kInstanceIdBase + 5 becomes immediate 5. The
          // flag is what tells it apart from object 5.
          operand |= bc::kVarInstanceIdBit;
          v -= bc::sel::kInstanceIdBase;
          if (v > 32767) fail("instance id " + sel_text + " is too large for an immediate selector");
        } else if (v < -32768 || v > 32767) {
          fail("selector " + sel_text + " out of range");
        }
        imm = int32_t(v);
      }
    }

    emit(bc::make_word(opc, t1, t2, imm));
    // The index of the operand word, taken after the instruction was emitted. The instruction is
    // thus at word - 1, which link_constructor_stores() relies on.
    const uint32_t word = uint32_t(code_.words.size());
    if (named_arg) {
      // The position in the list is the final id, so no reference is recorded. After ".args a b",
      // arg.b has id 1; the directive must come before the use.
      auto it = std::find(code_.args.begin(), code_.args.end(), name);
      if (it == code_.args.end()) fail("'" + name + "' is not an argument declared with .args");
      emit(operand | uint32_t(it - code_.args.begin()));
      return;
    }
    // A raw id skips the scope rules as well as linking, and it declares no local.
    if (name[0] == '#') {
      emit(operand | uint32_t(integer(Token{name.substr(1)}, 0, bc::kVarIdMask, "a variable id")));
      return;
    }
    if (!is_identifier(name)) fail("bad variable name '" + name + "'");
    code_.vars.push_back(VarRef{word, name, scope_of(opc, operand, imm, name)});
    emit(operand);
  }

  // How the builder links a name. A built-in variable's name is looked up by name (and so
  // reaches the built-in) only where the reference names an instance: self, other, an object,
  // an instance id, builtin. Through a value (-9) or along the global scope chain (-11) it is a
  // property like any other, and global.NAME and push.g are globals whatever the name.
  VarScope scope_of(uint8_t opc, uint32_t operand, int32_t imm, const std::string& name) {
    // An instance id also sits in the immediate, so it must be excluded before the value is
    // compared with the special selectors.
    const bool sel_imm = (operand & bc::kVarSelectorImmBit) && !(operand & bc::kVarInstanceIdBit);
    const bool local_sel = sel_imm && imm == bc::sel::Local;
    const bool maybe_local = sel_imm && (imm == bc::sel::LocalOrSelf || imm == bc::sel::LocalChain);
    // The first test that fits decides. PushL and the local selector always mean a local, and
    // declare it if needed; the two mixed selectors do so only for a name already declared, so
    // .locals must come before such a use.
    if (opc == bc::op::PushL || local_sel || (maybe_local && local_slot(name) >= 0)) {
      if (local_slot(name) < 0) code_.locals.push_back(name);
      return VarScope::Local;
    }
    if (opc == bc::op::PushB) {
      // This opcode reaches nothing but built-ins, so another name is an error, not an instance
      // variable.
      if (!builtin(name)) fail("'" + name + "' is not a built-in variable");
      return VarScope::Builtin;
    }
    if (opc == bc::op::PushG || (sel_imm && imm == bc::sel::Global)) return VarScope::Global;
    if (sel_imm && (imm == bc::sel::Property || imm == bc::sel::Scoped)) return VarScope::Instance;
    // What remains, a selector from the stack included, is decided by the name alone.
    return builtin(name) ? VarScope::Builtin : VarScope::Instance;
  }

  // A constructor's self stores of built-in names make the new object's own fields.
  void link_constructor_stores() {
    for (VarRef& r : code_.vars) {
      // Reads the selector and opcode back from the emitted words, since a VarRef keeps only the
      // operand's index, name and scope.
      const uint32_t w = code_.words[r.word - 1], operand = code_.words[r.word];
      const bool self_sel = (operand & bc::kVarSelectorImmBit) && !(operand & bc::kVarInstanceIdBit) &&
                            bc::imm16(w) == bc::sel::Self;
      // Only stores change. A push of the same name through self still reaches the built-in.
      if (r.scope == VarScope::Builtin && bc::opcode(w) == bc::op::Pop && self_sel) r.scope = VarScope::Instance;
    }
  }

  void branch(uint8_t opc, uint32_t t1, uint32_t t2, const std::vector<Token>& args) {
    if (t1 || t2) fail("branches take no type suffix");
    size_t i = 0;
    bool object_form = false;
    // Checked before labels, so a label called "break" cannot be the target of popenv.
    if (opc == bc::op::PopEnv && args.size() == 1 && args[0].text == "break") {
      emit(bc::make_word(opc, 0, 0xF, 0));  // type byte 0xF0: leave the with-block at once
      return;
    }
    if (opc == bc::op::PushEnv && args.size() == 2 && args[0].text == "object") {
      object_form = true;
      i = 1;
    }
    if (args.size() != i + 1) fail("expected a branch target (a label or @WORDS)");
    const std::string& target = args[i].text;
    // "@N" is a ready offset counted in words, in the same unit that finish() computes for labels,
    // and it needs no patching.
    if (!target.empty() && target[0] == '@') {
      int64_t off = integer(Token{target.substr(1)}, bc::kBranchMin, bc::kBranchMax, "a branch offset");
      emit(bc::make_branch(opc, int32_t(off), object_form));
      return;
    }
    if (!is_identifier(target)) fail("bad branch target '" + target + "'");
    fixes_.push_back(Fix{uint32_t(code_.words.size()), target, line_});
    // The offset must be 0 here because finish() puts the real one in with OR.
    emit(bc::make_branch(opc, 0, object_form));
  }

  // Fills in everything that had to wait for the whole text. No words are added, so offsets and
  // indexes taken earlier stay valid.
  void finish() {
    for (const Fix& f : fixes_) {
      auto it = labels_.find(f.label);
      line_ = f.line;
      if (it == labels_.end()) fail("undefined label '" + f.label + "'");
      // Relative to the branch word itself, and signed for backward jumps: a label at byte 8 and a
      // branch in word 5 give (8 - 20) / 4 = -3.
      int64_t off = (int64_t(it->second) - int64_t(f.word) * 4) / 4;
      if (off < bc::kBranchMin || off > bc::kBranchMax) fail("branch to '" + f.label + "' is too far");
      // Keeps the low 23 bits, so -3 is stored as 0x7FFFFD. Without the mask, the sign bits would
      // overwrite the opcode and the object form's mark.
      code_.words[f.word] |= uint32_t(off) & 0x7FFFFFu;
    }
    for (const Fix& f : offset_fixes_) {
      auto it = labels_.find(f.label);
      line_ = f.line;
      if (it == labels_.end()) fail("undefined label '" + f.label + "'");
      code_.words[f.word] = it->second;
    }
    if (start_label_) {
      line_ = start_label_->second;
      auto it = labels_.find(start_label_->first);
      if (it == labels_.end()) fail("undefined label '" + start_label_->first + "'");
      code_.start = it->second;
    }
    // The larger one wins: ".args 3" with two names gives 3, and names alone count themselves.
    code_.arg_count = std::max<uint32_t>(code_.arg_count, uint32_t(code_.args.size()));
    // Needs the full list of references, so it runs after the last line has been read.
    if (code_.constructor) link_constructor_stores();
  }
};

}  // namespace

// Builds a new Assembler for each call, so no labels or locals carry over from one piece of code
// to the next.
Code assemble(std::string_view text, const AsmOptions& options) {
  return Assembler(options).run(text);
}

}  // namespace gb
