// The built-in call fixture and the world tests' game runs, shared with the network tests.
#include "builtins/builtin_call_support.cpp"
#include "world/game_run_support.cpp"
