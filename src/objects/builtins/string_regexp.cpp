// The String methods that take patterns: match, replace, search and split. Offsets are bytes
// of the UTF-8 text.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/memory.h"
#include "objects/builtins/regexp.h"
#include "vm/values/value_text.h"
#include "script/variable_names.h"

namespace {

// Leaves *text unchanged unless the conversion gives a string, so callers must test the status for
// JS_DONE before using it. JS_FAILED is turned into a TypeError here; any other status is passed
// back with nothing thrown.
int TextOf(const ScriptValue* value, std::string* text)
{
    ScriptValue s;
    SetUnset(s);
    const int status = F_JS_ToString(&s, value);
    if (status == JS_DONE && ValueKind(s) == VALUE_STRING)
        *text = JS_TextOf(&s);
    ReleaseValue(s);
    if (status == JS_FAILED)
        JS_ThrowTypeError("NoMessage");
    return status;
}

// Does for this what TextOf does for an argument. JS_StringThisText answers JS_FAILED when the
// call has neither an object nor a text as this, which becomes the TypeError below. After false
// the method has to return at once.
bool ThisText(const StringThis& self, std::string* text)
{
    ScriptValue s;
    SetUnset(s);
    const int status = JS_StringThisText(self, &s);
    if (status == JS_DONE && ValueKind(s) == VALUE_STRING)
        *text = JS_TextOf(&s);
    ReleaseValue(s);
    if (status == JS_FAILED)
        JS_ThrowTypeError("NoMessage");
    return status == JS_DONE;
}

// Argument 0 as a RegExp: itself, or a new one made from it (null when making it threw).
QNObjectBase* PatternArg(int32_t argc, ScriptValue* args, ScriptValue* holder)
{
    QNObjectBase* given = JS_HeldObject(JS_Arg(argc, args, 0));
    // The caller's own RegExp is used directly and holder stays as it was, so changes to lastIndex
    // show on the caller's object.
    if (JS_IsRegExp(given))
        return given;
    ScriptValue pattern = *JS_Arg(argc, args, 0);
    // The constructor is given one argument even when the call had none: the value JS_Arg supplies
    // for the missing one.
    JS_RegExp_Construct(holder, nullptr, nullptr, 1, &pattern);
    return Exception_Pending ? nullptr : JS_ObjectOf(holder);
}

// Stores at index slotCount, one past the last element, so elements must be added in order. The
// limit test in split reads the same count.
void AppendElement(QNObjectBase* array, const std::string& text)
{
    ScriptValue s;
    InitValueString(&s, text.c_str());
    QNObjectBase* store = JS_ElementStore(array);
    JS_StoreElement(store, store->slotCount, &s);
    ReleaseValue(s);
}

// The text of a value as the value-to-text conversion writes it.
std::string ValueText(const ScriptValue& v)
{
    // The buffer starts with no storage, and data may still be null after the conversion; that
    // case gives an empty string. The characters are copied out before the storage is freed.
    ValueTextBuffer buffer = {nullptr, 0, 0};
    AppendValueText(&buffer, &v);
    std::string out = buffer.data ? std::string(buffer.data, buffer.length) : std::string();
    MemoryManager::Free(buffer.data);
    return out;
}

// One match to be replaced, covering the bytes from start up to but not including end. When groups
// is filled, groups[0] is the whole matched text and the captures follow it.
struct Occurrence {
    size_t start, end;
    std::vector<std::string> groups;   // substring 0 .. count - 1
};

// A replacement text with its $ patterns; group references ($n, $nn) only for patterns.
std::string ExpandTemplate(const std::string& replacement, const std::string& s, const Occurrence& m, bool groups)
{
    std::string out;
    const size_t count = m.groups.size();
    for (size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        // A $ that ends the replacement has nothing to combine with and is copied as it is.
        if (c != '$' || i + 1 >= replacement.size()) {
            out += c;
            continue;
        }
        const char n = replacement[i + 1];
        if (n == '$') {
            out += '$';
            ++i;
        } else if (n == '&') {
            out += m.groups.empty() ? "" : m.groups[0];
            ++i;
        } else if (n == '`') {
            // The text before the match, and in the next branch the text after it, come from the
            // original s, not from the partly replaced output.
            out += s.substr(0, m.start);
            ++i;
        } else if (n == '\'') {
            out += s.substr(m.end);
            ++i;
        } else if (groups && n >= '0' && n <= '9') {
            size_t index = size_t(n - '0');
            ++i;
            // A second digit is taken only when there are at least ten groups, counting the whole
            // match as group 0. With 3 groups, $12 is group 1 followed by a literal 2; with 13
            // groups it is group 12.
            if (count >= 10 && i + 1 < replacement.size() && replacement[i + 1] >= '0' && replacement[i + 1] <= '9') {
                index = index * 10 + size_t(replacement[i + 1] - '0');
                ++i;
            }
            // A reference past the last group adds nothing: with 12 groups $12 vanishes, because
            // the highest index is 11. $0 gives the whole match.
            if (index < count)
                out += m.groups[index];
        } else {
            // The $ and the character after it both stay. With groups off, $1 lands here too and
            // remains literal.
            out += '$';
            out += n;
            ++i;
        }
    }
    return out;
}

// The replacement of one occurrence: the function's result, or the expanded template.
bool Replacement(const std::string& s, const Occurrence& m, CScriptRef* function, const std::string& replacement,
                 bool expand, std::string* out)
{
    if (!function) {
        *out = expand ? ExpandTemplate(replacement, s, m, true) : replacement;
        return true;
    }
    // The function receives the whole match, the captures, the start offset and the full text, in
    // that order. A pattern with one capture therefore makes four arguments.
    std::vector<ScriptValue> call(m.groups.size() + 2);
    for (size_t k = 0; k < m.groups.size(); ++k)
        InitValueString(&call[k], m.groups[k].c_str());
    SetReal(call[m.groups.size()], double(m.start));
    InitValueString(&call[m.groups.size() + 1], s.c_str());
    ScriptValue answer;
    SetReal(answer, 0.0);
    const int status = JS_CallFunction(g_VariableNames.globalObject, &answer, function, int(call.size()), call.data());
    // The arguments are released before the status is examined, so a call that threw gives them
    // back as well.
    for (ScriptValue& v : call)
        ReleaseValue(v);
    if (status == JS_DONE)
        *out = ValueText(answer);
    ReleaseValue(answer);
    return status == JS_DONE;
}

} // namespace

// Without the global flag the answer is whatever one exec returns. With it, exec is run repeatedly
// from lastIndex 0 and only the whole text of each match is collected, without captures.
JS_STRING_METHOD(JS_String_prototype_match)
{
    std::string s;
    if (!ThisText(self, &s))
        return;
    ScriptValue holder;
    SetUndefined(holder);
    QNObjectBase* rx = PatternArg(argc, args, &holder);
    if (!rx)
        return;
    ScriptValue global;
    SetUnset(global);
    JS_Get(rx, &global, "global");
    const bool isGlobal = ValueKind(global) != VALUE_UNSET && JS_ToBoolean(&global);
    if (!isGlobal) {
        JS_RegExp_Exec(result, rx, s);
        return;
    }
    JS_PutLastIndex(rx, 0, false);
    ScriptValue made;
    SetUndefined(made);
    QNObjectBase* array = JS_NewArrayObject(&made, 0);
    int32_t previous = 0;
    uint32_t n = 0;
    for (;;) {
        ScriptValue r;
        SetUndefined(r);
        JS_RegExp_Exec(&r, rx, s);
        // Anything but an object means no further match; a pending exception also ends the loop.
        if (ValueKind(r) != VALUE_OBJECT || Exception_Pending) {
            ReleaseValue(r);
            break;
        }
        ScriptValue lastIndex;
        SetUnset(lastIndex);
        JS_Get(rx, &lastIndex, "lastIndex");
        const int32_t thisIndex = ValueKind(lastIndex) == VALUE_UNSET ? 0 : GetArgInt32(&lastIndex, 0);
        ReleaseValue(lastIndex);
        if (thisIndex == previous)
            JS_PutLastIndex(rx, double(thisIndex + 1), false);
        previous = thisIndex == previous ? thisIndex + 1 : thisIndex;
        QNObjectBase* store = JS_ElementStore(r.obj);
        ScriptValue whole;
        SetUndefined(whole);
        // Slot 0 of an exec result is the whole match. The copy is released separately from r once
        // the array has stored it.
        if (store && store->slotCount > 0)
            CopyValue(whole, store->slots[0]);
        JS_StoreElement(JS_ElementStore(array), n++, &whole);
        ReleaseValue(whole);
        ReleaseValue(r);
    }
    ReleaseValue(*result);
    // No match at all answers null rather than an empty array, so the array made in advance is
    // dropped.
    if (n == 0) {
        ReleaseValue(made);
        result->kind = VALUE_NULL;
        return;
    }
    MoveValue(*result, made);
}

JS_STRING_METHOD(JS_String_prototype_search)
{
    std::string s;
    // Set first, so that -1 is also what stands in result when a conversion or the making of the
    // pattern ends the call early.
    SetReal(*result, -1.0);
    if (!ThisText(self, &s))
        return;
    ScriptValue holder;
    SetUndefined(holder);
    QNObjectBase* rx = PatternArg(argc, args, &holder);
    if (!rx)
        return;
    RegExpMatch match;
    // The search starts at offset 0 whatever the pattern's lastIndex is, and the global flag is
    // not consulted.
    if (JS_RegExp_Search(rx, s, 0, &match, true) >= 0)
        SetReal(*result, double(match.ovector[0]));
}

// Works in two passes: all occurrences are collected first, then the output is built. A
// replacement function therefore runs only after matching is over and cannot change which matches
// are replaced.
JS_STRING_METHOD(JS_String_prototype_replace)
{
    std::string s;
    if (!ThisText(self, &s))
        return;
    const ScriptValue* searchValue = JS_Arg(argc, args, 0);
    const ScriptValue* replaceValue = JS_Arg(argc, args, 1);
    CScriptRef* function = JS_IsCallable(replaceValue) ? static_cast<CScriptRef*>(replaceValue->obj) : nullptr;
    std::string replacement;
    if (!function) {
        std::string checked;
        // This conversion comes before any search, so a replacement that cannot become text ends
        // the call before lastIndex is touched.
        if (TextOf(replaceValue, &checked) != JS_DONE)
            return;
        replacement = checked;
    }
    std::vector<Occurrence> found;
    QNObjectBase* rx = JS_HeldObject(searchValue);
    if (JS_IsRegExp(rx)) {
        // For a pattern the replacement text is the one ValueText writes, which takes the place of
        // the text converted above.
        if (!function)
            replacement = ValueText(*replaceValue);
        ScriptValue global;
        SetUnset(global);
        JS_Get(rx, &global, "global");
        const bool isGlobal = ValueKind(global) != VALUE_UNSET && JS_ToBoolean(&global);
        if (isGlobal)
            JS_PutLastIndex(rx, 0, false);
        // Every match of a global pattern is replaced.
        for (int32_t p = 0; p <= int32_t(s.size());) {
            RegExpMatch match;
            if (JS_RegExp_Search(rx, s, p, &match, false) < 0)
                break;
            JS_PutLastIndex(rx, double(match.ovector[1]), true);
            Occurrence o{match.ovector[0], match.ovector[1], {}};
            for (int32_t k = 0; k < match.count; ++k) {
                ScriptValue sub;
                SetUndefined(sub);
                JS_RegExp_Substring(s, match, k, &sub);
                o.groups.emplace_back(JS_TextOf(&sub));
                ReleaseValue(sub);
            }
            found.push_back(o);
            if (!isGlobal)
                break;
            p = int32_t(o.end) + (int32_t(o.end) == p ? 1 : 0);
        }
        // A pattern without the global flag that matched nothing gets its lastIndex put back to 0.
        if (!isGlobal && found.empty())
            JS_PutLastIndex(rx, 0, false);
    } else {
        std::string needle;
        if (TextOf(searchValue, &needle) != JS_DONE)
            return;
        const size_t at = s.empty() ? std::string::npos : s.find(needle);
        // Only the first occurrence of a plain text is replaced. The needle serves as group 0,
        // being equal to the text it matched.
        if (at != std::string::npos)
            found.push_back(Occurrence{at, at + needle.size(), {needle}});
    }
    if (found.empty()) {
        SetValueString(result, s.c_str());
        return;
    }
    const bool expand = rx && JS_IsRegExp(rx);
    std::string out;
    size_t from = 0;
    for (const Occurrence& o : found) {
        // Copies the stretch between two occurrences. The unsigned subtraction needs found in
        // ascending order without overlap, which holds because each search starts no earlier than
        // the last end. Replacing /\d/g in "a1b2" by <$&> builds a, <1>, b, <2>.
        out.append(s, from, o.start - from);
        std::string piece;
        if (expand) {
            if (!Replacement(s, o, function, replacement, true, &piece))
                return;
        } else if (function) {
            Occurrence call{o.start, o.end, {o.groups[0]}};
            if (!Replacement(s, call, function, replacement, false, &piece))
                return;
        } else {
            piece = ExpandTemplate(replacement, s, Occurrence{o.start, o.end, {o.groups[0]}}, false);
        }
        out += piece;
        from = o.end;
    }
    out.append(s, from, std::string::npos);
    SetValueString(result, out.c_str());
}

JS_STRING_METHOD(JS_String_prototype_split)
{
    std::string s;
    if (!ThisText(self, &s))
        return;
    ScriptValue made;
    SetUndefined(made);
    QNObjectBase* array = JS_NewArrayObject(&made, 0);
    uint32_t lim = 0xFFFFFFFFu;
    if (argc >= 2 && ValueKind(args[1]) != VALUE_UNDEFINED) {
        ScriptValue n;
        SetReal(n, 0.0);
        const double d = F_JS_ToNumber(&n, &args[1]) == JS_DONE && ValueKind(n) == VALUE_REAL ? n.real : 0.0;
        // Reduces the limit modulo 2 to the power 32: 1.9 gives 1, 4294967297 gives 1, and -1
        // wraps to 4294967295, in effect no limit. NaN and the infinities give 0.
        lim = std::isfinite(d) ? uint32_t(int64_t(std::trunc(std::fmod(d, 4294967296.0)))) : 0;
    }
    // Hands the array over to result. After it made must not be released or used again, so each
    // path calls it once and returns.
    auto finish = [&] {
        ReleaseValue(*result);
        MoveValue(*result, made);
    };
    const ScriptValue* separator = JS_Arg(argc, args, 0);
    if (argc < 1 || ValueKind(*separator) == VALUE_UNDEFINED) {
        AppendElement(array, s);
        finish();
        return;
    }
    QNObjectBase* rx = JS_HeldObject(separator);
    std::string r;
    if (!JS_IsRegExp(rx)) {
        rx = nullptr;
        // The separator is converted before the limit is tested, so a conversion that throws does
        // so even with a limit of 0.
        if (TextOf(separator, &r) != JS_DONE) {
            ReleaseValue(made);
            return;
        }
    }
    if (lim == 0) {
        finish();
        return;
    }
    // Tested after every single append, captures included, so the array stops exactly at lim. From
    // here on lim is at least 1.
    auto full = [&] { return JS_ElementStore(array)->slotCount >= lim; };
    if (!rx) {
        if (s.empty()) {
            // An empty text split by an empty separator gives an empty array; any other separator
            // gives one empty element.
            if (!r.empty())
                AppendElement(array, s);
            finish();
            return;
        }
        // p is where the piece being gathered begins and q is where the separator is tried; q is
        // never below p.
        size_t p = 0;
        for (size_t q = 0; q < s.size();) {
            if (q + r.size() > s.size() || s.compare(q, r.size(), r) != 0) {
                ++q;
                continue;
            }
            const size_t e = q + r.size();
            // Only an empty separator tried at p itself ends there, and cutting would add an empty
            // piece. "abc" split by "" skips the cut at 0, cuts at 1 and 2, and leaves c for the
            // final append.
            if (e == p) {
                ++q;
                continue;
            }
            AppendElement(array, s.substr(p, q - p));
            if (full()) {
                finish();
                return;
            }
            p = q = e;
        }
        // The rest is added even when it is empty: "a," split by "," gives a and an empty element.
        AppendElement(array, s.substr(p));
        finish();
        return;
    }
    RegExpMatch match;
    if (s.empty()) {
        // A pattern that matches the empty text leaves the array empty; otherwise the empty text
        // is its one element.
        if (JS_RegExp_Match(rx, s, 0, &match, false) < 0)
            AppendElement(array, s);
        finish();
        return;
    }
    size_t p = 0;
    for (size_t q = 0; q < s.size();) {
        // The first match at or after q stands for every position up to it.
        if (JS_RegExp_Search(rx, s, int32_t(q), &match, false) < 0 || match.ovector[0] >= s.size())
            break;
        const size_t start = match.ovector[0], end = match.ovector[1];
        if (end == p) {
            q = start + 1;
            continue;
        }
        AppendElement(array, s.substr(p, start - p));
        if (full()) {
            finish();
            return;
        }
        // Captures go between the pieces they separate, from 1 because group 0 is the separator
        // itself: "a1b" split by /(\d)/ gives a, 1, b.
        for (int32_t k = 1; k < match.count; ++k) {
            ScriptValue sub;
            SetUndefined(sub);
            JS_RegExp_Substring(s, match, k, &sub);
            AppendElement(array, JS_TextOf(&sub));
            ReleaseValue(sub);
            if (full()) {
                finish();
                return;
            }
        }
        p = q = end;
    }
    AppendElement(array, p <= s.size() ? s.substr(p) : std::string());
    finish();
}

