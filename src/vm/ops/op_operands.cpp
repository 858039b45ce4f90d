// Reading, classing and releasing operator operands, and writing their results.
#include "vm/ops/op_operands.h"

#include <climits>
#include <cstring>

#include "vm/values/js_convert.h"
#include "script/script_memory.h"
#include "vm/calls/arg_getters.h"
#include "vm/links/runtime_link.h"
#include "vm/run/stack.h"
#include "vm/run/string_entries.h"
#include "vm/debug/vm_error.h"

// The payload, holder and held value are cleared before the type is looked at, so an operand of a
// code that occupies nothing still reads as zero and can go through ReleaseOperand. A float is
// widened into d, so reals of both widths are read from one field. For a variable only held is
// filled; ReadOperand, or the conversion's own mapping, copies the number or holder out of it.
uint8_t* LoadOperand(uint8_t* at, uint32_t type, Operand* op)
{
    op->cls = uint8_t(type);
    op->type = uint8_t(type);
    op->l = 0;
    op->str = nullptr;
    op->pointer = false;
    SetUndefined(op->held);
    switch (type) {
    case bc::type::Double: op->d = Stack_ReadDouble(at); break;
    case bc::type::Float: op->d = Stack_ReadFloat(at); break;
    case bc::type::Int:
    case bc::type::Bool: op->i = Stack_ReadInt(at); break;
    case bc::type::Long: op->l = Stack_ReadInt64(at); break;
    case bc::type::Variable: Stack_LoadValue(op->held, at); break;
    case bc::type::String: op->str = StringEntry_Take(Stack_ReadUInt(at)); break;
    default: break;
    }
    // The mask keeps the index inside the 16-entry width table. An int32 entry at sp gives sp + 4,
    // where the next operand starts.
    return at + kOperandWidth[type & 0xF];
}

// Chooses the class from the kind alone and leaves the payload to ReadOperand. Every report is
// followed by a normal return, so a caller must cope with CLASS_VARIABLE, for which no number was
// loaded.
uint8_t ClassifyVariable(const ScriptValue& v, int side, const OperatorTexts& texts, VMExecContext* ctx)
{
    // The kind word is compared whole: one with bit 31 or 30 set is no valid kind.
    switch (v.kind) {
    case VALUE_REAL:
    // A bool variable keeps its truth value as a real, 1.0 or 0.0, so it computes as a number from
    // here on.
    case VALUE_BOOL: return CLASS_REAL;
    case VALUE_INT32: return CLASS_INT32;
    case VALUE_INT64: return CLASS_INT64;
    case VALUE_STRING:
        // Even after the report a string keeps its own class, so compute still sees a string
        // rather than an unusable variable.
        if (texts.stringVariable[side])
            VM_Error(ctx, "%s", texts.stringVariable[side]);
        return CLASS_STRING;
    case VALUE_ARRAY: VM_Error(ctx, "%s", texts.array[side]); break;
    case VALUE_PTR: VM_Error(ctx, "%s", texts.pointer[side]); break;
    case VALUE_UNDEFINED: VM_Error(ctx, "%s", texts.undefinedValue[side]); break;
    default: VM_Error(ctx, "%s", texts.malformed[side]); break;
    }
    return CLASS_VARIABLE;
}

uint8_t* ReadOperand(uint8_t* at, uint32_t type, int side, const OperatorTexts& texts,
                     VMExecContext* ctx, Operand* op)
{
    uint8_t* next = LoadOperand(at, type, op);
    if (type == bc::type::String) {
        if (texts.stringEntry[side])
            VM_Error(ctx, "%s", texts.stringEntry[side]);
    } else if (type == bc::type::Variable) {
        const ScriptValue& v = op->held;
        op->cls = ClassifyVariable(v, side, texts, ctx);
        switch (op->cls) {
        case CLASS_REAL: op->d = v.real; break;
        case CLASS_INT32: op->i = v.i32; break;
        case CLASS_INT64: op->l = v.i64; break;
        // Borrowed from held, without a further reference: the holder is released once, through
        // the variable.
        case CLASS_STRING: op->str = v.str; break;
        default: break;
        }
    }
    return next;
}

// Ownership follows the entry's type, not its class. A string variable has CLASS_STRING and a set
// str, but its reference belongs to held; going by class would miss that or release it twice.
void ReleaseOperand(Operand* op)
{
    if (op->type == bc::type::Variable)
        ReleaseValue(op->held);
    else if (op->type == bc::type::String && op->str)
        ReleaseString(op->str);
    op->str = nullptr;
}

// An int64 beyond 2^53 may be rounded here. A class without a number falls to d, which
// LoadOperand's clearing left at 0.0.
double OperandReal(const Operand& op)
{
    switch (op.cls) {
    case CLASS_INT32:
    case CLASS_BOOL: return op.i;
    case CLASS_INT64: return double(op.l);
    default: return op.d;
    }
}

int64_t OperandInt64(const Operand& op)
{
    switch (op.cls) {
    case CLASS_INT32:
    case CLASS_BOOL: return op.i;
    case CLASS_INT64: return op.l;
    // Drops the fraction toward zero: -2.7 gives -2.
    default: return TruncToInt64(op.d);
    }
}

void StoreResult(uint8_t* at, uint32_t width, const OpResult& r, uint32_t flags)
{
    // Holds the string until some entry takes it over. The branches that store the holder set this
    // to null; whatever remains at the end is released, so a string result cannot leak when the
    // entry is 8 bytes wide or absent.
    RefCountedString* unused = r.str;
    switch (width) {
    case 4: {
        uint32_t bits = 0;
        if (r.cls == CLASS_INT32 || r.cls == CLASS_BOOL) {
            bits = uint32_t(r.i);
        } else if (r.cls == CLASS_STRING) {
            bits = StringEntry_New(r.str);
            unused = nullptr;
        }
        Stack_WriteUInt(at, bits);
        break;
    }
    case 8:
        if (r.cls == CLASS_REAL)
            Stack_WriteDouble(at, r.d);
        else
            Stack_WriteInt64(at, r.cls == CLASS_INT64 ? r.l : 0);
        break;
    case 16: {
        ScriptValue v;
        // Copies the whole 8-byte payload at once, which already serves real, int32 and int64;
        // only the kind differs. Bool and string replace it below.
        v.i64 = r.l;
        v.flags = flags;
        switch (r.cls) {
        case CLASS_REAL: v.kind = VALUE_REAL; break;
        case CLASS_INT32: v.kind = VALUE_INT32; break;
        case CLASS_INT64: v.kind = VALUE_INT64; break;
        case CLASS_BOOL: v.real = r.i ? 1.0 : 0.0; v.kind = VALUE_BOOL; break;
        case CLASS_STRING: v.str = r.str; v.kind = VALUE_STRING; unused = nullptr; break;
        default: v.i64 = 0; v.kind = VALUE_UNDEFINED; break;
        }
        Stack_StoreValue(at, v);
        break;
    }
    default: break;
    }
    if (unused)
        ReleaseString(unused);
}

uint8_t* RunTypedBinary(uint32_t word, uint8_t* sp, VMExecContext* ctx, const OperatorTexts& texts,
                        const uint8_t (&widths)[7][7], TypedCompute compute)
{
    const uint32_t t1 = bc::t1(word), t2 = bc::t2(word);
    Operand right, left;
    uint8_t* next = ReadOperand(sp, t1, kRight, texts, ctx, &right);
    uint8_t* end = ReadOperand(next, t2, kLeft, texts, ctx, &left);
    // Types from 7 up have no row in the table. Width 0 makes StoreResult write nothing, and the
    // returned pointer is then simply the end of the operands.
    const uint32_t width = (t1 < 7 && t2 < 7) ? widths[t2][t1] : 0;
    // Both operands must be loaded before this point, because the result is written over their
    // entries. They are released before the store, so a string result needs a reference of its
    // own.
    const OpResult result = compute(left, right, word, ctx);
    const uint32_t flags = ResultFlags(left);
    ReleaseOperand(&right);
    ReleaseOperand(&left);
    // The result ends where the left operand ended. With an int32 at sp and a double at sp + 4,
    // end is sp + 12; a width of 8 puts the result at sp + 4.
    uint8_t* at = end - width;
    StoreResult(at, width, result, flags);
    return at;
}

// The empty result has CLASS_NONE, which StoreResult turns into undefined or 0, so the stack keeps
// its expected shape if the report returns.
OpResult NoOperation(const OperatorTexts& texts, VMExecContext* ctx)
{
    VM_Error(ctx, "%s", texts.executionError);
    return OpResult();
}

RefCountedString* NewStringCopy(const char* text, int64_t length)
{
    // Excluding INT32_MAX itself leaves room for the terminator within an int32 size. Length 0 is
    // valid and gives an empty text.
    if (length < 0 || length >= INT32_MAX)
        return nullptr;
    auto* copy = static_cast<char*>(ScriptAlloc(size_t(length) + 1, __LINE__));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, size_t(length));
    copy[length] = '\0';
    return NewStringHolder(copy, int32_t(length));
}

// ---- JavaScript-style paths ----

uint8_t* ReadJsOperand(uint8_t* at, uint32_t type, ScriptValue* out)
{
    switch (type) {
    case bc::type::Double: SetReal(*out, Stack_ReadDouble(at)); break;
    case bc::type::Float: SetReal(*out, Stack_ReadFloat(at)); break;
    case bc::type::Int: SetReal(*out, Stack_ReadInt(at)); break;
    case bc::type::Long: SetReal(*out, double(Stack_ReadInt64(at))); break;
    case bc::type::Bool:
        SetReal(*out, Stack_ReadInt(at) != 0 ? 1.0 : 0.0);
        // Set after SetReal, which would otherwise leave the kind as a real.
        out->kind = VALUE_BOOL;
        break;
    case bc::type::Variable: Stack_LoadValue(*out, at); break;
    case bc::type::String:
        out->i64 = 0;
        out->str = StringEntry_Take(Stack_ReadUInt(at));
        out->flags = 0;
        out->kind = VALUE_STRING;
        break;
    // An undefined value counts as present, so it goes on to the conversions; the unset value of
    // the default case is what JsHasNoValue detects and callers turn into a ReferenceError.
    case bc::type::Unset: SetUndefined(*out); break;
    default: SetUnset(*out); break;
    }
    return at + kOperandWidth[type & 0xF];
}

void JsThrowTypeError(const char* message)
{
    g_ScriptRuntime.throwTypeError(message);
}

void JsThrowReferenceError(const char* message)
{
    g_ScriptRuntime.throwReferenceError(message);
}

uint8_t* JsPushValue(uint8_t* end, ScriptValue& v)
{
    uint8_t* at = end - 16;
    Stack_StoreValue(at, v);
    return at;
}

uint8_t* JsPushReal(uint8_t* end, double d)
{
    ScriptValue v;
    SetReal(v, d);
    return JsPushValue(end, v);
}

uint8_t* PushBoolEntry(uint8_t* end, bool b)
{
    Stack_WriteInt(end - 4, b ? 1 : 0);
    return end - 4;
}

// The end pointer is filled in before the check, so after a false return the caller can still drop
// both entries by returning it.
bool JsReadPair(uint32_t word, uint8_t* sp, const JsBinaryTexts& texts, JsPair* pair)
{
    uint8_t* next = ReadJsOperand(sp, bc::t1(word), &pair->right);
    pair->end = ReadJsOperand(next, bc::t2(word), &pair->left);
    // The left operand is tested first although it was read second, so when both are missing only
    // the left text is reported.
    const char* missing = JsHasNoValue(pair->left)    ? texts.missingLeft
                          : JsHasNoValue(pair->right) ? texts.missingRight
                                                      : nullptr;
    if (!missing)
        return true;
    JsThrowReferenceError(missing);
    JsReleasePair(pair);
    return false;
}

void JsReleasePair(JsPair* pair)
{
    ReleaseValue(pair->left);
    ReleaseValue(pair->right);
}

// Converts left, then right, and combines only when both are done. Otherwise both entries are
// popped and nothing is pushed.
uint8_t* RunJsNumericBinary(uint32_t word, uint8_t* sp, const JsBinaryTexts& texts,
                            JsConversion convertLeft, JsConversion convertRight, JsCombine combine)
{
    JsPair pair;
    if (!JsReadPair(word, sp, texts, &pair))
        return pair.end;
    ScriptValue l, r;
    // Both start as valid reals, so the releases below are sound even when the right conversion
    // never ran.
    SetReal(l, JS_NaN());
    SetReal(r, JS_NaN());
    int status = convertLeft(&l, &pair.left);
    // Only JS_FAILED raises the TypeError here. Any other status than JS_DONE ends the operation
    // without a message from this function.
    if (status == JS_FAILED)
        JsThrowTypeError(texts.leftFailed);
    if (status == JS_DONE) {
        status = convertRight(&r, &pair.right);
        if (status == JS_FAILED)
            JsThrowTypeError(texts.rightFailed);
    }
    const double result = status == JS_DONE ? combine(l.real, r.real) : 0.0;
    ReleaseValue(l);
    ReleaseValue(r);
    JsReleasePair(&pair);
    return status == JS_DONE ? JsPushReal(pair.end, result) : pair.end;
}

uint8_t* RunBinary(const BinaryOperator& op, bool javaScript, uint32_t word, uint8_t* sp, VMExecContext* ctx)
{
    // An operator without a combine function runs its typed form even when the JavaScript-style
    // one is asked for. BinaryEntries tests the same condition, and the two must change together.
    if (javaScript && op.jsCombine)
        return RunJsNumericBinary(word, sp, *op.jsTexts, op.jsLeft, op.jsRight, op.jsCombine);
    return RunTypedBinary(word, sp, ctx, op.texts, op.entries, op.compute);
}

// Predicts the stack effect without running the operator. The default result of -1 stands for
// pairs whose width is 0, matching RunTypedBinary, which leaves no entry for them.
OperatorEntries BinaryEntries(const BinaryOperator& op, bool javaScript, uint32_t word)
{
    const uint32_t t1 = bc::t1(word), t2 = bc::t2(word);
    OperatorEntries e = {int8_t(t1), int8_t(t2), -1, false};
    if (javaScript && op.jsCombine) {
        e.result = int8_t(bc::type::Variable);
        return e;
    }
    // The typed result by the width table: a 4-byte entry is a string's handle where the right
    // operand is a string (concatenation, repetition), else a number.
    switch ((t1 < 7 && t2 < 7) ? op.entries[t2][t1] : 0) {
    case 16: e.result = int8_t(bc::type::Variable); break;
    case 8: e.result = int8_t(bc::type::Double); break;
    case 4: e.result = int8_t(t1 == bc::type::String ? bc::type::String : bc::type::Int); break;
    default: break;
    }
    return e;
}
