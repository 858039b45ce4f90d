// Type tests and conversions: the kind tests and typeof, real, bool, string, int64 and ptr,
// number formatting with string_format, and the character conversions chr, ansi_char, ord.
#include "builtins/maths/math_families.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "builtins/graphics/text_walk.h"
#include "core/memory/memory.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/links/runtime_link.h"
#include "vm/values/value_text.h"

namespace {

// Widths and decimals of string_format beyond this are taken as this.
constexpr int32_t kFormatCap = 1000;

// The whole kind word is compared: a value carrying marker bits is of no kind here.
template <uint32_t Kind>
void F_Is(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, args[0].kind == Kind ? 1.0 : 0.0);
}

void F_TypeOf(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const ScriptValue& v = args[0];
    if (ValueKind(v) == VALUE_OBJECT)
        SetValueString(result, g_ScriptRuntime.isCallable(&v) ? "method" : "object");
    else
        SetValueString(result, KindName(&v));
}

void F_Real(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (ValueKind(args[0]) == VALUE_REAL)
        SetReal(*result, args[0].real);
    else
        SetReal(*result, GetValueReal(&args[0]));
}

void F_Bool(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, GetValueBool(&args[0]) ? 1.0 : 0.0);
    result->kind = VALUE_BOOL;
}

void F_String(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    ValueTextBuffer buffer = {nullptr, 0, 0};
    AppendValueText(&buffer, &args[0]);
    SetResultText(result, buffer.data ? buffer.data : "", buffer.length);
    MemoryManager::Free(buffer.data);
}

void F_Int64(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int64_t v = GetValueInt64(&args[0]);
    result->i64 = v;
    result->flags = 0;
    result->kind = VALUE_INT64;
}

// The full pointer-sized value; nothing here reads through it.
void F_Ptr(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const intptr_t v = GetValuePointer(&args[0]);
    result->ptr = reinterpret_cast<void*>(v);
    result->flags = 0;
    result->kind = VALUE_PTR;
}

// The value printed with "%<total + decimals>.<decimals>f"; a string comes back unchanged.
void F_StringFormat(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (args[0].kind == VALUE_STRING) {
        CopyValue(*result, args[0]);
        return;
    }
    const double value = GetArgReal(args, 0);
    int64_t total = GetArgInt32(args, 1);
    int64_t decimals = GetArgInt32(args, 2);
    total = total < 0 ? 0 : (total > kFormatCap ? kFormatCap : total);
    decimals = decimals < 0 ? 0 : (decimals > kFormatCap ? kFormatCap : decimals);
    const int width = int(total + decimals);
    const int needed = std::snprintf(nullptr, 0, "%*.*f", width, int(decimals), value);
    if (needed < 0)
        return;
    std::string& text = Text_Scratch();
    text.resize(size_t(needed) + 1);
    std::snprintf(text.data(), text.size(), "%*.*f", width, int(decimals), value);
    text.resize(size_t(needed));
    SetResultText(result, text.c_str(), text.size());
}

// Code points from U+10000 to U+10FFFF take four bytes; any other number keeps the three-byte
// form of its low 16 bits from 2048 up (an over-long form for some), two bytes from 128 and one
// byte (n & 0x7F) below, negative numbers included.
void F_Chr(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t n = GetArgInt32(args, 0);
    char bytes[5] = {};
    if (n > 0xFFFF && n <= 0x10FFFF) {
        char* end = bytes;
        UTF8_PutChar(&end, uint32_t(n));
    } else if (n > 2047) {
        bytes[0] = char(0xE0 | ((n >> 12) & 0x0F));
        bytes[1] = char(0x80 | ((n >> 6) & 0x3F));
        bytes[2] = char(0x80 | (n & 0x3F));
    } else if (n >= 128) {
        bytes[0] = char(0xC0 | ((n >> 6) & 0x1F));
        bytes[1] = char(0x80 | (n & 0x3F));
    } else {
        bytes[0] = char(n & 0x7F);
    }
    SetValueString(result, bytes);
}

void F_AnsiChar(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char bytes[2] = {char(GetArgInt32(args, 0) & 0xFF), 0};
    SetValueString(result, bytes);
}

void F_Ord(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* text = GetArgString(args, 0);
    const int n = text ? UTF8_CharSize(text) : 0;
    SetReal(*result, n ? UTF8_CharCode(text, n) : 0);
}

}  // namespace

void MathFns_RegisterConversions()
{
    Function_Add("is_real", F_Is<VALUE_REAL>, 1, 0);
    Function_Add("is_string", F_Is<VALUE_STRING>, 1, 0);
    Function_Add("is_array", F_Is<VALUE_ARRAY>, 1, 0);
    Function_Add("is_ptr", F_Is<VALUE_PTR>, 1, 0);
    Function_Add("is_vec3", F_Is<VALUE_VEC3>, 1, 0);
    Function_Add("is_undefined", F_Is<VALUE_UNDEFINED>, 1, 0);
    Function_Add("is_int32", F_Is<VALUE_INT32>, 1, 0);
    Function_Add("is_vec4", F_Is<VALUE_VEC4>, 1, 0);
    Function_Add("is_matrix", F_Is<VALUE_VEC44>, 1, 0);
    Function_Add("is_int64", F_Is<VALUE_INT64>, 1, 0);
    Function_Add("is_bool", F_Is<VALUE_BOOL>, 1, 0);
    Function_Add("typeof", F_TypeOf, 1, 0);
    Function_Add("real", F_Real, 1, 0);
    Function_Add("bool", F_Bool, 1, 0);
    Function_Add("string", F_String, 1, 0);
    Function_Add("int64", F_Int64, 1, 0);
    Function_Add("ptr", F_Ptr, 1, 0);
    Function_Add("string_format", F_StringFormat, 3, 0);
    Function_Add("chr", F_Chr, 1, 0);
    Function_Add("ansi_char", F_AnsiChar, 1, 0);
    Function_Add("ord", F_Ord, 1, 0);
}
