// The argument getters of built-in functions and their scratch texts.
#include "vm/calls/arg_getters.h"

#include <cmath>

#include "core/memory/memory.h"
#include "script/object_base.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "vm/links/runtime_link.h"
#include "vm/links/world_link.h"
#include "vm/values/value_text.h"
#include "vm/debug/vm_error.h"

namespace {

// Fills in the error that the getters below share. The index i counts from 0 but the message
// counts from 1, so args[0] is reported as argument 1. Outside a built-in the name reads "(null)".
// A getter must still return a value after this call, in case RuntimeError returns.
void ReportType(int i, const ScriptValue& v, const char* expecting)
{
    const char* fn = g_CurrentFunction ? g_CurrentFunction->name : "(null)";
    RuntimeError("%s argument %d incorrect type (%s) expecting a %s", fn, i + 1, KindName(&v),
                 expecting);
}

// The number of a string or object argument through the runtime's conversion; 0 when it
// cannot be converted. An instance, live or gone, stands for its id.
double ConvertedNumber(const ScriptValue& v)
{
    // Tested before the general conversion, so that an instance yields its id when the world has
    // installed its lookup.
    if (ValueKind(v) == VALUE_OBJECT && v.obj && v.obj->objectKind == OBJECT_INSTANCE && g_VMWorld.instanceIdOf)
        return double(g_VMWorld.instanceIdOf(v.obj));
    ScriptValue n;
    // The result starts as a real 0, so it is a valid value to release even if the conversion
    // stores nothing.
    SetReal(n, 0.0);
    // A conversion may succeed and still leave a value that is not a real; that counts as a
    // failure too, and whatever it left is released.
    if (g_ScriptRuntime.toNumber(&n, &v) != 0 || ValueKind(n) != VALUE_REAL) {
        ReleaseValue(n);
        return 0.0;
    }
    return n.real;
}

// The scratch texts made by GetArgString.
struct ArgTexts {
    char** items;
    int32_t count;
    int32_t capacity;
};
ArgTexts s_texts = {nullptr, 0, 0};

// Keeps the text until the call returns; false (the text freed) when the list cannot grow.
bool KeepText(char* text)
{
    if (s_texts.count == s_texts.capacity) {
        int32_t capacity = s_texts.capacity ? s_texts.capacity * 2 : 16;
        // The result goes into a local first, so a refused growth leaves the old list and its
        // capacity usable. Capacities run 16, 32, 64 and so on.
        void* grown = MemoryManager::Realloc(s_texts.items, sizeof(char*) * capacity, __FILE__, __LINE__);
        if (!grown) {
            MemoryManager::Free(text);
            return false;
        }
        s_texts.items = static_cast<char**>(grown);
        s_texts.capacity = capacity;
    }
    s_texts.items[s_texts.count++] = text;
    return true;
}

} // namespace

int64_t TruncToInt64(double d)
{
    // Written as a negated range test so that NaN, which fails every comparison, lands here too.
    // The upper bound is exclusive because 2^63 itself does not fit, while -2^63 does.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<int64_t>(d);
}

bool ValueToInt32(const ScriptValue& v, int32_t* out)
{
    switch (ValueKind(v)) {
    case VALUE_REAL:
    // Goes through 64 bits and keeps the low 32, so large reals wrap instead of saturating:
    // 4294967301.0 gives 5 and 3000000000.0 gives -1294967296. NaN becomes INT64_MIN, whose low
    // half is 0.
    case VALUE_BOOL: *out = int32_t(uint32_t(uint64_t(TruncToInt64(v.real)))); return true;
    case VALUE_INT32: *out = v.i32; return true;
    case VALUE_INT64: *out = int32_t(uint32_t(uint64_t(v.i64))); return true;
    case VALUE_STRING:
    case VALUE_OBJECT: *out = int32_t(uint32_t(uint64_t(TruncToInt64(ConvertedNumber(v))))); return true;
    // The output is written here as well, which lets GetArgInt32 return it after reporting the
    // error.
    default: *out = 0; return false;
    }
}

int32_t GetArgInt32(ScriptValue* args, int i)
{
    int32_t n;
    if (!ValueToInt32(args[i], &n))
        ReportType(i, args[i], "Number (QNGI32)");
    return n;
}

static uint32_t RealToUInt32(double d)
{
    if (d >= 0.0 && d < 4294967296.0)
        return uint32_t(d);
    // Negative reals pass through int32 because converting them straight to unsigned is undefined
    // in C++. -1.0 gives 4294967295, and -0.5 truncates to 0.
    if (d >= -2147483648.0 && d < 0.0)
        return uint32_t(int32_t(d));
    if (d < -2147483648.0)
        return 0x80000000u;
    return 0;  // 2^32 and above, NaN
}

uint32_t GetArgUInt32(ScriptValue* args, int i)
{
    const ScriptValue& v = args[i];
    switch (ValueKind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return RealToUInt32(v.real);
    case VALUE_INT32: return uint32_t(v.i32);
    // An int64 keeps its low 32 bits, whereas a real of 2^32 or more gives 0.
    case VALUE_INT64: return uint32_t(uint64_t(v.i64));
    case VALUE_STRING:
    case VALUE_OBJECT: return RealToUInt32(ConvertedNumber(v));
    default: ReportType(i, v, "Number (QNGU32)"); return 0;
    }
}

int64_t GetArgInt64(ScriptValue* args, int i)
{
    const ScriptValue& v = args[i];
    switch (ValueKind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return TruncToInt64(v.real);
    case VALUE_INT32: return v.i32;
    case VALUE_INT64: return v.i64;
    case VALUE_STRING:
    case VALUE_OBJECT: return TruncToInt64(ConvertedNumber(v));
    default: ReportType(i, v, "Number"); return 0;
    }
}

double GetArgReal(ScriptValue* args, int i)
{
    const ScriptValue& v = args[i];
    switch (ValueKind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return v.real;
    case VALUE_INT32: return v.i32;
    // Integers beyond 2^53 may be rounded: 9007199254740993 comes back as 9007199254740992.
    case VALUE_INT64: return double(v.i64);
    case VALUE_STRING:
    case VALUE_OBJECT: return ConvertedNumber(v);
    default: ReportType(i, v, "Number (QNGR)"); return 0.0;
    }
}

float GetArgFloat(ScriptValue* args, int i)
{
    const ScriptValue& v = args[i];
    switch (ValueKind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return float(v.real);
    case VALUE_INT32: return float(v.i32);
    case VALUE_INT64: return float(v.i64);
    default: ReportType(i, v, "Number (QNGF)"); return 0.0f;
    }
}

bool GetArgBool(ScriptValue* args, int i)
{
    const ScriptValue& v = args[i];
    switch (ValueKind(v)) {
    // The kinds differ in what counts as true: a real must exceed 0.5, so 0.5 and -1.0 are false,
    // and integers must be positive. A bool is true for any nonzero content, including a negative
    // one or NaN.
    case VALUE_REAL: return v.real > 0.5;
    case VALUE_BOOL: return v.real != 0.0 || std::isnan(v.real);
    case VALUE_INT32: return v.i32 > 0;
    case VALUE_INT64: return v.i64 > 0;
    default: ReportType(i, v, "Number (QNGB)"); return false;
    }
}

intptr_t GetArgPtrOrNumber(ScriptValue* args, int i)
{
    const ScriptValue& v = args[i];
    switch (ValueKind(v)) {
    // A real is cut to 32 bits first and then widened with its sign, so 3000000000.0 gives
    // INT32_MIN. Larger numbers have to arrive as an int64.
    case VALUE_REAL: return intptr_t(TruncToInt32(v.real));
    case VALUE_PTR: return reinterpret_cast<intptr_t>(v.ptr);
    case VALUE_INT32: return intptr_t(v.i32);
    case VALUE_INT64: return intptr_t(v.i64);
    default: ReportType(i, v, "Number or Pointer"); return -1;
    }
}

void* GetArgPointer(ScriptValue* args, int i)
{
    const ScriptValue& v = args[i];
    if (ValueKind(v) == VALUE_PTR)
        return v.ptr;
    ReportType(i, v, "Pointer");
    return nullptr;
}

const char* GetArgString(ScriptValue* args, int i)
{
    const ScriptValue& v = args[i];
    switch (ValueKind(v)) {
    // Borrowed from the argument's own string holder and not listed as scratch, so it is valid as
    // long as that string is.
    case VALUE_STRING: return v.str ? v.str->text : nullptr;
    case VALUE_REAL:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
        // A number's text the built-in cannot have ends the run: taken for no text, it would
        // leave the number out of what the built-in writes.
        ValueTextBuffer text = {static_cast<char*>(MemoryManager::Alloc(16, __FILE__, __LINE__, true)), 0, 16};
        // The text is read back from the buffer's data field afterwards, not from the first
        // allocation, so the append may replace the buffer.
        if (text.data)
            AppendValueText(&text, &v);
        if (!text.data || !KeepText(text.data)) {
            Function_EndRefusal();
            return nullptr;
        }
        // Growing the list later moves the pointers to the texts, not the texts themselves, so
        // this result stays valid until its mark is released.
        return text.data;
    }
    default: ReportType(i, v, "String (QNGS)"); return nullptr;
    }
}

// The mark is simply the current count, so calls can nest. If an outer call has made two texts, a
// nested call marks 2, and releasing to 2 frees what the nested call added and keeps the outer
// two.
int32_t ArgText_Mark()
{
    return s_texts.count;
}

void ArgText_ReleaseTo(int32_t mark)
{
    // Frees from the newest back. The list's own memory stays for later calls.
    while (s_texts.count > mark)
        MemoryManager::Free(s_texts.items[--s_texts.count]);
}
