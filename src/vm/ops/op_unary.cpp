// The unary instructions neg and not. Typed, they change the top entry in place, which keeps
// its data type (a variable keeps its kind); the JavaScript-style modes pop the operand and
// push the result.
#include <cmath>
#include <cstring>

#include "vm/values/js_convert.h"
#include "vm/calls/arg_getters.h"
#include "vm/ops/op_handlers.h"
#include "vm/ops/op_operands.h"
#include "vm/run/stack.h"
#include "vm/debug/vm_error.h"

namespace {

const OperatorTexts kNegTexts = {
    {"DoNeg :1: illegal array use", nullptr},
    {"DoNeg :1: illegal pointer use", nullptr},
    {"DoNeg :1: undefined value", nullptr},
    {"DoNeg :1: Malformed variable", nullptr},
    {"DoNeg :: Execution Engine - Cannot operate on string type", nullptr},
    {"DoNeg :1: Execution Engine - Cannot operate on string type", nullptr},
    nullptr,
};
const OperatorTexts kNotTexts = {
    {"DoNot :: illegal array use", nullptr},
    {"DoNot :: Malformed variable", nullptr},
    {"DoNot :: Malformed variable", nullptr},
    {"DoNot :: Malformed variable", nullptr},
    {"DoNot :: Execution Engine - Cannot operate on string type", nullptr},
    {"DoNot :: Execution Engine - Cannot operate on string type", nullptr},
    nullptr,
};

// How one unary operator changes each kind of number in place.
struct UnaryTyped {
    double (*real)(double);
    float (*single)(float);
    int32_t (*int32)(int32_t);
    int64_t (*int64)(int64_t);
    int32_t (*boolean)(int32_t);
    const OperatorTexts* texts;
};

double FlipSign(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    bits ^= 0x8000000000000000ull;
    std::memcpy(&d, &bits, 8);
    return d;
}
float FlipSignFloat(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    bits ^= 0x80000000u;
    std::memcpy(&f, &bits, 4);
    return f;
}
int32_t Negate32(int32_t v) { return int32_t(0u - uint32_t(v)); }
int64_t Negate64(int64_t v) { return int64_t(0ull - uint64_t(v)); }

double ComplementReal(double d) { return double(~TruncToInt64(d)); }
float ComplementFloat(float f) { return float(~TruncToInt32(f)); }
int32_t Complement32(int32_t v) { return ~v; }
int64_t Complement64(int64_t v) { return ~v; }
int32_t LogicalNot(int32_t v) { return v == 0 ? 1 : 0; }

//  top entry              neg                              not
//  double                 sign bit flipped                 ~trunc64, back to double
//  float                  sign bit flipped                 ~trunc32, back to float
//  int32                  two's-complement negation        ~
//  int64                  two's-complement negation        ~
//  bool                   two's-complement negation        logical not
//  variable real, bool    as double, the kind kept         as double, the kind kept
//  variable int32, int64  as int32 / int64, the kind kept  as int32 / int64, the kind kept
//  codes 7 to 15          nothing                          nothing
const UnaryTyped kNeg = {FlipSign, FlipSignFloat, Negate32, Negate64, Negate32, &kNegTexts};
const UnaryTyped kNot = {ComplementReal, ComplementFloat, Complement32, Complement64, LogicalNot, &kNotTexts};

uint8_t* RunTypedUnary(const UnaryTyped& op, uint32_t word, uint8_t* sp, VMExecContext* ctx)
{
    switch (bc::t1(word)) {
    case bc::type::Double: Stack_WriteDouble(sp, op.real(Stack_ReadDouble(sp))); break;
    case bc::type::Float: {
        const float f = op.single(Stack_ReadFloat(sp));
        std::memcpy(sp, &f, 4);
        break;
    }
    case bc::type::Int: Stack_WriteInt(sp, op.int32(Stack_ReadInt(sp))); break;
    case bc::type::Bool: Stack_WriteInt(sp, op.boolean(Stack_ReadInt(sp))); break;
    case bc::type::Long: Stack_WriteInt64(sp, op.int64(Stack_ReadInt64(sp))); break;
    case bc::type::String: VM_Error(ctx, "%s", op.texts->stringEntry[kRight]); break;
    case bc::type::Variable: {
        // Only the payload changes; the value stays where it is and keeps what it owns.
        ScriptValue v;
        Stack_LoadValue(v, sp);
        switch (ClassifyVariable(v, kRight, *op.texts, ctx)) {
        case CLASS_REAL: Stack_WriteDouble(sp, op.real(v.real)); break;
        case CLASS_INT32: Stack_WriteInt(sp, op.int32(v.i32)); break;
        case CLASS_INT64: Stack_WriteInt64(sp, op.int64(v.i64)); break;
        default: break;
        }
        break;
    }
    default: break;
    }
    return sp;
}

// ---- JavaScript-style modes ----

// neg 1 and 2, not 2: the operand converted to a number, the result a real variable.
uint8_t* RunJsUnaryNumber(uint8_t* sp, uint32_t word, const char* missing, JsConversion convert,
                          const char* failed, double (*apply)(double))
{
    ScriptValue operand, number;
    uint8_t* end = ReadJsOperand(sp, bc::t1(word), &operand);
    SetReal(number, JS_NaN());
    int status = JS_FAILED;
    if (JsHasNoValue(operand)) {
        JsThrowReferenceError(missing);
    } else {
        status = convert(&number, &operand);
        if (status == JS_FAILED)
            JsThrowTypeError(failed);
    }
    const double result = status == JS_DONE ? apply(number.real) : 0.0;
    ReleaseValue(number);
    ReleaseValue(operand);
    return status == JS_DONE ? JsPushReal(end, result) : end;
}

double JsNegate(double d) { return std::isnan(d) ? JS_NaN() : -d; }
double JsPlus(double d) { return d; }
double JsComplement(double d) { return double(~int32_t(d)); }

// not 1: a 4-byte bool entry, 1 when the operand is falsy.
uint8_t* JsLogicalNot(uint8_t* sp, uint32_t word)
{
    ScriptValue operand;
    uint8_t* end = ReadJsOperand(sp, bc::t1(word), &operand);
    if (JsHasNoValue(operand)) {
        JsThrowReferenceError("could not find lhs variable in logical not");
        ReleaseValue(operand);
        return end;
    }
    const bool falsy = !JS_ToBoolean(&operand);
    ReleaseValue(operand);
    return PushBoolEntry(end, falsy);
}

} // namespace

uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    switch (bc::mode(word)) {
    case 1:
        return RunJsUnaryNumber(sp, word, "could not find lhs variable in unary-", F_JS_ToNumber,
                                "Unary - could not convert expr to a number", JsNegate);
    case 2:
        return RunJsUnaryNumber(sp, word, "could not find lhs variable in unary - #2", F_JS_ToNumber,
                                "Unary - could not convert expr to a number", JsPlus);
    default: return RunTypedUnary(kNeg, word, sp, ctx);
    }
}

uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    switch (bc::mode(word)) {
    case 1: return JsLogicalNot(sp, word);
    case 2:
        return RunJsUnaryNumber(sp, word, "could not find lhs variable in binary not", F_JS_ToInt32,
                                "Unary ~ could not convert expr to a number", JsComplement);
    default: return RunTypedUnary(kNot, word, sp, ctx);
    }
}

// Typed, the top entry changes in place (a string entry or a type from 7 up is not read); the
// JavaScript-style modes pop it and push a variable, or for not 1 a bool entry.
OperatorEntries Unary_Entries(uint32_t word)
{
    const uint32_t t1 = bc::t1(word), mode = bc::mode(word);
    const bool neg = bc::slot(word) == bc::slot_id::Neg;
    if (mode == 1 || mode == 2)
        return {int8_t(t1), -1, int8_t(!neg && mode == 1 ? bc::type::Bool : bc::type::Variable), false};
    const bool read = t1 < bc::type::String;
    return {int8_t(read ? int32_t(t1) : -1), -1, -1, true};
}
