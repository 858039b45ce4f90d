// The real-GL back end of the render tests serves the frame built-in tests too.
#include "render/gl_support.cpp"
