// The bitwise instructions and, or and xor (also the logical operators of two bool entries) and
// the shifts shl and shr, typed and JavaScript-style. Reals take part truncated to 64-bit
// integers; bit 15 of a shr makes the shift unsigned.
#include <cstdint>

#include "vm/values/js_convert.h"
#include "vm/calls/arg_getters.h"
#include "vm/ops/op_handlers.h"
#include "vm/ops/op_operands.h"

namespace {

// ---- texts ----

const OperatorTexts kAndTexts = {
    {"DoAnd :1: illegal array use", "DoAnd :2: illegal array use"},
    {"DoAnd :1: illegal pointer use", "DoAnd :2: illegal pointer use"},
    {"DoAnd :1: undefined value", "DoAnd :2: undefined value"},
    {"DoAnd :1: Malformed variable", "DoAnd :2: Malformed variable"},
    {"DoAnd :: Execution Engine - Cannot operate on string type",
     "DoAnd :: Execution Engine - Cannot operate on string type"},
    {"DoAnd :1: Execution Engine - Cannot operate on string type",
     "DoAnd :2: Execution Engine - Cannot operate on string type"},
    "DoAnd :: Execution Error",
};
const OperatorTexts kOrTexts = {
    {"DoOr :1: illegal array use", "DoOr :2: illegal array use"},
    {"DoOr :1: illegal pointer use", "DoOr :2: illegal pointer use"},
    {"DoOr :1: undefined value", "DoOr :2: undefined value"},
    {"DoOr :1: Malformed variable", "DoOr :2: Malformed variable"},
    {"DoOr :: Execution Engine - Cannot operate on string type",
     "DoOr :2: Execution Engine - Cannot operate on string type"},
    {"DoOr :1: Execution Engine - Cannot operate on string type",
     "DoOr :2: Execution Engine - Cannot operate on string type"},
    "DoOr :: Execution Error",
};
const OperatorTexts kXorTexts = {
    {"DoXor :1: illegal array use", "DoXor :2: illegal array use"},
    {"DoXor :1: illegal pointer use", "DoXor :2: illegal pointer use"},
    {"DoXor :1: undefined value", "DoXor :2: undefined value"},
    {"DoXor :1: Malformed variable", "DoXor :2: Malformed variable"},
    {"DoXor :1: Execution Engine - Cannot operate on string type",
     "DoXor :2: Execution Engine - Cannot operate on string type"},
    {"DoXor :1: Execution Engine - Cannot operate on string type",
     "DoXor :2: Execution Engine - Cannot operate on string type"},
    "DoXor :: Execution Error",
};
const OperatorTexts kShlTexts = {
    {"DoShl :: illegal array use", "DoShl :2: illegal array use"},
    {"DoShl :: illegal pointer use", "DoShl :2: illegal pointer use"},
    {"DoShl :: undefined value", "DoShl :2: undefined value"},
    {"DoShl :: Malformed variable", "DoShl :2: Malformed variable"},
    {"DoShl :: Execution Engine - Cannot operate on string type",
     "DoShl :2: Execution Engine - Cannot operate on string type"},
    {"DoShl :: Execution Engine - Cannot operate on string type",
     "DoShl :2: Execution Engine - Cannot operate on string type"},
    "DoShl :: Execution Error",
};
const OperatorTexts kShrTexts = {
    {"DoShr :1: illegal array use", "DoShr :2: illegal array use"},
    {"DoShr :1: illegal pointer use", "DoShr :2: illegal pointer use"},
    {"DoShr :1: undefined value", "DoShr :2: undefined value"},
    {"DoShr :1: Malformed variable", "DoShr :2: Malformed variable"},
    {"DoShr :1: Execution Engine - Cannot operate on string type",
     "DoShr :2: Execution Engine - Cannot operate on string type"},
    {"DoShr :1: Execution Engine - Cannot operate on string type",
     "DoShr :2: Execution Engine - Cannot operate on string type"},
    "DoShr :: Execution Error",
};

const JsBinaryTexts kJsAndTexts = {"could not find variable before '&'", "could not find variable after '&'",
                                   "DoAdd - could not convert lhs expr to a number",
                                   "DoAdd - could not convert rhs expr to a number"};
const JsBinaryTexts kJsOrTexts = {"could not find variable before '|'", "could not find variable after '|'",
                                  "DoOr - could not convert lhs expr to a number",
                                  "DoOr - could not convert rhs expr to a number"};
const JsBinaryTexts kJsXorTexts = {"could not find variable before '^'", "could not find variable after '^'",
                                   "DoXor - could not convert lhs expr to a number",
                                   "DoXor - could not convert rhs expr to a number"};
const JsBinaryTexts kJsShlTexts = {"could not find variable before '<<'", "could not find variable after '<<'",
                                   "DoOr - could not convert lhs expr to a number",
                                   "DoOr - could not convert rhs expr to a number"};
const JsBinaryTexts kJsShrUnsignedTexts = {"could not find variable before '>>'",
                                           "could not find variable after '>>'",
                                           "DoOr - could not convert lhs expr to a number #1",
                                           "DoOr - could not convert rhs expr to a number #1"};
const JsBinaryTexts kJsShrTexts = {"could not find variable before '>>'", "could not find variable after '>>'",
                                   "DoOr - could not convert lhs expr to a number #2",
                                   "DoOr - could not convert rhs expr to a number #2"};

// ---- result entries by the raw pair [left type][right type] ----

// and, or: a raw real with a raw bool gives an 8-byte real.
//                                         right: d   f   i   l   b   v   s
const uint8_t kAndOrEntry[7][7] = {/* d */ {8, 0, 8, 8, 8, 16, 0},
                                   /* f */ {0, 0, 0, 0, 0, 0, 0},
                                   /* i */ {8, 0, 4, 8, 0, 16, 0},
                                   /* l */ {8, 0, 8, 8, 0, 16, 0},
                                   /* b */ {8, 0, 0, 0, 4, 16, 0},
                                   /* v */ {16, 0, 16, 16, 16, 16, 0},
                                   /* s */ {0, 0, 0, 0, 0, 0, 0}};
// xor, shl, shr.
const uint8_t kXorShiftEntry[7][7] = {/* d */ {8, 0, 8, 8, 0, 16, 0},
                                      /* f */ {0, 0, 0, 0, 0, 0, 0},
                                      /* i */ {8, 0, 4, 8, 0, 16, 0},
                                      /* l */ {8, 0, 8, 8, 0, 16, 0},
                                      /* b */ {0, 0, 0, 0, 4, 0, 0},
                                      /* v */ {16, 0, 16, 16, 0, 16, 0},
                                      /* s */ {0, 0, 0, 0, 0, 0, 0}};

// ---- typed and, or, xor ----

enum BitOp { BIT_AND, BIT_OR, BIT_XOR };

int64_t Combine(BitOp op, int64_t a, int64_t b)
{
    return op == BIT_AND ? (a & b) : op == BIT_OR ? (a | b) : (a ^ b);
}

//  class pair                        and                      or                          xor     result
//  real pairs (reals truncated,
//    int32 sign-extended)            64-bit &                 64-bit |                    ^       real
//  int32/int32                       &                        |                           ^       int32
//  int32/int64 int64/int32 int64/i64 64-bit &                 |                           ^       int64
//  real/bool                         trunc64(l) & sext(r)     trunc64(l) | (r = 1)        -       real
//  bool/real                         sext(l) & trunc64(r)     (l = 1) | trunc64(r)        -       real
//  bool/bool                         both non-zero            either non-zero             one     bool
OpResult ComputeBitwise(BitOp op, const Operand& l, const Operand& r, const OperatorTexts& texts,
                        VMExecContext* ctx)
{
    switch (NumericPairMath(l.cls, r.cls)) {
    case MATH_REAL: return OpResult::Real(double(Combine(op, OperandInt64(l), OperandInt64(r))));
    case MATH_INT32: return OpResult::Int32(int32_t(Combine(op, l.i, r.i)));
    case MATH_INT64: return OpResult::Int64(Combine(op, OperandInt64(l), OperandInt64(r)));
    default: break;
    }
    switch (Pair(l.cls, r.cls)) {
    case Pair(CLASS_REAL, CLASS_BOOL):
        if (op == BIT_XOR)
            break;
        return OpResult::Real(double(Combine(op, TruncToInt64(l.d), op == BIT_OR ? (r.i == 1) : r.i)));
    case Pair(CLASS_BOOL, CLASS_REAL):
        if (op == BIT_XOR)
            break;
        return OpResult::Real(double(Combine(op, op == BIT_OR ? (l.i == 1) : l.i, TruncToInt64(r.d))));
    case Pair(CLASS_BOOL, CLASS_BOOL):
        return OpResult::Bool(Combine(op, l.i != 0, r.i != 0) != 0);
    default: break;
    }
    return NoOperation(texts, ctx);
}

OpResult ComputeAnd(const Operand& l, const Operand& r, uint32_t, VMExecContext* ctx)
{
    return ComputeBitwise(BIT_AND, l, r, kAndTexts, ctx);
}
OpResult ComputeOr(const Operand& l, const Operand& r, uint32_t, VMExecContext* ctx)
{
    return ComputeBitwise(BIT_OR, l, r, kOrTexts, ctx);
}
OpResult ComputeXor(const Operand& l, const Operand& r, uint32_t, VMExecContext* ctx)
{
    return ComputeBitwise(BIT_XOR, l, r, kXorTexts, ctx);
}

// ---- typed shifts ----

constexpr uint32_t kUnsignedShiftBit = 0x8000;

int64_t ShiftLeft64(int64_t v, uint32_t n) { return int64_t(uint64_t(v) << (n & 63)); }
int32_t ShiftLeft32(int32_t v, uint32_t n) { return int32_t(uint32_t(v) << (n & 31)); }
// Arithmetic right shifts; clearTop then clears the top bit of the shifted value.
int64_t ShiftRight64(int64_t v, uint32_t n, bool clearTop)
{
    const int64_t s = v >> (n & 63);
    return clearTop ? (s & INT64_MAX) : s;
}
int32_t ShiftRight32(int32_t v, uint32_t n, bool clearTop)
{
    const int32_t s = v >> (n & 31);
    return clearTop ? (s & INT32_MAX) : s;
}

//  class pair                  width    shl                 shr                              result
//  real/real real/int32
//    real/int64                64       trunc64(l) << n     trunc64(l) >> n, read unsigned   real
//  int32/real                  32       l << n              l >> n, read unsigned            real
//  int64/real                  64       l << n              l >> n, read unsigned            real
//  int32/int32                 32       l << n              l >> n                           int32
//  int32/int64                 64       sext(l) << n        sext(l) >> n                     int64
//  int64/int32 int64/int64     64       l << n              l >> n                           int64
// n is the low 8 bits of the right operand (of trunc64 of a real).
OpResult ComputeShift(bool left, const Operand& l, const Operand& r, uint32_t word,
                      const OperatorTexts& texts, VMExecContext* ctx)
{
    const bool clearTop = (word & kUnsignedShiftBit) != 0;
    const uint32_t n = uint32_t(OperandInt64(r)) & 0xFF;
    switch (Pair(l.cls, r.cls)) {
    case Pair(CLASS_REAL, CLASS_REAL):
    case Pair(CLASS_REAL, CLASS_INT32):
    case Pair(CLASS_REAL, CLASS_INT64):
    case Pair(CLASS_INT64, CLASS_REAL): {
        const int64_t v = OperandInt64(l);
        return OpResult::Real(left ? double(ShiftLeft64(v, n)) : double(uint64_t(ShiftRight64(v, n, clearTop))));
    }
    case Pair(CLASS_INT32, CLASS_REAL):
        return OpResult::Real(left ? double(ShiftLeft32(l.i, n)) : double(uint32_t(ShiftRight32(l.i, n, clearTop))));
    case Pair(CLASS_INT32, CLASS_INT32):
        return OpResult::Int32(left ? ShiftLeft32(l.i, n) : ShiftRight32(l.i, n, clearTop));
    case Pair(CLASS_INT32, CLASS_INT64):
    case Pair(CLASS_INT64, CLASS_INT32):
    case Pair(CLASS_INT64, CLASS_INT64): {
        const int64_t v = OperandInt64(l);
        return OpResult::Int64(left ? ShiftLeft64(v, n) : ShiftRight64(v, n, clearTop));
    }
    default: return NoOperation(texts, ctx);
    }
}

OpResult ComputeShl(const Operand& l, const Operand& r, uint32_t word, VMExecContext* ctx)
{
    return ComputeShift(true, l, r, word, kShlTexts, ctx);
}
OpResult ComputeShr(const Operand& l, const Operand& r, uint32_t word, VMExecContext* ctx)
{
    return ComputeShift(false, l, r, word, kShrTexts, ctx);
}

// ---- JavaScript-style paths: 32-bit integers combined, the result a real ----
// Shift counts come converted as unsigned 32-bit numbers (-1 is 4294967295), so that
// uint32_t(b) is defined for every count; the shift takes their low five bits.

double JsAnd(double a, double b) { return int32_t(a) & int32_t(b); }
double JsOr(double a, double b) { return int32_t(a) | int32_t(b); }
double JsXor(double a, double b) { return int32_t(a) ^ int32_t(b); }
double JsShl(double a, double b) { return ShiftLeft32(int32_t(a), uint32_t(b)); }
double JsShr(double a, double b) { return int32_t(a) >> (uint32_t(b) & 31); }
double JsUShr(double a, double b) { return uint32_t(a) >> (uint32_t(b) & 31); }

// The operators, typed and JavaScript-style; shr has a signed and an unsigned JavaScript form.
const BinaryOperator kAnd = {kAndTexts, kAndOrEntry, ComputeAnd, &kJsAndTexts, F_JS_ToInt32, F_JS_ToInt32, JsAnd};
const BinaryOperator kOr = {kOrTexts, kAndOrEntry, ComputeOr, &kJsOrTexts, F_JS_ToInt32, F_JS_ToInt32, JsOr};
const BinaryOperator kXor = {kXorTexts, kXorShiftEntry, ComputeXor, &kJsXorTexts, F_JS_ToInt32, F_JS_ToInt32, JsXor};
const BinaryOperator kShl = {kShlTexts, kXorShiftEntry, ComputeShl, &kJsShlTexts, F_JS_ToInt32, F_JS_ToUint32, JsShl};
const BinaryOperator kShr = {kShrTexts, kXorShiftEntry, ComputeShr, &kJsShrTexts, F_JS_ToInt32, F_JS_ToUint32, JsShr};
const BinaryOperator kUShr = {kShrTexts, kXorShiftEntry, ComputeShr, &kJsShrUnsignedTexts, F_JS_ToUint32, F_JS_ToUint32, JsUShr};

// Every mode but 0 is JavaScript-style.
bool IsJs(uint32_t word) { return bc::mode(word) != 0; }

} // namespace

uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    return RunBinary(kAnd, IsJs(word), word, sp, ctx);
}

uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    return RunBinary(kOr, IsJs(word), word, sp, ctx);
}

uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    return RunBinary(kXor, IsJs(word), word, sp, ctx);
}

uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    return RunBinary(kShl, IsJs(word), word, sp, ctx);
}

uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    return RunBinary(word & kUnsignedShiftBit ? kUShr : kShr, IsJs(word), word, sp, ctx);
}

OperatorEntries Bitwise_Entries(uint32_t word)
{
    switch (bc::slot(word)) {
    case bc::slot_id::And: return BinaryEntries(kAnd, IsJs(word), word);
    case bc::slot_id::Or: return BinaryEntries(kOr, IsJs(word), word);
    case bc::slot_id::Xor: return BinaryEntries(kXor, IsJs(word), word);
    case bc::slot_id::Shl: return BinaryEntries(kShl, IsJs(word), word);
    default: return BinaryEntries(word & kUnsignedShiftBit ? kUShr : kShr, IsJs(word), word);
    }
}
