// The bytecode assembler: readable text -> one code entry (words plus the references the
// builder links). The text format is documented in tools/README.md.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gamebuild/code.h"

namespace gb {

struct AsmOptions {
  // Resolves a name written where a number is expected (object, room or script names and the
  // like); nullopt when the name means nothing.
  std::function<std::optional<int64_t>(std::string_view)> constant;
  // Whether a variable name is a built-in variable; when unset, the runner's built-in list.
  std::function<bool(std::string_view)> is_builtin;
  std::string where = "<asm>";  // file name for messages
  int first_line = 1;           // line number of the text's first line
};

// Throws gb::Error "where:line: message" on the first mistake.
Code assemble(std::string_view text, const AsmOptions& options = {});

}  // namespace gb
