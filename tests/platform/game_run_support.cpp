// The game runs of the world tests serve the platform tests too.
#include "world/game_run_support.cpp"
