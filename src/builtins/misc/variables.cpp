// Variable built-ins of the "Misc.." group: global and instance variables reached by name at
// run time. A name is a built-in variable's (global built-ins through their getters and
// setters, instance built-ins only on instances) or a user variable's slot in its scope's
// name table. Nothing here reports: a missing name or instance gives undefined, false or
// nothing.
#include "builtins/misc/misc_families.h"

#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/variables/builtin_variables.h"
#include "script/variable_names.h"
#include "vm/variables/variables.h"
#include "world/instances/instance.h"
#include "world/instances/iterator.h"

namespace {

bool IsInstanceBuiltIn(int32_t id) { return id >= 0 && id < Variable_FirstGlobalBuiltIn; }

void SetBool(ScriptValue* result, bool value)
{
    result->real = value ? 1.0 : 0.0;
    result->flags = 0;
    result->kind = VALUE_BOOL;
}

// The value read, with an unset value (a name never written) turned into undefined.
void ReadInto(ScriptValue* result, bool ok, ScriptValue& read)
{
    if (!ok || ValueKind(read) == VALUE_UNSET) {
        ReleaseValue(read);
        SetUndefined(*result);
        return;
    }
    *result = read;
}

// The id of a name on an instance or the global object: a built-in's, else 100,000 + its slot
// in the scope's name table; -1 when neither knows it.
int32_t FindId(QNObjectBase* scope, const char* name)
{
    const int32_t builtIn = Variable_FindBuiltIn(name);
    if (builtIn >= 0)
        return builtIn;
    const int32_t slot = scope != nullptr ? Variable_FindSlot(scope, name) : -1;
    return slot >= 0 ? VARIABLE_ID_USER_BASE + slot : -1;
}

bool HasValue(QNObjectBase* object, int32_t id)
{
    ScriptValue read;
    SetUnset(read);
    const bool ok = Variable_GetValue(object, id, ARRAY_INDEX_NONE, &read);
    const bool has = ok && ValueKind(read) != VALUE_UNSET;
    ReleaseValue(read);
    return has;
}

void F_GlobalExists(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    SetBool(result, false);
    QNObjectBase* global = Variable_GlobalObject();
    if (name == nullptr || global == nullptr)
        return;
    const int32_t id = FindId(global, name);
    // An instance built-in has no value on the global object, as variable_global_get says.
    if (id < 0 || IsInstanceBuiltIn(id))
        return;
    SetBool(result, HasValue(global, id));
}

void F_GlobalGet(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    SetUndefined(*result);
    QNObjectBase* global = Variable_GlobalObject();
    if (name == nullptr)
        return;
    const int32_t builtIn = Variable_FindBuiltIn(name);
    ScriptValue read;
    SetUnset(read);
    if (builtIn >= 0) {
        if (!IsInstanceBuiltIn(builtIn))
            ReadInto(result, Variable_GetValue(global, builtIn, ARRAY_INDEX_NONE, &read), read);
        return;
    }
    const int32_t slot = global != nullptr ? Variable_FindSlot(global, name) : -1;
    if (slot < 0)
        return;
    ReadInto(result, Variable_GetGlobal(VARIABLE_ID_USER_BASE + slot, ARRAY_INDEX_NONE, &read), read);
}

void F_GlobalSet(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    QNObjectBase* global = Variable_GlobalObject();
    if (name == nullptr || global == nullptr)
        return;
    const int32_t builtIn = Variable_FindBuiltIn(name);
    if (builtIn >= 0) {
        if (!IsInstanceBuiltIn(builtIn))
            Variable_SetValue(global, builtIn, ARRAY_INDEX_NONE, &args[1]);
        return;
    }
    const int32_t slot = Variable_FindOrAddSlot(global, name);
    if (slot >= 0)
        Variable_SetGlobal(VARIABLE_ID_USER_BASE + slot, ARRAY_INDEX_NONE, &args[1]);
}

void F_InstanceExists(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue* args)
{
    const int32_t target = GetArgInt32(args, 0);
    const char* name = GetArgString(args, 1);
    SetBool(result, false);
    if (name == nullptr)
        return;
    InstanceIterator it;
    it.Init(target, self, other, false);
    for (CInstance* instance = it.Current(); instance != nullptr; instance = it.Current()) {
        it.Next();
        if (instance->i_marked || instance->i_deactivated)
            continue;
        const int32_t id = FindId(instance, name);
        if (id >= 0 && HasValue(instance, id)) {
            SetBool(result, true);
            return;
        }
    }
}

// Only instance ids name an instance here; self, other and all do not.
CInstance* ById(int32_t id) { return id >= 0 ? Instance_Find(id) : nullptr; }

void F_InstanceGet(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    CInstance* instance = ById(GetArgInt32(args, 0));
    const char* name = GetArgString(args, 1);
    SetUndefined(*result);
    if (instance == nullptr || name == nullptr)
        return;
    const int32_t id = FindId(instance, name);
    if (id < 0)
        return;
    ScriptValue read;
    SetUnset(read);
    ReadInto(result, Variable_GetValue(instance, id, ARRAY_INDEX_NONE, &read), read);
}

void F_InstanceSet(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    CInstance* instance = ById(GetArgInt32(args, 0));
    const char* name = GetArgString(args, 1);
    if (instance == nullptr || name == nullptr)
        return;
    int32_t id = Variable_FindBuiltIn(name);
    if (id < 0) {
        const int32_t slot = Variable_FindOrAddSlot(instance, name);
        if (slot < 0)
            return;
        id = VARIABLE_ID_USER_BASE + slot;
    }
    Variable_SetValue(instance, id, ARRAY_INDEX_NONE, &args[2]);
}

void AppendName(ScriptValue* result, int32_t* next, int32_t slot)
{
    ScriptValue name;
    InitValueString(&name, Variable_GetName(nullptr, -1, VARIABLE_ID_USER_BASE + slot));
    ArraySetValue(result, &name, (*next)++);
    ReleaseValue(name);
}

void F_InstanceGetNames(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    CInstance* instance = ById(GetArgInt32(args, 0));
    result->kind = VALUE_ARRAY;
    result->flags = 0;
    result->arr = CreateArray(result);
    if (instance == nullptr)
        return;
    struct Names {
        ScriptValue* result;
        int32_t next;
    } names{result, 0};
    if (instance->slots != nullptr)
        for (uint32_t slot = 0; slot < instance->slotCount; ++slot)
            if (ValueKind(instance->slots[slot]) != VALUE_UNSET)
                AppendName(result, &names.next, int32_t(slot));
    // Names alone: the built-ins' accessors not made yet are named where the made ones would
    // be, and stay unmade.
    instance->VisitPropertiesAsMade(
        [](void* context, int32_t slot, const ScriptValue* cell) {
            auto* n = static_cast<Names*>(context);
            if (cell == nullptr || ValueKind(*cell) != VALUE_UNSET)
                AppendName(n->result, &n->next, slot);
        },
        &names);
}

}  // namespace

void MiscFns_RegisterVariables()
{
    Function_Add("variable_global_exists", F_GlobalExists, 1, 0);
    Function_Add("variable_global_get", F_GlobalGet, 1, 0);
    Function_Add("variable_global_set", F_GlobalSet, 2, 0);
    Function_Add("variable_instance_exists", F_InstanceExists, 2, 0);
    Function_Add("variable_instance_get", F_InstanceGet, 2, 0);
    Function_Add("variable_instance_set", F_InstanceSet, 3, 0);
    Function_Add("variable_instance_get_names", F_InstanceGetNames, 1, 0);
}
