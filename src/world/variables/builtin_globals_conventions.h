// The conventions every built-in variable's getter and setter follows: the number a written
// value stands for, rounding to the nearest integer with ties to even, the flag and 32-bit
// float forms, the element chosen in a fixed table, and real and text results.
#pragma once

#include <cmath>
#include <cstdint>

#include "script/value.h"

// The value's number: its double when it is a real, else what the older value getter reads
// (element [0][0] of an array, the number a text starts with, 0 for undefined).
double VarNumber(const ScriptValue* value);

// round(x) into an int32: the nearest integer, ties to even; INT32_MIN for NaN and numbers
// outside the int32 range.
int32_t VarRoundInt(double x);

// The setter forms: flag stores round(N(v)) > 0; float stores N(v) as a float; roundf rounds
// N(v) after converting it to a float; nonzero stores roundf != 0.
inline bool VarFlag(const ScriptValue* v) { return std::nearbyint(VarNumber(v)) > 0; }
inline float VarFloat(const ScriptValue* v) { return float(VarNumber(v)); }
inline int32_t VarRoundF(const ScriptValue* v) { return VarRoundInt(double(float(VarNumber(v)))); }
inline bool VarNonzero(const ScriptValue* v) { return VarRoundF(v) != 0; }

// The element of a table of count entries that a packed array index selects: the index itself
// from 0 to count - 1, element 0 for any other index (the no-index value included).
inline int32_t VarElement(int32_t arrayIndex, int32_t count)
{
    return arrayIndex >= 0 && arrayIndex < count ? arrayIndex : 0;
}

inline bool VarReal(ScriptValue* out, double d)
{
    SetReal(*out, d);
    return true;
}
// A string result with a copy of the text (no text: the empty string).
bool VarText(ScriptValue* out, const char* text);
// A string result sharing the holder's text (none: the empty string).
bool VarShared(ScriptValue* out, RefCountedString* holder);
// What a caption-like setter stores: a string value's holder with one more reference, or
// none for any other kind; the holder replaced is released.
void VarTakeHolder(RefCountedString*& field, const ScriptValue* value);
