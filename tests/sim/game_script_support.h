// Event code for the particle games, written one call per line instead of in assembly:
//   name(a, b, ...)            a call whose result is dropped
//   global.x = name(a, ...)    a call whose result is kept
//   global.x = 5               a number
//   show "label" name(a, ...)  prints "label,0" and then the call's result (GameProbes)
//   show "label" self.x        prints "label,0" and then the value
//   say "text"                 prints the text
//   if global.x == 3 ... end   (may nest)
//   inc global.x
// Arguments are numbers, "texts", global.names, self.names (self.name[N]: an array element)
// or obj_ object names; a '#' line is kept as a comment line.
#pragma once

#include <string>

#include "world/game_run_support.h"

std::string GameScript(const std::string& lines);

// Builds the described game into a temporary file and plays it with "-noerrors".
GameRun PlayDescription(const std::string& name, const std::string& description);
