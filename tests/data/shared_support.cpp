// The platform tests' throw-away file area and the world tests' game runs, shared with the
// buffer tests.
#include "platform/file_area_support.cpp"
#include "world/game_run_support.cpp"
