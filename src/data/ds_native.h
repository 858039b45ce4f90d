// The data-structure operations other subsystems and native extension libraries call: the
// maps and lists that asynchronous results carry to the game as async_load, queues filled
// from native code, and single grid cells. Operations marked "as the built-in" check ids and
// report "Data structure with index does not exist." as the matching ds_* built-in does.
#pragma once

#include <cstdint>

struct ScriptValue;

// The "DS.." group's registrar: the 130 ds_* built-ins in their fixed order.
void Function_Data_Structures_Init();
// Swaps ds_grid_set and ds_grid_get between their checked and release variants, and turns
// the grid extremes' mixed-kinds warnings on or off.
void DsGrid_SetBoundsChecking(bool checked);
// Adds the collector's root marker over every stored value (once).
void Ds_InstallCollectorRoots();

// ---- maps for asynchronous events ----

// A new map (256 buckets) of n triples (const char* key, double real, const char* text):
// key -> the text when not null, else the real; a repeated key keeps its first value. The
// map is finished before it takes its id. Handed to native extension libraries, which may call
// it from threads of their own and from C: it never throws, and answers -1 when the map, any
// of its pairs or its id cannot be had.
int32_t DsMap_CreateWithPairs(int32_t n, ...);
// The runner's own event maps. As DsMap_CreateWithPairs, except that a map, a pair or an id
// refused for want of memory never returns: the run ends with the out-of-memory report (a
// runner thread other than the main one throws std::bad_alloc), so that no event reaches the
// game without its map or with a pair missing.
int32_t DsMap_CreateWithPairsOrEnd(int32_t n, ...);
// An empty map's id, or the run ends as above.
int32_t DsMap_CreateOrEnd();
// Adds key -> value to the map at index when the key is new (a repeated key keeps its first
// value; no map or a null key takes nothing); a pair refused ends the run as above.
void DsMap_AddRealOrEnd(int32_t index, const char* key, double value);
void DsMap_AddStringOrEnd(int32_t index, const char* key, const char* text);
void DsMap_AddInt64OrEnd(int32_t index, const char* key, int64_t value);
// The map at an index, or null.
class CDS_Map;
CDS_Map* DsMap_Get(int32_t index);
// Adds key -> value when the key is new: 1 (also when it existed), 0 for a null key or no map.
int32_t DsMap_PutReal(int32_t index, const char* key, double value);
int32_t DsMap_PutString(int32_t index, const char* key, const char* text);
// As ds_map_destroy: nested structures go with the map.
void DsMap_Destroy(int32_t index);

// As the built-ins.
int32_t DsMap_Create();
void DsMap_Clear(int32_t index);
void DsMap_AddInt(int32_t index, const char* key, int32_t value);
void DsMap_AddReal(int32_t index, const char* key, double value);
void DsMap_AddInt64(int32_t index, const char* key, int64_t value);
void DsMap_AddString(int32_t index, const char* key, const char* text);
void DsMap_AddPointer(int32_t index, const char* key, int32_t value);
void DsMap_AddValue(int32_t index, const char* key, const ScriptValue* value);
void DsMap_AddList(int32_t index, const char* key, int32_t list);
int32_t DsList_Create();
void DsList_Clear(int32_t index);
void DsList_Destroy(int32_t index);
void DsList_AddInt64(int32_t index, int64_t value);
void DsList_AddMap(int32_t index, int32_t map);
void DsList_AddInt(int32_t index, int32_t value);
void DsList_AddReal(int32_t index, double value);
void DsList_AddString(int32_t index, const char* text);

// Direct insertion under "DsMutex", for other threads: 1 when the key was new and added, 0
// when it was present or no map has the index. Handed to native extension libraries.
int32_t DsMap_InsertReal(int32_t index, const char* key, double value);
int32_t DsMap_InsertString(int32_t index, const char* key, const char* value);
int32_t DsMap_InsertInt64(int32_t index, const char* key, int64_t value);
int32_t DsMap_InsertValue(int32_t index, const char* key, const ScriptValue* value);
int32_t DsMap_InsertRealReal(int32_t index, double key, double value);
int32_t DsMap_InsertRealString(int32_t index, double key, const char* value);
// As ds_map_add; an invalid id is the runtime error "Data structure with index %d, does not
// exist" and false.
bool DsMap_AddChecked(int32_t index, const ScriptValue* key, const ScriptValue* value);

// ---- queues and stacks from native code (a negative index does nothing, counts 0) ----

int32_t DsQueue_Create();
// n pairs (double real, const char* text): the text as a string when not null, else the real.
void DsQueue_EnqueueValues(int32_t index, int32_t n, ...);
// n pairs (double real, void* pointer): a pointer value when not null, else the real.
void DsQueue_EnqueuePointers(int32_t index, int32_t n, ...);
void DsQueue_Dequeue(int32_t index, ScriptValue* out);
int32_t DsQueue_Size(int32_t index);
void DsQueue_Clear(int32_t index);
// Pushes values 1 .. n-1 onto the stack whose id is value 0, as ds_stack_push.
void DsStack_PushArgs(int32_t n, ScriptValue** values);
// The popped cell (valid until the stack changes), or null.
ScriptValue* DsStack_Pop(int32_t id);

// ---- grid cells ----

// With runtime checks on: an invalid id reports the message and a cell outside prints the
// writing line, storing nothing. With checks off a bad call still stores nothing.
void DsGrid_SetCell(int32_t id, int32_t x, int32_t y, const ScriptValue* value);
// The cell, or null for an invalid id (message) or a cell outside the grid (reading line).
ScriptValue* DsGrid_GetCell(int32_t id, int32_t x, int32_t y);
