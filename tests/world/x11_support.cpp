// The X display helpers of the platform tests serve these tests too.
#include "platform/x11_support.cpp"
