// The game runs of the world tests serve the sprite tests too.
#include "world/game_run_support.cpp"
