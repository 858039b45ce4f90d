// The object-runtime harness of the world tests serves the JSON corpus test too.
#include "world/objects/js_support.cpp"
