// String.prototype, the String constructor called as a function, and String.fromCharCode.
// Positions count UTF-16 code units, read through the form kept with the text's holder, so that
// code unit i of a long text costs the same at every i; the results are UTF-8 texts. Every
// method takes its this as a StringThis, so that call.v can run it on a primitive string without
// making its String object: what the method answers must not depend on which of the two it got.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <utf8proc.h>

#include "core/system/native_stack.h"
#include "objects/builtins/builtins.h"
#include "script/string_units.h"

namespace {

void Encode(std::string& out, uint32_t c)
{
    char bytes[4];
    out.append(bytes, size_t(JS_EncodeUTF8(bytes, c)));
}

// A conversion's outcome in text: the empty text when it gave no string; true when it was done.
bool Converted(int status, ScriptValue* text)
{
    if (status != JS_DONE || ValueKind(*text) != VALUE_STRING) {
        ReleaseValue(*text);
        InitValueString(text, "");
    }
    return status == JS_DONE;
}

// ToString of a value, and of this, into text (the caller releases it); false when the
// conversion threw or failed.
bool StringOf(const ScriptValue* value, ScriptValue* text)
{
    SetUnset(*text);
    return Converted(F_JS_ToString(text, value), text);
}

bool ThisString(const StringThis& self, ScriptValue* text)
{
    SetUnset(*text);
    return Converted(JS_StringThisText(self, text), text);
}

// The two as std::string, for the methods that walk the whole text anyway.
bool TextOf(const ScriptValue* value, std::string* text)
{
    ScriptValue s;
    const bool done = StringOf(value, &s);
    *text = JS_TextOf(&s);
    ReleaseValue(s);
    return done;
}

bool ThisText(const StringThis& self, std::string* text)
{
    ScriptValue s;
    const bool done = ThisString(self, &s);
    *text = JS_TextOf(&s);
    ReleaseValue(s);
    return done;
}

// A position argument: ToInteger, as a signed 32-bit integer (outside: -2147483648).
int32_t Position(const ScriptValue* value)
{
    const double d = JS_ToInteger(value);
    return d >= -2147483648.0 && d <= 2147483647.0 ? int32_t(d) : INT32_MIN;
}

void Substring(ScriptValue* result, const UnitView& units, int32_t from, int32_t to)
{
    if (to <= from) {
        SetValueString(result, "");
        return;
    }
    JS_UnitsToUTF8(result, units, from, to - from);
}

uint32_t UnitAt(const ScriptValue* text, int32_t index)
{
    if (index < 0)
        return 0;
    const UnitView units = String_Units(text);
    return index < units.count ? units.At(index) : 0;
}

// Units to text: surrogate pairs joined, lone surrogates kept as three-byte encodings, a code
// point 0 ends the text.
std::string FromUnits(const std::vector<uint32_t>& units)
{
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size()) {
            const uint32_t next = units[i + 1];
            ++i;
            if (next >= 0xDC00 && next <= 0xDFFF)
                u = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
            else
                u = next;
        }
        if (u == 0)
            break;
        Encode(out, u);
    }
    return out;
}

JS_NATIVE(JS_String_Call)
{
    if (argc < 1 || ValueKind(args[0]) == VALUE_UNSET) {
        SetValueString(result, "");
        return;
    }
    ScriptValue text;
    SetUnset(text);
    const int status = F_JS_ToString(&text, &args[0]);
    if (status == JS_DONE) {
        ReleaseValue(*result);
        MoveValue(*result, text);
        return;
    }
    ReleaseValue(text);
    if (status == JS_FAILED)
        JS_ThrowTypeError("NoMessage");
}

JS_NATIVE(JS_String_fromCharCode)
{
    std::vector<uint32_t> units;
    for (int32_t i = 0; i < argc; ++i) {
        ScriptValue n;
        SetReal(n, 0.0);
        F_JS_ToNumber(&n, &args[i]);
        const double d = ValueKind(n) == VALUE_REAL ? n.real : 0.0;
        uint32_t unit = 0;
        if (std::isfinite(d) && d != 0.0) {
            const double t = std::trunc(d);
            unit = uint32_t(int64_t(std::fmod(t, 65536.0) + 65536.0) % 65536);
        }
        units.push_back(unit);
    }
    SetValueString(result, FromUnits(units).c_str());
}

JS_STRING_METHOD(JS_String_prototype_toString)
{
    if (!self.object && self.text) {
        // What the String object of the primitive would answer: its own text.
        if (self.text->str && self.text->str->text)
            SetValueStringFromHolder(result, self.text->str);
        else
            SetValueString(result, "");
        return;
    }
    QNObjectBase* o = self.object;
    if (!JS_HasClass(o, "String")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    ScriptValue primitive;
    JS_GetOwnProperty(o, &primitive, "[[PrimitiveValue]]");
    SetValueString(result, ValueKind(primitive) == VALUE_STRING ? JS_TextOf(&primitive) : "");
}

JS_STRING_METHOD(JS_String_prototype_charAt)
{
    ScriptValue s;
    if (!ThisString(self, &s)) {
        ReleaseValue(s);
        JS_ThrowTypeError("NoMessage");
        return;
    }
    const int32_t k = Position(JS_Arg(argc, args, 0));
    JS_SetUnitText(result, UnitAt(&s, k));
    ReleaseValue(s);
}

JS_STRING_METHOD(JS_String_prototype_charCodeAt)
{
    ScriptValue s;
    if (!ThisString(self, &s)) {
        ReleaseValue(s);
        JS_ThrowTypeError("NoMessage");
        return;
    }
    const int32_t k = Position(JS_Arg(argc, args, 0));
    SetReal(*result, double(UnitAt(&s, k)));
    ReleaseValue(s);
}

JS_STRING_METHOD(JS_String_prototype_concat)
{
    std::string s;
    if (!ThisText(self, &s))
        return;
    for (int32_t i = 0; i < argc; ++i) {
        std::string part;
        if (!TextOf(&args[i], &part))
            return;
        s += part;
    }
    SetValueString(result, s.c_str());
}

// Whether t's units equal s's from unit k on (t fits there).
bool UnitsMatch(const UnitView& s, const UnitView& t, int32_t k)
{
    if (s.units && t.units)
        return std::memcmp(s.units + k, t.units, sizeof(uint16_t) * size_t(t.count)) == 0;
    if (!s.units && !t.units)
        return std::memcmp(s.text + k, t.text, size_t(t.count)) == 0;
    for (int32_t i = 0; i < t.count; ++i)
        if (s.At(k + i) != t.At(i))
            return false;
    return true;
}

// This and argument 0 as strings; false (both released) when either conversion threw or failed.
bool ThisAndSearch(const StringThis& self, int32_t argc, ScriptValue* args, ScriptValue* s, ScriptValue* t)
{
    const bool done = ThisString(self, s) && StringOf(JS_Arg(argc, args, 0), t);
    if (!done) {
        ReleaseValue(*s);
        ReleaseValue(*t);
    }
    return done;
}

JS_STRING_METHOD(JS_String_prototype_indexOf)
{
    ScriptValue s, t;
    SetUnset(t);
    if (!ThisAndSearch(self, argc, args, &s, &t))
        return;
    const UnitView su = String_Units(&s), tu = String_Units(&t);
    int32_t start = argc >= 2 ? Position(&args[1]) : 0;
    start = start < 0 ? 0 : start > su.count ? su.count : start;
    double found = -1;
    if (tu.count == 0) {
        found = start;
    } else {
        for (int32_t k = start; int64_t(k) + tu.count <= su.count; ++k)
            if (UnitsMatch(su, tu, k)) {
                found = k;
                break;
            }
    }
    SetReal(*result, found);
    ReleaseValue(s);
    ReleaseValue(t);
}

JS_STRING_METHOD(JS_String_prototype_lastIndexOf)
{
    ScriptValue s, t;
    SetUnset(t);
    SetReal(*result, -1.0);
    if (!ThisAndSearch(self, argc, args, &s, &t))
        return;
    const UnitView su = String_Units(&s), tu = String_Units(&t);
    int64_t pos = argc >= 2 ? Position(&args[1]) : su.count;
    int64_t start = std::min<int64_t>(int64_t(su.count) - tu.count, pos);
    for (int64_t k = start; k >= 0; --k)
        if (tu.count == 0 || UnitsMatch(su, tu, int32_t(k))) {
            SetReal(*result, double(k));
            break;
        }
    ReleaseValue(s);
    ReleaseValue(t);
}

JS_STRING_METHOD(JS_String_prototype_localeCompare)
{
    std::string s, t;
    if (!ThisText(self, &s) || !TextOf(JS_Arg(argc, args, 0), &t))
        return;
    SetReal(*result, double(std::strcmp(s.c_str(), t.c_str())));
}

JS_STRING_METHOD(JS_String_prototype_slice)
{
    ScriptValue s;
    if (!ThisString(self, &s)) {
        ReleaseValue(s);
        return;
    }
    const UnitView units = String_Units(&s);
    const int32_t len = units.count;
    auto clamp = [len](int64_t v) -> int32_t {
        if (v < 0)
            return int32_t(std::max<int64_t>(0, len + v));
        return int32_t(std::min<int64_t>(v, len));
    };
    const int32_t from = clamp(Position(JS_Arg(argc, args, 0)));
    const ScriptValue* end = JS_Arg(argc, args, 1);
    const int32_t to = ValueKind(*end) == VALUE_UNDEFINED ? len : clamp(Position(end));
    Substring(result, units, from, to);
    ReleaseValue(s);
}

JS_STRING_METHOD(JS_String_prototype_substring)
{
    ScriptValue s;
    if (!ThisString(self, &s)) {
        ReleaseValue(s);
        return;
    }
    const UnitView units = String_Units(&s);
    const int32_t len = units.count;
    auto clamp = [len](int32_t v) { return v < 0 ? 0 : v > len ? len : v; };
    int32_t a = clamp(Position(JS_Arg(argc, args, 0)));
    const ScriptValue* end = JS_Arg(argc, args, 1);
    int32_t b = ValueKind(*end) == VALUE_UNDEFINED ? len : clamp(Position(end));
    if (a > b)
        std::swap(a, b);
    Substring(result, units, a, b);
    ReleaseValue(s);
}

void MapCase(ScriptValue* result, const StringThis& self, bool upper)
{
    std::string s;
    if (!ThisText(self, &s))
        return;
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.c_str());
    for (uint32_t cp; (cp = Utf8_NextCodePoint(&p)) != 0;) {
        const utf8proc_int32_t mapped = upper ? utf8proc_toupper(utf8proc_int32_t(cp)) : utf8proc_tolower(utf8proc_int32_t(cp));
        Encode(out, uint32_t(mapped));
    }
    SetValueString(result, out.c_str());
}

JS_STRING_METHOD(JS_String_prototype_toLowerCase) { MapCase(result, self, false); }
JS_STRING_METHOD(JS_String_prototype_toUpperCase) { MapCase(result, self, true); }

bool TrimSpace(uint32_t cp)
{
    return cp == 0x09 || cp == 0x0A || cp == 0x0C || cp == 0x0D || cp == 0x20 || cp == 0xA0 || cp == 0x2028 ||
           cp == 0x2029;
}

JS_STRING_METHOD(JS_String_prototype_trim)
{
    std::string s;
    if (!ThisText(self, &s))
        return;
    std::string out;
    size_t keep = 0;
    bool started = false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.c_str());
    for (uint32_t cp; (cp = Utf8_NextCodePoint(&p)) != 0;) {
        if (!started && TrimSpace(cp))
            continue;
        started = true;
        Encode(out, cp);
        if (!TrimSpace(cp))
            keep = out.size();
    }
    out.resize(keep);
    SetValueString(result, out.c_str());
}

using StringMethodFn = void (*)(ScriptValue* result, const StringThis& self, int32_t argc, ScriptValue* args);

// A method as a native function object calls it: this is the self object, or no this (neither
// an object nor a text) when the call has none.
template <StringMethodFn Method>
void OnObject(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args)
{
    Method(result, StringThis{JS_Self(self), nullptr}, argc, args);
}

// A method as call.v runs it on a primitive string.
template <StringMethodFn Method>
void OnText(ScriptValue* result, const ScriptValue* text, int32_t argc, ScriptValue* args)
{
    Method(result, StringThis{nullptr, text}, argc, args);
}

struct StringMethodRow {
    JSMethod method;
    ScriptTextMethodFn onText;   // null: this is converted to an object as for any function
};

#define STRING_METHOD_ROW(name, method, length) {{name, OnObject<method>, length, 6}, OnText<method>}

// In String.prototype's property order.
constexpr StringMethodRow kRows[] = {
    STRING_METHOD_ROW("toString", JS_String_prototype_toString, 0),
    STRING_METHOD_ROW("valueOf", JS_String_prototype_toString, 0),
    STRING_METHOD_ROW("charAt", JS_String_prototype_charAt, 1),
    STRING_METHOD_ROW("charCodeAt", JS_String_prototype_charCodeAt, 1),
    STRING_METHOD_ROW("concat", JS_String_prototype_concat, 1),
    STRING_METHOD_ROW("indexOf", JS_String_prototype_indexOf, 1),
    STRING_METHOD_ROW("lastIndexOf", JS_String_prototype_lastIndexOf, 1),
    STRING_METHOD_ROW("localeCompare", JS_String_prototype_localeCompare, 1),
    STRING_METHOD_ROW("match", JS_String_prototype_match, 1),
    STRING_METHOD_ROW("replace", JS_String_prototype_replace, 2),
    STRING_METHOD_ROW("search", JS_String_prototype_search, 1),
    STRING_METHOD_ROW("slice", JS_String_prototype_slice, 2),
    STRING_METHOD_ROW("split", JS_String_prototype_split, 2),
    STRING_METHOD_ROW("substring", JS_String_prototype_substring, 2),
    STRING_METHOD_ROW("toLowerCase", JS_String_prototype_toLowerCase, 0),
    {{"toLocaleLowerCase", JS_Global_Unimplemented, 0, 6}, nullptr},
    STRING_METHOD_ROW("toUpperCase", JS_String_prototype_toUpperCase, 0),
    {{"toLocaleUpperCase", JS_Global_Unimplemented, 0, 6}, nullptr},
    STRING_METHOD_ROW("trim", JS_String_prototype_trim, 0),
};

#undef STRING_METHOD_ROW

constexpr auto kPrototypeMethods = [] {
    std::array<JSMethod, std::size(kRows)> methods{};
    for (size_t i = 0; i < methods.size(); ++i)
        methods[i] = kRows[i].method;
    return methods;
}();

constexpr ScriptRefNativeFn kBuiltInToString = OnObject<JS_String_prototype_toString>;

// Whether ToString of an object value of object would call the built-in toString: it is what
// the object's "toString" holds (no accessor, not bound), and the call could not end otherwise
// (no exception already pending, room on the native stack).
bool CallsBuiltInToString(QNObjectBase* object)
{
    if (Exception_Pending || NativeStack_Low())
        return false;
    ScriptValue method;
    JS_GetProperty(object, &method, "toString");
    QNObjectBase* found = JS_HeldObject(&method);
    if (!found || !found->IsFunction())
        return false;
    const auto* function = static_cast<const CScriptRef*>(found);
    return function->native == kBuiltInToString && !function->script &&
           ValueKind(function->boundThis) != VALUE_OBJECT;
}

const JSMethod kFunctions[] = {
    {"fromCharCode", JS_String_fromCharCode, 1, 0},
};

} // namespace

int JS_StringThisText(const StringThis& self, ScriptValue* text)
{
    QNObjectBase* object = self.object;
    // No this: there is nothing to convert, as ToString of an object value without an object
    // finds no method to call.
    if (!object && !self.text)
        return JS_FAILED;
    if (!object) {
        // A primitive's String object has no toString of its own.
        if (CallsBuiltInToString(JS_StringPrototype)) {
            CopyValue(*text, *self.text);
            return JS_DONE;
        }
        ScriptValue made;
        SetUnset(made);
        F_JS_ToObject(&made, self.text);
        object = JS_ObjectOf(&made);
    } else if (JS_HasClass(object, "String") && CallsBuiltInToString(object)) {
        ScriptValue primitive;
        JS_GetOwnProperty(object, &primitive, "[[PrimitiveValue]]");
        if (ValueKind(primitive) == VALUE_STRING)
            CopyValue(*text, primitive);
        else
            InitValueString(text, "");
        return JS_DONE;
    }
    ScriptValue value;
    JS_SetObject(&value, object);
    return F_JS_ToString(text, &value);
}

ScriptTextMethodFn JS_StringTextMethod(const CScriptRef* function)
{
    for (const StringMethodRow& row : kRows)
        if (row.method.fn == function->native)
            return row.onText;
    return nullptr;
}

const JSMethodTable JS_StringPrototypeMethods = {kPrototypeMethods.data(), kPrototypeMethods.size()};
const JSMethodTable JS_StringFunctions = {kFunctions, std::size(kFunctions)};
const ScriptRefNativeFn JS_String_CallFn = JS_String_Call;
