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
#include "objects/builtins/json_parse.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

json_object* (*g_ObjectToJSON)(const ScriptValue* object) = nullptr;

namespace {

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
// depth the runner's JSON nests (kJsonMaxDepth, which its readers follow), is written as null.
struct Path {
    std::vector<const void*> items;

    bool Enter(const void* p)
    {
        if (items.size() >= kJsonMaxDepth)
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

// A map or list being filled from its JSON container, and how far.
struct Filling {
    json_object* source;
    CDS_Map* map;        // the one being filled: a map ...
    CDS_List* list;      // ... or a list
    lh_entry* member;    // a map's next member
    size_t item;         // a list's next element
    const char* name;    // the member name its parent map adds it under
};
using FillStack = WorkStack<Filling>;

// Adds a decoded value to the structure being filled (its name for a map). A decoded structure
// is whole or the run ends: one short of a member would be written back as the player's data.
// A key the map already holds keeps its value.
void Put(const Filling& f, const char* name, ScriptValue& value)
{
    if (f.map != nullptr) {
        ScriptValue key;
        InitValueString(&key, name);
        if (!f.map->Add(key, value) && !f.map->Exists(key))
            Function_EndRefusal();
        ReleaseValue(key);
    } else {
        const int32_t before = f.list->count;
        f.list->Add(value);
        if (f.list->count == before)
            Function_EndRefusal();
    }
    ReleaseValue(value);
}

// The next member of the structure being filled, and its name for a map; false when it is
// done. A map leaves out its null members; a list keeps them (as 0).
bool NextDecoded(Filling& f, json_object** value, const char** name)
{
    if (f.map != nullptr) {
        while (lh_entry* e = f.member) {
            f.member = lh_entry_next(e);
            auto* v = static_cast<json_object*>(const_cast<void*>(lh_entry_v(e)));
            if (v != nullptr && json_object_get_type(v) != json_type_null) {
                *value = v;
                *name = static_cast<const char*>(lh_entry_k(e));
                return true;
            }
        }
        return false;
    }
    if (f.item >= json_object_array_length(f.source))
        return false;
    *value = json_object_array_get_idx(f.source, f.item++);
    *name = nullptr;
    return true;
}

Filling FillingOf(json_object* source, CDS_Map* map, CDS_List* list, const char* name)
{
    return {source, map, list, map ? lh_table_head(json_object_get_object(source)) : nullptr, 0, name};
}

void FreeStructure(const Filling& f)
{
    delete f.map;
    delete f.list;
}

// Fills a map or a list from its JSON container, nested maps and lists included, one member at
// a time: data nested any deep takes no native stack. A nested map or list is finished before
// it takes its id (so ids go innermost first), and its value then carries its mark.
void Decode(json_object* source, CDS_Map* map, CDS_List* list)
{
    DsMutexHold hold;
    FillStack open;
    open.Push(FillingOf(source, map, list, nullptr));   // the first records sit in the stack itself
    // What is left open when the run cannot go on (a fatal error that returns) is let go: the
    // nested structures were never the game's; the outermost is the caller's.
    auto abandon = [&open] {
        while (open.Size() > 1) {
            FreeStructure(open.Top());
            open.Pop();
        }
    };
    while (!open.Empty()) {
        json_object* member = nullptr;
        const char* name = nullptr;
        if (!NextDecoded(open.Top(), &member, &name)) {
            const Filling done = open.Top();
            open.Pop();
            if (open.Empty())
                break;
            // A structure the table cannot hold it deletes.
            const int32_t id = done.map != nullptr ? g_DsMaps.Add(done.map) : g_DsLists.Add(done.list);
            if (id < 0) {
                abandon();
                Function_EndRefusal();
                return;
            }
            ScriptValue value;
            SetReal(value, id);
            if (done.map != nullptr)
                Ds_SetMapMark(value, id);
            else
                Ds_SetListMark(value, id);
            Put(open.Top(), done.name, value);
            continue;
        }
        const json_type type = member != nullptr ? json_object_get_type(member) : json_type_null;
        if (type == json_type_object || type == json_type_array) {
            const Filling child = type == json_type_object ? FillingOf(member, new CDS_Map(), nullptr, name)
                                                           : FillingOf(member, nullptr, new CDS_List(), name);
            if (!open.Push(child)) {
                FreeStructure(child);
                abandon();
                Function_EndRefusal();
                return;
            }
            continue;
        }
        ScriptValue value;
        SetReal(value, 0.0);
        if (type != json_type_null)
            JSONValueToScriptValue(member, &value);
        Put(open.Top(), name, value);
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

void JSONObjectToDsMap(json_object* object, CDS_Map* map) { Decode(object, map, nullptr); }

void JSONArrayToDsList(json_object* array, CDS_List* list) { Decode(array, nullptr, list); }

int32_t JSONObjectToNewDsMap(json_object* object)
{
    DsMutexHold hold;
    CDS_Map* map = new CDS_Map();
    JSONObjectToDsMap(object, map);
    const int32_t id = g_DsMaps.Add(map);   // a map it cannot hold it deletes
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
    bool ok = false;
    json_object* parsed = Json_Parse(text, std::strlen(text) + 1, &ok);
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
