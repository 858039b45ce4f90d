// Games of layer built-in calls, written as tables: each row calls one built-in with literal
// or global arguments and either stores the result in a global or prints it (after a label
// line) with show_debug_message. The rows become bytecode of a create event, the game is
// built by our builder and played by the real runner.
#pragma once

#include <string>
#include <vector>

#include "world/game_run_support.h"

struct CallRow {
    std::string label;               // printed before the result; "" stores instead
    std::string fn;                  // built-in name, or "=" to print a variable (args[0])
    std::vector<std::string> args;   // numbers, "quoted texts" or global.names
    std::string store;               // global.name the result goes to (label "")
};

// The create-event code of the rows.
std::string CallRowsCode(const std::vector<CallRow>& rows);

// Builds `description` (where the text @ROWS@ is replaced by CallRowsCode(rows)) and plays it.
GameRun PlayRows(const std::string& name, const std::string& description, const std::vector<CallRow>& rows);
