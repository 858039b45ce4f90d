// The interpreter's test programs serve the built-in tests that run scripts.
#include "world/vm/script_support.cpp"
#include "world/vm/vm_support.cpp"
