// RegExp objects over PCRE2's 8-bit library (no UTF mode: it matches bytes and reports byte
// offsets): construction, the compiled pattern and its match data kept as the object's native
// data, the search loop, and the prototype's exec, test and toString.
#include "objects/builtins/regexp.h"

#include <cstring>
#include <string>

#include "core/system/console.h"

namespace {

// Installed as nativeFree by the constructor: slot 1 holds the match data and slot 0 the compiled
// code. Both PCRE2 calls accept null, so match data that could not be created does no harm here.
void FreePattern(QNObjectBase* object)
{
    pcre2_match_data_free(static_cast<pcre2_match_data*>(object->nativeData[1]));
    pcre2_code_free(static_cast<pcre2_code*>(object->nativeData[0]));
}

bool BoolProperty(QNObjectBase* rx, const char* name)
{
    ScriptValue v;
    SetUnset(v);
    JS_Get(rx, &v, name);
    // A missing property reads as false. The truth value is taken before v is released.
    const bool b = ValueKind(v) != VALUE_UNSET && JS_ToBoolean(&v);
    ReleaseValue(v);
    return b;
}

std::string StringProperty(QNObjectBase* rx, const char* name)
{
    ScriptValue v, text;
    SetUnset(v);
    SetUnset(text);
    JS_Get(rx, &v, name);
    std::string out;
    // A missing property and a failed conversion both give an empty string, and no TypeError is
    // added here for the failure, unlike in TextOf.
    if (ValueKind(v) != VALUE_UNSET && F_JS_ToString(&text, &v) == JS_DONE && ValueKind(text) == VALUE_STRING)
        out = JS_TextOf(&text);
    ReleaseValue(text);
    ReleaseValue(v);
    return out;
}

// ToString into text: JS_DONE, or the status after throwing TypeError(failure) for status 1.
int TextOf(const ScriptValue* value, std::string* text, const char* failure)
{
    ScriptValue s;
    SetUnset(s);
    const int status = F_JS_ToString(&s, value);
    if (status == JS_DONE && ValueKind(s) == VALUE_STRING)
        *text = JS_TextOf(&s);
    ReleaseValue(s);
    if (status == JS_FAILED)
        JS_ThrowTypeError(failure);
    return status;
}

} // namespace

bool JS_IsRegExp(const QNObjectBase* object)
{
    return JS_HasClass(object, "RegExp");
}

void JS_PutLastIndex(QNObjectBase* rx, double value, bool throwFlag)
{
    ScriptValue v;
    SetReal(v, value);
    JS_Put(rx, &v, "lastIndex", throwFlag);
}

int32_t JS_RegExp_Match(QNObjectBase* rx, const std::string& text, int32_t start, RegExpMatch* match, bool search)
{
    auto* code = static_cast<pcre2_code*>(rx->nativeData[0]);
    auto* data = static_cast<pcre2_match_data*>(rx->nativeData[1]);
    // A RegExp without code or match data gets the null error here instead of a call into PCRE2.
    const int rc = code && data ? pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                              PCRE2_SIZE(start), 0, data, nullptr)
                                : PCRE2_ERROR_NULL;
    if (rc >= 0) {
        // PCRE2 returns 0 when the offset vector is too small for all groups; the count is then
        // the number of pairs that did fit. The function still returns 0, so callers must test for
        // rc >= 0 and take the count from match.
        match->count = rc == 0 ? int32_t(pcre2_get_ovector_count(data)) : rc;
        // The offsets stay in the object's own match data, so they hold until the next match on
        // the same RegExp or until it is freed.
        match->ovector = pcre2_get_ovector_pointer(data);
        return rc;
    }
    // A plain miss is an ordinary answer and prints nothing.
    if (rc == PCRE2_ERROR_NOMATCH)
        return rc;
    const char* message;
    switch (rc) {
    case PCRE2_ERROR_NULL: message = "PCRE_ERROR_NULL error\n"; break;
    case PCRE2_ERROR_BADOPTION: message = "PCRE_ERROR_BADOPTION error\n"; break;
    case PCRE2_ERROR_BADMAGIC: message = "PCRE_ERROR_BADMAGIC error\n"; break;
    case PCRE2_ERROR_INTERNAL: message = "PCRE_ERROR_UNKNOWN_NODE error\n"; break;
    case PCRE2_ERROR_NOMEMORY: message = "PCRE_ERROR_NOMEMORY error\n"; break;
    default: message = search ? "unknown error\n" : "unkown error\n"; break;
    }
    DebugConsole->Output("%s", message);
    return rc;
}

int32_t JS_RegExp_Search(QNObjectBase* rx, const std::string& text, int32_t start, RegExpMatch* match, bool search)
{
    // PCRE2 scans forward from the start itself: a miss from i is final, unless the pattern
    // anchors at the start position (\G) or uses a verb, where a later start may still match.
    const bool retry = rx->nativeData[0] && JS_RegExpRetriesEachStart(rx);
    // A start equal to the text's size is allowed, so an empty match at the very end can be found.
    // A negative start, or one past the end, skips the loop and gives no match.
    for (int32_t i = start; i >= 0 && i <= int32_t(text.size()); ++i) {
        const int rc = JS_RegExp_Match(rx, text, i, match, search);
        if (rc >= 0)
            return rc;
        // Errors other than a miss end the search even for a pattern that retries.
        if (rc != PCRE2_ERROR_NOMATCH || !retry)
            return rc;
    }
    return PCRE2_ERROR_NOMATCH;
}

bool JS_RegExpRetriesEachStart(QNObjectBase* rx)
{
    const std::string source = StringProperty(rx, "source");
    // This is a plain text search, so it may also say yes to a pattern that has these characters
    // in a class, such as [(*]. That costs extra attempts and does not change which match is
    // found.
    return source.find("\\G") != std::string::npos || source.find("(*") != std::string::npos;
}

void JS_RegExp_Substring(const std::string& text, const RegExpMatch& match, int32_t k, ScriptValue* out)
{
    // Pair k sits at entries 2k and 2k + 1, with pair 0 the whole match, so group 1 is at entries
    // 2 and 3. The caller must keep k below match.count.
    const PCRE2_SIZE from = match.ovector[2 * k], to = match.ovector[2 * k + 1];
    // A group that did not take part reads as the empty string.
    if (from == PCRE2_UNSET || to == PCRE2_UNSET || to < from)
        SetValueString(out, "");
    else
        SetValueString(out, text.substr(from, to - from).c_str());
}

// Counts the groups in the pattern without the whole match: (a)(b) gives 2. A RegExp with no
// compiled code gives 0.
int32_t JS_RegExp_GroupCount(QNObjectBase* rx)
{
    uint32_t n = 0;
    if (auto* code = static_cast<pcre2_code*>(rx->nativeData[0]))
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &n);
    return int32_t(n);
}

void JS_RegExp_Construct(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    const ScriptValue* pattern = JS_Arg(argc, args, 0);
    const ScriptValue* flagsArg = JS_Arg(argc, args, 1);
    QNObjectBase* rx = JS_NewObject(JS_RegExpPrototype, "RegExp");
    ReleaseValue(*result);
    // result holds the new object before the arguments are converted, so it still does after any
    // of the throws below, when no code has been attached.
    JS_SetObject(result, rx);
    std::string source, flags;
    // A RegExp as pattern is copied through its source and flag properties, and a flags argument
    // beside it is refused.
    if (QNObjectBase* from = JS_HeldObject(pattern); JS_IsRegExp(from)) {
        if (ValueKind(*flagsArg) != VALUE_UNDEFINED) {
            JS_ThrowTypeError("flags is not undefined at RegExp construction");
            return;
        }
        source = StringProperty(from, "source");
        // The flags are written back as letters, so the loop below parses both ways of
        // construction alike.
        flags = std::string(BoolProperty(from, "global") ? "g" : "") + (BoolProperty(from, "ignoreCase") ? "i" : "") +
                (BoolProperty(from, "multiline") ? "m" : "");
    } else {
        // An undefined pattern leaves source empty, and the empty pattern is compiled.
        if (ValueKind(*pattern) != VALUE_UNDEFINED &&
            TextOf(pattern, &source, "Could not convert pattern argument to a string in new RegExp") != JS_DONE)
            return;
        if (ValueKind(*flagsArg) != VALUE_UNDEFINED &&
            TextOf(flagsArg, &flags, "Could not convert flags argument to a string in new RegExp") != JS_DONE)
            return;
    }
    bool global = false, ignoreCase = false, multiline = false;
    for (char c : flags) {
        bool* flag = c == 'g' ? &global : c == 'i' ? &ignoreCase : c == 'm' ? &multiline : nullptr;
        // An unknown letter finds no flag, and a repeated one finds its flag already set: the
        // second g of "gg" is a syntax error.
        if (!flag || *flag) {
            JS_ThrowSyntaxError("malformed flags in RegExp");
            return;
        }
        *flag = true;
    }
    uint32_t options = PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF;
    // Just i and m change the compiled code; g is kept as a property and used by StartIndex.
    if (ignoreCase)
        options |= PCRE2_CASELESS;
    if (multiline)
        options |= PCRE2_MULTILINE;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), options, &errorCode,
                                     &errorOffset, nullptr);
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(errorCode, message, sizeof message);
        JS_ThrowSyntaxError(reinterpret_cast<const char*>(message));
        return;
    }
    rx->nativeData[0] = code;
    // Made from the pattern, so there is an offset pair for the whole match and for each group.
    rx->nativeData[1] = pcre2_match_data_create_from_pattern(code, nullptr);
    rx->nativeFree = FreePattern;
    // The pattern and flags get no attribute bits, as they describe code that is already compiled;
    // lastIndex must stay writable because JS_RegExp_Exec updates it.
    rx->AddString("source", source.c_str(), 0);
    rx->AddBool("global", global, 0);
    rx->AddBool("ignoreCase", ignoreCase, 0);
    rx->AddBool("multiline", multiline, 0);
    rx->AddReal("lastIndex", 0.0, PROP_WRITABLE);
}

namespace {

// Null means the TypeError has been thrown, so callers return at once.
QNObjectBase* ThisRegExp(CInstance* self)
{
    QNObjectBase* rx = JS_Self(self);
    if (!JS_IsRegExp(rx)) {
        JS_ThrowTypeError("NoMessage");
        return nullptr;
    }
    return rx;
}

int32_t StartIndex(QNObjectBase* rx)
{
    // Without the global flag lastIndex is ignored and each search begins at 0.
    if (!BoolProperty(rx, "global"))
        return 0;
    ScriptValue v;
    SetUnset(v);
    JS_Get(rx, &v, "lastIndex");
    if (ValueKind(v) == VALUE_UNSET)
        SetReal(v, 0.0);
    // v is passed as a list of one argument, hence index 0. The number is not limited here;
    // JS_RegExp_Search answers no match for one outside the text.
    const int32_t i = GetArgInt32(&v, 0);
    ReleaseValue(v);
    return i;
}

JS_NATIVE(JS_RegExp_prototype_exec)
{
    QNObjectBase* rx = ThisRegExp(self);
    std::string text;
    if (!rx || TextOf(JS_Arg(argc, args, 0), &text, "Could not convert pattern argument to a string in new RegExp") !=
                   JS_DONE)
        return;
    JS_RegExp_Exec(result, rx, text);
}

JS_NATIVE(JS_RegExp_prototype_test)
{
    QNObjectBase* rx = ThisRegExp(self);
    std::string text;
    if (!rx || TextOf(JS_Arg(argc, args, 0), &text, "Could not convert pattern argument to a string in new RegExp") !=
                   JS_DONE)
        return;
    RegExpMatch match;
    // Starts where exec would but builds no match array and does not write lastIndex.
    JS_SetBool(result, JS_RegExp_Search(rx, text, StartIndex(rx), &match, false) >= 0);
}

JS_NATIVE(JS_RegExp_prototype_toString)
{
    QNObjectBase* rx = ThisRegExp(self);
    if (!rx)
        return;
    // The letters come in the fixed order g, i, m, whatever order they were given in: flags "mg"
    // print as "gm".
    const std::string text = "/" + StringProperty(rx, "source") + "/" + (BoolProperty(rx, "global") ? "g" : "") +
                             (BoolProperty(rx, "ignoreCase") ? "i" : "") + (BoolProperty(rx, "multiline") ? "m" : "");
    SetValueString(result, text.c_str());
}

const JSMethod kPrototypeMethods[] = {
    {"toString", JS_RegExp_prototype_toString, 0, 6},
    {"exec", JS_RegExp_prototype_exec, 1, 6},
    {"test", JS_RegExp_prototype_test, 1, 6},
};

} // namespace

void JS_RegExp_Exec(ScriptValue* result, QNObjectBase* rx, const std::string& text)
{
    RegExpMatch match;
    // The start is read from lastIndex before either branch below overwrites it.
    const int rc = JS_RegExp_Search(rx, text, StartIndex(rx), &match, false);
    ReleaseValue(*result);
    if (rc < 0) {
        // A miss sends the next global search back to the beginning of the text.
        JS_PutLastIndex(rx, 0, false);
        result->kind = VALUE_NULL;
        return;
    }
    // The end of the match is stored, global or not. For a(b) on "xab" the match spans 1 to 3, so
    // lastIndex becomes 3 and index 1, and the elements are "ab" and "b".
    JS_PutLastIndex(rx, double(match.ovector[1]), true);
    const int32_t n = JS_RegExp_GroupCount(rx);
    QNObjectBase* array = JS_NewArrayObject(result, uint32_t(n + 1));
    QNObjectBase* store = JS_ElementStore(array);
    for (int32_t k = 0; k <= n; ++k) {
        ScriptValue element;
        SetUndefined(element);
        // The array is sized by the pattern's groups, while match.count stops after the last group
        // that took part. For (a)|(b)|(c) on "b" the count is 3 and n is 3: the elements are "b",
        // "", "b" and undefined.
        if (k < match.count)
            JS_RegExp_Substring(text, match, k, &element);
        JS_StoreElement(store, uint32_t(k), &element);
        store->slots[k].flags = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;
        ReleaseValue(element);
    }
    array->AddReal("index", double(match.ovector[0]), PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE);
    array->AddString("input", text.c_str(), PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE);
}

const JSMethodTable JS_RegExpPrototypeMethods = {kPrototypeMethods, std::size(kPrototypeMethods)};
// RegExp called as a function does the same as new RegExp, so a RegExp passed to it is copied into
// a new object too.
const ScriptRefNativeFn JS_RegExp_CallFn = JS_RegExp_Construct;
const ScriptRefNativeFn JS_RegExp_ConstructFn = JS_RegExp_Construct;
