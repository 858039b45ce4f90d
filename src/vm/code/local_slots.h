// Locals held by their frame: preparation numbers the local slots a code unit names (0 up to
// its highest), and a run or script call takes that many cells from the locals stack, so a
// local access is an array index. Cells never move while their frame lives (an array's owner
// may point at one). Slots beyond the cells, which only a selector taken from the stack can
// name, live in a "Locals" object made on demand; a game sees the same values either way.
#pragma once

#include <cstdint>

#include "script/value.h"
#include "vm/code/code.h"
#include "vm/run/exec_context.h"
#include "script/variable_names.h"
#include "vm/variables/variables.h"

class QNObjectBase;

// Most cells one code unit's locals may take; code naming a higher slot keeps a "Locals"
// object.
constexpr int32_t kMaxLocalSlots = 4096;

// The locals stack: one block taken on first use, cells handed out from the bottom up.
struct LocalSlotStack {
    ScriptValue* cells;     // null before first use (and after LocalSlots_Free)
    ScriptValue* top;       // the first free cell
    ScriptValue* end;
};
extern LocalSlotStack g_LocalSlots;

// count unset cells on top of the locals stack, or null when it lacks the room (the run then
// keeps a "Locals" object).
ScriptValue* LocalSlots_TakeFirst(int32_t count);
inline ScriptValue* LocalSlots_Take(int32_t count)
{
    ScriptValue* cells = g_LocalSlots.top;
    if (!cells || count < 0 || count > g_LocalSlots.end - cells)
        return LocalSlots_TakeFirst(count);
    for (int32_t i = 0; i < count; ++i)
        SetUnset(cells[i]);
    g_LocalSlots.top = cells + count;
    return cells;
}
// The top of the locals stack: a mark for LocalSlots_ReleaseTo.
ScriptValue* LocalSlots_FirstTop();
inline ScriptValue* LocalSlots_Top()
{
    return g_LocalSlots.top ? g_LocalSlots.top : LocalSlots_FirstTop();
}
// Releases every cell from mark up and makes mark the top again.
void LocalSlots_ReleaseCells(ScriptValue* mark);
inline void LocalSlots_ReleaseTo(ScriptValue* mark)
{
    ScriptValue* const top = g_LocalSlots.top;
    if (!mark || mark >= top)
        return;
    // Cells that own nothing are cleared here; the first that owns something sends the rest
    // (its release may run code) the general way.
    for (ScriptValue* cell = mark; cell < top; ++cell) {
        if (ValueNeedsFree(*cell)) {
            LocalSlots_ReleaseCells(cell);
            break;
        }
        SetUndefined(*cell);
    }
    g_LocalSlots.top = mark;
}
// Cells in use (for tests).
int32_t LocalSlots_InUse();
// Gives the locals stack's block back when no cell is in use (the game's code is freed: a game
// switch starts from clean tables).
void LocalSlots_Free();

// The "Locals" object of the run's current call: with frame-resident cells it is made on first
// use (slotCount of g_VMLocalsSlotCount, as a run's own would be); null when the call has none.
QNObjectBase* VM_LocalsObject(VMExecContext* ctx);

// The cell of local slot (variable id - 100,000, not negative), or null when the call has no
// locals (none, or a "Locals" object without slots).
inline ScriptValue* VM_LocalCell(VMExecContext* ctx, int32_t slot)
{
    if (__builtin_expect(uint32_t(slot) < uint32_t(VM_LocalCount(ctx)), 1))
        return VM_LocalSlots(ctx) + slot;
    QNObjectBase* o = VM_LocalSlots(ctx) ? VM_LocalsObject(ctx) : VM_Locals(ctx);
    return o && o->slotCount != 0 ? Variable_Cell(o, slot) : nullptr;
}

// Starts the locals of a run or call that has no "Locals" object given: frame-resident cells
// when the code's slots fit (object-globals games keep the object their closures capture), a
// "Locals" object of slotCount slots otherwise, nothing when slotCount is 0 (such an object
// holds nothing any access can reach).
inline void VM_StartLocals(VMExecContext* ctx, const VMBuffer* buffer, int32_t slotCount)
{
    if (slotCount <= 0 && !g_VariableNames.objectGlobals)
        return VM_SetFrameLocals(ctx, nullptr, 0, nullptr, 0);
    if (!g_VariableNames.objectGlobals && buffer->localCells >= 0)
        if (ScriptValue* cells = LocalSlots_Take(buffer->localCells))
            return VM_SetFrameLocals(ctx, nullptr, 0, cells, buffer->localCells);
    VM_SetFrameLocals(ctx, CreateLocalsObject(slotCount), 0, nullptr, 0);
}

// Starts the locals of a run of code that takes no cells (no locals named, no call) as an
// empty take would: no cells at the stack's top (none at all in a game without locals). False,
// with nothing started, for other code, in object-globals games, or before the stack's block
// is taken.
inline bool VM_StartLocalsWithoutCells(VMExecContext* ctx, const VMBuffer* buffer, int32_t slotCount)
{
    if (!buffer->takesNoCells || g_VariableNames.objectGlobals)
        return false;
    ScriptValue* slots = nullptr;
    if (slotCount > 0 && !(slots = g_LocalSlots.top))
        return false;
    VM_SetFrameLocals(ctx, nullptr, 0, slots, 0);
    return true;
}

// Ends the current call's locals: its cells released and given back, a "Locals" object made
// for it freed.
inline void VM_EndLocals(VMExecContext* ctx)
{
    if (VM_LocalSlots(ctx))
        LocalSlots_ReleaseTo(VM_LocalSlots(ctx));
    if (!VM_LocalsGiven(ctx) && VM_Locals(ctx))
        QNObjectBase::Free(VM_Locals(ctx));
}
