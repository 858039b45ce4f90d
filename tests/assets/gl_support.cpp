// The real-GL back end of the render tests serves the text drawing tests too.
#include "render/gl_support.cpp"
