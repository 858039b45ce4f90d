// The older value getters: one value to a native type, looking through arrays at [0][0].
#include <climits>
#include <cstdlib>

#include "core/digests/crc32.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/values/c_number.h"
#include "vm/debug/vm_error.h"

namespace {

// An array stands for its element [0][0], which an empty array gains (real 0).
ScriptValue* FirstNonArray(ScriptValue* v)
{
    // Nested arrays are followed level by level, so an array whose [0][0] is itself an array
    // resolves to the innermost element. A null ends the loop too, which is why each caller tests
    // the result before reading its kind.
    while (v && ValueKind(*v) == VALUE_ARRAY)
        v = ArrayElementForWrite(v, 0);
    return v;
}

const char* TextOf(const ScriptValue& v)
{
    return v.str ? v.str->text : nullptr;
}

// strtol of a 32-bit long: decimal, saturating at the int32 range.
int32_t ParseInt32(const char* text)
{
    // Parsing at 64 bits first lets the range tests below see an oversized number: "3000000000"
    // parses whole and then becomes 2147483647. Parsing stops at the first non-digit, so "12abc"
    // gives 12 and "abc" gives 0.
    long long n = std::strtoll(text, nullptr, 10);
    if (n > INT32_MAX)
        return INT32_MAX;
    if (n < INT32_MIN)
        return INT32_MIN;
    return int32_t(n);
}

} // namespace

// Pointers and objects have no case here and end in the type error, while the integer getters
// accept a pointer. After a report the result is 0.0, should RuntimeError return.
double GetValueReal(ScriptValue* value)
{
    ScriptValue* v = FirstNonArray(value);
    if (!v)
        return 0.0;
    switch (ValueKind(*v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->real;
    case VALUE_STRING: return TextOf(*v) ? CNumber_Strtod(TextOf(*v), nullptr) : 0.0;
    case VALUE_UNDEFINED: return 0.0;
    case VALUE_INT32: return v->i32;
    // A double holds integers exactly only up to 2^53, so 9007199254740993 comes out as
    // 9007199254740992.
    case VALUE_INT64: return double(v->i64);
    case VALUE_UNSET: RuntimeError("REAL argument is unset"); return 0.0;
    default: RuntimeError("REAL argument incorrect type %d", int(ValueKind(*v))); return 0.0;
    }
}

int32_t GetValueInt32(ScriptValue* value)
{
    ScriptValue* v = FirstNonArray(value);
    if (!v)
        return 0;
    switch (ValueKind(*v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return TruncToInt32(v->real);
    case VALUE_STRING: return TextOf(*v) ? ParseInt32(TextOf(*v)) : 0;
    // Only the low 32 bits of the address are kept on a 64-bit build, so the result cannot be
    // turned back into the pointer.
    case VALUE_PTR: return int32_t(reinterpret_cast<uintptr_t>(v->ptr));
    case VALUE_INT32: return v->i32;
    // An int64 wraps to its low 32 bits where a text saturates: the int64 4294967297 gives 1, the
    // text "4294967297" gives 2147483647.
    case VALUE_INT64: return int32_t(uint32_t(uint64_t(v->i64)));
    case VALUE_UNDEFINED: return 0;
    case VALUE_UNSET: RuntimeError("I32 argument is unset"); return 0;
    default: RuntimeError("I32 argument incorrect type %d", int(ValueKind(*v))); return 0;
    }
}

int64_t GetValueInt64(ScriptValue* value)
{
    ScriptValue* v = FirstNonArray(value);
    if (!v)
        return 0;
    switch (ValueKind(*v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return TruncToInt64(v->real);
    // Text is parsed directly as an integer, not by way of a double, so digits beyond 2^53
    // survive; strtoll saturates at the int64 range.
    case VALUE_STRING: return TextOf(*v) ? std::strtoll(TextOf(*v), nullptr, 10) : 0;
    case VALUE_PTR: return int64_t(reinterpret_cast<uintptr_t>(v->ptr));
    case VALUE_INT32: return v->i32;
    case VALUE_INT64: return v->i64;
    case VALUE_UNDEFINED: return 0;
    case VALUE_UNSET: RuntimeError("I64 argument is unset"); return 0;
    default: RuntimeError("I64 argument incorrect type %d", int(ValueKind(*v))); return 0;
    }
}

intptr_t GetValuePointer(ScriptValue* value)
{
    ScriptValue* v = FirstNonArray(value);
    if (!v)
        return 0;
    switch (ValueKind(*v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return intptr_t(TruncToInt64(v->real));
    // Text is read as hexadecimal here, unlike in the other getters: "10" gives 16, and a leading
    // "0x" is accepted.
    case VALUE_STRING: return TextOf(*v) ? intptr_t(std::strtoull(TextOf(*v), nullptr, 16)) : 0;
    case VALUE_PTR:
    case VALUE_OBJECT: return reinterpret_cast<intptr_t>(v->ptr);
    case VALUE_INT32: return intptr_t(v->i32);
    case VALUE_INT64: return intptr_t(v->i64);
    case VALUE_UNDEFINED: return 0;
    case VALUE_UNSET: RuntimeError("PTR argument is unset"); return 0;
    default: RuntimeError("PTR argument incorrect type %d", int(ValueKind(*v))); return 0;
    }
}

bool GetValueBool(ScriptValue* value)
{
    ScriptValue* v = FirstNonArray(value);
    if (!v)
        return false;
    switch (ValueKind(*v)) {
    case VALUE_REAL:
    // Numbers must exceed one half: 0.5 and all negatives are false, 0.6 is true. The integer
    // kinds below likewise count negatives as false, so -1 is false.
    case VALUE_BOOL: return v->real > 0.5;
    case VALUE_STRING: return TextOf(*v) ? CNumber_Strtod(TextOf(*v), nullptr) > 0.5 : false;
    case VALUE_PTR: return v->ptr != nullptr;
    case VALUE_INT32: return v->i32 > 0;
    case VALUE_INT64: return v->i64 > 0;
    case VALUE_UNDEFINED: return false;
    case VALUE_UNSET: RuntimeError("bool argument is unset"); return false;
    default: RuntimeError("bool argument incorrect type %d", int(ValueKind(*v))); return false;
    }
}

// Unlike the getters above, this neither looks through arrays nor accepts a null v.
uint32_t GetValueHash(ScriptValue* v)
{
    switch (ValueKind(*v)) {
    case VALUE_REAL: return uint32_t(TruncToInt32(v->real));
    case VALUE_STRING: return v->str ? CRC32_String(v->str->text) : 0;
    case VALUE_ARRAY:
        // An array hashes by the address of its rows block, not by its contents: two arrays with
        // equal items but separate blocks normally differ, and the hash changes if the block
        // moves.
        return v->arr ? uint32_t(reinterpret_cast<uintptr_t>(v->arr->rows)) : 0;
    case VALUE_UNDEFINED: return 0;
    case VALUE_UNSET:
        RuntimeError("HASH argument is unset");
        // Here the report is followed by the low half of the payload rather than the 0 the other
        // getters give.
        return uint32_t(uint64_t(v->i64));
    default: return uint32_t(uint64_t(v->i64));
    }
}
