// The platform tests' throw-away file area serves the file built-in tests too.
#include "platform/file_area_support.cpp"
