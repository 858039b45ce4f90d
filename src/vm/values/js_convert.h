// The JavaScript-style conversions and comparisons the interpreter's operators use: values to
// primitives, numbers, 32-bit integers, texts and truth values, the relational and equality
// comparisons, and the plain property lookup of the 'in' operator.
//
// Every operation that can run script code returns a status: 0 done, 1 the value cannot be
// converted (the caller throws a TypeError with its own text), 2 a script exception is
// pending (the caller stops and passes 2 on). Results are values the caller initialised;
// nothing in them is released before writing. Numbers of kinds real, int32 and int64 all
// count as numbers.
#pragma once

#include <cstdint>

#include "script/value.h"

class QNObjectBase;

constexpr int JS_DONE = 0;
constexpr int JS_FAILED = 1;
constexpr int JS_PENDING = 2;

// Preferred type of F_JS_ToPrimitive, as a value kind: 0, 7 or 10 a number, 1 a string;
// anything else no hint.
constexpr int JS_HINT_NUMBER = 0;
constexpr int JS_HINT_STRING = 1;
constexpr int JS_HINT_NONE = -1;

// The bit pattern of the NaN that negation and the remainder write.
constexpr uint64_t JS_NAN_BITS = 0x7FFFFFFFFFFFFFFFull;
double JS_NaN();

bool JS_IsNumberKind(uint32_t kind);
// The text of a string value; a null holder or text reads as the empty text.
inline const char* JS_TextOf(const ScriptValue* value)
{
    return value->str && value->str->text ? value->str->text : "";
}
// The double of a real, int32 or int64 value.
double JS_NumberOf(const ScriptValue* value);

int F_JS_ToPrimitive(ScriptValue* result, const ScriptValue* value, int hint);
// An object's default value: valueOf then toString for a number hint, the other way round
// for a string hint.
int JS_Object_DefaultValue(QNObjectBase* object, ScriptValue* result, int hint);
bool JS_ToBoolean(const ScriptValue* value);
// The result is a real. Kinds that have no number form leave the result untouched.
int F_JS_ToNumber(ScriptValue* result, const ScriptValue* value);
// The result is a real holding a signed (or unsigned) 32-bit integer.
int F_JS_ToInt32(ScriptValue* result, const ScriptValue* value);
int F_JS_ToUint32(ScriptValue* result, const ScriptValue* value);
// The result is a string value.
int F_JS_ToString(ScriptValue* result, const ScriptValue* value);
// False for primitives and unset, true for function objects.
bool JS_IsCallable(const ScriptValue* value);

// The property along the prototype chain as stored (no accessor runs); out is unset when no
// object on the chain has it. out receives the cell's 16 bytes without a reference.
void JS_GetProperty(QNObjectBase* object, ScriptValue* out, const char* name);
// The same lookup, answering which object along the chain has the name (null when none does).
QNObjectBase* JS_FindProperty(QNObjectBase* object, ScriptValue* out, const char* name);

// x < y: the result becomes the real 1.0 or 0.0, or undefined when either side is NaN.
// leftFirst: x is converted to a primitive before y.
int JS_RelationalCompare(ScriptValue* result, const ScriptValue* x, const ScriptValue* y,
                         bool leftFirst);
// x == y: writes only the payload of the result, the double 1.0 or 0.0.
int JS_Equals(ScriptValue* result, const ScriptValue* x, const ScriptValue* y);
// x === y, bool counting as a number.
bool JS_StrictEquals(const ScriptValue* x, const ScriptValue* y);
