// The game runs of the world tests serve the motion-planning tests too.
#include "world/game_run_support.cpp"
