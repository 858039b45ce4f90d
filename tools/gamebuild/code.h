// One assembled code entry: its instruction words plus every reference the builder must link
// (variables and functions through the VARI/FUNC chains, string constants through STRG).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gb {

// How the builder gives a variable name its id.
enum class VarScope {
  Instance,  // an instance slot (shared by every object)
  Global,    // a global slot
  Local,     // a slot of this code entry's locals
  Builtin,   // a built-in variable, resolved by name when the game loads
};

struct VarRef {
  uint32_t word;  // index of the operand word in Code::words
  std::string name;
  VarScope scope;
};

struct FuncRef {
  uint32_t word;  // index of the operand word of a call.i
  std::string name;
};

struct StringRef {
  uint32_t word;  // index of the operand word of a push.s
  std::string text;
};

struct Code {
  std::vector<uint32_t> words;
  std::vector<VarRef> vars;
  std::vector<FuncRef> funcs;
  std::vector<StringRef> strings;
  std::vector<std::string> locals;  // local names; the position is the slot
  std::vector<std::string> args;    // argument names; only their count reaches the file
  uint32_t arg_count = 0;           // at least args.size()
  uint32_t flags = 0;               // code flags 0-7 (bits 13-15 of the entry's argument word)
  uint32_t start = 0;               // byte offset at which execution begins
  // The body of a constructor (`.constructor`): its self stores of built-in names make fields
  // of the new object instead of setting the built-ins.
  bool constructor = false;
  // Debug information (`.source`, `.line`): the source text and, per marked instruction, its
  // byte offset and source line (from 1). Without a `.source` the text is made of numbered lines.
  std::string source;
  std::vector<std::pair<uint32_t, uint32_t>> lines;

  uint32_t byte_size() const { return uint32_t(words.size() * 4); }
};

}  // namespace gb
