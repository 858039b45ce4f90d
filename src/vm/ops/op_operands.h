// The operand model the operator families share. Typed operators read their stack entries into
// Operands with a class each (the data type of the entry, or what a variable holds), choose a
// result entry from the raw data types of the pair, and write an OpResult into it. The
// JavaScript-style paths read entries as script values instead and push a variable.
#pragma once

#include <cstdint>

#include "script/value.h"
#include "vm/code/bytecode.h"
#include "vm/ops/op_handlers.h"
#include "vm/run/stack.h"

struct VMExecContext;

// Operand classes: the data type codes, so a raw entry's class is its type; a variable takes
// the class of what it holds. 7 to 15 are codes no operator takes.
enum OperandClass : uint8_t {
    CLASS_REAL = bc::type::Double,
    CLASS_FLOAT = bc::type::Float,
    CLASS_INT32 = bc::type::Int,
    CLASS_INT64 = bc::type::Long,
    CLASS_BOOL = bc::type::Bool,
    CLASS_VARIABLE = bc::type::Variable,   // a variable whose contents no operator takes
    CLASS_STRING = bc::type::String,
    CLASS_UNDEFINED = 16,                  // comparison only
    CLASS_NONE = 0xFF,                     // an OpResult without a value
};

// A pair of classes, left then right, as one switch key.
constexpr uint32_t Pair(uint32_t left, uint32_t right) { return left << 8 | right; }

// How a numeric class pair computes: in double when either side is a real, in 32 bits when
// both are int32, in 64 bits (an int32 sign-extended) otherwise.
enum NumericMath : uint8_t { MATH_NONE, MATH_REAL, MATH_INT32, MATH_INT64 };
inline NumericMath NumericPairMath(uint32_t left, uint32_t right)
{
    switch (Pair(left, right)) {
    case Pair(CLASS_REAL, CLASS_REAL):
    case Pair(CLASS_REAL, CLASS_INT32):
    case Pair(CLASS_REAL, CLASS_INT64):
    case Pair(CLASS_INT32, CLASS_REAL):
    case Pair(CLASS_INT64, CLASS_REAL): return MATH_REAL;
    case Pair(CLASS_INT32, CLASS_INT32): return MATH_INT32;
    case Pair(CLASS_INT32, CLASS_INT64):
    case Pair(CLASS_INT64, CLASS_INT32):
    case Pair(CLASS_INT64, CLASS_INT64): return MATH_INT64;
    default: return MATH_NONE;
    }
}

struct Operand {
    uint8_t cls;
    uint8_t type;          // data type of the entry
    union {
        double d;
        int32_t i;         // int32 and bool
        int64_t l;
    };
    RefCountedString* str; // a string operand's holder (null for a null holder)
    ScriptValue held;      // a variable entry's value, owned until ReleaseOperand
    bool pointer;          // a variable of kind array, ptr or object (comparison)
};

struct OpResult {
    uint8_t cls = CLASS_NONE;   // CLASS_REAL, CLASS_INT32, CLASS_INT64, CLASS_BOOL or CLASS_STRING
    union {
        double d;
        int32_t i;
        int64_t l;
    };
    RefCountedString* str = nullptr;   // a string result's new holder

    OpResult() : l(0) {}
    static OpResult Real(double v) { OpResult r; r.cls = CLASS_REAL; r.d = v; return r; }
    static OpResult Int32(int32_t v) { OpResult r; r.cls = CLASS_INT32; r.l = 0; r.i = v; return r; }
    static OpResult Int64(int64_t v) { OpResult r; r.cls = CLASS_INT64; r.l = v; return r; }
    static OpResult Bool(bool v) { OpResult r; r.cls = CLASS_BOOL; r.l = 0; r.i = v ? 1 : 0; return r; }
    static OpResult String(RefCountedString* s) { OpResult r; r.cls = CLASS_STRING; r.str = s; return r; }
};

// Bytes an entry of each data type occupies in the operator instructions: the codes 7 to 15
// occupy nothing there.
constexpr uint32_t kOperandWidth[16] = {8, 4, 4, 8, 4, 16, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The execution-error texts of one typed operator. Index 0 is the right operand (the top
// entry, or the only one), index 1 the left one. A null string text means strings take part.
struct OperatorTexts {
    const char* array[2];
    const char* pointer[2];
    const char* undefinedValue[2];
    const char* malformed[2];
    const char* stringEntry[2];
    const char* stringVariable[2];
    const char* executionError;
};
constexpr int kRight = 0;
constexpr int kLeft = 1;

// The operands most arithmetic and comparison meet: a double entry, an int32 entry or a
// variable holding a real. They need no classing, reporting or releasing, so the typed
// operators take them on a short path that gives the same entries as the general one.
struct PlainNumber {
    double d;
    uint32_t width;   // bytes of the entry
    uint32_t flags;   // a variable's flags word, else 0
    bool real;        // a double or a real variable: a pair with one computes in double
};
inline bool ReadPlainNumber(const uint8_t* at, uint32_t type, PlainNumber* n)
{
    n->flags = 0;
    switch (type) {
    case bc::type::Double: n->d = Stack_ReadDouble(at); n->width = 8; n->real = true; return true;
    case bc::type::Int: n->d = Stack_ReadInt(at); n->width = 4; n->real = false; return true;
    case bc::type::Variable: {
        ScriptValue v;
        Stack_LoadValue(v, at);
        if (v.kind != VALUE_REAL)   // the whole kind word, as the general path compares it
            return false;
        n->d = v.real;
        n->width = 16;
        n->flags = v.flags;
        n->real = true;
        return true;
    }
    default: return false;
    }
}

// Reads the entry of data type 'type' at 'at' into op and classes it for the arithmetic,
// bitwise and unary operators, reporting a rejected operand with the texts of 'side'. Returns
// the address just past the entry. The operand owns what the entry held.
uint8_t* ReadOperand(uint8_t* at, uint32_t type, int side, const OperatorTexts& texts,
                     VMExecContext* ctx, Operand* op);
// The class of a variable's contents for those operators (CLASS_REAL, CLASS_INT32,
// CLASS_INT64, CLASS_STRING, or CLASS_VARIABLE after reporting a kind they reject).
uint8_t ClassifyVariable(const ScriptValue& v, int side, const OperatorTexts& texts, VMExecContext* ctx);
// Reads an entry without classing it: a raw entry gets its type as class, a variable
// CLASS_VARIABLE with its value held.
uint8_t* LoadOperand(uint8_t* at, uint32_t type, Operand* op);
// Releases what the operand still owns (its string holder, its variable's value).
void ReleaseOperand(Operand* op);

// The number of a real, int32, int64 or bool operand as a double / as a 64-bit integer
// (a real truncated toward zero).
double OperandReal(const Operand& op);
int64_t OperandInt64(const Operand& op);

// Writes the result into the result entry of 'width' bytes at 'at' (0: there is none). A
// variable gets the result's kind; its flags word is 'flags'. A result that does not fit the
// entry, and a missing result, leave a neutral entry (undefined, 0) and release any string.
void StoreResult(uint8_t* at, uint32_t width, const OpResult& result, uint32_t flags);

// The flags a variable result keeps: those of a left variable operand, whose place it takes.
inline uint32_t ResultFlags(const Operand& left) { return left.type == bc::type::Variable ? left.held.flags : 0; }

// The common course of a typed binary operator: read the right, then the left operand, place
// the result entry by the width table [left type][right type], compute, store and release.
// compute reports its own problems (the texts' execution error for a pair without operation).
using TypedCompute = OpResult (*)(const Operand& left, const Operand& right, uint32_t word,
                                  VMExecContext* ctx);
uint8_t* RunTypedBinary(uint32_t word, uint8_t* sp, VMExecContext* ctx, const OperatorTexts& texts,
                        const uint8_t (&widths)[7][7], TypedCompute compute);

// Reports the operator's execution error for a pair it has no operation for.
OpResult NoOperation(const OperatorTexts& texts, VMExecContext* ctx);

// Strings of results (a new holder takes over its text: NewStringHolder of script/value.h).
// A new holder with a copy of length bytes of text; null when no memory was left.
RefCountedString* NewStringCopy(const char* text, int64_t length);

// ---- JavaScript-style paths ----

// Reads an entry as a script value (doubles, floats and integers become reals, a bool entry
// a bool, a string entry a string value taking its holder; code 9 undefined and the other
// codes from 7 up no value, both occupying nothing). Returns the address past the entry.
uint8_t* ReadJsOperand(uint8_t* at, uint32_t type, ScriptValue* out);
inline bool JsHasNoValue(const ScriptValue& v) { return v.kind == VALUE_UNSET; }

void JsThrowTypeError(const char* message);
void JsThrowReferenceError(const char* message);

// Stores a 16-byte variable holding v ending at 'end'; returns the new stack pointer.
uint8_t* JsPushValue(uint8_t* end, ScriptValue& v);
uint8_t* JsPushReal(uint8_t* end, double d);
// Stores a 4-byte bool entry ending at 'end'; returns the new stack pointer.
uint8_t* PushBoolEntry(uint8_t* end, bool b);

// The texts of a JavaScript-style binary operator.
struct JsBinaryTexts {
    const char* missingLeft;    // ReferenceError
    const char* missingRight;
    const char* leftFailed;     // TypeError
    const char* rightFailed;
};

// The two operands of a JavaScript-style binary operator, read right first.
struct JsPair {
    ScriptValue left;
    ScriptValue right;
    uint8_t* end;               // just past both entries
};
// Reads both operands. A missing one throws its ReferenceError (the left first): then both are
// released and false returned.
bool JsReadPair(uint32_t word, uint8_t* sp, const JsBinaryTexts& texts, JsPair* pair);
void JsReleasePair(JsPair* pair);

// A binary operator that converts each side with a conversion of the runtime and combines
// the two numbers into a real.
using JsConversion = int (*)(ScriptValue* result, const ScriptValue* value);
using JsCombine = double (*)(double left, double right);
uint8_t* RunJsNumericBinary(uint32_t word, uint8_t* sp, const JsBinaryTexts& texts,
                            JsConversion convertLeft, JsConversion convertRight, JsCombine combine);

// One binary operator: its typed form and its JavaScript-style form (none for rem).
struct BinaryOperator {
    const OperatorTexts& texts;
    const uint8_t (&entries)[7][7];
    TypedCompute compute;
    const JsBinaryTexts* jsTexts;
    JsConversion jsLeft;
    JsConversion jsRight;
    JsCombine jsCombine;
};
// Runs the JavaScript-style form when javaScript is set, else the typed one.
uint8_t* RunBinary(const BinaryOperator& op, bool javaScript, uint32_t word, uint8_t* sp, VMExecContext* ctx);
// The entries RunBinary reads and leaves for the same arguments.
OperatorEntries BinaryEntries(const BinaryOperator& op, bool javaScript, uint32_t word);
