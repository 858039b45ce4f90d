// The inverse of the assembler: instruction words -> assembly text that assembles back to the
// same words. Words that no instruction form writes are shown as ".word" lines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "gamebuild/code.h"

namespace gb {

struct DisasmNames {
  // Name of the variable or function whose reference is the operand word at this byte offset.
  std::function<std::optional<std::string>(uint32_t)> var;
  std::function<std::optional<std::string>(uint32_t)> func;
  // Text of the string constant pushed by the operand at this byte offset, with this index.
  std::function<std::optional<std::string>(uint32_t, uint32_t)> string;
  bool offsets = false;  // append "; offset" comments
};

std::string disassemble(const uint32_t* words, size_t count, const DisasmNames& names = {},
                        uint32_t start = 0);

// A whole code entry, with its directives (.args, .locals, .flags, .start) and its own names.
std::string disassemble(const Code& code);

}  // namespace gb
