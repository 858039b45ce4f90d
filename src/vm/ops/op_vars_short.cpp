// Short forms of push.v and pop.v for a user variable of self, other or the global object (or an
// element of a local array) named by the instruction itself, with the selector as immediate,
// chosen by preparation. When the variable and the value are plain (a number, a string, nothing
// that owns a pointee or an array), the cell or element is read or written directly, with the
// same result as the selector path; anything else goes on to the general handler, which keeps
// its errors, copy rules and offsets.
#include <cstring>

#include "script/object_base.h"
#include "vm/variables/builtin_variables.h"
#include "vm/code/bytecode.h"
#include "vm/ops/element_access.h"
#include "vm/run/handlers.h"
#include "vm/run/interpreter.h"
#include "vm/run/stack.h"
#include "script/variable_names.h"
#include "vm/variables/variable_ref.h"
#include "vm/variables/variables.h"

namespace {

constexpr int32_t kUserBase = 100000;

// The cell of the instruction's user variable, or null when the short form does not apply (a
// cell not made yet included: the general path makes it).
[[gnu::always_inline]] inline ScriptValue* CellOf(uint32_t word, const uint8_t* operand, VMExecContext* ctx)
{
    const int32_t id = bc::var_id(Stack_ReadUInt(operand));
    if (id < kUserBase || g_VariableNames.objectGlobals)
        return nullptr;
    QNObjectBase* o;
    switch (bc::imm16(word)) {
    case bc::sel::Self: o = VM_Self(ctx); break;
    case bc::sel::Other: o = VM_Other(ctx); break;
    case bc::sel::Global: o = g_VariableNames.globalObject; break;
    default:
        // A local: its frame's cell when the call holds its locals in cells.
        if (uint32_t(id - kUserBase) < uint32_t(VM_LocalCount(ctx)))
            return VM_LocalSlots(ctx) + (id - kUserBase);
        o = VM_Locals(ctx);
        break;
    }
    if (!o || o->slotCount == 0)
        return nullptr;
    return Variable_FoundCell(o, id - kUserBase);
}

// Values whose store is a plain move: no array ownership and no owned pointee to hand over.
inline bool MovesPlainly(uint32_t kind)
{
    return kind != VALUE_ARRAY && kind != VALUE_PTR && kind != VALUE_VEC3;
}

// The value a short pop takes from the stack (its type is t2).
inline uint8_t* TakeValue(uint32_t word, uint8_t* sp, ScriptValue& v)
{
    switch (bc::t2(word)) {
    case bc::type::Double: SetReal(v, Stack_ReadDouble(sp)); return sp + 8;
    case bc::type::Int: SetReal(v, Stack_ReadInt(sp)); return sp + 4;
    default: Stack_LoadValue(v, sp); return sp + 16;
    }
}

// A built-in variable of self or other named by the instruction: its registry entry, or null
// when the short form does not apply.
inline const BuiltinVariable* BuiltinOf(uint32_t word, const uint8_t* operand)
{
    const int32_t id = bc::var_id(Stack_ReadUInt(operand));
    const int32_t selector = bc::imm16(word);
    if (id >= g_BuiltinVariableCount || (selector != bc::sel::Self && selector != bc::sel::Other) ||
        g_VariableNames.objectGlobals)
        return nullptr;
    return &g_BuiltinVariables[id];
}

inline CInstance* InstanceOf(uint32_t word, VMExecContext* ctx)
{
    return reinterpret_cast<CInstance*>(bc::imm16(word) == bc::sel::Self ? VM_Self(ctx) : VM_Other(ctx));
}

// The index a reference with one pops from the top of the stack (moving sp past it).
inline int32_t TakeIndex(const uint8_t* operand, uint8_t*& sp)
{
    if (!bc::var_has_index(Stack_ReadUInt(operand)))
        return ARRAY_INDEX_NONE;
    const int32_t index = Stack_ReadInt(sp);
    sp += 4;
    return index;
}

// The instruction's reference with the index it popped.
inline VarRef RefOf(uint32_t word, const uint8_t* operand, int32_t index)
{
    return {bc::var_id(Stack_ReadUInt(operand)), index, bc::imm16(word)};
}

// Reads a built-in variable of self or other by its registry index, straight through its
// getter; failures and unset results are reported as the general read reports them.
__attribute__((noinline)) uint8_t* PushBuiltin(const BuiltinVariable& v, uint32_t word, uint8_t* sp,
                                               const uint8_t* operand, VMExecContext* ctx)
{
    const int32_t index = TakeIndex(operand, sp);
    g_InstanceNotFound = 0;
    g_ArrayError.indexError = 0;
    ScriptValue result;
    SetUnset(result);
    const bool ok = v.getter && v.getter(InstanceOf(word, ctx), index, &result);
    return Push_ReadResult(ctx, RefOf(word, operand, index), ok, result, sp);
}

// Stores into a built-in variable of self or other through its setter; a read-only variable
// or a failed store is reported as the general store reports it.
__attribute__((noinline)) uint8_t* PopBuiltin(const BuiltinVariable& v, uint32_t word, uint8_t* sp,
                                              const uint8_t* operand, VMExecContext* ctx)
{
    const int32_t index = TakeIndex(operand, sp);
    ScriptValue value;
    sp = TakeValue(word, sp, value);
    g_ArrayError.indexError = 0;
    if (!v.settable || !v.setter(InstanceOf(word, ctx), index, &value))
        Pop_ReportFailedStore(ctx, RefOf(word, operand, index));
    ReleaseValue(value);
    return sp;
}

} // namespace

uint8_t* DoPushVarShort(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    ScriptValue* cell = CellOf(word, operand, ctx);
    if (!cell) {
        if (const BuiltinVariable* v = BuiltinOf(word, operand))
            return PushBuiltin(*v, word, sp, operand, ctx);
        return Push(word, sp, operand, ctx);
    }
    uint8_t* at;
    if (bc::var_has_index(Stack_ReadUInt(operand))) {
        at = sp + 4 - 16;
        if (!Element_Read(cell, Stack_ReadInt(sp), at))
            at = nullptr;
    } else {
        // Unset reads report (or read as a number; an unset global may name a built-in function),
        // and an array's copy takes the array rules.
        const uint32_t kind = ValueKind(*cell);
        at = kind == VALUE_UNSET || kind == VALUE_ARRAY ? nullptr : sp - 16;
        if (at)
            Stack_StoreCopy(at, *cell);
    }
    if (!at)
        return Push(word, sp, operand, ctx);
    g_InstanceNotFound = 0;
    g_ArrayError.indexError = 0;
    return at;
}

uint8_t* DoPopVarShort(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    ScriptValue* cell = CellOf(word, operand, ctx);
    if (!cell) {
        if (const BuiltinVariable* v = BuiltinOf(word, operand))
            return PopBuiltin(*v, word, sp, operand, ctx);
        return Pop(word, sp, operand, ctx);
    }
    uint8_t* at = sp;
    const int32_t index = TakeIndex(operand, at);
    ScriptValue value;
    uint8_t* above = TakeValue(word, at, value);
    if (index == ARRAY_INDEX_NONE && !MovesPlainly(ValueKind(value)))
        return Pop(word, sp, operand, ctx);
    g_ArrayError.indexError = 0;
    const uint32_t attributes = Variable_AttributesAfterStore(*cell, kNewVariableAttributes);
    if (index == ARRAY_INDEX_NONE) {
        // The copy the general store makes, and the release of the popped value after it, come
        // to moving the value in without its owned flag. Field by field: the value was just
        // written in halves, and one 16-byte read of it would wait for both stores to land.
        ReleaseValue(*cell);
        cell->i64 = value.i64;
        cell->flags = value.flags & ~VALUE_FLAG_OWNED;
        cell->kind = value.kind;
    } else if (!Element_WritePlain(cell, index, value)) {
        AssignValue(cell, &value, index);
        ReleaseValue(value);
    }
    // A global keeps its attributes, as the general store gives them.
    if (bc::imm16(word) == bc::sel::Global)
        cell->flags = attributes;
    return above;
}

namespace {

// The cell of a user variable of self or other (Other) that lies in the object's slot array or
// its own cells, or null for any other case (a variable in the property table, one not made
// yet, object-globals games): the general short form takes those.
template <bool Other>
[[gnu::always_inline]] inline ScriptValue* SlotCellOf(const uint8_t* operand, const VMExecContext* ctx)
{
    const int32_t slot = bc::var_id(Stack_ReadUInt(operand)) - kUserBase;
    QNObjectBase* o = Other ? VM_Other(ctx) : VM_Self(ctx);
    if (slot < 0 || g_VariableNames.objectGlobals || !o || o->slotCount == 0)
        return nullptr;
    if (o->slots && uint32_t(slot) < o->slotCount)
        return &o->slots[slot];
    for (int i = 0; i < OBJECT_OWN_CELLS; ++i)
        if (o->ownSlots[i] == slot)
            return &o->ownCells[i];
    return nullptr;
}

// push.v of a variable of self or other without an index holding a real, the read of most
// instance code: no call and no saved register. Anything else is the general short form's.
template <bool Other>
uint8_t* PushInstanceReal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const ScriptValue* cell = SlotCellOf<Other>(operand, ctx);
    if (!cell || ValueKind(*cell) != VALUE_REAL)
        return DoPushVarShort(word, sp, operand, ctx);
    Stack_PutWords(sp - 16, uint64_t(cell->i64), cell->flags & ~VALUE_FLAG_OWNED, cell->kind);
    g_InstanceNotFound = 0;
    g_ArrayError.indexError = 0;
    return sp - 16;
}

// pop.v of a real into a variable of self or other without an index that holds a real: the
// store is a plain move (nothing to release, nothing owned).
template <bool Other>
uint8_t* PopInstanceReal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    ScriptValue* cell = SlotCellOf<Other>(operand, ctx);
    if (!cell || ValueKind(*cell) != VALUE_REAL)
        return DoPopVarShort(word, sp, operand, ctx);
    ScriptValue value;
    uint8_t* above = TakeValue(word, sp, value);
    if (ValueKind(value) != VALUE_REAL)
        return DoPopVarShort(word, sp, operand, ctx);
    g_ArrayError.indexError = 0;
    cell->i64 = value.i64;
    cell->flags = value.flags & ~VALUE_FLAG_OWNED;
    cell->kind = value.kind;
    return above;
}

} // namespace

VMHandler VarShort_Choose(uint32_t word, const uint8_t* operand)
{
    const bool pop = bc::slot(word) == bc::slot_id::Pop;
    const int32_t selector = bc::imm16(word);
    if ((selector == bc::sel::Self || selector == bc::sel::Other) && !bc::var_has_index(Stack_ReadUInt(operand))) {
        if (selector == bc::sel::Self)
            return pop ? PopInstanceReal<false> : PushInstanceReal<false>;
        return pop ? PopInstanceReal<true> : PushInstanceReal<true>;
    }
    return pop ? DoPopVarShort : DoPushVarShort;
}

ScriptValue* VarShort_Cell(uint32_t word, const uint8_t* operand, VMExecContext* ctx)
{
    return CellOf(word, operand, ctx);
}

// Whether preparation may give an instruction a short form: push.v or pop.v (popping a value,
// a double or an int) of self, other or global (of a local only with an index), with its
// reference in the operand naming the selector as immediate.
bool VarShort_Applies(uint32_t word, const uint8_t* operand)
{
    const uint32_t slot = bc::slot(word);
    if ((slot != bc::slot_id::Push && slot != bc::slot_id::Pop) || !bc::has_operand(word) ||
        bc::t1(word) != bc::type::Variable)
        return false;
    if (slot == bc::slot_id::Pop && bc::t2(word) != bc::type::Variable &&
        bc::t2(word) != bc::type::Double && bc::t2(word) != bc::type::Int)
        return false;
    uint32_t ref;
    std::memcpy(&ref, operand, 4);
    const int32_t selector = bc::imm16(word);
    if (selector != bc::sel::Self && selector != bc::sel::Other && selector != bc::sel::Global &&
        !(selector == bc::sel::Local && bc::var_has_index(ref)))
        return false;
    return bc::var_selector_is_imm(ref) && !bc::var_selector_is_instance(ref);
}
