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

// The attributes a store gives a variable cell it fills for the first time: enumerable,
// configurable and writable, as every property made by assignment gets. A declaring store (the
// pop instruction's reference bit 28) passes them without configurable.
constexpr uint32_t kNewVariableAttributes = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;

// The attributes a variable cell has after a store into it: fresh when it was unset, else its
// own. The stored value's flags never become a cell's attributes: a value read from a variable
// carries that variable's and a computed one none, and a cell given none is read-only and
// hidden from every walk over its object's properties.
inline uint32_t Variable_AttributesAfterStore(const ScriptValue& cell, uint32_t fresh)
{
    return ValueKind(cell) == VALUE_UNSET ? fresh : cell.flags & ~VALUE_FLAG_OWNED;
}

// Whether a store may fill a property cell of o (null: none made yet), as every store into an
// object's cell of an object-globals game asks: a set cell when it is writable, an unset one
// (a new property) when o is extensible. A refused store is silent and counts as done.
inline bool Variable_CellTakesStore(const QNObjectBase* o, const ScriptValue* cell)
{
    if (cell && ValueKind(*cell) != VALUE_UNSET)
        return (cell->flags & PROP_WRITABLE) != 0;
    return o->IsExtensible();
}

// Stores value (at the packed index, or whole) into a variable cell of owner with owner as the
// write target, the cell's attributes after it as Variable_AttributesAfterStore says.
void Variable_StoreInCell(QNObjectBase* owner, ScriptValue* cell, const ScriptValue* value, int32_t arrayIndex,
                          uint32_t fresh = kNewVariableAttributes);

class IValueBuffer;
// Reads a saved value into a variable cell (the object runtime's own object for runtime, when
// the save holds an object there and runtime is given). In object-globals games the cell then
// has the attributes a store would have given it, and a cell holding an accessor keeps it (the
// saved value is read and dropped).
void Variable_ReadIntoCell(ScriptValue* cell, IValueBuffer* buffer, const ScriptValue* runtime = nullptr);

// The stores take fresh, the attributes of a cell they fill first (see kNewVariableAttributes);
// in object-globals games a store of self, other, an object or an instance keeps a set cell's
// attributes as a store of the globals does in every game, and leaves a cell the object refuses
// (Variable_CellTakesStore) as it was, but for an element store into an Array such a cell
// holds, which lands in the Array as array_set does. There a built-in instance variable met on
// a self that is no instance (a struct, a constructor's new object) reads and writes that
// object's field of the built-in's name; a built-in that reads no instance (a global one, or
// one whose value is the game's, Variable_BuiltInReadsInstance) stays the game's on every self.
bool Variable_GetValue(QNObjectBase* self, int32_t id, int32_t arrayIndex, ScriptValue* out);
bool Variable_SetValue(QNObjectBase* self, int32_t id, int32_t arrayIndex, const ScriptValue* value,
                       uint32_t fresh = kNewVariableAttributes);
bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, ScriptValue* out);
bool Variable_SetGlobal(int32_t id, int32_t arrayIndex, const ScriptValue* value,
                        uint32_t fresh = kNewVariableAttributes);
bool Variable_GetScoped(int32_t id, int32_t arrayIndex, ScriptValue* out);
bool Variable_SetScoped(int32_t id, int32_t arrayIndex, const ScriptValue* value,
                        uint32_t fresh = kNewVariableAttributes);
bool Variable_DeleteScoped(int32_t id, int32_t arrayIndex);
// target: -3 all, an object index (0 to 99,999) or an instance id (100,000 and up).
bool Variable_GetInstanceValue(int32_t target, int32_t id, int32_t arrayIndex, ScriptValue* out);
// target: an object index (every live instance of it and its descendants) or an instance id.
bool Variable_SetInstanceValue(int32_t target, int32_t id, int32_t arrayIndex, const ScriptValue* value,
                               uint32_t fresh = kNewVariableAttributes);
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

void Variable_SaveGlobals(IValueBuffer* buffer);
bool Variable_LoadGlobals(IValueBuffer* buffer);

struct tagIConsole;
void PrintValue(tagIConsole* console, const ScriptValue* value);
