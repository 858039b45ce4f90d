// Names of the runner's built-in variables. The assembler links these by name (the loader
// resolves them to registry indices) instead of giving them user variable slots.
#pragma once

#include <string_view>

namespace gb {

bool is_builtin_variable(std::string_view name);

}  // namespace gb
