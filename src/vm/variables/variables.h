// Reading and writing variables by id for a target: an instance or object's own variables,
// the globals, the global scope chain, every instance of an object, or one instance by id.
// Ids 0 to 9,999 are built-in variables (the registry's getters and setters); 100,000 + slot
// are user variables held in the object's cells. All return true on success; reading an unset
// variable succeeds and gives an unset value.
#pragma once

#include <cstdint>

#include "core/memory/memory.h"
#include "script/object_base.h"
#include "script/value.h"

// The cell an object already has for a user slot (the dense slot when the array covers it, one
// of the object's own cells, else the property map's), or null; never makes one. Inline and free of calls, it keeps the
// interpreter's short paths free of saved registers.
inline ScriptValue* Variable_FoundCell(QNObjectBase* o, int32_t slot)
{
    if (o->slots && uint32_t(slot) < o->slotCount)
        return &o->slots[slot];
    if (ScriptValue* own = o->OwnCellOf(slot))
        return own;
    // A table not made yet finds nothing.
    ScriptValue* const* found = o->properties.Find(slot);
    return found ? *found : nullptr;
}

// The cell of a user slot on an object, made on first use; a cell that cannot be made ends the
// run (off the main thread it throws std::bad_alloc), so the answer is never null.
inline ScriptValue* Variable_Cell(QNObjectBase* o, int32_t slot)
{
    if (ScriptValue* cell = Variable_FoundCell(o, slot))
        return cell;
    ScriptValue* made = o->QNObjectBase::GetSlot(slot);
    if (made == nullptr) [[unlikely]]
        MemoryManager::OnRefused();
    return made;
}

bool Variable_GetValue(QNObjectBase* self, int32_t id, int32_t arrayIndex, ScriptValue* out);
bool Variable_SetValue(QNObjectBase* self, int32_t id, int32_t arrayIndex, const ScriptValue* value);
bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, ScriptValue* out);
bool Variable_SetGlobal(int32_t id, int32_t arrayIndex, const ScriptValue* value);
bool Variable_GetScoped(int32_t id, int32_t arrayIndex, ScriptValue* out);
bool Variable_SetScoped(int32_t id, int32_t arrayIndex, const ScriptValue* value);
bool Variable_DeleteScoped(int32_t id, int32_t arrayIndex);
// target: -3 all, an object index (0 to 99,999) or an instance id (100,000 and up).
bool Variable_GetInstanceValue(int32_t target, int32_t id, int32_t arrayIndex, ScriptValue* out);
// target: an object index (every live instance of it and its descendants) or an instance id.
bool Variable_SetInstanceValue(int32_t target, int32_t id, int32_t arrayIndex, const ScriptValue* value);
// The object name used in messages about a target.
const char* Variable_GetTargetName(int32_t target);

// One flag per global slot: a set flag sends references of scopes -6 and -8 to the globals.
struct GlobalFlagArray {
    uint8_t* flags;
    int32_t count;
};
extern GlobalFlagArray GlobalFlags;
void Variable_InitGlobalFlags();
bool Variable_IsGlobalFlagSet(int32_t id);
void Variable_FreeGlobalFlags();

// The global object (made by the loader) and the game's global variable count.
QNObjectBase* Variable_GlobalObject();
extern int32_t g_GlobalVariableCount;

class IValueBuffer;
void Variable_SaveGlobals(IValueBuffer* buffer);
bool Variable_LoadGlobals(IValueBuffer* buffer);

struct tagIConsole;
void PrintValue(tagIConsole* console, const ScriptValue* value);
