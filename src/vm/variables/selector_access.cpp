// The instance-selector table of variable reads and writes (every selector but the two that
// take their object from the stack).
#include "vm/variables/variable_ref.h"

#include "vm/code/code.h"
#include "vm/run/interpreter.h"
#include "vm/code/local_slots.h"
#include "vm/links/runtime_link.h"
#include "script/variable_names.h"
#include "vm/variables/variables.h"
#include "vm/debug/vm_error.h"
#include "vm/links/world_link.h"

namespace {

constexpr int32_t kUserBase = 100000;

bool HasSlots(const QNObjectBase* o) { return o && o->slotCount != 0; }

// The first object of the locals scope chain whose cell of slot holds a set value.
ScriptValue* LocalChainCell(VMExecContext* ctx, int32_t slot)
{
    if (VM_LocalSlots(ctx)) {
        // Frame-resident locals: the chain is the call's own locals alone.
        ScriptValue* cell = VM_LocalCell(ctx, slot);
        return cell && ValueKind(*cell) != VALUE_UNSET ? cell : nullptr;
    }
    for (QNObjectBase* o = VM_Locals(ctx); o; o = o->scopeNext) {
        if (!HasSlots(o))
            continue;
        ScriptValue* cell = Variable_Cell(o, slot);
        if (ValueKind(*cell) != VALUE_UNSET)
            return cell;
    }
    return nullptr;
}

// The scope object holding the arguments of the call levels up the locals chain; null when the
// chain ends first.
QNObjectBase* ArgumentScope(VMExecContext* ctx, int32_t levels)
{
    QNObjectBase* o = VM_Locals(ctx);
    for (int32_t i = 0; i < levels && o; ++i)
        o = o->scopeNext;
    return o;
}

// The element cell of argument n in a scope object's arguments object, or null.
ScriptValue* ScopeArgumentCell(QNObjectBase* scope, int32_t n)
{
    if (!HasSlots(scope))
        return nullptr;
    ScriptValue* argsObject = Variable_Cell(scope, 0);
    if (ValueKind(*argsObject) != VALUE_OBJECT || !HasSlots(argsObject->obj))
        return nullptr;
    ScriptValue* store = Variable_Cell(argsObject->obj, 1);
    if (ValueKind(*store) != VALUE_OBJECT || !store->obj)
        return nullptr;
    return Variable_Cell(store->obj, n);
}

// Reads (value null) or writes an argument: of the current call, whose values lie on the
// stack, or of an enclosing call through the locals scope chain.
bool AccessArgument(VMExecContext* ctx, const VarRef& r, const ScriptValue* value, ScriptValue* out,
                    uint32_t fresh = kNewVariableAttributes)
{
    const int32_t n = r.id & 0xFF, levels = (r.id >> 8) & 0xFF;
    if (levels == 0) {
        if (n >= g_CurrentArgCount || !g_CurrentArgs)
            return false;
        uint8_t* at = g_CurrentArgs + 16 * size_t(n);
        ScriptValue arg;
        Stack_LoadValue(arg, at);
        const bool ok = value ? (AssignValue(&arg, value, r.index), true) : ArrayGetValue(out, &arg, r.index);
        Stack_StoreValue(at, arg);
        return ok;
    }
    QNObjectBase* scope = ArgumentScope(ctx, levels);
    if (!scope && value) {
        VM_Error(ctx, "Unable to find any instance for argument scope '%d / %d'", n, levels);
        return true;
    }
    ScriptValue* cell = ScopeArgumentCell(scope, n);
    if (!cell)
        return false;
    if (!value)
        return ArrayGetValue(out, cell, r.index);
    // The element is a property of the arguments object, whose attributes it keeps.
    Variable_StoreInCell(scope, cell, value, r.index, fresh);
    return true;
}

} // namespace

bool Selector_Read(VMExecContext* ctx, const VarRef& r, ScriptValue* out)
{
    switch (r.selector) {
    case bc::sel::Self: return Variable_GetValue(VM_Self(ctx), r.id, r.index, out);
    case bc::sel::Other: return Variable_GetValue(VM_Other(ctx), r.id, r.index, out);
    case bc::sel::All: return Variable_GetInstanceValue(-3, r.id, r.index, out);
    case bc::sel::Noone: g_InstanceNotFound = 1; return false;
    case bc::sel::Global: return Variable_GetGlobal(r.id, r.index, out);
    case bc::sel::Builtin:
        return Variable_IsGlobalFlagSet(r.id) ? Variable_GetGlobal(r.id, r.index, out)
                                              : Variable_GetValue(VM_Self(ctx), r.id, r.index, out);
    case bc::sel::Local: {
        ScriptValue* cell = r.id >= kUserBase ? VM_LocalCell(ctx, r.id - kUserBase) : nullptr;
        return cell ? ArrayGetValue(out, cell, r.index) : false;
    }
    case bc::sel::LocalOrSelf: {
        ScriptValue* cell = r.id >= kUserBase ? VM_LocalCell(ctx, r.id - kUserBase) : nullptr;
        if (cell && ArrayGetValue(out, cell, r.index))
            return true;
        return Variable_GetValue(VM_Self(ctx), r.id, r.index, out);
    }
    case bc::sel::Scoped: return Variable_GetScoped(r.id, r.index, out);
    case bc::sel::LocalChain: {
        if (r.id < kUserBase)
            return true;
        ScriptValue* cell = LocalChainCell(ctx, r.id - kUserBase);
        return cell ? ArrayGetValue(out, cell, r.index) : true;
    }
    case bc::sel::Argument: return AccessArgument(ctx, r, nullptr, out);
    case bc::sel::Invalid: return true;
    default:
        if (r.selector >= 0)
            return Variable_GetInstanceValue(r.selector, r.id, r.index, out);
        g_InstanceNotFound = 1;
        return false;
    }
}

bool Selector_Write(VMExecContext* ctx, const VarRef& r, const ScriptValue* value, uint32_t fresh)
{
    switch (r.selector) {
    case bc::sel::Self: return Variable_SetValue(VM_Self(ctx), r.id, r.index, value, fresh);
    case bc::sel::Other: return Variable_SetValue(VM_Other(ctx), r.id, r.index, value, fresh);
    case bc::sel::Global: return Variable_SetGlobal(r.id, r.index, value, fresh);
    case bc::sel::Builtin:
    case bc::sel::LocalOrSelf:
        return Variable_IsGlobalFlagSet(r.id) ? Variable_SetGlobal(r.id, r.index, value, fresh)
                                              : Variable_SetValue(VM_Self(ctx), r.id, r.index, value, fresh);
    case bc::sel::Local:
        if (ScriptValue* cell = r.id >= kUserBase ? VM_LocalCell(ctx, r.id - kUserBase) : nullptr) {
            VM_PushWriteTarget(VM_Locals(ctx));
            AssignValue(cell, value, r.index);
            VM_PopWriteTarget();
        }
        return true;
    case bc::sel::Scoped: return Variable_SetScoped(r.id, r.index, value, fresh);
    case bc::sel::LocalChain: {
        ScriptValue* cell = r.id >= kUserBase ? LocalChainCell(ctx, r.id - kUserBase) : nullptr;
        if (!cell)
            return false;
        AssignValue(cell, value, r.index);
        return true;
    }
    case bc::sel::Argument: return AccessArgument(ctx, r, value, nullptr, fresh);
    default:
        if (r.selector >= 0)
            return Variable_SetInstanceValue(r.selector, r.id, r.index, value, fresh);
        // all, noone, the invalid selector and anything below it reference no object.
        VM_Error(ctx, "Pop :: Execution Error - Variable references invalid object (%d).%s",
                 r.selector, VarRef_Name(ctx, r));
        return true;
    }
}

const char* VarRef_ScopeName(VMExecContext* ctx, int32_t selector)
{
    if (selector == bc::sel::Self)
        return Variable_GetTargetName(g_VMWorld.objectIndexOf(VM_Self(ctx)));
    return Variable_GetTargetName(selector);
}

const char* VarRef_Name(VMExecContext* ctx, const VarRef& r)
{
    return Variable_GetName(ctx->unit->name, r.selector, r.id);
}
