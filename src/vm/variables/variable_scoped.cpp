// Variables found along the global scope chain (the global object, then each scope link).
#include "script/script_ref.h"
#include "vm/calls/builtin_table.h"
#include "vm/run/interpreter.h"
#include "vm/links/runtime_link.h"
#include "vm/variables/variables.h"
#include "script/variable_names.h"

namespace {

// Reads, writes and deletes user variables by walking from the global object along scopeNext and
// stopping at the first object that settles the request. An id becomes a slot by subtracting
// kUserBase, so id 100003 is slot 3. Objects with a slotCount of 0 are passed over before
// Variable_Cell is called, since that call makes a cell where none exists.
constexpr int32_t kUserBase = 100000;

} // namespace

bool Variable_GetScoped(int32_t id, int32_t arrayIndex, ScriptValue* out)
{
    // The old value goes before the id test, so a false return for a built-in id still leaves out
    // unset.
    ReleaseValue(*out);
    SetUnset(*out);
    if (id < kUserBase)
        return false;
    bool ok = false;
    for (QNObjectBase* o = Variable_GlobalObject(); o; o = o->scopeNext) {
        if (o->slotCount == 0)
            continue;
        ok = ArrayGetValue(out, Variable_Cell(o, id - kUserBase), arrayIndex);
        if (ValueKind(*out) == VALUE_UNSET)
            continue;
        if (!Value_IsAccessor(*out))
            return true;
        // The accessor moves to a local because out held it and is also where the getter writes
        // its result.
        ScriptValue accessor = *out;
        SetUnset(*out);
        g_ScriptRuntime.callGetter(o, out, &accessor);
        if (ValueKind(*out) != VALUE_UNSET)
            return true;
        // A getter that yields unset ends the walk: later scopes are not asked, only the built-in
        // function names.
        break;
    }
    // Nothing found: a name of a built-in function reads as that function.
    int32_t index;
    if (Function_Find(Variable_GetName(nullptr, -11, id), &index)) {
        BuiltinFn fn = nullptr;
        Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
        ReleaseValue(*out);
        if (CScriptRef* ref = InitValueScriptRef(out))
            ref->native = fn;
        return true;
    }
    return ok;
}

bool Variable_SetScoped(int32_t id, int32_t arrayIndex, const ScriptValue* value, uint32_t fresh)
{
    if (id < kUserBase)
        return false;
    QNObjectBase* target = nullptr;
    ScriptValue* cell = nullptr;
    for (QNObjectBase* o = Variable_GlobalObject(); o; o = o->scopeNext) {
        if (o->slotCount == 0)
            continue;
        ScriptValue* c = Variable_Cell(o, id - kUserBase);
        if (ValueKind(*c) != VALUE_UNSET) {
            target = o;
            cell = c;
            break;
        }
    }
    if (!cell) {
        target = Variable_GlobalObject();
        if (!target || target->slotCount == 0)
            return true;
        cell = Variable_Cell(target, id - kUserBase);
    }
    // A setter receives the whole value; arrayIndex and fresh play no part here.
    if (Value_IsAccessor(*cell)) {
        g_ScriptRuntime.callSetter(target, value, cell);
        return true;
    }
    Variable_StoreInCell(target, cell, value, arrayIndex, fresh);
    return true;
}

bool Variable_DeleteScoped(int32_t id, int32_t arrayIndex)
{
    if (id < kUserBase)
        return true;
    for (QNObjectBase* o = Variable_GlobalObject(); o; o = o->scopeNext) {
        if (o->slotCount == 0)
            continue;
        ScriptValue* cell = Variable_Cell(o, id - kUserBase);
        ScriptValue scratch;
        SetUnset(scratch);
        // The test is on the addressed element, so an unset element in a nearer scope lets the
        // walk go on.
        ArrayGetValue(&scratch, cell, arrayIndex);
        const bool set = ValueKind(scratch) != VALUE_UNSET;
        const uint32_t flags = scratch.flags;
        ReleaseValue(scratch);
        if (!set)
            continue;
        // A set but non-configurable variable stops the walk, so one of the same name further
        // along is not deleted instead.
        if (!(flags & PROP_CONFIGURABLE))
            return false;
        ScriptValue unset;
        SetUnset(unset);
        VM_PushWriteTarget(o);
        AssignValue(cell, &unset, arrayIndex);
        VM_PopWriteTarget();
        return true;
    }
    return true;
}
