// The JSON object: parse (json-c's tokenizer, its values turned into objects, Arrays and
// scalars) and stringify (json-c's text of the value's JSON form). The conversions of single
// values are the JSON built-ins' own, reached through g_JSONConversions.
#include <cstdio>
#include <cstring>
#include <vector>

#include <json-c/json.h>

#include "objects/builtins/builtins.h"
#include "script/variable_names.h"

JSONConversions g_JSONConversions = {nullptr, nullptr};

namespace {

// Objects being written, outermost first: one met again, or nesting past the limit, is null.
constexpr size_t kMaxObjectDepth = 64;
std::vector<const QNObjectBase*> s_writing;

void ToScriptValue(json_object* value, ScriptValue* out)
{
    ReleaseValue(*out);
    switch (json_object_get_type(value)) {
    case json_type_object: {
        QNObjectBase* object = JS_NewPlainObject();
        JS_SetObject(out, object);
        json_object_object_foreach(value, name, member)
        {
            ScriptValue converted;
            SetUndefined(converted);
            ToScriptValue(member, &converted);
            object->AddValue(name, &converted, PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE);
            ReleaseValue(converted);
        }
        return;
    }
    case json_type_array: {
        const size_t n = json_object_array_length(value);
        QNObjectBase* array = JS_NewArrayObject(out, uint32_t(n));
        QNObjectBase* store = JS_ElementStore(array);
        for (size_t i = 0; i < n && store; ++i) {
            ScriptValue converted;
            SetUndefined(converted);
            ToScriptValue(json_object_array_get_idx(value, i), &converted);
            JS_StoreElement(store, uint32_t(i), &converted);
            ReleaseValue(converted);
        }
        return;
    }
    default:
        if (g_JSONConversions.scalarToValue)
            g_JSONConversions.scalarToValue(value, out);
        return;
    }
}

JS_NATIVE(JS_JSON_parse)
{
    ScriptValue text;
    SetUnset(text);
    const int status = F_JS_ToString(&text, JS_Arg(argc, args, 0));
    if (status != JS_DONE || ValueKind(text) != VALUE_STRING) {
        ReleaseValue(text);
        if (status != JS_PENDING)
            JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
        return;
    }
    const char* s = JS_TextOf(&text);
    const size_t length = std::strlen(s);
    json_tokener* tokener = json_tokener_new();
    // The terminating zero is handed over too: it ends a top-level number or literal.
    json_object* parsed = json_tokener_parse_ex(tokener, s, int(length + 1));
    const json_tokener_error error = json_tokener_get_error(tokener);
    const size_t end = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    if (end < length) {
        char message[1024];
        std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                      int(end));
        json_object_put(parsed);
        ReleaseValue(text);
        JS_ThrowSyntaxError(message);
        return;
    }
    ReleaseValue(text);
    if (error != json_tokener_success) {
        json_object_put(parsed);
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
        return;
    }
    ReleaseValue(*result);
    if (parsed)
        ToScriptValue(parsed, result);
    json_object_put(parsed);
}

JS_NATIVE(JS_JSON_stringify)
{
    json_object* value = g_JSONConversions.valueToJSON ? g_JSONConversions.valueToJSON(JS_Arg(argc, args, 0)) : nullptr;
    SetValueString(result, value ? json_object_to_json_string(value) : "null");
    json_object_put(value);
}

const JSMethod kFunctions[] = {
    {"parse", JS_JSON_parse, 0, 6},
    {"stringify", JS_JSON_stringify, 0, 6},
};

} // namespace

const JSMethodTable JS_JSONFunctions = {kFunctions, std::size(kFunctions)};

json_object* ObjectToJSON(const ScriptValue* value)
{
    QNObjectBase* object = JS_ObjectOf(value);
    if (!object || !g_JSONConversions.valueToJSON || s_writing.size() >= kMaxObjectDepth)
        return nullptr;
    for (const QNObjectBase* o : s_writing)
        if (o == object)
            return nullptr;
    s_writing.push_back(object);
    json_object* members = json_object_new_object();
    CPropertyIterator* it = JS_NewPropertyIterator(object, PROP_ENUMERABLE, false, false, nullptr);
    ScriptValue name;
    SetUndefined(name);
    while (JS_PropertyIteratorNext(it, &name)) {
        ScriptValue member;
        JS_GetProperty(object, &member, JS_TextOf(&name));
        json_object_object_add(members, JS_TextOf(&name), g_JSONConversions.valueToJSON(&member));
    }
    ReleaseValue(name);
    JS_FreePropertyIterator(it);
    s_writing.pop_back();
    return members;
}
