// The locals stack and the start and end of a call's locals.
#include "vm/local_slots.h"

#include "core/memory.h"
#include "script/object_base.h"
#include "vm/code.h"
#include "vm/interpreter.h"

namespace {

// One block, taken on first use and kept: 65,536 cells (1 MB) hold thousands of nested calls;
// deeper recursion falls back to "Locals" objects.
constexpr int32_t kStackCells = 65536;

ScriptValue* s_cells = nullptr;
// Points at the first free cell: cells from s_cells up to here are in use, and those above hold
// nothing that needs releasing.
ScriptValue* s_top = nullptr;

bool HaveCells()
{
    if (!s_cells) {
        s_cells = static_cast<ScriptValue*>(MemoryManager::Alloc(
            sizeof(ScriptValue) * size_t(kStackCells), "Files/Code/VM_Locals", __LINE__, false));
        s_top = s_cells;
    }
    return s_cells != nullptr;
}

} // namespace

ScriptValue* LocalSlots_Take(int32_t count)
{
    // Comparing with the room left avoids forming a pointer past the block: with 65,530 cells in
    // use, 6 still fit and 7 give null. A count of zero succeeds even when the block is full.
    if (!HaveCells() || count < 0 || count > s_cells + kStackCells - s_top)
        return nullptr;
    ScriptValue* cells = s_top;
    for (int32_t i = 0; i < count; ++i)
        SetUnset(cells[i]);
    s_top += count;
    return cells;
}

ScriptValue* LocalSlots_Top()
{
    // Allocates first so that a mark taken before any call has locals is not null, which
    // LocalSlots_ReleaseTo would ignore.
    HaveCells();
    return s_top;
}

void LocalSlots_ReleaseTo(ScriptValue* mark)
{
    if (!mark || mark > s_top)
        return;
    for (ScriptValue* cell = mark; cell < s_top; ++cell)
        ReleaseValue(*cell);
    s_top = mark;
}

int32_t LocalSlots_InUse()
{
    return s_cells ? int32_t(s_top - s_cells) : 0;
}

void LocalSlots_Free()
{
    // Cells still in use keep the block, since running calls point into it through localSlots.
    if (!s_cells || s_top != s_cells)
        return;
    MemoryManager::Free(s_cells);
    s_cells = s_top = nullptr;
}

QNObjectBase* VM_LocalsObject(VMExecContext* ctx)
{
    // A call running on cells gets its object only when first asked for, and later requests return
    // the same one.
    if (!ctx->locals && ctx->localSlots) {
        ctx->locals = CreateLocalsObject(g_VMLocalsSlotCount > 0 ? g_VMLocalsSlotCount : 1);
        ctx->localsGiven = 0;
    }
    return ctx->locals;
}

void VM_StartLocalsOf(VMExecContext* ctx, const VMBuffer* buffer, int32_t slotCount)
{
    if (g_VariableNames.objectGlobals) {
        ctx->locals = CreateLocalsObject(slotCount);
        return;
    }
    // A negative localCells goes straight to an object.
    if (buffer->localCells >= 0)
        if (ScriptValue* cells = LocalSlots_Take(buffer->localCells)) {
            ctx->localSlots = cells;
            ctx->localCount = buffer->localCells;
            return;
        }
    ctx->locals = CreateLocalsObject(slotCount);
}
