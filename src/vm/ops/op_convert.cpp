// The conversion instruction (conv): the top entry becomes the same value in another data type,
// or, in the JavaScript-style modes, the truth value or the number of the value.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/memory/memory.h"
#include "vm/values/js_convert.h"
#include "vm/calls/arg_getters.h"
#include "vm/ops/op_handlers.h"
#include "vm/ops/op_operands.h"
#include "vm/run/stack.h"
#include "vm/run/string_entries.h"
#include "vm/values/value_text.h"
#include "vm/debug/vm_error.h"

namespace {

constexpr uint32_t kJsToBooleanBit = 0x100;
constexpr uint32_t kJsToNumberBit = 0x200;

// ---- the source ----

// Maps a variable source onto the class it converts as. False when the instruction must end
// at once (a never-set variable). *mapped is false for a kind that was reported.
bool MapVariableSource(Operand* src, VMExecContext* ctx, bool* mapped)
{
    const ScriptValue& v = src->held;
    *mapped = true;
    switch (v.kind) {
    case VALUE_REAL:
    case VALUE_BOOL: src->cls = CLASS_REAL; src->d = v.real; return true;
    case VALUE_STRING: src->cls = CLASS_STRING; src->str = v.str; return true;
    case VALUE_INT32: src->cls = CLASS_INT32; src->i = v.i32; return true;
    case VALUE_INT64: src->cls = CLASS_INT64; src->l = v.i64; return true;
    case VALUE_UNDEFINED:
    case VALUE_NULL: src->cls = CLASS_BOOL; src->i = v.i32; return true;
    case VALUE_UNSET: VM_Error(ctx, "DoConv :1: Could not find variable"); return false;
    case VALUE_ARRAY: VM_Error(ctx, "DoConv :1: illegal array use"); break;
    case VALUE_PTR: VM_Error(ctx, "DoConv :1: illegal pointer use"); break;
    default: VM_Error(ctx, "DoConv :1: Malformed variable"); break;
    }
    *mapped = false;
    return true;
}

// A string source read as a real or as an int32 (a null holder or text reads as empty).
ScriptValue StringValueOf(RefCountedString* s)
{
    ScriptValue v;
    v.str = s;
    v.flags = 0;
    v.kind = VALUE_STRING;
    return v;
}
double ParseReal(RefCountedString* s)
{
    ScriptValue v = StringValueOf(s);
    return GetValueReal(&v);
}
int32_t ParseInt32(RefCountedString* s)
{
    ScriptValue v = StringValueOf(s);
    return GetValueInt32(&v);
}
bool IsTrueText(const RefCountedString* s) { return s && s->text && std::strcmp(s->text, "true") == 0; }

// ---- the conversions, by source class ----
//
//  source \ target  double        float        int32      int64        bool          variable   string
//  double           same          nearest      trunc32    trunc64      > 0.5         real       "%g"
//  float            widened       same         trunc32    trunc64      > 0.5         real       "%g"
//  int32            exact         nearest      same       sign-ext.    > 0           real       "%d"
//  int64            nearest       nearest      low 32     same         > 0           int64      "%lld"
//  bool             1.0 / 0.0     1.0 / 0.0    1 / 0      1 / 0        1 / 0         bool       "true"/"false"
//  string           parsed real   parsed real  parsed i32 parsed i32   text "true"   string     same holder

double AsDouble(const Operand& s)
{
    switch (s.cls) {
    case CLASS_INT32: return s.i;
    case CLASS_INT64: return double(s.l);
    case CLASS_BOOL: return s.i != 0 ? 1.0 : 0.0;
    case CLASS_STRING: return ParseReal(s.str);
    default: return s.d;
    }
}

// Straight to the nearest float: an int64 rounded through a double could round twice.
float AsFloat(const Operand& s)
{
    return s.cls == CLASS_INT64 ? float(s.l) : float(AsDouble(s));
}

int32_t AsInt32(const Operand& s)
{
    switch (s.cls) {
    case CLASS_INT32: return s.i;
    case CLASS_INT64: return int32_t(uint32_t(uint64_t(s.l)));
    case CLASS_BOOL: return s.i != 0 ? 1 : 0;
    case CLASS_STRING: return ParseInt32(s.str);
    default: return TruncToInt32(s.d);
    }
}

int64_t AsInt64(const Operand& s)
{
    switch (s.cls) {
    case CLASS_INT64: return s.l;
    case CLASS_REAL:
    case CLASS_FLOAT: return TruncToInt64(s.d);
    default: return AsInt32(s);
    }
}

bool AsBool(const Operand& s)
{
    switch (s.cls) {
    case CLASS_INT32:
    case CLASS_BOOL: return s.cls == CLASS_BOOL ? s.i != 0 : s.i > 0;
    case CLASS_INT64: return s.l > 0;
    case CLASS_STRING: return IsTrueText(s.str);
    default: return s.d > 0.5;
    }
}

// The source's text as a new holder (a string source shares its holder: one more reference).
RefCountedString* AsText(const Operand& s)
{
    char text[64];
    switch (s.cls) {
    case CLASS_STRING:
        if (s.str)
            ++s.str->refCount;
        return s.str;
    case CLASS_INT32: std::snprintf(text, sizeof text, "%d", s.i); break;
    case CLASS_INT64: std::snprintf(text, sizeof text, "%lld", static_cast<long long>(s.l)); break;
    case CLASS_BOOL: std::strcpy(text, s.i != 0 ? "true" : "false"); break;
    default: {
        // "%g" in the C locale: six significant digits.
        auto r = std::to_chars(text, text + sizeof text - 1, s.d, std::chars_format::general, 6);
        *r.ptr = '\0';
        break;
    }
    }
    return NewRefCountedString(text);
}

// The variable a source becomes: reals for every number but int64, a bool variable for a
// bool, the holder itself for a string (one more reference).
ScriptValue AsVariable(const Operand& s, uint32_t flags)
{
    ScriptValue v;
    v.i64 = 0;
    v.flags = flags;
    switch (s.cls) {
    case CLASS_INT64: v.i64 = s.l; v.kind = VALUE_INT64; break;
    case CLASS_BOOL: v.real = s.i != 0 ? 1.0 : 0.0; v.kind = VALUE_BOOL; break;
    case CLASS_STRING:
        v.str = s.str;
        if (s.str)
            ++s.str->refCount;
        v.kind = VALUE_STRING;
        break;
    default: v.real = AsDouble(s); v.kind = VALUE_REAL; break;
    }
    return v;
}

void WriteTarget(uint8_t* at, uint32_t target, const Operand& s, uint32_t flags)
{
    switch (target) {
    case bc::type::Double: Stack_WriteDouble(at, AsDouble(s)); break;
    case bc::type::Float: {
        const float f = AsFloat(s);
        std::memcpy(at, &f, 4);
        break;
    }
    case bc::type::Int: Stack_WriteInt(at, AsInt32(s)); break;
    case bc::type::Long: Stack_WriteInt64(at, AsInt64(s)); break;
    case bc::type::Bool: Stack_WriteInt(at, AsBool(s) ? 1 : 0); break;
    case bc::type::Variable: Stack_StoreValue(at, AsVariable(s, flags)); break;
    case bc::type::String: Stack_WriteUInt(at, StringEntry_New(AsText(s))); break;
    default: break;
    }
}

// A reported variable still converts through the argument getters, for a report that returns.
void WriteUnmapped(uint8_t* at, uint32_t target, ScriptValue* v, VMExecContext* ctx)
{
    switch (target) {
    case bc::type::Double: Stack_WriteDouble(at, GetArgReal(v, 0)); break;
    case bc::type::Float: {
        const float f = GetArgFloat(v, 0);
        std::memcpy(at, &f, 4);
        break;
    }
    case bc::type::Int: Stack_WriteInt(at, GetArgInt32(v, 0)); break;
    case bc::type::Long: Stack_WriteInt64(at, GetArgInt64(v, 0)); break;
    case bc::type::Bool: Stack_WriteInt(at, GetArgBool(v, 0) ? 1 : 0); break;
    case bc::type::String: {
        ValueTextBuffer text = {nullptr, 0, 0};
        AppendValueText(&text, v);
        Stack_WriteUInt(at, StringEntry_New(NewRefCountedString(text.data ? text.data : "")));
        MemoryManager::Free(text.data);
        break;
    }
    default: {
        VM_Error(ctx, "DoConv :: Execution Error");
        ScriptValue undefined;
        SetUndefined(undefined);
        Stack_StoreValue(at, undefined);
        break;
    }
    }
}

uint8_t* TypedConv(uint32_t word, uint8_t* sp, VMExecContext* ctx)
{
    const uint32_t source = bc::t1(word), target = bc::t2(word);
    if (source > bc::type::String || target > bc::type::String) {
        VM_Error(ctx, "DoConv :: Execution Error");
        return sp;
    }
    Operand src;
    uint8_t* end = LoadOperand(sp, source, &src);
    bool mapped = true;
    // The result takes the source's place: flags survive a variable-to-variable conversion.
    uint8_t* at = end - kOperandWidth[target];
    if (source == bc::type::Variable && !MapVariableSource(&src, ctx, &mapped)) {
        // Where the report returns, the code goes on reading the target's entry: an empty one.
        StoreResult(at, kOperandWidth[target], OpResult(), 0);
        return at;
    }
    const uint32_t flags = source == bc::type::Variable ? src.held.flags : 0;
    if (mapped)
        WriteTarget(at, target, src, flags);
    else
        WriteUnmapped(at, target, &src.held, ctx);
    ReleaseOperand(&src);
    return at;
}

// ---- JavaScript-style modes ----

uint8_t* JsConv(uint32_t word, uint8_t* sp)
{
    ScriptValue value;
    uint8_t* end = ReadJsOperand(sp, bc::t1(word), &value);
    uint8_t* result = end;
    if (JsHasNoValue(value)) {
        JsThrowReferenceError("could not find lhs variable on conv");
    } else if (word & kJsToBooleanBit) {
        result = PushBoolEntry(end, JS_ToBoolean(&value));
    } else {
        ScriptValue number;
        SetReal(number, JS_NaN());
        const int status = F_JS_ToNumber(&number, &value);
        if (status == JS_FAILED)
            JsThrowTypeError("DoConv - could not convert expr to a number");
        if (status == JS_DONE)
            result = JsPushReal(end, number.real);
        ReleaseValue(number);
    }
    ReleaseValue(value);
    return result;
}

} // namespace

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    if (word & (kJsToBooleanBit | kJsToNumberBit))
        return JsConv(word, sp);
    return TypedConv(word, sp, ctx);
}

uint8_t* DoConvIntToVariable(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext*)
{
    ScriptValue v;
    SetReal(v, Stack_ReadInt(sp));
    Stack_StoreValue(sp - 12, v);
    return sp - 12;
}

uint8_t* DoConvVariableToInt(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    ScriptValue v;
    Stack_LoadValue(v, sp);
    // The whole kind word, as the general conversion classes its source.
    if (v.kind != VALUE_REAL)
        return DoConv(word, sp, operand, ctx);
    Stack_WriteInt(sp + 12, TruncToInt32(v.real));
    return sp + 12;
}

// The JavaScript-style modes read the source and push a bool entry or a real variable; the typed
// one replaces a source of types 0 to 6 by an entry of the target type, and does nothing when
// either type lies beyond them.
OperatorEntries Conv_Entries(uint32_t word)
{
    const uint32_t source = bc::t1(word), target = bc::t2(word);
    if (word & (kJsToBooleanBit | kJsToNumberBit))
        return {int8_t(source), -1, int8_t(word & kJsToBooleanBit ? bc::type::Bool : bc::type::Variable), false};
    if (source > bc::type::String || target > bc::type::String)
        return {-1, -1, -1, false};
    return {int8_t(source), -1, int8_t(target), false};
}
