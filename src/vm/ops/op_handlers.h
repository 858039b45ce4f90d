// The operator instructions of the interpreter: arithmetic, bitwise and shifts, the unary
// operators, comparison and conversion. Each handler has the common handler signature and is
// entered in the handler table by its slot; the comparison epsilon lives here too.
#pragma once

#include "vm/code/bytecode.h"
#include "vm/run/exec_context.h"

// Tolerance of the typed comparisons of numbers (set only by math_set_epsilon).
extern double g_MathEpsilon;

// Whether typed relation 'kind' holds for a difference d: within the epsilon e counts as equal.
// Every test is ordered, so a NaN difference holds for no kind.
inline bool DifferenceHolds(uint32_t kind, double d, double e)
{
    switch (kind) {
    case bc::cmp::Lt: return d < -e;
    case bc::cmp::Le: return d <= e;
    case bc::cmp::Eq: return d >= -e && d <= e;
    case bc::cmp::Ne: return d < -e || d > e;
    case bc::cmp::Ge: return d >= -e;
    case bc::cmp::Gt: return d > e;
    default: return false;
    }
}

// The same with the tolerance in force (a loop that runs many tests reads it once: only
// math_set_epsilon changes it).
inline bool DifferenceHolds(uint32_t kind, double d)
{
    return DifferenceHolds(kind, d, g_MathEpsilon);
}

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);   // 7
uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);    // 8
uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);    // 9
uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);    // 10
uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);    // 11
uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);    // 12
uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);    // 13
uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);    // 14
uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);     // 15
uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);    // 16
uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);    // 17
uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);    // 18
uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);    // 19
uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);    // 20
uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);    // 21

// The entries an operator instruction reads and leaves, as its handler takes them: the data
// types of the right (top) and left operands (-1 for none; a type from 7 up occupies nothing),
// and of the entry left in their place (-1 for none); inPlace: the right operand is read and
// changed where it lies (typed neg and not). The stack check of preparation reads these, so that
// it and the handlers agree.
struct OperatorEntries {
    int8_t right;
    int8_t left;
    int8_t result;
    bool inPlace;
};
OperatorEntries Conv_Entries(uint32_t word);      // 7
OperatorEntries Arith_Entries(uint32_t word);     // 8 to 13
OperatorEntries Bitwise_Entries(uint32_t word);   // 14 to 16, 19, 20
OperatorEntries Unary_Entries(uint32_t word);     // 17, 18
OperatorEntries Compare_Entries(uint32_t word);   // 21

// The form preparation chooses for a typed compare (lt to gt), add, sub or mul (mode 0) of two
// entries among double, int32 and variable, or null for any other instruction (see
// op_typed.cpp).
VMHandler Ops_ChooseTyped(uint32_t word);

// conv.i.v, chosen by preparation: the int32 on top becomes a real variable.
uint8_t* DoConvIntToVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);
// conv.v.i, chosen by preparation: a real variable on top becomes its truncated int32; any other
// kind takes the general conversion.
uint8_t* DoConvVariableToInt(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);
