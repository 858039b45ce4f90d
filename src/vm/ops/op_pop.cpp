// The pop instructions: a value into a variable through the selector table, deletion and
// unsetting of variables, the swap form, and the prepared local store.
#include "vm/run/handlers.h"

#include <cstdio>
#include <cstring>

#include "script/object_base.h"
#include "vm/calls/arg_getters.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/run/interpreter.h"
#include "vm/code/local_slots.h"
#include "vm/links/runtime_link.h"
#include "vm/run/string_entries.h"
#include "script/variable_names.h"
#include "vm/variables/gone_instance.h"
#include "vm/variables/variable_ref.h"
#include "vm/variables/variables.h"
#include "vm/debug/vm_error.h"

namespace {

constexpr int32_t kUserBase = 100000;

// Pops an entry of type t2 into a value; false for a type that cannot be stored.
uint8_t* PopTyped(uint32_t type, bool int64AsReal, uint8_t* sp, ScriptValue& v, bool* ok)
{
    *ok = true;
    switch (type) {
    case bc::type::Double: SetReal(v, Stack_ReadDouble(sp)); return sp + 8;
    case bc::type::Int: SetReal(v, Stack_ReadInt(sp)); return sp + 4;
    case bc::type::Long:
        if (int64AsReal) {
            SetReal(v, double(Stack_ReadInt64(sp)));
        } else {
            v.i64 = Stack_ReadInt64(sp);
            v.flags = 0;
            v.kind = VALUE_INT64;
        }
        return sp + 8;
    case bc::type::Bool:
        v.real = Stack_ReadInt(sp) != 0 ? 1.0 : 0.0;
        v.flags = 0;
        v.kind = VALUE_BOOL;
        return sp + 4;
    case bc::type::Variable: Stack_LoadValue(v, sp); return sp + 16;
    case bc::type::String:
        v.str = StringEntry_Take(Stack_ReadUInt(sp));
        v.flags = 0;
        v.kind = VALUE_STRING;
        return sp + 4;
    default:
        SetUndefined(v);
        *ok = false;
        return sp + kStackEntrySize[type];
    }
}

void ThrowCannotResolve(VMExecContext* ctx, const VarRef& r, const char* key)
{
    char message[512];
    if (key)
        std::snprintf(message, sizeof message, "Variable %s[%s](%d, %d) cannot be resolved.",
                      VarRef_ScopeName(ctx, r.selector), key, r.id, r.index);
    else
        std::snprintf(message, sizeof message, "Variable %s.%s(%d, %d) cannot be resolved.",
                      VarRef_ScopeName(ctx, r.selector), VarRef_Name(ctx, r), r.id, r.index);
    g_ScriptRuntime.throwTypeError(message);
}

// A key as the text of a property name; false after throwing.
bool KeyText(const ScriptValue& key, ScriptValue* text)
{
    SetUnset(*text);
    if (g_ScriptRuntime.toString(text, &key) != 0 || ValueKind(*text) != VALUE_STRING) {
        ReleaseValue(*text);
        g_ScriptRuntime.throwTypeError("could not convert array-style access key to a string");
        return false;
    }
    return true;
}

const char* TextOf(const ScriptValue& v)
{
    return v.str && v.str->text ? v.str->text : "";
}

// selector -10 store: object then key popped from the stack. A property the put makes takes
// fresh as its attributes, as the other stores' new cells do.
uint8_t* StoreElement(VMExecContext* ctx, const VarRef& r, uint8_t* sp, const ScriptValue& value, uint32_t fresh)
{
    ScriptValue object, key;
    Stack_LoadValue(object, sp);
    Stack_LoadValue(key, sp + 16);
    sp += 32;
    const uint32_t kind = ValueKind(object);
    if (kind == VALUE_OBJECT && object.obj) {
        ScriptValue name;
        QNObjectBase* o = Object_Reach(object.obj, nullptr);
        if (o != nullptr && KeyText(key, &name)) {
            ScriptValue* cell = nullptr;
            if (Object_PutDeferredByName(o, TextOf(name), &value)) {
                // The setter of a property o defers ran, as its accessor's would.
            } else if ((cell = o->FindValue(TextOf(name))) != nullptr && Value_IsAccessor(*cell)) {
                g_ScriptRuntime.callSetter(o, &value, cell);
            } else {
                const bool fills = !cell || ValueKind(*cell) == VALUE_UNSET;
                g_ScriptRuntime.put(o, &value, TextOf(name), false);
                // A property the put made has every attribute; a declaring store leaves one out.
                // The cell is found again: the put may have run a setter that changed the object.
                if (fills && fresh != kNewVariableAttributes) {
                    ScriptValue* made = o->FindValue(TextOf(name));
                    if (made && ValueKind(*made) != VALUE_UNSET && !Value_IsAccessor(*made))
                        made->flags &= fresh | ~kNewVariableAttributes;
                }
            }
            ReleaseValue(name);
        }
    } else if (kind == VALUE_ARRAY) {
        // The array value on the stack stands for the variable that was read: writing through
        // it copies on write unless it was the only reference.
        int32_t index = 0;
        ValueToInt32(key, &index);
        AssignValue(&object, &value, index);
    } else if (!g_VMSwitches.badRefsIgnored) {
        ScriptValue name;
        SetUnset(name);
        g_ScriptRuntime.toString(&name, &key);
        ThrowCannotResolve(ctx, r, ValueKind(name) == VALUE_STRING ? TextOf(name) : "");
        ReleaseValue(name);
    }
    ReleaseValue(object);
    ReleaseValue(key);
    return sp;
}

// selector -9 store: the object popped from the stack.
uint8_t* StoreProperty(VMExecContext* ctx, const VarRef& r, uint8_t* sp, const ScriptValue& value, uint32_t fresh)
{
    ScriptValue object;
    Stack_LoadValue(object, sp);
    sp += 16;
    if (ValueKind(object) != VALUE_OBJECT || !object.obj) {
        if (!g_VMSwitches.badRefsIgnored)
            ThrowCannotResolve(ctx, r, nullptr);
        ReleaseValue(object);
        return sp;
    }
    QNObjectBase* o = Object_Reach(object.obj, nullptr);
    const int32_t slot = r.id - kUserBase;
    if (o == nullptr || slot < 0)
        return sp;
    ScriptValue* found = nullptr;
    for (QNObjectBase* p = o; p && !found; p = p->prototype) {
        ScriptValue* cell = Object_MadeCell(p, slot);
        if (!cell && Object_PutDeferred(p, slot, o, &value))
            return sp;
        if (cell && ValueKind(*cell) != VALUE_UNSET)
            found = cell;
    }
    if (found && Value_IsAccessor(*found)) {
        g_ScriptRuntime.callSetter(o, &value, found);
        return sp;
    }
    ScriptValue* cell = Variable_Cell(o, slot);
    const char* name = Variable_GetName(ctx->unit->name, bc::sel::Property, r.id);
    if (g_ScriptRuntime.canPut(o, name) && Variable_CellTakesStore(o, cell))
        Variable_StoreInCell(o, cell, &value, ARRAY_INDEX_NONE, fresh);
    return sp;
}

// Deletion (t2 8): pushes whether it happened, as a bool.
uint8_t* DeleteVariable(VMExecContext* ctx, const VarRef& r, uint8_t* sp)
{
    bool deleted = false;
    if (r.selector == bc::sel::Property || r.selector == bc::sel::Element) {
        ScriptValue object, key;
        Stack_LoadValue(object, sp);
        sp += 16;
        SetUndefined(key);
        if (r.selector == bc::sel::Element) {
            Stack_LoadValue(key, sp);
            sp += 16;
        }
        if (ValueKind(object) == VALUE_UNSET) {
            g_ScriptRuntime.throwReferenceError("Cannot find variable to delete");
        } else if (ValueKind(object) == VALUE_OBJECT && object.obj && object.obj->deleteProperty) {
            ScriptValue name, result;
            SetUnset(name);
            SetReal(result, 0.0);
            if (r.selector == bc::sel::Element) {
                if (KeyText(key, &name))
                    object.obj->deleteProperty(object.obj, &result, TextOf(name), false);
            } else {
                object.obj->deleteProperty(object.obj, &result, Variable_GetName(ctx->unit->name, r.selector, r.id), false);
            }
            deleted = ValueKind(result) == VALUE_BOOL || ValueKind(result) == VALUE_REAL ? result.real != 0.0 : false;
            ReleaseValue(name);
            ReleaseValue(result);
        }
        ReleaseValue(object);
        ReleaseValue(key);
    } else if (r.selector == bc::sel::Local) {
        if (const ScriptValue* cell = r.id >= kUserBase ? VM_LocalCell(ctx, r.id - kUserBase) : nullptr)
            deleted = ValueKind(*cell) == VALUE_UNDEFINED;
    } else if (r.selector == bc::sel::Scoped) {
        deleted = Variable_DeleteScoped(r.id, r.index);
    } else if (r.selector == bc::sel::LocalChain && r.id >= kUserBase && VM_LocalSlots(ctx)) {
        // Frame-resident locals: the chain is the call's own locals alone.
        ScriptValue* cell = VM_LocalCell(ctx, r.id - kUserBase);
        if (cell && ValueKind(*cell) != VALUE_UNSET && (cell->flags & PROP_CONFIGURABLE)) {
            ReleaseValue(*cell);
            deleted = true;
        }
    } else if (r.selector == bc::sel::LocalChain && r.id >= kUserBase) {
        for (QNObjectBase* o = VM_Locals(ctx); o; o = o->scopeNext) {
            if (o->slotCount == 0)
                continue;
            ScriptValue* cell = Variable_Cell(o, r.id - kUserBase);
            if (ValueKind(*cell) == VALUE_UNSET)
                continue;
            if (cell->flags & PROP_CONFIGURABLE) {
                ReleaseValue(*cell);
                deleted = true;
            }
            break;
        }
    }
    ScriptValue result;
    result.real = deleted ? 1.0 : 0.0;
    result.flags = 0;
    result.kind = VALUE_BOOL;
    sp -= 16;
    Stack_StoreValue(sp, result);
    return sp;
}

// Unsetting (t2 9).
uint8_t* UnsetVariable(VMExecContext* ctx, const VarRef& r, uint8_t* sp)
{
    if (r.selector == bc::sel::LocalChain) {
        if (ScriptValue* cell = r.id > kUserBase ? VM_LocalCell(ctx, r.id - kUserBase) : nullptr) {
            ScriptValue undefined;
            SetUndefined(undefined);
            AssignValue(cell, &undefined, r.index);
        }
        return sp;
    }
    if (g_VariableNames.objectGlobals) {
        char message[512];
        std::snprintf(message, sizeof message, "Attempting to set variable %s to an invalid value",
                      VarRef_Name(ctx, r));
        g_ScriptRuntime.throwReferenceError(message);
        return sp;
    }
    ScriptValue unset;
    SetUnset(unset);
    Selector_Write(ctx, r, &unset);
    return sp;
}

// The swap form: exchanges the top entry with what lies under it, then moves the stack pointer.
uint8_t* PopSwap(uint32_t word, uint8_t* sp)
{
    const int32_t n = kStackEntrySize[bc::t2(word)];
    const int32_t a = int8_t(word & 0xFF) * 4;
    const int32_t b = int8_t((word >> 8) & 0xFF) * 4;
    if (n > 0 && a >= 0) {
        uint8_t top[16];
        std::memcpy(top, sp, size_t(n));
        std::memmove(sp + a - n, sp + a, size_t(a));
        std::memcpy(sp + a, top, size_t(n));
    }
    return sp + b;
}

} // namespace

uint8_t* Pop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const uint32_t t1 = bc::t1(word), t2 = bc::t2(word);
    if (t1 == bc::type::Empty)
        return PopSwap(word, sp);
    if (t1 != bc::type::Int && t1 != bc::type::Variable) {
        VM_Error(ctx, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }

    VarRef r;
    ScriptValue value;
    SetUndefined(value);
    bool ok = true;
    uint32_t ref = 0;
    if (bc::has_operand(word))
        std::memcpy(&ref, operand, 4);
    if (t1 == bc::type::Int) {
        sp = PopTyped(t2, true, sp, value, &ok);
        sp = DecodeInstructionRef(word, operand, sp, r);
    } else {
        sp = DecodeInstructionRef(word, operand, sp, r);
        if (t2 == bc::type::Delete)
            return DeleteVariable(ctx, r, sp);
        if (t2 == bc::type::Unset)
            return UnsetVariable(ctx, r, sp);
        sp = PopTyped(t2, false, sp, value, &ok);
    }
    if (!ok) {
        VM_Error(ctx, "Pop :: Execution Engine");
        return sp;
    }
    // Reference bit 28 declares the variable: the int32 forms store it not configurable. Where a
    // store gives a cell attributes of its own, a cell it fills first lacks configurable; where
    // the cell takes the value's flags (ordinary games' instances, locals), the value lacks it.
    uint32_t fresh = kNewVariableAttributes;
    if (t1 == bc::type::Int && bc::var_no_config(ref)) {
        value.flags &= ~PROP_CONFIGURABLE;
        if (g_VariableNames.objectGlobals)
            fresh &= ~PROP_CONFIGURABLE;
    }

    if (g_VariableNames.objectGlobals && ValueKind(value) == VALUE_UNSET) {
        char message[512];
        std::snprintf(message, sizeof message, "Attempting to set variable %s to an invalid value",
                      VarRef_Name(ctx, r));
        g_ScriptRuntime.throwReferenceError(message);
        if (r.selector == bc::sel::Property)
            sp += 16;
        else if (r.selector == bc::sel::Element)
            sp += 32;
        return sp;
    }

    g_ArrayError.indexError = 0;
    bool stored = true;
    if (r.selector == bc::sel::Element)
        sp = StoreElement(ctx, r, sp, value, fresh);
    else if (r.selector == bc::sel::Property)
        sp = StoreProperty(ctx, r, sp, value, fresh);
    else
        stored = Selector_Write(ctx, r, &value, fresh);
    if (!stored)
        Pop_ReportFailedStore(ctx, r);
    ReleaseValue(value);
    return sp;
}

void Pop_ReportFailedStore(VMExecContext* ctx, const VarRef& r)
{
    if (g_ArrayError.indexError)
        VM_Error(ctx, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                 g_ArrayError.row, g_ArrayError.column, g_ArrayError.rowCount, g_ArrayError.rowLength,
                 r.selector, VarRef_Name(ctx, r), r.id, r.index);
    else
        VM_Error(ctx, "Pop :: Execution Error - Variable set failed %s - read only variable?",
                 VarRef_Name(ctx, r));
}

namespace {

__attribute__((noinline)) uint8_t* PopLocal(uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const uint32_t ref = Stack_ReadUInt(operand);
    int32_t index = ARRAY_INDEX_NONE;
    if (bc::var_has_index(ref)) {
        index = Stack_ReadInt(sp);
        sp += 4;
    }
    if (!bc::var_selector_is_imm(ref))
        sp += 4;
    const int32_t id = bc::var_id(ref);
    ScriptValue* cell = id >= kUserBase ? VM_LocalCell(ctx, id - kUserBase) : nullptr;
    if (!cell) {
        Stack_ReleaseValue(sp);
        return sp + 16;
    }
    VM_PushWriteTarget(VM_Locals(ctx));
    uint64_t words[2];
    std::memcpy(words, sp, 16);
    const uint32_t kind = uint32_t(words[1] >> 32) & VALUE_KIND_MASK;
    if (index == ARRAY_INDEX_NONE && kind != VALUE_ARRAY) {
        // A plain store moves the value in: no reference changes hands twice.
        ReleaseValue(*cell);
        std::memcpy(cell, words, 16);
    } else {
        ScriptValue value;
        Stack_LoadValue(value, sp);
        AssignValue(cell, &value, index);
        ReleaseValue(value);
    }
    VM_PopWriteTarget();
    return sp + 16;
}

} // namespace

// pop.v.v of a local: a value that is no array moved into a frame cell that holds nothing to
// release takes no call; everything else goes the general way.
uint8_t* DoPopLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    (void)word;
    const uint32_t ref = Stack_ReadUInt(operand);
    const uint32_t slot = uint32_t(bc::var_id(ref) - kUserBase);
    if (__builtin_expect(!bc::var_has_index(ref) && bc::var_selector_is_imm(ref) &&
                             slot < uint32_t(VM_LocalCount(ctx)), 1)) {
        ScriptValue* cell = VM_LocalSlots(ctx) + slot;
        uint64_t words[2];
        std::memcpy(words, sp, 16);
        const uint32_t kind = uint32_t(words[1] >> 32) & VALUE_KIND_MASK;
        if (__builtin_expect(kind != VALUE_ARRAY && !ValueNeedsFree(*cell), 1)) {
            std::memcpy(cell, words, 16);
            return sp + 16;
        }
    }
    return PopLocal(sp, operand, ctx);
}
