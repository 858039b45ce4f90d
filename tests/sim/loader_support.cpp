// The loader fixture of the world tests serves the PATH chunk tests too.
#include "world/loader_support.cpp"
