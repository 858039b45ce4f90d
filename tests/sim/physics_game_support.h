// Physics games for the tests: a description put together from objects whose events are
// written in the one-call-per-line event language, made into a game file and played by the
// real runner; and the values a run printed after each label.
#pragma once

#include <string>
#include <vector>

#include "world/game_run_support.h"

// "  event TYPE\n" with the lines' code and "  end\n".
std::string PhysicsEvent(const std::string& type, const std::string& lines);
// Plays the description (a header of "name ..." is added) and gives the run; an options text
// goes into an options.ini beside the game file (in a directory of its own).
GameRun PlayPhysicsGame(const std::string& name, const std::string& description,
                        const std::vector<std::string>& args = {"-noerrors"}, const std::string& options = "");
// Every value printed after a "label,0" line, in order (error reports in between passed over).
std::vector<std::string> Values(const GameRun& run, const std::string& label);
std::vector<double> Numbers(const GameRun& run, const std::string& label);
