// The data-structure built-in calls of the data tests serve the JSON tests too.
#include "data/ds_support.cpp"
