// JSON of script values and data structures, through json-c.
#include "builtins/files/json_value.h"

#include <json-c/json.h>
#include <json-c/printbuf.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/containers/work_stack.h"
#include "core/memory/memory.h"
#include "data/ds_map.h"
#include "data/ds_secure.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "data/ds_value.h"
#include "objects/builtins/builtins.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

json_object* (*g_ObjectToJSON)(const ScriptValue* object) = nullptr;

namespace {

// Structures, arrays and objects nest at most this deep in one encoding, counted across all
// of them; deeper ones are null.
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

// The structures, arrays and objects being written, outermost first, across the whole encoding
// (an object's members are encoded on the same path): one already on the path, or one past the
// depth bound, is written as null.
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

// The encoding in progress on this thread: an object's members, encoded through the conversion
// hook, continue its path.
thread_local Path* t_encoding = nullptr;

// A map, list or array whose JSON is being filled, and how far.
struct Open {
    enum Kind : int32_t { kArray, kList, kMap } kind;
    int32_t row;   // array: its row; list: the next item
    int32_t item;  // array: the next item of the row
    const void* source;
    json_object* target;
    CDS_Map::Cursor cursor;
};
using OpenStack = WorkStack<Open>;

// The JSON container of a structure, pushed to be filled; null when it is already on the path
// or past the bound. A walk with no memory left ends the run: the structure written as null
// would read back as other data.
json_object* OpenContainer(Open::Kind kind, const void* source, Path& path, OpenStack& open)
{
    if (!path.Enter(source))
        return nullptr;
    json_object* target = kind == Open::kMap ? json_object_new_object() : json_object_new_array();
    if (target == nullptr || !open.Push({kind, 0, 0, source, target, {0, nullptr}})) {
        json_object_put(target);
        path.Leave();
        MemoryManager::OnRefused();
    }
    return target;
}

// One value's JSON: a scalar's whole, a structure's empty container (pushed to be filled).
json_object* Convert(const ScriptValue* v, Path& path, OpenStack& open)
{
    if (v->kind & NestedMapMark) {
        const CDS_Map* map = Ds_MarkedMap(*v);
        return map != nullptr ? OpenContainer(Open::kMap, map, path, open) : nullptr;
    }
    if (v->kind & NestedListMark) {
        const CDS_List* list = Ds_MarkedList(*v);
        return list != nullptr ? OpenContainer(Open::kList, list, path, open) : nullptr;
    }
    switch (ValueKind(*v)) {
    case VALUE_REAL: return NewDouble(v->real);
    case VALUE_STRING: return json_object_new_string(v->str && v->str->text ? v->str->text : "");
    case VALUE_ARRAY:
        return v->arr == nullptr ? json_object_new_array() : OpenContainer(Open::kArray, v->arr, path, open);
    case VALUE_PTR: {
        char text[32];
        std::snprintf(text, sizeof text, "%p", v->ptr);
        return json_object_new_string(text);
    }
    case VALUE_UNDEFINED: return nullptr;
    case VALUE_OBJECT: {
        if (g_ObjectToJSON == nullptr || !path.Enter(v->obj))
            return nullptr;
        json_object* members = g_ObjectToJSON(v);
        path.Leave();
        return members;
    }
    case VALUE_INT32: return json_object_new_int(v->i32);
    case VALUE_INT64: return json_object_new_int64(v->i64);
    case VALUE_BOOL: return json_object_new_boolean(v->real != 0.0);
    default: return nullptr;
    }
}

// A map key's member name; null for keys of kinds that have none in JSON.
const char* KeyName(const ScriptValue& key, char (&number)[32])
{
    switch (ValueKind(key)) {
    case VALUE_STRING: return (key.str && key.str->text) ? key.str->text : "";
    case VALUE_REAL:
    case VALUE_BOOL: std::snprintf(number, sizeof number, "%d", TruncToInt32(key.real)); return number;
    case VALUE_INT32: std::snprintf(number, sizeof number, "%d", key.i32); return number;
    case VALUE_INT64: std::snprintf(number, sizeof number, "%" PRId64, key.i64); return number;
    default: return nullptr;
    }
}

// The next value of the innermost open structure, with its name for a map; null when it is
// done.
const ScriptValue* NextMember(Open& o, const char** name, char (&number)[32])
{
    switch (o.kind) {
    case Open::kArray: {
        const auto* a = static_cast<const RefCountedArray*>(o.source);
        while (o.row < a->rowCount && o.item >= a->rows[o.row].length) {
            ++o.row;
            o.item = 0;
        }
        return o.row < a->rowCount ? &a->rows[o.row].items[o.item++] : nullptr;
    }
    case Open::kList: {
        const auto* list = static_cast<const CDS_List*>(o.source);
        return o.row < list->count ? &list->items[o.row++] : nullptr;
    }
    case Open::kMap: {
        const auto* map = static_cast<const CDS_Map*>(o.source);
        while (const CDS_MapEntry* e = map->Next(o.cursor)) {
            *name = KeyName(e->key, number);
            if (*name != nullptr)
                return &e->value;
        }
        return nullptr;
    }
    }
    return nullptr;
}

// Fills the open structures, innermost first, one member at a time: data nested any deep takes
// no native stack. Gives result, the outermost value's JSON.
json_object* Fill(json_object* result, Path& path, OpenStack& open)
{
    while (!open.Empty()) {
        Open& top = open.Top();
        const char* name = nullptr;
        char number[32];
        const ScriptValue* member = NextMember(top, &name, number);
        if (member == nullptr) {
            path.Leave();
            open.Pop();
            continue;
        }
        // Converting may push and so move the top.
        json_object* target = top.target;
        const bool isMap = top.kind == Open::kMap;
        json_object* converted = Convert(member, path, open);
        if (isMap)
            json_object_object_add(target, name, converted);
        else
            json_object_array_add(target, converted);
    }
    return result;
}

// Runs an encoding on this thread's path: the one in progress, or a new one.
template <typename Start>
json_object* Encode(Start start)
{
    Path own;
    Path* outer = t_encoding;
    Path& path = outer != nullptr ? *outer : own;
    t_encoding = &path;
    OpenStack open;
    json_object* result = Fill(start(path, open), path, open);
    t_encoding = outer;
    return result;
}

// Builds the nested structures of a decoded value; a nested map or list is finished before
// it takes its id, and the value then carries its mark.
bool NestedValue(json_object* value, ScriptValue& out)
{
    switch (json_object_get_type(value)) {
    case json_type_object: {
        const int32_t id = JSONObjectToNewDsMap(value);
        SetReal(out, id);
        Ds_SetMapMark(out, id);
        return true;
    }
    case json_type_array: {
        CDS_List* list = new CDS_List();
        JSONArrayToDsList(value, list);
        const int32_t id = g_DsLists.Add(list);
        if (id < 0)
            Function_EndRefusal();
        SetReal(out, id);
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
    return Encode([value](Path& path, OpenStack& open) { return Convert(value, path, open); });
}

json_object* DsMap_ToJSONObject(const CDS_Map* map)
{
    DsMutexHold hold;
    return Encode([map](Path& path, OpenStack& open) { return OpenContainer(Open::kMap, map, path, open); });
}

bool DsMap_ToJSONString(int32_t mapIndex, char** text)
{
    DsMutexHold hold;
    const CDS_Map* map = g_DsMaps.Get(mapIndex);
    if (map == nullptr)
        return false;
    json_object* object = DsMap_ToJSONObject(map);
    const char* json = json_object_to_json_string_ext(object, JSON_C_TO_STRING_SPACED);
    char* copy = json != nullptr ? CopyText(json) : nullptr;
    json_object_put(object);
    if (copy == nullptr)
        return false;   // no room for the text: the caller's text stays as it was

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
        // A decoded map is whole or the run ends: one short of a member would be written back
        // as the player's data. A key the map already holds keeps its value.
        if (!map->Add(key, value) && !map->Exists(key))
            Function_EndRefusal();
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
        const int32_t before = list->count;
        list->Add(value);
        if (list->count == before)
            Function_EndRefusal();
        ReleaseValue(value);
    }
}

int32_t JSONObjectToNewDsMap(json_object* object)
{
    DsMutexHold hold;
    CDS_Map* map = new CDS_Map();
    JSONObjectToDsMap(object, map);
    const int32_t id = g_DsMaps.Add(map);
    if (id < 0)
        Function_EndRefusal();
    return id;
}

int32_t DsMap_FromJSONString(const char* text, int32_t mapIndex)
{
    if (text == nullptr)
        return -1;
    // The parser's blocks come from the C library, which says ENOMEM when it refuses one: a
    // text that could not be parsed for want of memory is not called invalid (its -1 would read
    // as a save that is not there), the run ends.
    errno = 0;
    json_object* parsed = json_tokener_parse(text);
    if (parsed == nullptr && errno == ENOMEM) {
        Function_EndRefusal();
        return -1;
    }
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
