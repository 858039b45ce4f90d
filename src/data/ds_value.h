// Values inside data structures: the one comparison every structure uses (with the
// process-wide tolerance for reals), the copy and release of cells, and the marks that turn a
// number held in a list or map into a reference to a nested map or list.
#pragma once

#include <cstdint>

#include "script/value.h"

// Marks of the kind word of a value held in a ds_list or as a ds_map value.
constexpr uint32_t NestedMapMark = 0x80000000u;
constexpr uint32_t NestedListMark = 0x40000000u;
constexpr uint32_t NestedMarks = NestedMapMark | NestedListMark;

// The tolerance within which two reals in a structure are equal; 1e-08 at start.
extern double DsPrecision;
// Stores the absolute value of the argument (the back end of ds_set_precision).
void Ds_SetPrecision(double precision);

// -1, 0 or 1; every pair of kinds has one rule (reals below strings, numbers of every kind
// compared by value, the tolerance only for real and bool pairs and single-precision
// real/int32 pairs, two arrays or two other objects equal only when they are one). A value
// naming an instance goes by its id (Ds_InstanceOrder), whatever became of the instance: equal
// to another with the id, and never equal to a number, sorting just after the number of its id.
int CompareValues(const ScriptValue* a, const ScriptValue* b, double precision);
// The order of a pair of which one value names an instance and the other names one too or is a
// number: -1, 0 or 1 as the id against the other id or the number (the tolerance for a real or
// a bool), as an ordinary game orders ids. An instance and a number of order 0 are still not
// equal. False for any other pair.
bool Ds_InstanceOrder(const ScriptValue* a, const ScriptValue* b, double precision, int* order);
inline bool Ds_Equal(const ScriptValue* stored, const ScriptValue* searched)
{
    return CompareValues(stored, searched, DsPrecision) == 0;
}

// Copy into a cell: its old content released first, the whole kind word (marks included) and
// the flags copied. Safe when source and destination are one cell.
inline void Ds_CopyInto(ScriptValue& cell, const ScriptValue& value) { AssignCopy(cell, value); }
// Release of a cell: it becomes undefined.
inline void Ds_Release(ScriptValue& cell) { ReleaseValue(cell); }

// A value handed back to a script: a copy with the marks (and the serial that goes with
// them) cleared.
void Ds_CopyOut(ScriptValue* result, const ScriptValue& cell);
// A value handed back as stored: the whole kind word kept.
inline void Ds_CopyOutAsStored(ScriptValue* result, const ScriptValue& cell) { AssignCopy(*result, cell); }

// A marked value records in its flags word the serial of the structure its id named when the
// mark was set, so that a mark never names a later structure that reused the id. Bits 0..3
// of the flags are left alone (bit 3 is dropped by every copy).
inline uint32_t Ds_SerialFlags(uint32_t serial) { return serial << 4; }
inline uint32_t Ds_FlagsSerial(uint32_t flags) { return flags >> 4; }

// Cell arrays: new cells read as the real 0. Moving cells keeps array ownership right. A
// refused block is said (Function_ReportRefusal) and gives null.
ScriptValue* Ds_AllocCells(int64_t count);
// The same for cells the built-in cannot go on without (a structure's text being read): a
// refused block ends the run (Function_EndRefusal), null only where that returns.
ScriptValue* Ds_AllocCellsOrEnd(int64_t count);
// Makes *cells a block of newCount cells that holds the first `keep` cells of the old block
// (moved, not copied; the caller has released any others), the old block freed. False, with
// *cells untouched, when the block cannot be had. newCount 0 frees the block.
bool Ds_ResizeCells(ScriptValue** cells, int64_t keep, int64_t newCount);
// Raw exchange of two cells (no reference counting).
void Ds_SwapCells(ScriptValue& a, ScriptValue& b);
// Bitwise move of a cell from one place to another, the source left as it was bytes-wise
// (the caller forgets it).
void Ds_MoveCell(ScriptValue& to, const ScriptValue& from);
