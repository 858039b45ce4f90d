// The compare instruction (set): the game language's tolerant comparisons, where numbers within
// the epsilon are equal and strings compare byte by byte, and the JavaScript-style relational,
// equality, strict-equality and 'in' tests. The result is a 4-byte bool entry.
#include <cstring>

#include "vm/values/js_convert.h"
#include "script/object_base.h"
#include "vm/calls/arg_getters.h"
#include "vm/ops/op_handlers.h"
#include "vm/ops/op_operands.h"
#include "vm/debug/vm_error.h"
#include "vm/variables/gone_instance.h"

double g_MathEpsilon = 0.00001;

namespace {

// ---- typed comparisons ----

// Reads and classes one operand. Arrays, pointers and objects take part as int32s (their
// payload), undefined has its own class; every other variable kind is reported.
uint8_t* ReadCompareOperand(uint8_t* at, uint32_t type, int side, VMExecContext* ctx, Operand* op)
{
    uint8_t* next = LoadOperand(at, type, op);
    if (type != bc::type::Variable)
        return next;
    const ScriptValue& v = op->held;
    switch (v.kind) {
    case VALUE_REAL:
    case VALUE_BOOL: op->cls = CLASS_REAL; op->d = v.real; break;
    case VALUE_INT32: op->cls = CLASS_INT32; op->i = v.i32; break;
    case VALUE_INT64: op->cls = CLASS_INT64; op->l = v.i64; break;
    case VALUE_STRING: op->cls = CLASS_STRING; op->str = v.str; break;
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
        // The low 32 bits read as the int32; the whole pointer stays for pointer pairs. A value
        // naming an instance goes by its id instead where InstanceHolds takes the pair.
        op->cls = CLASS_INT32;
        op->l = v.i64;
        op->pointer = true;
        break;
    case VALUE_UNDEFINED: op->cls = CLASS_UNDEFINED; op->l = v.i64; break;
    default: VM_Error(ctx, side == kRight ? "DoSet :1: Malformed variable" : "DoSet :2: Malformed variable"); break;
    }
    return next;
}

bool OrderHolds(uint32_t kind, int c)
{
    switch (kind) {
    case bc::cmp::Lt: return c < 0;
    case bc::cmp::Le: return c <= 0;
    case bc::cmp::Eq: return c == 0;
    case bc::cmp::Ne: return c != 0;
    case bc::cmp::Ge: return c >= 0;
    case bc::cmp::Gt: return c > 0;
    default: return false;
    }
}

// Byte order of two texts; a missing text equals an empty or missing one and is below any
// other, whichever side it is on.
int CompareTexts(const RefCountedString* a, const RefCountedString* b)
{
    const char* x = a ? a->text : nullptr;
    const char* y = b ? b->text : nullptr;
    if (x && y)
        return std::strcmp(x, y);
    const char* present = x ? x : y;
    return present && *present ? 1 : 0;
}

int32_t Diff32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t HasHolder(const Operand& op) { return op.str ? 1 : 0; }

// The id of an operand that names an instance (a variable holding one), else false.
bool OperandInstanceId(const Operand& op, int32_t* id)
{
    return op.pointer && ValueKind(op.held) == VALUE_OBJECT && Object_InstanceId(op.held.obj, id);
}

bool IsNumberOperand(const Operand& op)
{
    return op.cls == CLASS_REAL || op.cls == CLASS_INT64 || op.cls == CLASS_BOOL ||
           (op.cls == CLASS_INT32 && !op.pointer);
}

// A value naming an instance compares by its id, as the id does in an ordinary game, whatever
// became of the instance: against another such value equal when the ids are, and ordered by
// them; against a number ordered by the id too, but never equal to it (!= always holds). True
// with *holds set when the pair is one of these; any other pair keeps the rules below (a
// struct, an Array or a pointer against an instance goes by address).
bool InstanceHolds(uint32_t kind, const Operand& l, const Operand& r, bool* holds)
{
    int32_t li = 0, ri = 0;
    const bool leftInstance = OperandInstanceId(l, &li);
    const bool rightInstance = OperandInstanceId(r, &ri);
    if (leftInstance && rightInstance) {
        *holds = OrderHolds(kind, li == ri ? 0 : (li < ri ? -1 : 1));
        return true;
    }
    if (leftInstance == rightInstance || !IsNumberOperand(leftInstance ? r : l))
        return false;
    if (kind == bc::cmp::Eq || kind == bc::cmp::Ne) {
        *holds = kind == bc::cmp::Ne;
        return true;
    }
    *holds = DifferenceHolds(kind, leftInstance ? double(li) - OperandReal(r) : OperandReal(l) - double(ri));
    return true;
}

//  class pair                                  difference d
//  real/real real/int32 real/int64
//    int32/real int64/real                     left - right in double
//  real/bool bool/real                         left - right in double, truncated to an int32
//  int32/int32 int32/bool bool/int32 bool/bool left - right in 32 bits, wrapping
//  int32/int64 int64/int32 int64/int64         left - right in 64 bits, wrapping, as a double
//  bool/string string/bool                     against 1 for a string with a holder, else 0
//  undefined/undefined                         low 32 bits of the payloads, in 32 bits
//  string/string                               byte order of the texts
//  any other pair                              unequal: only kind 4 holds
//  (an instance value against another or a number goes by its id: InstanceHolds)
bool TypedHolds(uint32_t kind, const Operand& l, const Operand& r)
{
    bool holds = false;
    if ((l.pointer || r.pointer) && InstanceHolds(kind, l, r, &holds))
        return holds;
    switch (Pair(l.cls, r.cls)) {
    case Pair(CLASS_REAL, CLASS_REAL):
    case Pair(CLASS_REAL, CLASS_INT32):
    case Pair(CLASS_REAL, CLASS_INT64):
    case Pair(CLASS_INT32, CLASS_REAL):
    case Pair(CLASS_INT64, CLASS_REAL):
        return DifferenceHolds(kind, OperandReal(l) - OperandReal(r));
    case Pair(CLASS_REAL, CLASS_BOOL):
    case Pair(CLASS_BOOL, CLASS_REAL): {
        // A NaN compares as NaN does everywhere else, not as the truncation's -2^31.
        const double d = OperandReal(l) - OperandReal(r);
        return d == d && DifferenceHolds(kind, TruncToInt32(d));
    }
    case Pair(CLASS_INT32, CLASS_INT32):
        // Two pointers are equal only when they are the same one (all of their bits).
        if (l.pointer && r.pointer)
            return DifferenceHolds(kind, l.l == r.l ? 0.0 : (l.l < r.l ? -1.0 : 1.0));
        return DifferenceHolds(kind, Diff32(l.i, r.i));
    case Pair(CLASS_INT32, CLASS_BOOL):
    case Pair(CLASS_BOOL, CLASS_INT32):
    case Pair(CLASS_BOOL, CLASS_BOOL):
        return DifferenceHolds(kind, Diff32(l.i, r.i));
    case Pair(CLASS_INT32, CLASS_INT64):
    case Pair(CLASS_INT64, CLASS_INT32):
    case Pair(CLASS_INT64, CLASS_INT64):
        return DifferenceHolds(kind, double(int64_t(uint64_t(OperandInt64(l)) - uint64_t(OperandInt64(r)))));
    case Pair(CLASS_BOOL, CLASS_STRING): return DifferenceHolds(kind, Diff32(l.i, HasHolder(r)));
    case Pair(CLASS_STRING, CLASS_BOOL): return DifferenceHolds(kind, Diff32(HasHolder(l), r.i));
    case Pair(CLASS_UNDEFINED, CLASS_UNDEFINED): return DifferenceHolds(kind, Diff32(l.i, r.i));
    case Pair(CLASS_STRING, CLASS_STRING): return OrderHolds(kind, CompareTexts(l.str, r.str));
    default: return kind == bc::cmp::Ne;
    }
}

uint8_t* TypedCompare(uint32_t word, uint8_t* sp, VMExecContext* ctx)
{
    PlainNumber r, l;
    if (ReadPlainNumber(sp, bc::t1(word), &r) && ReadPlainNumber(sp + r.width, bc::t2(word), &l) &&
        (l.real || r.real))
        return PushBoolEntry(sp + r.width + l.width, DifferenceHolds(bc::mode(word), l.d - r.d));
    Operand right, left;
    uint8_t* next = ReadCompareOperand(sp, bc::t1(word), kRight, ctx, &right);
    uint8_t* end = ReadCompareOperand(next, bc::t2(word), kLeft, ctx, &left);
    const bool holds = TypedHolds(bc::mode(word), left, right);
    ReleaseOperand(&right);
    ReleaseOperand(&left);
    return PushBoolEntry(end, holds);
}

// ---- JavaScript-style comparisons ----

// 'left in right': the right side must be an object; the left names the property.
int InOperator(const JsPair& pair, bool* holds)
{
    if (ValueKind(pair.right) != VALUE_OBJECT) {
        if (JsHasNoValue(pair.right))
            JsThrowReferenceError("could not find variable after 'in'");
        else
            JsThrowTypeError("right-hand side of in operator must be an object");
        return JS_FAILED;
    }
    if (JsHasNoValue(pair.left)) {
        JsThrowReferenceError("could not find variable before 'in'");
        return JS_FAILED;
    }
    ScriptValue name;
    SetUnset(name);
    int status = F_JS_ToString(&name, &pair.left);
    if (status == JS_FAILED)
        JsThrowTypeError("could not convert left-hand side of in operator to a string");
    if (status == JS_DONE) {
        ScriptValue found;
        JS_GetProperty(pair.right.obj, &found, JS_TextOf(&name));
        *holds = found.kind != VALUE_UNSET;
    }
    ReleaseValue(name);
    return status;
}

//  kind  relation   operation                                     holds when
//  7     <          r = RelationalCompare(left, right, left first)  r is a real other than 0
//  8     >          r = RelationalCompare(right, left)              r is a real other than 0
//  9     <=         r = RelationalCompare(right, left)              r is a real other than 1
//  10    >=         r = RelationalCompare(left, right, left first)  r is a real other than 1
//  11    in         property lookup along the prototype chain       the property exists
//  12    ==         Equals(left, right)                             r is not 0
//  13    !=         Equals(left, right)                             r is 0
//  14    ===        StrictEquals(left, right)                       it holds
//  15    !==        StrictEquals(left, right)                       it does not hold
uint8_t* JsCompare(uint32_t word, uint8_t* sp)
{
    static const JsBinaryTexts kRelational = {"could not find lhs variable on assignment",
                                              "could not find lhs variable on assignment", nullptr, nullptr};
    static const JsBinaryTexts kEquality = {"could not find variable before comparison",
                                            "could not find variable after comparison", nullptr, nullptr};
    static const JsBinaryTexts kStrict = {"could not find variable before '==='/'!=='",
                                          "could not find variable after '==='/'!=='", nullptr, nullptr};
    static const JsBinaryTexts kNoCheck = {nullptr, nullptr, nullptr, nullptr};

    const uint32_t kind = bc::mode(word);
    const JsBinaryTexts& texts = kind <= bc::cmp::JsGe ? kRelational
                                 : kind == bc::cmp::JsIn ? kNoCheck
                                 : kind <= bc::cmp::JsNe ? kEquality
                                                         : kStrict;
    JsPair pair;
    if (kind == bc::cmp::JsIn) {
        // 'in' makes its own checks, the object test first.
        uint8_t* next = ReadJsOperand(sp, bc::t1(word), &pair.right);
        pair.end = ReadJsOperand(next, bc::t2(word), &pair.left);
    } else if (!JsReadPair(word, sp, texts, &pair)) {
        return pair.end;
    }

    ScriptValue r;
    SetReal(r, 0.0);
    int status = JS_DONE;
    bool holds = false;
    switch (kind) {
    case bc::cmp::JsLt:
    case bc::cmp::JsGe:
        status = JS_RelationalCompare(&r, &pair.left, &pair.right, true);
        holds = r.kind == VALUE_REAL && r.real != (kind == bc::cmp::JsLt ? 0.0 : 1.0);
        break;
    case bc::cmp::JsGt:
    case bc::cmp::JsLe:
        status = JS_RelationalCompare(&r, &pair.right, &pair.left, false);
        holds = r.kind == VALUE_REAL && r.real != (kind == bc::cmp::JsGt ? 0.0 : 1.0);
        break;
    case bc::cmp::JsIn: status = InOperator(pair, &holds); break;
    case bc::cmp::JsEq:
    case bc::cmp::JsNe:
        status = JS_Equals(&r, &pair.left, &pair.right);
        holds = (r.real != 0.0) == (kind == bc::cmp::JsEq);
        break;
    default:
        holds = JS_StrictEquals(&pair.left, &pair.right) == (kind == bc::cmp::JsStrictEq);
        break;
    }
    ReleaseValue(r);
    JsReleasePair(&pair);
    return status == JS_DONE ? PushBoolEntry(pair.end, holds) : pair.end;
}

} // namespace

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    if (bc::mode(word) >= bc::cmp::JsLt)
        return JsCompare(word, sp);
    return TypedCompare(word, sp, ctx);
}

// Both forms read the two operands and leave a 4-byte bool entry.
OperatorEntries Compare_Entries(uint32_t word)
{
    return {int8_t(bc::t1(word)), int8_t(bc::t2(word)), int8_t(bc::type::Bool), false};
}
