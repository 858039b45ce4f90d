// The real-GL back end of the render tests serves the world's game texture tests too.
#include "render/gl_support.cpp"
