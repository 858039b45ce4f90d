// The platform tests' throw-away file area, shared with the buffer tests.
#include "platform/file_area_support.cpp"
