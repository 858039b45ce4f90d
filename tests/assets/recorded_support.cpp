// The recording back end of the render tests serves the sprite drawing tests too.
#include "render/recorded_support.cpp"
