// The locals stack and the start and end of a call's locals.
#include "vm/code/local_slots.h"

#include "core/memory/memory.h"
#include "script/object_base.h"
#include "vm/code/code.h"
#include "vm/run/interpreter.h"

LocalSlotStack g_LocalSlots = {nullptr, nullptr, nullptr};

namespace {

// One block, taken on first use and kept: 65,536 cells (1 MB) hold thousands of nested calls;
// deeper recursion falls back to "Locals" objects.
constexpr int32_t kStackCells = 65536;

bool HaveCells()
{
    if (!g_LocalSlots.cells) {
        auto* cells = static_cast<ScriptValue*>(MemoryManager::Alloc(
            sizeof(ScriptValue) * size_t(kStackCells), "Files/Code/VM_Locals", __LINE__, false));
        g_LocalSlots = {cells, cells, cells ? cells + kStackCells : nullptr};
    }
    return g_LocalSlots.cells != nullptr;
}

} // namespace

ScriptValue* LocalSlots_TakeFirst(int32_t count)
{
    if (!HaveCells() || count < 0 || count > g_LocalSlots.end - g_LocalSlots.top)
        return nullptr;
    return LocalSlots_Take(count);
}

ScriptValue* LocalSlots_FirstTop()
{
    HaveCells();
    return g_LocalSlots.top;
}

void LocalSlots_ReleaseCells(ScriptValue* mark)
{
    if (!mark || mark > g_LocalSlots.top)
        return;
    for (ScriptValue* cell = mark; cell < g_LocalSlots.top; ++cell)
        ReleaseValue(*cell);
    g_LocalSlots.top = mark;
}

int32_t LocalSlots_InUse()
{
    return g_LocalSlots.cells ? int32_t(g_LocalSlots.top - g_LocalSlots.cells) : 0;
}

void LocalSlots_Free()
{
    if (!g_LocalSlots.cells || g_LocalSlots.top != g_LocalSlots.cells)
        return;
    MemoryManager::Free(g_LocalSlots.cells);
    g_LocalSlots = {nullptr, nullptr, nullptr};
}

QNObjectBase* VM_LocalsObject(VMExecContext* ctx)
{
    if (!VM_Locals(ctx) && VM_LocalSlots(ctx)) {
        VM_SetLocals(ctx, CreateLocalsObject(g_VMLocalsSlotCount > 0 ? g_VMLocalsSlotCount : 1));
        VM_SetLocalsGiven(ctx, 0);
    }
    return VM_Locals(ctx);
}

