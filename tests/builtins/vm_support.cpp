// The interpreter's test programs serve the built-in tests that run scripts.
#include "vm/script_support.cpp"
#include "vm/vm_support.cpp"
