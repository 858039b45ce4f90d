// The interpreter's test programs, for the world tests that run code on the world's own tables.
#include "vm/vm_support.cpp"
