// The loader fixture of the world tests serves the sprite tests too.
#include "world/loader_support.cpp"
