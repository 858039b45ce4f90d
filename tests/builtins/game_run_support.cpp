// The game runs of the world tests serve the built-in tests too.
#include "world/game_run_support.cpp"
