// Variable reads and writes for self, the globals and instances, and the global flags.
#include "vm/variables/variables.h"

#include "core/memory/memory.h"
#include "script/script_ref.h"
#include "vm/calls/builtin_table.h"
#include "vm/variables/builtin_variables.h"
#include "vm/run/interpreter.h"
#include "script/variable_names.h"
#include "vm/debug/vm_error.h"
#include "vm/links/runtime_link.h"
#include "vm/links/world_link.h"

GlobalFlagArray GlobalFlags = {nullptr, 0};
int32_t g_GlobalVariableCount = 0;

namespace {

constexpr int32_t kUserBase = 100000;
constexpr int32_t kBuiltinLimit = 10000;

inline CInstance* AsInstance(QNObjectBase* o)
{
    return reinterpret_cast<CInstance*>(o);
}

bool IsBuiltinId(int32_t id) { return id >= 0 && id < kBuiltinLimit; }

// A built-in variable's getter; an id past the registry fails.
bool GetBuiltin(QNObjectBase* self, int32_t id, int32_t index, ScriptValue* out)
{
    if (id >= g_BuiltinVariableCount || !g_BuiltinVariables[id].getter)
        return false;
    return g_BuiltinVariables[id].getter(AsInstance(self), index, out);
}

bool SetBuiltin(QNObjectBase* self, int32_t id, int32_t index, const ScriptValue* value)
{
    if (id >= g_BuiltinVariableCount || !g_BuiltinVariables[id].settable)
        return false;
    return g_BuiltinVariables[id].setter(AsInstance(self), index, value);
}

// In object-globals games a built-in instance variable (x, speed, alarm...) met on a self that
// is no instance (a struct, a constructor's new object, a with-block's struct) names that
// object's own field: the user variable id of its slot. Anything else (an instance, no self, a
// built-in that reads no instance, as the registry says, another game) keeps the built-in's id,
// whose getter and setter answer: the game's value on every self.
int32_t FieldOrBuiltin(QNObjectBase* self, int32_t id)
{
    if (!g_VariableNames.objectGlobals || !self || self->objectKind == OBJECT_INSTANCE ||
        !g_VMWorld.builtinFieldSlot || !Variable_BuiltInReadsInstance(id))
        return id;
    const int32_t slot = g_VMWorld.builtinFieldSlot(self, id);
    return slot < 0 ? id : kUserBase + slot;
}

// A user variable of an object or an instance. In object-globals games its cell is a property
// of the object: what the game made of the object holds for this store as for one through a
// value (an accessor's setter takes the value, made or deferred; a cell the object refuses stays
// as it was), and the store keeps the cell's attributes (Variable_StoreInCell). An element store
// into an Array a field holds changes the Array, not the field: one the field keeps though it is
// not writable (a frozen holder) lands in that Array in place, as array_set does. Other games
// have no object runtime to read them, and their cells take the value as it is.
void StoreUserVariable(QNObjectBase* o, int32_t slot, int32_t index, const ScriptValue* value, uint32_t fresh)
{
    if (!g_VariableNames.objectGlobals) {
        AssignValue(Variable_Cell(o, slot), value, index);
        return;
    }
    ScriptValue* cell = Variable_FoundCell(o, slot);
    if (cell == nullptr && o->HasDeferred()) {
        // The slot of an accessor the instance has not made yet: its setter takes the value as
        // the made accessor's would. An element store makes it, to be refused below.
        if (index == ARRAY_INDEX_NONE && Object_PutDeferred(o, slot, o, value))
            return;
        cell = o->FindSlotCell(slot);
    }
    if (cell && Value_IsAccessor(*cell)) {
        // An element of an accessor's value is no property to set.
        if (index == ARRAY_INDEX_NONE)
            g_ScriptRuntime.callSetter(o, value, cell);
        return;
    }
    if (index != ARRAY_INDEX_NONE && cell && ValueKind(*cell) == VALUE_ARRAY && cell->arr &&
        (cell->flags & PROP_WRITABLE) == 0) {
        // Copying on write would put another Array in the field, which it refuses.
        VM_PushWriteTarget(o);
        ArraySetValue(cell, value, index);
        VM_PopWriteTarget();
        return;
    }
    if (!Variable_CellTakesStore(o, cell))
        return;
    Variable_StoreInCell(o, cell ? cell : Variable_Cell(o, slot), value, index, fresh);
}

// Stores into an instance: a built-in through its setter, a user variable into its cell.
bool StoreInInstance(QNObjectBase* instance, int32_t id, int32_t index, const ScriptValue* value, uint32_t fresh)
{
    if (IsBuiltinId(id))
        return SetBuiltin(instance, id, index, value);
    if (instance->slotCount != 0 && id >= kUserBase)
        StoreUserVariable(instance, id - kUserBase, index, value, fresh);
    return true;
}

struct SetAllData {
    int32_t id;
    int32_t index;
    const ScriptValue* value;
    uint32_t fresh;
    bool result;
};

void SetOne(QNObjectBase* instance, void* data)
{
    auto* d = static_cast<SetAllData*>(data);
    d->result = StoreInInstance(instance, d->id, d->index, d->value, d->fresh);
}

} // namespace

QNObjectBase* Variable_GlobalObject()
{
    return g_VariableNames.globalObject;
}

bool Variable_GetValue(QNObjectBase* self, int32_t id, int32_t arrayIndex, ScriptValue* out)
{
    if (IsBuiltinId(id)) {
        id = FieldOrBuiltin(self, id);
        if (IsBuiltinId(id))
            return GetBuiltin(self, id, arrayIndex, out);
    }
    if (!self || self->slotCount == 0 || id < kUserBase)
        return false;
    return ArrayGetValue(out, Variable_Cell(self, id - kUserBase), arrayIndex);
}

bool Variable_SetValue(QNObjectBase* self, int32_t id, int32_t arrayIndex, const ScriptValue* value, uint32_t fresh)
{
    if (IsBuiltinId(id)) {
        id = FieldOrBuiltin(self, id);
        if (IsBuiltinId(id))
            return SetBuiltin(self, id, arrayIndex, value);
    }
    if (!self || self->slotCount == 0 || id < kUserBase)
        return true;
    StoreUserVariable(self, id - kUserBase, arrayIndex, value, fresh);
    return true;
}

bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, ScriptValue* out)
{
    QNObjectBase* global = Variable_GlobalObject();
    if (!global || global->slotCount == 0 || id < kUserBase)
        return false;
    bool ok = ArrayGetValue(out, Variable_Cell(global, id - kUserBase), arrayIndex);
    if (ValueKind(*out) == VALUE_UNSET) {
        // An unset global named like a built-in function reads as that function.
        int32_t index;
        if (Function_Find(Variable_GetName(nullptr, -5, id), &index)) {
            BuiltinFn fn = nullptr;
            Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
            ReleaseValue(*out);
            CScriptRef* ref = InitValueScriptRef(out);
            if (ref)
                ref->native = fn;
            return true;
        }
    }
    return ok;
}

bool Variable_SetGlobal(int32_t id, int32_t arrayIndex, const ScriptValue* value, uint32_t fresh)
{
    QNObjectBase* global = Variable_GlobalObject();
    if (!global || global->slotCount == 0 || id < kUserBase)
        return true;
    Variable_StoreInCell(global, Variable_Cell(global, id - kUserBase), value, arrayIndex, fresh);
    return true;
}

bool Variable_GetInstanceValue(int32_t target, int32_t id, int32_t arrayIndex, ScriptValue* out)
{
    g_InstanceNotFound = 0;
    QNObjectBase* instance = nullptr;
    if (target == -3)
        instance = g_VMWorld.firstActive();
    else if (target >= 0 && target < kUserBase)
        instance = g_VMWorld.firstOfObject(target);
    else if (target >= kUserBase)
        instance = g_VMWorld.findById(target);
    if (!instance) {
        g_InstanceNotFound = 1;
        return false;
    }
    return Variable_GetValue(instance, id, arrayIndex, out);
}

bool Variable_SetInstanceValue(int32_t target, int32_t id, int32_t arrayIndex, const ScriptValue* value,
                               uint32_t fresh)
{
    if (target >= 0 && target < kUserBase) {
        SetAllData data = {id, arrayIndex, value, fresh, false};
        if (g_VMWorld.forEachOfObject(target, SetOne, &data) == 0) {
            const char* name = g_VMWorld.objectName(target);
            RuntimeError("Unable to find any instance for object index '%d' name '%s'", target,
                         name ? name : "(null)");
            return false;
        }
        return data.result;
    }
    if (target >= kUserBase) {
        QNObjectBase* instance = g_VMWorld.findById(target);
        if (!instance) {
            RuntimeError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        StoreInInstance(instance, id, arrayIndex, value, fresh);
        return true;
    }
    return false;
}

const char* Variable_GetTargetName(int32_t target)
{
    const char* name = nullptr;
    if (target == -3) {
        QNObjectBase* first = g_VMWorld.firstActive();
        if (!first) {
            g_InstanceNotFound = 1;
            return "<unknown_object>";
        }
        name = g_VMWorld.objectName(g_VMWorld.objectIndexOf(first));
    } else if (target >= 0 && target < kUserBase) {
        name = g_VMWorld.objectName(target);
        return name ? name : "<undefined>";
    } else if (target >= kUserBase) {
        if (QNObjectBase* instance = g_VMWorld.findById(target))
            name = g_VMWorld.objectName(g_VMWorld.objectIndexOf(instance));
    }
    return name ? name : "<unknown_object>";
}

void Variable_InitGlobalFlags()
{
    Variable_FreeGlobalFlags();
    GlobalFlags.flags = static_cast<uint8_t*>(MemoryManager::AllocOrEnd(10000, __FILE__, __LINE__, true));
    GlobalFlags.count = GlobalFlags.flags ? 10000 : 0;
}

bool Variable_IsGlobalFlagSet(int32_t id)
{
    int32_t slot = id - kUserBase;
    return slot >= 0 && slot < GlobalFlags.count && GlobalFlags.flags[slot] != 0;
}

void Variable_FreeGlobalFlags()
{
    MemoryManager::Free(GlobalFlags.flags);
    GlobalFlags = {nullptr, 0};
}
