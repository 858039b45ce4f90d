// The order of Array.prototype.sort: a quicksort of the middle element (ranges sorted left, then
// right) whose ranges deeper than 4 floor(log2 n) partitions are heapsorted instead.
// The rule to keep: wherever the quicksort stays within that depth it makes the same comparisons
// in the same order as the plain quicksort always has, so ordinary inputs (random keys, sorted,
// reversed, sorted with a few elements out of place) sort exactly as before, comparison function
// calls included.
// The depth limit bounds a sort at n log n comparisons whatever the comparison answers (equal
// keys, few distinct keys, an inconsistent function) and its work stack at a few hundred ranges.
#pragma once

#include <cstdint>

#include "script/value.h"

class CScriptRef;

// Comparison results that end a sort at once.
constexpr int kSortPending = -4;       // an exception is pending
constexpr int kSortUnconverted = -5;   // a value could not be converted to text

// Sorts count cells in place, moving them as whole cells (no reference counting), by the
// default text order (function null) or by calling the function with two arguments. 0 when the
// sort ran to its end; kSortPending or kSortUnconverted from the comparison that ended it, the
// cells then holding some order of the same values.
int ArraySort_Cells(ScriptValue* cells, uint32_t count, CScriptRef* function);
