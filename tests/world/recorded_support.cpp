// The recording back end of the render tests serves the world's camera and device tests too.
#include "render/recorded_support.cpp"
