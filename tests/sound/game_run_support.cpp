// The game runs of the world tests serve the sound tests too.
#include "world/game_run_support.cpp"
