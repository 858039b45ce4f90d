// How a store or a load fills a variable cell of an object, an instance or the global object:
// the value goes in, and the cell's attributes (enumerable, configurable, writable) are the
// cell's own, never the stored value's flags. Every store path of the interpreter, the variable
// built-ins and the save reader come through here, so that who filled a variable first never
// decides whether a later write through a value reaches it.
#include "vm/run/interpreter.h"
#include "vm/values/value_save.h"
#include "vm/variables/variables.h"
#include "script/variable_names.h"

void Variable_StoreInCell(QNObjectBase* owner, ScriptValue* cell, const ScriptValue* value, int32_t arrayIndex,
                          uint32_t fresh)
{
    VM_PushWriteTarget(owner);
    const uint32_t attributes = Variable_AttributesAfterStore(*cell, fresh);
    AssignValue(cell, value, arrayIndex);
    cell->flags = attributes;
    VM_PopWriteTarget();
}

void Variable_ReadIntoCell(ScriptValue* cell, IValueBuffer* buffer, const ScriptValue* runtime)
{
    if (!g_VariableNames.objectGlobals) {
        ReadValueOrRuntimeObject(cell, buffer, runtime);
        return;
    }
    // A save holds only that an accessor was there (an object kind without its object): the
    // live one, a built-in variable's among them, stays.
    if (Value_IsAccessor(*cell)) {
        SkipValueInBuffer(buffer);
        return;
    }
    const uint32_t attributes = Variable_AttributesAfterStore(*cell, kNewVariableAttributes);
    ReadValueOrRuntimeObject(cell, buffer, runtime);
    if (ValueKind(*cell) != VALUE_UNSET)
        cell->flags = attributes;
}
