// The JSON object: parse (json-c's tokenizer, its values turned into objects, Arrays and
// scalars) and stringify (json-c's text of the value's JSON form). The conversions of single
// values are the JSON built-ins' own, reached through g_JSONConversions.
#include <cstdio>
#include <cstring>
#include <vector>

#include <json-c/json.h>

#include "core/containers/work_stack.h"
#include "objects/builtins/builtins.h"
#include "objects/builtins/json_parse.h"
#include "script/variable_names.h"
#include "vm/calls/builtin_table.h"

JSONConversions g_JSONConversions = {nullptr, nullptr};

namespace {

// Objects being written, outermost first: one met again, or nesting past the limit, is null.
constexpr size_t kMaxObjectDepth = 64;
std::vector<const QNObjectBase*> s_writing;

// A parsed object or array being turned into an object or an Array, and how far.
struct Converting {
    json_object* source;
    QNObjectBase* target;   // the object, or the Array's element store (null: nothing to fill)
    bool isObject;
    lh_entry* member;       // an object's next member
    size_t item, count;     // an array's next element and its length
};
using ConvertStack = WorkStack<Converting>;

// A value's start: an object or an Array made (and pushed to be filled), or a scalar's whole.
void Begin(json_object* value, ScriptValue* out, ConvertStack& open)
{
    ReleaseValue(*out);
    switch (json_object_get_type(value)) {
    case json_type_object: {
        QNObjectBase* object = JS_NewPlainObject();
        JS_SetObject(out, object);
        if (!open.Push({value, object, true, lh_table_head(json_object_get_object(value)), 0, 0}))
            Function_EndRefusal();
        return;
    }
    case json_type_array: {
        const size_t n = json_object_array_length(value);
        QNObjectBase* array = JS_NewArrayObject(out, uint32_t(n));
        QNObjectBase* store = JS_ElementStore(array);
        if (store && !open.Push({value, store, false, nullptr, 0, n}))
            Function_EndRefusal();
        return;
    }
    default:
        if (g_JSONConversions.scalarToValue)
            g_JSONConversions.scalarToValue(value, out);
        return;
    }
}

// The parsed value as a script value: objects, Arrays and scalars, filled one member at a time
// (the innermost first), so that data nested any deep takes no native stack. Members are
// stored in their parent as they are met, each object made before the objects inside it.
void ToScriptValue(json_object* value, ScriptValue* out)
{
    ConvertStack open;
    Begin(value, out, open);
    while (!open.Empty()) {
        Converting& top = open.Top();
        json_object* member = nullptr;
        const char* name = nullptr;
        if (top.isObject && top.member) {
            name = static_cast<const char*>(lh_entry_k(top.member));
            member = static_cast<json_object*>(lh_entry_v(top.member));
            top.member = lh_entry_next(top.member);
        } else if (!top.isObject && top.item < top.count) {
            member = json_object_array_get_idx(top.source, top.item);
        } else {
            open.Pop();
            continue;
        }
        // Beginning the member may push, and so move the top.
        QNObjectBase* target = top.target;
        const bool isObject = top.isObject;
        const uint32_t index = uint32_t(top.item++);
        ScriptValue converted;
        SetUndefined(converted);
        Begin(member, &converted, open);
        if (isObject)
            target->AddValue(name, &converted, PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE);
        else
            JS_StoreElement(target, index, &converted);
        ReleaseValue(converted);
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
    // The terminating zero is handed over too: it ends a top-level number or literal.
    bool parsedWhole = false;
    size_t end = 0;
    json_object* parsed = Json_Parse(s, length + 1, &parsedWhole, &end);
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
    if (!parsedWhole) {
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
