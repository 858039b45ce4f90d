// The recording back end of the render tests serves the release-mode test too.
#include "render/recorded_support.cpp"
