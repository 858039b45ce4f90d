// String.prototype, the String constructor called as a function, and String.fromCharCode.
// Positions count UTF-16 code units; the results are UTF-8 texts.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <utf8proc.h>

#include "objects/builtins/builtins.h"

namespace {

// Decodes one code point (standard lead patterns, continuation bits unchecked); 0 at the end,
// and nothing past the terminating zero is read.
uint32_t Decode(const unsigned char** p)
{
    const unsigned char* s = *p;
    const uint32_t b = s[0];
    if (b == 0)
        return 0;
    int extra = b < 0x80 ? 0 : (b & 0xF8) == 0xF0 ? 3 : (b & 0xF0) == 0xE0 ? 2 : 1;
    uint32_t cp = extra == 0 ? b : extra == 3 ? (b & 0x07) : extra == 2 ? (b & 0x0F) : (b & 0x1F);
    for (int i = 1; i <= extra; ++i) {
        if (s[i] == 0) {
            *p = s + i;
            return 0;
        }
        cp = cp << 6 | (s[i] & 0x3F);
    }
    *p = s + 1 + extra;
    return cp;
}

void Encode(std::string& out, uint32_t c)
{
    if (c <= 0x7F) {
        out += char(c);
    } else if (c <= 0x7FF) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c <= 0xFFFF) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18 & 0x07));
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// ToString of a value; false when it threw or failed.
bool TextOf(const ScriptValue* value, std::string* text)
{
    ScriptValue s;
    SetUnset(s);
    const int status = F_JS_ToString(&s, value);
    if (status == JS_DONE && ValueKind(s) == VALUE_STRING)
        *text = JS_TextOf(&s);
    ReleaseValue(s);
    return status == JS_DONE;
}

bool ThisText(CInstance* self, std::string* text)
{
    ScriptValue object;
    JS_SetObject(&object, JS_Self(self));
    return TextOf(&object, text);
}

// A position argument: ToInteger, as a signed 32-bit integer (outside: -2147483648).
int32_t Position(const ScriptValue* value)
{
    const double d = JS_ToInteger(value);
    return d >= -2147483648.0 && d <= 2147483647.0 ? int32_t(d) : INT32_MIN;
}

void Substring(ScriptValue* result, const std::string& text, int32_t from, int32_t to)
{
    C_UTF16String units(text.c_str());
    if (to <= from) {
        SetValueString(result, "");
        return;
    }
    units.ToUTF8(result, from, to - from);
}

uint32_t UnitAt(const std::string& text, int32_t index)
{
    if (index < 0)
        return 0;
    C_UTF16String units(text.c_str());
    return index < units.length ? units.units[index] : 0;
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

JS_NATIVE(JS_String_prototype_toString)
{
    QNObjectBase* o = JS_Self(self);
    if (!JS_HasClass(o, "String")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    ScriptValue primitive;
    JS_GetOwnProperty(o, &primitive, "[[PrimitiveValue]]");
    SetValueString(result, ValueKind(primitive) == VALUE_STRING ? JS_TextOf(&primitive) : "");
}

JS_NATIVE(JS_String_prototype_charAt)
{
    std::string s;
    if (!ThisText(self, &s)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    const uint32_t unit = UnitAt(s, Position(JS_Arg(argc, args, 0)));
    SetValueString(result, FromUnits({unit}).c_str());
}

JS_NATIVE(JS_String_prototype_charCodeAt)
{
    std::string s;
    if (!ThisText(self, &s)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    SetReal(*result, double(UnitAt(s, Position(JS_Arg(argc, args, 0)))));
}

JS_NATIVE(JS_String_prototype_concat)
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

bool UnitsMatch(const C_UTF16String& s, const C_UTF16String& t, int32_t k)
{
    return std::memcmp(s.units + k, t.units, sizeof(uint16_t) * size_t(t.length)) == 0;
}

JS_NATIVE(JS_String_prototype_indexOf)
{
    std::string s, t;
    if (!ThisText(self, &s) || !TextOf(JS_Arg(argc, args, 0), &t))
        return;
    C_UTF16String su(s.c_str()), tu(t.c_str());
    int32_t start = argc >= 2 ? Position(&args[1]) : 0;
    start = start < 0 ? 0 : start > su.length ? su.length : start;
    double found = -1;
    if (tu.length == 0) {
        found = start;
    } else {
        for (int32_t k = start; k + tu.length <= su.length; ++k)
            if (UnitsMatch(su, tu, k)) {
                found = k;
                break;
            }
    }
    SetReal(*result, found);
}

JS_NATIVE(JS_String_prototype_lastIndexOf)
{
    std::string s, t;
    SetReal(*result, -1.0);
    if (!ThisText(self, &s) || !TextOf(JS_Arg(argc, args, 0), &t))
        return;
    C_UTF16String su(s.c_str()), tu(t.c_str());
    int64_t pos = argc >= 2 ? Position(&args[1]) : su.length;
    int64_t start = std::min<int64_t>(int64_t(su.length) - tu.length, pos);
    for (int64_t k = start; k >= 0; --k)
        if (tu.length == 0 || UnitsMatch(su, tu, int32_t(k))) {
            SetReal(*result, double(k));
            return;
        }
}

JS_NATIVE(JS_String_prototype_localeCompare)
{
    std::string s, t;
    if (!ThisText(self, &s) || !TextOf(JS_Arg(argc, args, 0), &t))
        return;
    SetReal(*result, double(std::strcmp(s.c_str(), t.c_str())));
}

JS_NATIVE(JS_String_prototype_slice)
{
    std::string s;
    if (!ThisText(self, &s))
        return;
    const int32_t len = C_UTF16String(s.c_str()).length;
    auto clamp = [len](int64_t v) -> int32_t {
        if (v < 0)
            return int32_t(std::max<int64_t>(0, len + v));
        return int32_t(std::min<int64_t>(v, len));
    };
    const int32_t from = clamp(Position(JS_Arg(argc, args, 0)));
    const ScriptValue* end = JS_Arg(argc, args, 1);
    const int32_t to = ValueKind(*end) == VALUE_UNDEFINED ? len : clamp(Position(end));
    Substring(result, s, from, to);
}

JS_NATIVE(JS_String_prototype_substring)
{
    std::string s;
    if (!ThisText(self, &s))
        return;
    const int32_t len = C_UTF16String(s.c_str()).length;
    auto clamp = [len](int32_t v) { return v < 0 ? 0 : v > len ? len : v; };
    int32_t a = clamp(Position(JS_Arg(argc, args, 0)));
    const ScriptValue* end = JS_Arg(argc, args, 1);
    int32_t b = ValueKind(*end) == VALUE_UNDEFINED ? len : clamp(Position(end));
    if (a > b)
        std::swap(a, b);
    Substring(result, s, a, b);
}

void MapCase(ScriptValue* result, CInstance* self, bool upper)
{
    std::string s;
    if (!ThisText(self, &s))
        return;
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.c_str());
    for (uint32_t cp; (cp = Decode(&p)) != 0;) {
        const utf8proc_int32_t mapped = upper ? utf8proc_toupper(utf8proc_int32_t(cp)) : utf8proc_tolower(utf8proc_int32_t(cp));
        Encode(out, uint32_t(mapped));
    }
    SetValueString(result, out.c_str());
}

JS_NATIVE(JS_String_prototype_toLowerCase) { MapCase(result, self, false); }
JS_NATIVE(JS_String_prototype_toUpperCase) { MapCase(result, self, true); }

bool TrimSpace(uint32_t cp)
{
    return cp == 0x09 || cp == 0x0A || cp == 0x0C || cp == 0x0D || cp == 0x20 || cp == 0xA0 || cp == 0x2028 ||
           cp == 0x2029;
}

JS_NATIVE(JS_String_prototype_trim)
{
    std::string s;
    if (!ThisText(self, &s))
        return;
    std::string out;
    size_t keep = 0;
    bool started = false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.c_str());
    for (uint32_t cp; (cp = Decode(&p)) != 0;) {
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

const JSMethod kPrototypeMethods[] = {
    {"toString", JS_String_prototype_toString, 0, 6},
    {"valueOf", JS_String_prototype_toString, 0, 6},
    {"charAt", JS_String_prototype_charAt, 1, 6},
    {"charCodeAt", JS_String_prototype_charCodeAt, 1, 6},
    {"concat", JS_String_prototype_concat, 1, 6},
    {"indexOf", JS_String_prototype_indexOf, 1, 6},
    {"lastIndexOf", JS_String_prototype_lastIndexOf, 1, 6},
    {"localeCompare", JS_String_prototype_localeCompare, 1, 6},
    {"match", JS_String_prototype_match, 1, 6},
    {"replace", JS_String_prototype_replace, 2, 6},
    {"search", JS_String_prototype_search, 1, 6},
    {"slice", JS_String_prototype_slice, 2, 6},
    {"split", JS_String_prototype_split, 2, 6},
    {"substring", JS_String_prototype_substring, 2, 6},
    {"toLowerCase", JS_String_prototype_toLowerCase, 0, 6},
    {"toLocaleLowerCase", JS_Global_Unimplemented, 0, 6},
    {"toUpperCase", JS_String_prototype_toUpperCase, 0, 6},
    {"toLocaleUpperCase", JS_Global_Unimplemented, 0, 6},
    {"trim", JS_String_prototype_trim, 0, 6},
};

const JSMethod kFunctions[] = {
    {"fromCharCode", JS_String_fromCharCode, 1, 0},
};

} // namespace

const JSMethodTable JS_StringPrototypeMethods = {kPrototypeMethods, std::size(kPrototypeMethods)};
const JSMethodTable JS_StringFunctions = {kFunctions, std::size(kFunctions)};
const ScriptRefNativeFn JS_String_CallFn = JS_String_Call;
