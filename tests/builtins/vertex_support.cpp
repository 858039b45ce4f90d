// The vertex built-in calls of the render tests serve the release-mode test too.
#include "render/vertex_support.cpp"
