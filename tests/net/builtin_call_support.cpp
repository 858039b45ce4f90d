// The built-in calls of the built-in tests serve the HTTP built-in tests too.
#include "builtins/builtin_call_support.cpp"
