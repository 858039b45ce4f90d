// The cell an object already has for a slot, found without making one: the short paths of the
// interpreter read and write through it and leave a missing cell to the general path, which
// makes it. Being inline and free of calls, it keeps those paths free of saved registers.
#pragma once

#include "script/object_base.h"

inline ScriptValue* FoundCell(QNObjectBase* o, int32_t slot)
{
    if (o->slots && uint32_t(slot) < o->slotCount)
        return &o->slots[slot];
    if (o->propertyMap)
        if (ScriptValue** found = o->propertyMap->Find(slot))
            return *found;
    return nullptr;
}
