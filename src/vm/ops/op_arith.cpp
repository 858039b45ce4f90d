// The arithmetic instructions add, sub, mul, div, rem (integer quotient) and mod (remainder),
// typed and JavaScript-style. The typed path works on the raw stack entries; wrapping integer
// arithmetic, the zero tests of rem and mod and the string operators are what games rely on.
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/memory/memory.h"
#include "vm/values/js_convert.h"
#include "script/script_memory.h"
#include "vm/calls/arg_getters.h"
#include "vm/ops/op_handlers.h"
#include "vm/ops/op_operands.h"
#include "vm/debug/vm_error.h"

namespace {

// ---- texts ----

const OperatorTexts kAddTexts = {
    {"DoAdd :1: illegal array use", "DoAdd :2: illegal array use"},
    {"DoAdd :1: illegal pointer use", "DoAdd :2: illegal pointer use"},
    {"DoAdd :1: undefined value", "DoAdd :2: undefined value"},
    {"DoAdd :1: Malformed variable", "DoAdd :2: Malformed variable"},
    {nullptr, nullptr},
    {nullptr, nullptr},
    "DoAdd :: Execution Error",
};
const OperatorTexts kSubTexts = {
    {"DoSub :1: illegal array use", "DoSub :2: illegal array use"},
    {"DoSub :1: illegal pointer use", "DoSub :2: illegal pointer use"},
    {"DoSub :1: undefined value", "DoSub :2: undefined value"},
    {"DoSub :1: Malformed variable", "DoSub :2: Malformed variable"},
    {"DoSub :: Execution Engine - Cannot operate on string type",
     "DoSub :: Execution Engine - Cannot operate on string type"},
    {"DoSub :: Execution Engine - Cannot operate on string type",
     "DoSub :: Execution Engine - Cannot operate on string type"},
    "DoSub:: Execution Error",
};
const OperatorTexts kMulTexts = {
    {"illegal array use", "illegal array use"},
    {"illegal pointer use", "illegal pointer use"},
    {"undefined value", "undefined value"},
    {"Variable is malformed", "Variable is malformed"},
    {nullptr, nullptr},
    {nullptr, nullptr},
    "DoMul :: Execution Error",
};
const OperatorTexts kDivTexts = {
    {"DoDiv :1: illegal array use", "DoDiv :2: illegal array use"},
    {"DoDiv :1: illegal pointer use", "DoDiv :2: illegal pointer use"},
    {"DoDiv :1: undefined value", "DoDiv :2: undefined value"},
    {"DoDiv :1: Malformed variable", "DoDiv :2: Malformed variable"},
    {"DoDiv :: Execution Engine - Cannot operate on string type",
     "DoDiv :: Execution Engine - Cannot operate on string type"},
    {"DoDiv :1: Execution Engine - Cannot operate on string type",
     "DoDiv :: Execution Engine - Cannot operate on string type"},
    "DoDiv :: Execution Error",
};
const OperatorTexts kRemTexts = {
    {"DoRem :1: illegal array use", "DoRem :2: illegal array use"},
    {"DoRem :1: illegal pointer use", "DoRem :2: illegal pointer use"},
    {"DoRem :1: undefined value", "DoRem :2: undefined value"},
    {"DoRem :1: Malformed variable", "DoRem :2: Malformed variable"},
    {"DoRem :: Execution Engine - Cannot operate on string type",
     "DoRem :: Execution Engine - Cannot operate on string type"},
    {"DoRem :1: Execution Engine - Cannot operate on string type",
     "DoRem :: Execution Engine - Cannot operate on string type"},
    "DoRem :: Execution Error",
};
const OperatorTexts kModTexts = {
    {"DoMod :1: illegal array use", "DoMod :2: illegal array use"},
    {"DoMod :1: illegal pointer use", "DoMod :2: illegal pointer use"},
    {"DoMod :1: undefined value", "DoMod :2: undefined value"},
    {"DoMod :1: Malformed variable", "DoMod :2: Malformed variable"},
    {"DoMod :: Execution Engine - Cannot operate on string type",
     "DoMod :: Execution Engine - Cannot operate on string type"},
    {"DoMod :1: Execution Engine - Cannot operate on string type",
     "DoMod :: Execution Engine - Cannot operate on string type"},
    "DoMod :: Execution Error",
};

const JsBinaryTexts kJsAddTexts = {
    "could not find variable before '+' operator", "could not find variable after '+' operator",
    "Could not convert left-hand-side of add operator to a number",
    "Could not convert right-hand-side of add operator to a number"};
const JsBinaryTexts kJsNumericAddTexts = {
    "could not find variable before '+'", "could not find variable after '+'",
    "Could not convert left-hand-side of add operator to a number # 2",
    "Could not convert right-hand-side of add operator to a number # 2"};
const JsBinaryTexts kJsSubTexts = {
    "could not find variable before '-'", "could not find variable after '-'",
    "Could not convert left-hand-side of subtraction operator to a number",
    "Could not convert right-hand-side of subtraction operator to a number"};
const JsBinaryTexts kJsMulTexts = {
    "could not find lhs variable on multiply", "could not find lhs variable on multiply",
    "Could not convert left-hand-side of '*' operator to a number",
    "Could not convert right-hand-side of '*' operator to a number"};
const JsBinaryTexts kJsDivTexts = {
    "could not find lhs variable on div", "could not find lhs variable on div",
    "Could not convert left-hand-side of '*' operator to a number",
    "Could not convert right-hand-side of '*' operator to a number"};
const JsBinaryTexts kJsModTexts = {
    "could not find lhs variable on mod", "could not find lhs variable on mod",
    "Could not convert left-hand-side of '%' operator to a number",
    "Could not convert right-hand-side of '%' operator to a number"};

// ---- result entries by the raw pair [left type][right type]: 0 none, 4, 8 or 16 bytes ----

//                                     right: d   f   i   l   b   v   s
const uint8_t kAddEntry[7][7] = {/* d */ {8, 0, 8, 8, 0, 16, 0},
                                 /* f */ {0, 0, 0, 0, 0, 0, 0},
                                 /* i */ {8, 0, 4, 8, 0, 16, 0},
                                 /* l */ {8, 0, 8, 8, 0, 16, 0},
                                 /* b */ {0, 0, 0, 0, 0, 0, 0},
                                 /* v */ {16, 0, 16, 16, 0, 16, 16},
                                 /* s */ {0, 0, 0, 0, 0, 16, 4}};
const uint8_t kSubEntry[7][7] = {/* d */ {8, 0, 8, 8, 0, 16, 0},
                                 /* f */ {0, 0, 0, 0, 0, 0, 0},
                                 /* i */ {8, 0, 4, 8, 0, 16, 0},
                                 /* l */ {8, 0, 8, 8, 0, 16, 0},
                                 /* b */ {0, 0, 0, 0, 0, 0, 0},
                                 /* v */ {16, 0, 16, 16, 0, 16, 16},
                                 /* s */ {0, 0, 0, 0, 0, 16, 0}};
// A number repeating a raw string entry gives a string entry.
const uint8_t kMulEntry[7][7] = {/* d */ {8, 0, 8, 8, 0, 16, 4},
                                 /* f */ {0, 0, 0, 0, 0, 0, 0},
                                 /* i */ {8, 0, 4, 8, 0, 16, 4},
                                 /* l */ {8, 0, 8, 8, 0, 16, 0},
                                 /* b */ {0, 0, 0, 0, 0, 0, 0},
                                 /* v */ {16, 0, 16, 16, 0, 16, 16},
                                 /* s */ {0, 0, 0, 0, 0, 16, 0}};
// div, rem and mod.
const uint8_t kDivEntry[7][7] = {/* d */ {8, 0, 8, 8, 0, 16, 0},
                                 /* f */ {0, 0, 0, 0, 0, 0, 0},
                                 /* i */ {8, 0, 4, 8, 0, 16, 0},
                                 /* l */ {8, 0, 8, 8, 0, 16, 0},
                                 /* b */ {0, 0, 0, 0, 0, 0, 0},
                                 /* v */ {16, 0, 16, 16, 0, 16, 0},
                                 /* s */ {0, 0, 0, 0, 0, 0, 0}};

// ---- integer helpers: the one quotient that has no representation ----

// -2^31 / -1 and -2^63 / -1 give the dividend back (the wrapped quotient) with remainder 0,
// instead of trapping.
int32_t Quotient32(int32_t a, int32_t b) { return b == -1 ? int32_t(0u - uint32_t(a)) : a / b; }
int32_t Remainder32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
int64_t Quotient64(int64_t a, int64_t b) { return b == -1 ? int64_t(0ull - uint64_t(a)) : a / b; }
int64_t Remainder64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// rem's zero test for a real divisor: every magnitude below 1 (NaN passes).
bool RemDivisorIsZero(double r) { return TruncToInt32(std::fabs(r)) == 0; }
// mod's zero test for a real divisor (NaN passes).
bool ModDivisorIsZero(double r) { return std::fabs(r) < 1e-10; }

// Reports division by zero; the result keeps the class of the pair's result with payload 0.
OpResult DivideByZero(const char* text, uint8_t resultClass, VMExecContext* ctx)
{
    VM_Error(ctx, "%s", text);
    OpResult r;
    r.cls = resultClass;
    return r;
}

// ---- strings ----

const char* HolderText(const RefCountedString* s) { return s && s->text ? s->text : ""; }
int64_t HolderLength(const RefCountedString* s) { return s && s->text ? s->length : 0; }

// A new string of a's text followed by b's; null when the text would be too long. Memory
// refused to it ends the run with the out-of-memory report.
RefCountedString* JoinStrings(const RefCountedString* a, const RefCountedString* b)
{
    const int64_t la = HolderLength(a), lb = HolderLength(b);
    if (la + lb >= INT32_MAX)
        return nullptr;
    auto* text = static_cast<char*>(ScriptAlloc(size_t(la + lb) + 1, __LINE__));
    if (!text)
        MemoryManager::OnRefused();
    std::memcpy(text, HolderText(a), size_t(la));
    std::memcpy(text + la, HolderText(b), size_t(lb));
    text[la + lb] = '\0';
    RefCountedString* h = NewStringHolder(text, int32_t(la + lb));
    if (!h)
        MemoryManager::OnRefused();
    return h;
}

OpResult Concatenate(const Operand& l, const Operand& r, VMExecContext* ctx)
{
    RefCountedString* joined = JoinStrings(l.str, r.str);
    if (!joined) {
        VM_Error(ctx, "DoAdd :: Execution Error - joined string too long (%lld bytes)",
                 static_cast<long long>(HolderLength(l.str) + HolderLength(r.str)));
        return OpResult();
    }
    return OpResult::String(joined);
}

// The right string repeated count times (none for a count of 0 or less). The length is worked
// out in 64 bits; a text that would not fit a string is reported instead of made.
OpResult Repeat(int32_t count, const RefCountedString* s, VMExecContext* ctx)
{
    const int64_t unit = HolderLength(s);
    const int64_t total = count > 0 ? int64_t(count) * unit : 0;
    char* text = total < INT32_MAX ? static_cast<char*>(ScriptAlloc(size_t(total) + 1, __LINE__)) : nullptr;
    if (!text && total < INT32_MAX)
        MemoryManager::OnRefused();
    if (!text) {
        VM_Error(ctx, "DoMul :: Execution Error - repeated string too long (%lld bytes)",
                 static_cast<long long>(total));
        return OpResult();
    }
    if (total > 0) {
        std::memcpy(text, HolderText(s), size_t(unit));
        for (int64_t filled = unit; filled < total;) {
            const int64_t step = filled < total - filled ? filled : total - filled;
            std::memcpy(text + filled, text, size_t(step));
            filled += step;
        }
    }
    text[total] = '\0';
    RefCountedString* h = NewStringHolder(text, int32_t(total));
    if (!h)
        MemoryManager::OnRefused();
    return OpResult::String(h);
}

// ---- the typed operations, by class pair ----

enum RingOp { RING_ADD, RING_SUB, RING_MUL };

// add, sub and mul of the numeric pairs.
OpResult Ring(RingOp op, const Operand& l, const Operand& r)
{
    switch (NumericPairMath(l.cls, r.cls)) {
    case MATH_REAL: {
        const double a = OperandReal(l), b = OperandReal(r);
        return OpResult::Real(op == RING_ADD ? a + b : op == RING_SUB ? a - b : a * b);
    }
    case MATH_INT32: {
        const uint32_t a = uint32_t(l.i), b = uint32_t(r.i);
        return OpResult::Int32(int32_t(op == RING_ADD ? a + b : op == RING_SUB ? a - b : a * b));
    }
    case MATH_INT64: {
        const uint64_t a = uint64_t(OperandInt64(l)), b = uint64_t(OperandInt64(r));
        return OpResult::Int64(int64_t(op == RING_ADD ? a + b : op == RING_SUB ? a - b : a * b));
    }
    default: return OpResult();
    }
}

// add, sub and mul of a pair of plain numbers with a real among them: the double result goes
// into the entry the width table gives the pair (8 bytes, or a variable with the left
// variable's flags). Two int32 entries give their wrapping 32-bit result as an int32 entry.
// Null when the pair is not one of those.
uint8_t* RingPlain(RingOp op, uint32_t word, uint8_t* sp, const uint8_t (&widths)[7][7])
{
    const uint32_t t1 = bc::t1(word), t2 = bc::t2(word);
    if (t1 == bc::type::Int && t2 == bc::type::Int) {
        const uint32_t a = uint32_t(Stack_ReadInt(sp + 4)), b = uint32_t(Stack_ReadInt(sp));
        Stack_WriteInt(sp + 4, int32_t(op == RING_ADD ? a + b : op == RING_SUB ? a - b : a * b));
        return sp + 4;
    }
    PlainNumber r, l;
    if (!ReadPlainNumber(sp, t1, &r) || !ReadPlainNumber(sp + r.width, t2, &l) || !(l.real || r.real))
        return nullptr;
    const double d = op == RING_ADD ? l.d + r.d : op == RING_SUB ? l.d - r.d : l.d * r.d;
    uint8_t* at = sp + r.width + l.width - widths[t2][t1];
    if (widths[t2][t1] == 8)
        Stack_WriteDouble(at, d);
    else
        Stack_PutWords(at, std::bit_cast<uint64_t>(d), l.flags, VALUE_REAL);
    return at;
}

//  class pair                                   add               sub      mul
//  real/real real/int32 real/int64 int32/real
//  int64/real                                   l + r (double)    l - r    l * r        real
//  int32/int32                                  32-bit, wrapping                        int32
//  int32/int64 int64/int32 int64/int64          64-bit, wrapping                        int64
//  string/string                                concatenation     -        -            string
//  real/string int32/string                     -                 -        repetition   string
OpResult ComputeAdd(const Operand& l, const Operand& r, uint32_t, VMExecContext* ctx)
{
    if (NumericPairMath(l.cls, r.cls) != MATH_NONE)
        return Ring(RING_ADD, l, r);
    if (Pair(l.cls, r.cls) == Pair(CLASS_STRING, CLASS_STRING))
        return Concatenate(l, r, ctx);
    return NoOperation(kAddTexts, ctx);
}

OpResult ComputeSub(const Operand& l, const Operand& r, uint32_t, VMExecContext* ctx)
{
    if (NumericPairMath(l.cls, r.cls) != MATH_NONE)
        return Ring(RING_SUB, l, r);
    return NoOperation(kSubTexts, ctx);
}

OpResult ComputeMul(const Operand& l, const Operand& r, uint32_t, VMExecContext* ctx)
{
    if (NumericPairMath(l.cls, r.cls) != MATH_NONE)
        return Ring(RING_MUL, l, r);
    switch (Pair(l.cls, r.cls)) {
    case Pair(CLASS_REAL, CLASS_STRING): return Repeat(TruncToInt32(l.d), r.str, ctx);
    case Pair(CLASS_INT32, CLASS_STRING): return Repeat(l.i, r.str, ctx);
    default: return NoOperation(kMulTexts, ctx);
    }
}

//  class pair                                   div                               result
//  real pairs                                   IEEE, a zero divisor unchecked    real
//  int32/int32                                  truncated quotient                int32
//  int32/int64 int64/int32 int64/int64          64-bit truncated quotient         int64
OpResult ComputeDiv(const Operand& l, const Operand& r, uint32_t, VMExecContext* ctx)
{
    static const char kZero[] = "DoDiv :: Divide by zero";
    switch (NumericPairMath(l.cls, r.cls)) {
    case MATH_REAL: return OpResult::Real(OperandReal(l) / OperandReal(r));
    case MATH_INT32:
        if (r.i == 0)
            return DivideByZero(kZero, CLASS_INT32, ctx);
        return OpResult::Int32(Quotient32(l.i, r.i));
    case MATH_INT64:
        if (OperandInt64(r) == 0)
            return DivideByZero(kZero, CLASS_INT64, ctx);
        return OpResult::Int64(Quotient64(OperandInt64(l), OperandInt64(r)));
    default: return NoOperation(kDivTexts, ctx);
    }
}

// rem: every quotient truncated toward zero.
//  class pair     zero test             operation                                  result
OpResult ComputeRem(const Operand& l, const Operand& r, uint32_t, VMExecContext* ctx)
{
    static const char kZero[] = "DoRem :: Divide by zero";
    switch (Pair(l.cls, r.cls)) {
    case Pair(CLASS_REAL, CLASS_REAL):     // |r| < 1     trunc64(l) / trunc64(r)       real
        if (RemDivisorIsZero(r.d))
            return DivideByZero(kZero, CLASS_REAL, ctx);
        return OpResult::Real(double(Quotient64(TruncToInt64(l.d), TruncToInt64(r.d))));
    case Pair(CLASS_REAL, CLASS_INT32):    // r = 0       trunc64(l) / r, 64 bits       real
        if (r.i == 0)
            return DivideByZero(kZero, CLASS_REAL, ctx);
        return OpResult::Real(double(Quotient64(TruncToInt64(l.d), r.i)));
    case Pair(CLASS_REAL, CLASS_INT64):    // r = 0       trunc64(l) / r                int64
        if (r.l == 0)
            return DivideByZero(kZero, CLASS_INT64, ctx);
        return OpResult::Int64(Quotient64(TruncToInt64(l.d), r.l));
    case Pair(CLASS_INT32, CLASS_REAL):    // |r| < 1     l / trunc32(r), 32 bits       real
        if (RemDivisorIsZero(r.d))
            return DivideByZero(kZero, CLASS_REAL, ctx);
        return OpResult::Real(double(Quotient32(l.i, TruncToInt32(r.d))));
    case Pair(CLASS_INT32, CLASS_INT32):   // r = 0       l / r, 32 bits                int32
        if (r.i == 0)
            return DivideByZero(kZero, CLASS_INT32, ctx);
        return OpResult::Int32(Quotient32(l.i, r.i));
    case Pair(CLASS_INT32, CLASS_INT64):   // r = 0       l / r, 64 bits                int64
        if (r.l == 0)
            return DivideByZero(kZero, CLASS_INT64, ctx);
        return OpResult::Int64(Quotient64(l.i, r.l));
    case Pair(CLASS_INT64, CLASS_REAL):    // |r| < 1     l / trunc64(r), 64 bits       real
        if (RemDivisorIsZero(r.d))
            return DivideByZero(kZero, CLASS_REAL, ctx);
        return OpResult::Real(double(Quotient64(l.l, TruncToInt64(r.d))));
    case Pair(CLASS_INT64, CLASS_INT32):   // r = 0       l / r, 64 bits                int64
    case Pair(CLASS_INT64, CLASS_INT64):
        if (OperandInt64(r) == 0)
            return DivideByZero(kZero, CLASS_INT64, ctx);
        return OpResult::Int64(Quotient64(l.l, OperandInt64(r)));
    default: return NoOperation(kRemTexts, ctx);
    }
}

// mod: the remainder takes the sign of the dividend.
//  class pair     zero test             operation                                  result
OpResult ComputeMod(const Operand& l, const Operand& r, uint32_t, VMExecContext* ctx)
{
    static const char kZero[] = "DoMod :: Divide by zero";
    switch (Pair(l.cls, r.cls)) {
    case Pair(CLASS_REAL, CLASS_REAL):     // |r| < 1e-10  fmod(l, r)                   real
    case Pair(CLASS_INT32, CLASS_REAL):
    case Pair(CLASS_INT64, CLASS_REAL):
        if (ModDivisorIsZero(r.d))
            return DivideByZero(kZero, CLASS_REAL, ctx);
        return OpResult::Real(std::fmod(OperandReal(l), r.d));
    case Pair(CLASS_REAL, CLASS_INT32):    // r = 0        fmod(l, r)                   real
    case Pair(CLASS_REAL, CLASS_INT64):
        if (OperandInt64(r) == 0)
            return DivideByZero(kZero, CLASS_REAL, ctx);
        return OpResult::Real(std::fmod(l.d, OperandReal(r)));
    case Pair(CLASS_INT32, CLASS_INT32):   // r = 0        l % r, 32 bits               int32
        if (r.i == 0)
            return DivideByZero(kZero, CLASS_INT32, ctx);
        return OpResult::Int32(Remainder32(l.i, r.i));
    case Pair(CLASS_INT32, CLASS_INT64):   // r = 0        l % r, 64 bits               int64
    case Pair(CLASS_INT64, CLASS_INT32):
    case Pair(CLASS_INT64, CLASS_INT64):
        if (OperandInt64(r) == 0)
            return DivideByZero(kZero, CLASS_INT64, ctx);
        return OpResult::Int64(Remainder64(OperandInt64(l), OperandInt64(r)));
    default: return NoOperation(kModTexts, ctx);
    }
}

// ---- JavaScript-style paths ----

double JsPlus(double a, double b) { return a + b; }
double JsMinus(double a, double b) { return a - b; }
double JsTimes(double a, double b) { return a * b; }
double JsDivide(double a, double b) { return a / b; }

double JsRemainder(double a, double b)
{
    if (std::isnan(a) || std::isnan(b) || std::isinf(a) || b == 0.0)
        return JS_NaN();
    if (std::isinf(b) || a == 0.0)
        return a;
    return std::fmod(a, b);
}

// add, mode 1: both sides to primitives (number hint); strings join, anything else adds.
uint8_t* JsAdd(uint32_t word, uint8_t* sp, VMExecContext* ctx)
{
    JsPair pair;
    if (!JsReadPair(word, sp, kJsAddTexts, &pair))
        return pair.end;
    ScriptValue pl, pr, tl, tr, result;
    SetUnset(pl);
    SetUnset(pr);
    SetReal(tl, JS_NaN());
    SetReal(tr, JS_NaN());
    SetUndefined(result);
    int status = F_JS_ToPrimitive(&pl, &pair.left, JS_HINT_NUMBER);
    if (status == JS_FAILED)
        JsThrowTypeError("Could not convert left-hand-side of add operator to a primitive");
    if (status == JS_DONE) {
        status = F_JS_ToPrimitive(&pr, &pair.right, JS_HINT_NUMBER);
        if (status == JS_FAILED)
            JsThrowTypeError("Could not convert right-hand-side of add operator to a primitive");
    }
    const bool join = ValueKind(pl) == VALUE_STRING || ValueKind(pr) == VALUE_STRING;
    const JsConversion convert = join ? F_JS_ToString : F_JS_ToNumber;
    if (status == JS_DONE) {
        status = convert(&tl, &pl);
        if (status == JS_FAILED)
            JsThrowTypeError(join ? "Could not convert left-hand-side of add operator to a primitive"
                                  : kJsAddTexts.leftFailed);
    }
    if (status == JS_DONE) {
        status = convert(&tr, &pr);
        if (status == JS_FAILED)
            JsThrowTypeError(join ? "Could not convert right-hand-side of add operator to a primitive"
                                  : kJsAddTexts.rightFailed);
    }
    if (status == JS_DONE && join) {
        if (RefCountedString* joined = JoinStrings(tl.str, tr.str)) {
            result.str = joined;
            result.kind = VALUE_STRING;
        } else {
            VM_Error(ctx, "DoAdd :: Execution Error - joined string too long (%lld bytes)",
                     static_cast<long long>(HolderLength(tl.str) + HolderLength(tr.str)));
        }
    } else if (status == JS_DONE) {
        SetReal(result, tl.real + tr.real);
    }
    ReleaseValue(pl);
    ReleaseValue(pr);
    ReleaseValue(tl);
    ReleaseValue(tr);
    JsReleasePair(&pair);
    return status == JS_DONE ? JsPushValue(pair.end, result) : pair.end;
}

// The operators, typed and JavaScript-style (add's mode 1 has its own path, rem no JavaScript form).
const BinaryOperator kAdd = {kAddTexts, kAddEntry, ComputeAdd, &kJsNumericAddTexts, F_JS_ToNumber, F_JS_ToNumber, JsPlus};
const BinaryOperator kSub = {kSubTexts, kSubEntry, ComputeSub, &kJsSubTexts, F_JS_ToNumber, F_JS_ToNumber, JsMinus};
const BinaryOperator kMul = {kMulTexts, kMulEntry, ComputeMul, &kJsMulTexts, F_JS_ToNumber, F_JS_ToNumber, JsTimes};
const BinaryOperator kDiv = {kDivTexts, kDivEntry, ComputeDiv, &kJsDivTexts, F_JS_ToNumber, F_JS_ToNumber, JsDivide};
const BinaryOperator kRem = {kRemTexts, kDivEntry, ComputeRem, nullptr, nullptr, nullptr, nullptr};
const BinaryOperator kMod = {kModTexts, kDivEntry, ComputeMod, &kJsModTexts, F_JS_ToNumber, F_JS_ToNumber, JsRemainder};

bool IsJsMode(uint32_t word) { return bc::mode(word) == 1; }
// add's modes 1 and 2 are both JavaScript-style (mode 1 joins strings too).
bool IsJsAdd(uint32_t word) { return bc::mode(word) == 1 || bc::mode(word) == 2; }

} // namespace

uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    if (bc::mode(word) == 1)
        return JsAdd(word, sp, ctx);
    if (!IsJsAdd(word))
        if (uint8_t* at = RingPlain(RING_ADD, word, sp, kAddEntry))
            return at;
    return RunBinary(kAdd, IsJsAdd(word), word, sp, ctx);
}

uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    if (!IsJsMode(word))
        if (uint8_t* at = RingPlain(RING_SUB, word, sp, kSubEntry))
            return at;
    return RunBinary(kSub, IsJsMode(word), word, sp, ctx);
}

uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    if (!IsJsMode(word))
        if (uint8_t* at = RingPlain(RING_MUL, word, sp, kMulEntry))
            return at;
    return RunBinary(kMul, IsJsMode(word), word, sp, ctx);
}

uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    return RunBinary(kDiv, IsJsMode(word), word, sp, ctx);
}

// rem has no JavaScript-style form: every mode is typed.
uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    return RunBinary(kRem, false, word, sp, ctx);
}

uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    return RunBinary(kMod, IsJsMode(word), word, sp, ctx);
}

OperatorEntries Arith_Entries(uint32_t word)
{
    switch (bc::slot(word)) {
    case bc::slot_id::Add: return BinaryEntries(kAdd, IsJsAdd(word), word);
    case bc::slot_id::Sub: return BinaryEntries(kSub, IsJsMode(word), word);
    case bc::slot_id::Mul: return BinaryEntries(kMul, IsJsMode(word), word);
    case bc::slot_id::Div: return BinaryEntries(kDiv, IsJsMode(word), word);
    case bc::slot_id::Rem: return BinaryEntries(kRem, false, word);
    default: return BinaryEntries(kMod, IsJsMode(word), word);
    }
}
