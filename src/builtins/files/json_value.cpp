// JSON of script values and data structures, through json-c.
#include "builtins/files/json_value.h"

#include <json-c/json.h>
#include <json-c/printbuf.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/memory/memory.h"
#include "data/ds_map.h"
#include "data/ds_secure.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "data/ds_value.h"
#include "objects/builtins/builtins.h"
#include "vm/calls/arg_getters.h"

json_object* (*g_ObjectToJSON)(const ScriptValue* object) = nullptr;

namespace {

// Structures and arrays nest at most this deep in one encoding; deeper ones are null.
constexpr size_t kMaxEncodeDepth = 1000;
const char kDoubleFormat[] = "%lf";

// Doubles print with the format in the value's user data; NaN and the infinities as json-c
// writes them.
int DoubleToText(json_object* jso, printbuf* pb, int, int)
{
    const double d = json_object_get_double(jso);
    char buffer[400];
    int n;
    if (std::isnan(d))
        n = std::snprintf(buffer, sizeof buffer, "NaN");
    else if (std::isinf(d))
        n = std::snprintf(buffer, sizeof buffer, d > 0 ? "Infinity" : "-Infinity");
    else
        n = std::snprintf(buffer, sizeof buffer, static_cast<const char*>(json_object_get_userdata(jso)), d);
    if (n < 0)
        return -1;
    if (n >= int(sizeof buffer))
        n = int(sizeof buffer) - 1;
    return printbuf_memappend(pb, buffer, n);
}

json_object* NewDouble(double d)
{
    json_object* o = json_object_new_double(d);
    json_object_set_serializer(o, DoubleToText, const_cast<char*>(kDoubleFormat), nullptr);
    return o;
}

// The structures and arrays being written: one already on the path is written as null.
struct Path {
    std::vector<const void*> items;

    bool Enter(const void* p)
    {
        if (items.size() >= kMaxEncodeDepth)
            return false;
        for (const void* q : items)
            if (q == p)
                return false;
        items.push_back(p);
        return true;
    }
    void Leave() { items.pop_back(); }
};

json_object* ValueToJSON(const ScriptValue* v, Path& path);

json_object* MapToJSON(const CDS_Map* map, Path& path)
{
    if (!path.Enter(map))
        return nullptr;
    json_object* object = json_object_new_object();
    map->ForEach([&](const CDS_MapEntry& e) {
        char number[32];
        const char* name = nullptr;
        switch (ValueKind(e.key)) {
        case VALUE_STRING: name = (e.key.str && e.key.str->text) ? e.key.str->text : ""; break;
        case VALUE_REAL:
        case VALUE_BOOL:
            std::snprintf(number, sizeof number, "%d", TruncToInt32(e.key.real));
            name = number;
            break;
        case VALUE_INT32:
            std::snprintf(number, sizeof number, "%d", e.key.i32);
            name = number;
            break;
        case VALUE_INT64:
            std::snprintf(number, sizeof number, "%" PRId64, e.key.i64);
            name = number;
            break;
        default: return;   // keys of other kinds have no name in JSON
        }
        json_object_object_add(object, name, ValueToJSON(&e.value, path));
    });
    path.Leave();
    return object;
}

json_object* ListToJSON(const CDS_List* list, Path& path)
{
    if (!path.Enter(list))
        return nullptr;
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->count; ++i)
        json_object_array_add(array, ValueToJSON(&list->items[i], path));
    path.Leave();
    return array;
}

json_object* ArrayToJSON(const RefCountedArray* a, Path& path)
{
    if (a == nullptr)
        return json_object_new_array();
    if (!path.Enter(a))
        return nullptr;
    json_object* array = json_object_new_array();
    for (int32_t r = 0; r < a->rowCount; ++r)
        for (int32_t c = 0; c < a->rows[r].length; ++c)
            json_object_array_add(array, ValueToJSON(&a->rows[r].items[c], path));
    path.Leave();
    return array;
}

json_object* ValueToJSON(const ScriptValue* v, Path& path)
{
    if (v->kind & NestedMapMark) {
        const CDS_Map* map = Ds_MarkedMap(*v);
        return map != nullptr ? MapToJSON(map, path) : nullptr;
    }
    if (v->kind & NestedListMark) {
        const CDS_List* list = Ds_MarkedList(*v);
        return list != nullptr ? ListToJSON(list, path) : nullptr;
    }
    switch (ValueKind(*v)) {
    case VALUE_REAL: return NewDouble(v->real);
    case VALUE_STRING: return json_object_new_string(v->str && v->str->text ? v->str->text : "");
    case VALUE_ARRAY: return ArrayToJSON(v->arr, path);
    case VALUE_PTR: {
        char text[32];
        std::snprintf(text, sizeof text, "%p", v->ptr);
        return json_object_new_string(text);
    }
    case VALUE_UNDEFINED: return nullptr;
    case VALUE_OBJECT: return g_ObjectToJSON != nullptr ? g_ObjectToJSON(v) : nullptr;
    case VALUE_INT32: return json_object_new_int(v->i32);
    case VALUE_INT64: return json_object_new_int64(v->i64);
    case VALUE_BOOL: return json_object_new_boolean(v->real != 0.0);
    default: return nullptr;
    }
}

// Builds the nested structures of a decoded value; a nested map or list is finished before
// it takes its id, and the value then carries its mark.
bool NestedValue(json_object* value, ScriptValue& out)
{
    switch (json_object_get_type(value)) {
    case json_type_object: {
        const int32_t id = JSONObjectToNewDsMap(value);
        SetReal(out, id);
        if (id >= 0)
            Ds_SetMapMark(out, id);
        return true;
    }
    case json_type_array: {
        CDS_List* list = new CDS_List();
        JSONArrayToDsList(value, list);
        const int32_t id = g_DsLists.Add(list);
        SetReal(out, id);
        if (id >= 0)
            Ds_SetListMark(out, id);
        return true;
    }
    default: return false;
    }
}

char* CopyText(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MEMORY_ALLOC(n));
    if (copy != nullptr)
        std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

json_object* ScriptValueToJSON(const ScriptValue* value)
{
    DsMutexHold hold;
    Path path;
    return ValueToJSON(value, path);
}

json_object* DsMap_ToJSONObject(const CDS_Map* map)
{
    DsMutexHold hold;
    Path path;
    return MapToJSON(map, path);
}

bool DsMap_ToJSONString(int32_t mapIndex, char** text)
{
    DsMutexHold hold;
    const CDS_Map* map = g_DsMaps.Get(mapIndex);
    if (map == nullptr)
        return false;
    json_object* object = DsMap_ToJSONObject(map);
    char* copy = CopyText(json_object_to_json_string_ext(object, JSON_C_TO_STRING_SPACED));
    json_object_put(object);
    MEMORY_FREE(*text);
    *text = copy;
    return true;
}

void JSONValueToScriptValue(json_object* value, ScriptValue* out)
{
    switch (json_object_get_type(value)) {
    case json_type_null: ReleaseValue(*out); return;
    case json_type_boolean:
        ReleaseValue(*out);
        SetReal(*out, json_object_get_boolean(value) ? 1.0 : 0.0);
        return;
    case json_type_double:
        ReleaseValue(*out);
        SetReal(*out, json_object_get_double(value));
        return;
    case json_type_int:
        ReleaseValue(*out);
        SetReal(*out, double(json_object_get_int64(value)));
        return;
    case json_type_string: SetValueString(out, json_object_get_string(value)); return;
    default: return;
    }
}

void JSONObjectToDsMap(json_object* object, CDS_Map* map)
{
    DsMutexHold hold;
    json_object_object_foreach(object, name, member)
    {
        if (member == nullptr || json_object_get_type(member) == json_type_null)
            continue;
        ScriptValue key, value;
        InitValueString(&key, name);
        SetUndefined(value);
        if (!NestedValue(member, value))
            JSONValueToScriptValue(member, &value);
        map->Add(key, value);
        ReleaseValue(key);
        ReleaseValue(value);
    }
}

void JSONArrayToDsList(json_object* array, CDS_List* list)
{
    DsMutexHold hold;
    const size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i) {
        json_object* element = json_object_array_get_idx(array, i);
        ScriptValue value;
        SetReal(value, 0.0);
        if (element != nullptr && json_object_get_type(element) != json_type_null && !NestedValue(element, value))
            JSONValueToScriptValue(element, &value);
        list->Add(value);
        ReleaseValue(value);
    }
}

int32_t JSONObjectToNewDsMap(json_object* object)
{
    DsMutexHold hold;
    CDS_Map* map = new CDS_Map();
    JSONObjectToDsMap(object, map);
    return g_DsMaps.Add(map);
}

int32_t DsMap_FromJSONString(const char* text, int32_t mapIndex)
{
    if (text == nullptr)
        return -1;
    json_object* parsed = json_tokener_parse(text);
    if (parsed == nullptr || json_object_get_type(parsed) != json_type_object) {
        json_object_put(parsed);
        return -1;
    }
    DsMutexHold hold;
    int32_t result = -1;
    if (mapIndex < 0)
        result = JSONObjectToNewDsMap(parsed);
    else if (CDS_Map* map = g_DsMaps.Get(mapIndex))
        JSONObjectToDsMap(parsed, map);
    json_object_put(parsed);
    return result;
}

void JSON_InstallLinks()
{
    g_ObjectToJSON = ObjectToJSON;
    g_JSONConversions = {ScriptValueToJSON, JSONValueToScriptValue};
    g_DsJsonLink.mapToText = DsMap_ToJSONString;
    g_DsJsonLink.mapFromText = DsMap_FromJSONString;
}
