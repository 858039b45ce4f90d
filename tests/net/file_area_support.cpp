// The scratch save area of the platform tests serves the downloads to files too.
#include "platform/file_area_support.cpp"
