// Exception state and the fallback operations the interpreter uses until the object runtime
// installs its own.
#include "vm/links/runtime_link.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <utf8proc.h>

#include "script/object_base.h"
#include "vm/values/c_number.h"
#include "script/variable_names.h"
#include "vm/debug/vm_error.h"
#include "vm/variables/variables.h"

ScriptValue Exception_Value = {{0}, 0, VALUE_UNDEFINED};
uint8_t Exception_Thrown = 0;
uint8_t Exception_Pending = 0;
uint8_t* Exception_UnwindStack = nullptr;
VMExecContext* Exception_CatchContext = nullptr;

namespace {

// Decodes one UTF-8 code point (malformed bytes count as themselves); advances *p.
uint32_t NextCodePoint(const unsigned char** p)
{
    const unsigned char* s = *p;
    uint32_t c = s[0];
    // The lead byte tells how many continuation bytes follow, and its low bits start the code
    // point. For C2 A0, extra is 1 and cp starts at 2, then becomes (2 << 6) | 0x20 = 0xA0.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : extra == 1 ? (c & 0x1F) : c;
    for (int i = 1; i <= extra; ++i) {
        // The terminating zero is no continuation byte either, so a sequence cut off by the end of
        // the text stops here and nothing past the terminator is read. Only the lead byte is
        // consumed, and decoding resumes at the byte after it.
        if ((s[i] & 0xC0) != 0x80) {
            *p = s + 1;
            return c;
        }
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    *p = s + 1 + extra;
    return cp;
}

// White space of text-to-number conversion, on the code point modulo 65,536: the ASCII
// blanks, U+00A0 and U+2028, and from U+00A1 every mark, separator, control, format, surrogate
// and private-use character.
bool IsWhiteSpace(uint32_t cp)
{
    // Code points above the first plane are folded onto it, so U+10020 is judged as 0x20 and
    // counts as a blank.
    cp &= 0xFFFF;
    if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0xA0 || cp == 0x2028)
        return true;
    // Controls such as 0x01 and 0x85 stop here; their category would otherwise make them blanks
    // below.
    if (cp < 0xA1)
        return false;
    switch (utf8proc_category(utf8proc_int32_t(cp))) {
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
        return true;
    default:
        return false;
    }
}

const char* SkipWhiteSpace(const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        // Decoding advances a copy, so p still points at the first character that is not a blank
        // when the loop breaks. A text of blanks alone yields a pointer to its terminator.
        const unsigned char* next = p;
        if (!IsWhiteSpace(NextCodePoint(&next)))
            break;
        p = next;
    }
    return reinterpret_cast<const char*>(p);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // The terminator also gives -1, which is what ends the digit loop in Runtime_StringToNumber.
    return -1;
}

bool IsNumberKind(uint32_t kind)
{
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

int FallbackToNumber(ScriptValue* result, const ScriptValue* value)
{
    double d;
    switch (ValueKind(*value)) {
    case VALUE_REAL:
    case VALUE_BOOL: d = value->real; break;
    case VALUE_INT32: d = value->i32; break;
    case VALUE_INT64: d = double(value->i64); break;
    case VALUE_UNDEFINED: d = NAN; break;
    case VALUE_NULL: d = 0.0; break;
    case VALUE_STRING:
        // A missing string or text is read as empty and so converts to 0.
        d = Runtime_StringToNumber(value->str && value->str->text ? value->str->text : "");
        break;
    // Turning an object into a primitive would need its methods, so it is reported as not
    // convertible and result stays as it was.
    case VALUE_OBJECT: return 1;
    default: return 0;
    }
    SetReal(*result, d);
    return 0;
}

int FallbackToString(ScriptValue* result, const ScriptValue* value)
{
    uint32_t kind = ValueKind(*value);
    if (kind == VALUE_STRING) {
        CopyValue(*result, *value);
        return 0;
    }
    if (kind == VALUE_OBJECT)
        return 1;
    char text[64];
    if (IsNumberKind(kind)) {
        double d = kind == VALUE_REAL ? value->real : kind == VALUE_INT32 ? value->i32 : double(value->i64);
        // Whole numbers below 1e15 in magnitude print without point or exponent, so 3.0 gives "3"
        // and -0.0 gives "0". The others take the shortest form that reads back as the same
        // double: 0.1 gives "0.1" and 1e15 gives "1e+15". to_chars writes no terminator, hence the
        // byte held back for it.
        if (std::isnan(d))
            std::strcpy(text, "NaN");
        else if (std::isinf(d))
            std::strcpy(text, d > 0 ? "Infinity" : "-Infinity");
        else if (d == std::trunc(d) && std::fabs(d) < 1e15)
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(d));
        else
            *std::to_chars(text, text + sizeof text - 1, d).ptr = '\0';
    } else if (kind == VALUE_UNDEFINED) {
        std::strcpy(text, "undefined");
    } else if (kind == VALUE_NULL) {
        std::strcpy(text, "null");
    } else if (kind == VALUE_BOOL) {
        std::strcpy(text, value->real != 0.0 ? "true" : "false");
    } else {
        std::strcpy(text, "[[unknown]]");
    }
    InitValueString(result, text);
    return 0;
}

int FallbackToObject(ScriptValue* result, const ScriptValue* value)
{
    // Primitives are not wrapped: they return 1 and leave result untouched.
    if (ValueKind(*value) != VALUE_OBJECT)
        return 1;
    CopyValue(*result, *value);
    return 0;
}

bool FallbackIsCallable(const ScriptValue* value)
{
    return ValueKind(*value) == VALUE_OBJECT && value->obj && value->obj->IsFunction();
}

// The stored property along the prototype chain (no accessor runs).
ScriptValue* FindAlongChain(QNObjectBase* object, const char* name)
{
    for (QNObjectBase* o = object; o; o = o->prototype) {
        int32_t slot = Variable_FindSlot(o, name);
        if (slot < 0)
            continue;
        // With a dense slot array the index is checked against slotCount, and a slot beyond it
        // counts as absent; without one the object looks the cell up itself.
        ScriptValue* cell = o->slots ? (uint32_t(slot) < o->slotCount ? &o->slots[slot] : nullptr)
                                     : o->FindSlotCell(slot);
        // An unset cell does not hide a property of the same name further up the chain; the search
        // goes on with the prototype.
        if (cell && ValueKind(*cell) != VALUE_UNSET)
            return cell;
    }
    return nullptr;
}

void FallbackGet(QNObjectBase* object, ScriptValue* out, const char* name)
{
    // The old value of out is released first, so out must hold an initialised value on entry. It
    // stays unset when the object is null or the name is not found.
    ReleaseValue(*out);
    SetUnset(*out);
    if (ScriptValue* cell = object ? FindAlongChain(object, name) : nullptr)
        CopyValue(*out, *cell);
}

bool FallbackGetElement(const ScriptValue* object, const ScriptValue* key, ScriptValue* result)
{
    if (ValueKind(*object) != VALUE_OBJECT || ValueKind(*key) != VALUE_STRING || !key->str)
        return false;
    ScriptValue* cell = FindAlongChain(object->obj, key->str->text ? key->str->text : "");
    // Unlike FallbackGet, a miss leaves result as it was, and the caller has to go by the return
    // value.
    if (!cell)
        return false;
    AssignCopy(*result, *cell);
    return true;
}

bool FallbackCanPut(QNObjectBase* object, const char* name)
{
    return object && object->IsExtensible();
}

int FallbackPut(QNObjectBase* object, const ScriptValue* value, const char* name, bool throwFlag)
{
    // The same test as FallbackCanPut. A refused store returns 0 whatever throwFlag says; nothing
    // is thrown here.
    if (!object || !object->IsExtensible())
        return 0;
    ScriptValue* cell = object->FindOrAddValue(name);
    if (!cell)
        return 0;
    // The attributes are worked out while the cell still holds its old value and flags, and
    // written after the copy so that they replace whatever flags the copy left.
    const uint32_t attributes = Variable_AttributesAfterStore(*cell, kNewVariableAttributes);
    AssignCopy(*cell, *value);
    cell->flags = attributes;
    return 1;
}

void FallbackCallGetter(QNObjectBase*, ScriptValue* result, const ScriptValue*)
{
    ReleaseValue(*result);
    SetUnset(*result);
}

void FallbackCallSetter(QNObjectBase*, const ScriptValue*, ScriptValue*) {}

int FallbackCallValue(QNObjectBase*, ScriptValue*, const ScriptValue*, int, ScriptValue*)
{
    // Status 1 tells the caller that the value is no function object; result is not written.
    return 1;
}

void FallbackThrow(const char* message)
{
    // The message is passed as an argument, not as the format, so a percent sign in it is printed
    // as it stands.
    VM_Error(nullptr, "%s", message);
}

bool FallbackTextProperty(const ScriptValue*, int32_t, ScriptValue*)
{
    return false;
}

bool FallbackTextElement(const ScriptValue*, const ScriptValue*, ScriptValue*)
{
    return false;
}

ScriptTextMethodFn FallbackTextMethod(const CScriptRef*, const ScriptValue*)
{
    return nullptr;
}

} // namespace

// Entries are matched by position. The type, reference and range error throws share FallbackThrow,
// so until the runtime installs its own the kind of error is lost and only the message remains.
ScriptRuntimeLink g_ScriptRuntime = {
    FallbackToNumber,   FallbackToString,   FallbackToObject,   FallbackIsCallable,
    FallbackGet,        FallbackGetElement, FallbackCanPut,     FallbackPut,
    FallbackCallGetter, FallbackCallSetter, FallbackCallValue,  FallbackThrow,
    FallbackThrow,      FallbackThrow,      FallbackTextProperty, FallbackTextElement,
    FallbackTextMethod,
};

// Each branch moves p past what it consumed, and whatever is left after trailing blanks makes the
// result NaN: " 12 " gives 12, "12px" gives NaN. A text such as "abc" enters no branch, so p stays
// on it and the same last test rejects it.
double Runtime_StringToNumber(const char* text)
{
    const char* p = SkipWhiteSpace(text);
    if (!*p)
        return 0.0;
    double value = 0.0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        // At least one digit must follow the prefix, so "0x" alone is NaN, not 0.
        if (HexDigit(*p) < 0)
            return NAN;
        // Unsigned arithmetic makes the overflow wrap instead of being undefined. "0xFFFFFFFF"
        // ends as -1, and "0x100000001" keeps only its low 32 bits and ends as 1.
        uint32_t acc = 0;
        for (int d; (d = HexDigit(*p)) >= 0; ++p)
            acc = acc * 16u + uint32_t(d);
        value = double(int32_t(acc));
    } else if (std::strncmp(p, "+Infinity", 9) == 0) {
        value = INFINITY;
        p += 9;
    } else if (std::strncmp(p, "-Infinity", 9) == 0) {
        value = -INFINITY;
        p += 9;
    } else if (std::strncmp(p, "Infinity", 8) == 0) {
        value = INFINITY;
        p += 8;
    } else if (*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
        // The signed Infinity forms have to be tested before this branch, which also accepts a
        // leading sign. When no number can be read, as in "+", end stays at the start and the
        // leftover sign gives NaN.
        char* end = nullptr;
        value = CNumber_Strtod(p, &end);
        p = end;
    }
    p = SkipWhiteSpace(p);
    return *p ? NAN : value;
}
