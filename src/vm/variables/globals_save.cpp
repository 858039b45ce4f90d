// The globals of a saved game: the global count, every global slot's value, then the global
// flags. A load gives the object runtime's own objects back to the globals it put them into.
#include "core/memory/memory.h"
#include "vm/values/value_save.h"
#include "vm/variables/runtime_globals.h"
#include "vm/variables/variables.h"
#include "vm/debug/vm_error.h"

namespace {

ScriptValue* GlobalCell(int32_t slot)
{
    QNObjectBase* global = Variable_GlobalObject();
    return global && global->slotCount != 0 ? Variable_Cell(global, slot) : nullptr;
}

} // namespace

void Variable_SaveGlobals(IValueBuffer* buffer)
{
    WriteS32(buffer, g_GlobalVariableCount);
    for (int32_t i = 0; i < g_GlobalVariableCount; ++i) {
        ScriptValue unset;
        SetUnset(unset);
        ScriptValue* cell = GlobalCell(i);
        WriteValueToBuffer(cell ? cell : &unset, buffer);
    }
    WriteS32(buffer, GlobalFlags.count);
    for (int32_t i = 0; i < GlobalFlags.count; ++i)
        WriteS32(buffer, GlobalFlags.flags[i] ? 1 : 0);
}

bool Variable_LoadGlobals(IValueBuffer* buffer)
{
    const int32_t saved = ReadS32(buffer);
    if (saved != g_GlobalVariableCount)
        RuntimeError("Save game format has changed");
    // Every saved value is read, so the rest of the save stays in step; values beyond the
    // game's own globals are dropped. A global the object runtime filled at start-up (Object,
    // Math, ...) gets its object back where the save could keep only that it held an object.
    for (int32_t i = 0; i < saved && buffer->BytesLeft() > 0; ++i) {
        if (ScriptValue* cell = i < g_GlobalVariableCount ? GlobalCell(i) : nullptr)
            Variable_ReadIntoCell(cell, buffer, RuntimeGlobals_Find(i));
        else
            SkipValueInBuffer(buffer);
    }
    int32_t count = ReadS32(buffer);
    if (count < 0)
        count = 0;
    Variable_FreeGlobalFlags();
    if (count > 0) {
        GlobalFlags.flags = static_cast<uint8_t*>(MemoryManager::AllocOrEnd(size_t(count), __FILE__, __LINE__, true));
        GlobalFlags.count = GlobalFlags.flags ? count : 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        const bool set = ReadS32AsBool(buffer);
        if (i < GlobalFlags.count)
            GlobalFlags.flags[i] = set ? 1 : 0;
    }
    return true;
}
