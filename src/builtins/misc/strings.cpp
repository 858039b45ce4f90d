// String built-ins: length, search, copy, insert and delete, characters and bytes,
// repetition, filtering, replacement, counting and '#' line breaks, over the system's
// character walk with 1-based character positions. Every result is a new string.
#include "builtins/maths/math_families.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "builtins/graphics/text_walk.h"
#include "core/memory/memory.h"
#include "script/script_memory.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/ops/op_operands.h"
#include "vm/values/value_text.h"

namespace {

// A text argument; a missing text is the empty one.
const char* TextArg(ScriptValue* args, int i)
{
    const char* text = GetArgString(args, i);
    return text ? text : "";
}

// A text argument with the string holder behind it when it is a string value's (null for a
// number written as text): the holder keeps the text's character count and its last position
// found, so that a loop over a long string does not walk it from the start at every call.
struct Text {
    const char* text;
    RefCountedString* holder;
};

Text TextArgWithHolder(ScriptValue* args, int i)
{
    const char* text = TextArg(args, i);
    RefCountedString* holder = ValueKind(args[i]) == VALUE_STRING && args[i].str && args[i].str->text ? args[i].str : nullptr;
    return {text, holder};
}

int64_t Length(const Text& t) { return t.holder ? Text_HolderLength(t.holder) : Text_Length(t.text); }
const char* Skip(const Text& t, int64_t n) { return t.holder ? Text_HolderSkip(t.holder, n) : Text_Skip(t.text, n); }
// Bytes up to the terminator: a holder's length counts the bytes of its text.
size_t ByteLength(const Text& t) { return t.holder ? size_t(t.holder->length) : std::strlen(t.text); }

void Result(ScriptValue* result, const std::string& text) { SetResultText(result, text.c_str(), text.size()); }

// A text argument handed back as it came; a string argument shares its holder.
void Unchanged(ScriptValue* result, ScriptValue* args, int i, const char* text)
{
    if (args[i].kind == VALUE_STRING && args[i].str)
        SetValueStringFromHolder(result, args[i].str);
    else
        SetValueString(result, text);
}

void F_StringLength(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, double(Length(TextArgWithHolder(args, 0))));
}

void F_StringByteLength(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, double(ByteLength(TextArgWithHolder(args, 0))));
}

// The 1-based position of the first occurrence of sub in text, 0 when none.
int64_t Position(const char* sub, const char* text)
{
    if (Text_IsEmpty(sub) || Text_IsEmpty(text))
        return 0;
    int64_t position = 1;
    for (int n; (n = UTF8_CharSize(text)) != 0; text += n, ++position)
        if (Text_MatchAt(text, sub))
            return position;
    return 0;
}

void F_StringPos(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* sub = TextArg(args, 0);
    const char* text = TextArg(args, 1);
    SetReal(*result, double(Position(sub, text)));
}

// Occurrences, overlapping ones included; an empty sub matches at every character.
void F_StringCount(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* sub = TextArg(args, 0);
    const Text whole = TextArgWithHolder(args, 1);
    const char* text = whole.text;
    if (Text_IsEmpty(sub)) {
        SetReal(*result, double(Length(whole)));
        return;
    }
    int64_t count = 0;
    for (int n; (n = UTF8_CharSize(text)) != 0; text += n)
        if (Text_MatchAt(text, sub))
            ++count;
    SetReal(*result, double(count));
}

void F_StringCopy(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const Text text = TextArgWithHolder(args, 0);
    const int64_t position = GetArgInt32(args, 1);
    const int64_t count = GetArgInt32(args, 2);
    const char* start = Skip(text, position > 1 ? position - 1 : 0);
    const char* end = start;
    for (int64_t left = count; left > 0; --left) {
        const int n = UTF8_CharSize(end);
        if (n == 0 || UTF8_CharCode(end, n) == 0)
            break;
        end += n;
    }
    std::string& out = Text_Scratch();
    out.assign(start, size_t(end - start));
    Result(result, out);
}

// The character at a 1-based position (positions below 1 mean the first), or null.
const char* CharAt(const Text& text, int64_t position)
{
    const int64_t k = position > 1 ? position - 1 : 0;
    if (text.holder && k >= Text_HolderLength(text.holder))
        return nullptr;
    const char* p = Skip(text, k);
    return UTF8_CharSize(p) ? p : nullptr;
}

void F_StringCharAt(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const Text text = TextArgWithHolder(args, 0);
    const char* p = CharAt(text, GetArgInt32(args, 1));
    std::string& out = Text_Scratch();
    if (p)
        Text_PutCode(out, UTF8_CharCode(p, UTF8_CharSize(p)));
    Result(result, out);
}

void F_StringOrdAt(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const Text text = TextArgWithHolder(args, 0);
    const char* p = CharAt(text, GetArgInt32(args, 1));
    SetReal(*result, p ? double(UTF8_CharCode(p, UTF8_CharSize(p))) : -1.0);
}

void F_StringByteAt(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const Text text = TextArgWithHolder(args, 0);
    const int64_t position = GetArgInt32(args, 1);
    const size_t length = ByteLength(text);
    if (length == 0)
        return;
    const uint64_t k = position > 1 ? uint64_t(position - 1) : 0;
    SetReal(*result, uint8_t(text.text[k < length ? k : length - 1]));
}

void F_StringSetByteAt(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* text = TextArg(args, 0);
    const int64_t position = GetArgInt32(args, 1);
    const int32_t byte = GetArgInt32(args, 2);
    const size_t length = std::strlen(text);
    if (position < 1 || uint64_t(position) > length) {
        ReportScriptError("string_set_byte_at : index beyond end of string", false);
        Unchanged(result, args, 0, text);
        return;
    }
    std::string& out = Text_Scratch();
    out.assign(text, length);
    out[size_t(position - 1)] = char(byte & 0xFF);
    Result(result, out);
}

void F_StringDelete(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const Text whole = TextArgWithHolder(args, 0);
    const char* text = whole.text;
    const int64_t position = GetArgInt32(args, 1);
    const int64_t count = GetArgInt32(args, 2);
    if (count <= 0 || position <= 0 || position > Length(whole)) {
        Unchanged(result, args, 0, text);
        return;
    }
    const char* cut = Skip(whole, position - 1);
    std::string& out = Text_Scratch();
    out.assign(text, size_t(cut - text));
    Text_Reencode(out, Text_Skip(cut, count), nullptr);
    Result(result, out);
}

void F_StringInsert(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* sub = TextArg(args, 0);
    const Text text = TextArgWithHolder(args, 1);
    const int64_t position = GetArgInt32(args, 2);
    const char* at = Skip(text, position > 1 ? position - 1 : 0);
    std::string& out = Text_Scratch();
    Text_Reencode(out, text.text, at);
    out += sub;
    Text_Reencode(out, at, nullptr);
    Result(result, out);
}

// The copies go straight into the result's own block: one block of the whole length, so that
// a repetition that memory cannot hold is refused before any work and reported.
void F_StringRepeat(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* text = TextArg(args, 0);
    const int64_t count = GetArgInt32(args, 1);
    const size_t length = std::strlen(text);
    if (count < 1 || length == 0) {
        SetValueString(result, "");
        return;
    }
    const uint64_t total = uint64_t(length) * uint64_t(count);
    if (total >= uint64_t(INT32_MAX)) {
        SetResultText(result, text, total);
        return;
    }
    auto* out = static_cast<char*>(ScriptAlloc(size_t(total) + 1, __LINE__));
    RefCountedString* holder = nullptr;
    if (out) {
        for (int64_t i = 0; i < count; ++i)
            std::memcpy(out + size_t(i) * length, text, length);
        out[total] = '\0';
        holder = NewStringHolder(out, int32_t(total));   // frees out when refused
    }
    if (!holder) {
        Function_EndRefusal();
        return;
    }
    ReleaseValue(*result);
    result->str = holder;
    result->kind = VALUE_STRING;
}

// Keeps the characters whose code points lie in a class; every other one is dropped.
template <bool Letters, bool Digits>
void F_Filter(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* text = TextArg(args, 0);
    std::string& out = Text_Scratch();
    for (int n; (n = UTF8_CharSize(text)) != 0; text += n) {
        const uint32_t c = UTF8_CharCode(text, n);
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if ((Letters && letter) || (Digits && digit))
            out += char(c);
    }
    Result(result, out);
}

// Replaces the first occurrence of sub, or every one; new text is never searched again.
void Replace(ScriptValue* result, ScriptValue* args, bool all)
{
    const char* text = TextArg(args, 0);
    const char* sub = TextArg(args, 1);
    const char* with = TextArg(args, 2);
    if (!*text) {
        SetValueString(result, "");
        return;
    }
    if (Text_IsEmpty(sub)) {
        Unchanged(result, args, 0, text);
        return;
    }
    const size_t withLength = std::strlen(with);
    std::string& out = Text_Scratch();
    const char* rest = text;
    bool found = false;
    for (const char* p = text; UTF8_CharSize(p) != 0;) {
        const char* after = Text_MatchAt(p, sub);
        if (!after) {
            p += UTF8_CharSize(p);
            continue;
        }
        found = true;
        Text_Reencode(out, rest, p);
        if (uint64_t(out.size()) + withLength >= uint64_t(INT32_MAX)) {
            SetResultText(result, nullptr, uint64_t(out.size()) + withLength);
            return;
        }
        out.append(with, withLength);
        rest = p = after;
        if (!all)
            break;
    }
    if (!found) {
        Unchanged(result, args, 0, text);
        return;
    }
    out += rest;
    Result(result, out);
}

void F_StringReplace(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Replace(r, a, false); }
void F_StringReplaceAll(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Replace(r, a, true); }

// '#' becomes a carriage return and line feed unless a backslash comes right before it.
void F_StringHashToNewline(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    ValueTextBuffer converted = {nullptr, 0, 0};
    const char* text;
    if (ValueKind(args[0]) == VALUE_STRING) {
        text = args[0].str && args[0].str->text ? args[0].str->text : "";
    } else {
        AppendValueText(&converted, &args[0]);
        text = converted.data ? converted.data : "";
    }
    std::string& out = Text_Scratch();
    bool escaped = false;
    for (int n; (n = UTF8_CharSize(text)) != 0; text += n) {
        const uint32_t c = UTF8_CharCode(text, n);
        if (c == '#' && !escaped)
            out += "\r\n";
        else
            Text_PutCode(out, c);
        escaped = c == '\\';
    }
    MemoryManager::Free(converted.data);
    Result(result, out);
}

}  // namespace

void MathFns_RegisterStrings()
{
    Function_Add("string_length", F_StringLength, 1, 0);
    Function_Add("string_byte_length", F_StringByteLength, 1, 0);
    Function_Add("string_pos", F_StringPos, 2, 0);
    Function_Add("string_count", F_StringCount, 2, 0);
    Function_Add("string_copy", F_StringCopy, 3, 0);
    Function_Add("string_char_at", F_StringCharAt, 2, 0);
    Function_Add("string_ord_at", F_StringOrdAt, 2, 0);
    Function_Add("string_byte_at", F_StringByteAt, 2, 0);
    Function_Add("string_set_byte_at", F_StringSetByteAt, 3, 0);
    Function_Add("string_delete", F_StringDelete, 3, 0);
    Function_Add("string_insert", F_StringInsert, 3, 0);
    MathFns_RegisterCase();   // string_lower, string_upper
    Function_Add("string_repeat", F_StringRepeat, 2, 0);
    Function_Add("string_letters", F_Filter<true, false>, 1, 0);
    Function_Add("string_digits", F_Filter<false, true>, 1, 0);
    Function_Add("string_lettersdigits", F_Filter<true, true>, 1, 0);
    Function_Add("string_replace", F_StringReplace, 3, 0);
    Function_Add("string_replace_all", F_StringReplaceAll, 3, 0);
    Function_Add("string_hash_to_newline", F_StringHashToNewline, 1, 0);
}
