// The lines inside an `extension NAME` ... `end` block of a game description:
//   file LIBRARY [init NAME] [final NAME] [kind N]
//   function NAME EXTERNAL ID [stdcall] RESULT ARG...
// A type is `real`, `string` or a number as stored (1 string, anything else real). A function
// belongs to the last file written before it.
#pragma once

#include <vector>

#include "gamebuild/game.h"
#include "gamebuild/lexer.h"

namespace gb {

// Adds one line's file or function to the package; throws gb::Error with the reason.
void parse_extension_line(ExtensionPackage& package, const std::vector<Token>& tokens);

}  // namespace gb
