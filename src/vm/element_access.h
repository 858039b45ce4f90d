// Reading and writing an array element straight from and to the stack, for the prepared short
// forms and the fused forms that end in an element access: only where the result is the one
// the general path gives; everything else is left to it.
#pragma once

#include "script/value.h"
#include "vm/stack.h"

// Element index of the array a variable cell holds, when it is set and holds no array itself;
// null otherwise. Finding it makes the variable the array's owner when it had none, as the
// general read does.
inline const ScriptValue* Element_Find(ScriptValue* cell, int32_t index)
{
    if (ValueKind(*cell) != VALUE_ARRAY || !cell->arr)
        return nullptr;
    RefCountedArray* a = cell->arr;
    const int32_t row = ArrayIndexRow(index), column = ArrayIndexColumn(index);
    if (row < 0 || row >= a->rowCount || column < 0 || column >= a->rows[row].length)
        return nullptr;
    const ScriptValue& element = a->rows[row].items[column];
    const uint32_t kind = ValueKind(element);
    if (kind == VALUE_UNSET || kind == VALUE_ARRAY)
        return nullptr;
    if (!a->owner)
        a->owner = cell;
    return &element;
}

// Copies that element into the 16-byte entry at 'to'; false (nothing done) when there is none.
inline bool Element_Read(ScriptValue* cell, int32_t index, uint8_t* to)
{
    const ScriptValue* element = Element_Find(cell, index);
    if (!element)
        return false;
    Stack_StoreCopy(to, *element);
    return true;
}

// Stores a value that holds nothing to release into element index of the array a variable cell
// holds, where that is a plain write (see ArrayElementForPlainWrite): the copy the general
// store makes, without the owned flag. False (nothing done) otherwise.
inline bool Element_WritePlain(ScriptValue* cell, int32_t index, const ScriptValue& value)
{
    if (ValueNeedsFree(value))
        return false;
    ScriptValue* slot = ArrayElementForPlainWrite(cell, index);
    if (!slot)
        return false;
    *slot = value;
    slot->flags &= ~VALUE_FLAG_OWNED;
    return true;
}
