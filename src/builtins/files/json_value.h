// Conversions between script values, data structures and json-c values: maps become JSON
// objects and lists arrays (nested ones through their marks), and back; json_encode and
// json_decode. Every conversion that touches maps or lists holds "DsMutex".
#pragma once

#include <cstdint>

struct json_object;
struct ScriptValue;
class CDS_Map;
class CDS_List;

// A new json-c value for a script value (the caller releases it), or null where JSON has no
// value for it (printed as null).
json_object* ScriptValueToJSON(const ScriptValue* value);
json_object* DsMap_ToJSONObject(const CDS_Map* map);
// For a map index: frees *text and stores a new copy of the map's JSON text (a memory-manager
// block). Otherwise (also when the copy's memory is refused, which is reported) *text is left
// as it was; false.
bool DsMap_ToJSONString(int32_t mapIndex, char** text);
// Parses the text as it is: -1 when it is not a JSON object; mapIndex < 0 makes a new map
// (its index returned), otherwise the existing map is filled and -1 returned.
int32_t DsMap_FromJSONString(const char* text, int32_t mapIndex);
// A new map in the table, filled from a JSON object; -1 when it cannot be made.
int32_t JSONObjectToNewDsMap(json_object* object);
void JSONObjectToDsMap(json_object* object, CDS_Map* map);
void JSONArrayToDsList(json_object* array, CDS_List* list);
// Scalars: null -> undefined, boolean -> 1 or 0, numbers -> reals (integers read whole),
// strings -> strings; objects and arrays leave out unchanged.
void JSONValueToScriptValue(json_object* value, ScriptValue* out);

// The JSON of a script object, installed by the object runtime; null: objects give no value.
extern json_object* (*g_ObjectToJSON)(const ScriptValue* object);

// The JSON family of the "File.." group: json_encode, json_decode. Also hands the map
// conversions to the secure map files.
void FileFns_RegisterJSON();
void JSON_InstallLinks();
