// Reading and writing an array element straight from and to the stack, for the prepared short
// forms and the fused forms that end in an element access: only where the result is the one
// the general path gives; everything else is left to it.
#pragma once

#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/run/stack.h"

// Element (row, column) of the array a variable cell holds, when it is set and holds no array
// itself; null otherwise. Finding it makes the variable the array's owner when it had none, as
// the general read does.
inline const ScriptValue* Element_FindAt(ScriptValue* cell, int32_t row, int32_t column)
{
    if (ValueKind(*cell) != VALUE_ARRAY || !cell->arr)
        return nullptr;
    RefCountedArray* a = cell->arr;
    // Unsigned comparisons turn away negative rows and columns too (counts are never negative).
    if (uint32_t(row) >= uint32_t(a->rowCount) || uint32_t(column) >= uint32_t(a->rows[row].length))
        return nullptr;
    const ScriptValue& element = a->rows[row].items[column];
    const uint32_t kind = ValueKind(element);
    if (kind == VALUE_UNSET || kind == VALUE_ARRAY)
        return nullptr;
    if (!a->owner)
        a->owner = cell;
    return &element;
}

// The element (row, column) of the array a variable cell holds when it is a real (the whole kind
// word, as the operators' plain-number path tests it); null otherwise. Finding it makes the
// variable the array's owner when it had none, as the general read does.
// Within one row: the element at column when it is a real; null otherwise.
inline const ScriptValue* Element_RealInRow(const ArrayRow& r, int32_t column)
{
    // The unsigned comparison turns away negative columns too (lengths are never negative).
    if (uint32_t(column) >= uint32_t(r.length) || r.items[column].kind != VALUE_REAL)
        return nullptr;
    return &r.items[column];
}

inline const ScriptValue* Element_RealAt(ScriptValue* cell, int32_t row, int32_t column)
{
    if (ValueKind(*cell) != VALUE_ARRAY || !cell->arr)
        return nullptr;
    RefCountedArray* a = cell->arr;
    // Unsigned comparisons turn away negative rows too (counts are never negative).
    if (uint32_t(row) >= uint32_t(a->rowCount))
        return nullptr;
    const ScriptValue* element = Element_RealInRow(a->rows[row], column);
    if (element && !a->owner)
        a->owner = cell;
    return element;
}

// Copies the element Element_FindAt finds into the 16-byte entry at 'to'; false (nothing done)
// when there is none.
inline bool Element_ReadAt(ScriptValue* cell, int32_t row, int32_t column, uint8_t* to)
{
    const ScriptValue* element = Element_FindAt(cell, row, column);
    if (!element)
        return false;
    Stack_StoreCopy(to, *element);
    return true;
}

// Stores a value that holds nothing to release into element (row, column) of the array a
// variable cell holds, where that is a plain write (see ArrayElementForPlainWriteAt): the copy
// the general store makes, without the owned flag. False (nothing done) otherwise.
inline bool Element_WritePlainAt(ScriptValue* cell, int32_t row, int32_t column, const ScriptValue& value)
{
    if (ValueNeedsFree(value))
        return false;
    ScriptValue* slot = ArrayElementForPlainWriteAt(cell, row, column);
    if (!slot)
        return false;
    *slot = value;
    slot->flags &= ~VALUE_FLAG_OWNED;
    return true;
}

// The short forms' reads and stores at a packed index.
inline bool Element_Read(ScriptValue* cell, int32_t index, uint8_t* to)
{
    return Element_ReadAt(cell, ArrayIndexRow(index), ArrayIndexColumn(index), to);
}

inline bool Element_WritePlain(ScriptValue* cell, int32_t index, const ScriptValue& value)
{
    return Element_WritePlainAt(cell, ArrayIndexRow(index), ArrayIndexColumn(index), value);
}

// The row and column that the packed index of a truncated row and column with a row stride
// leads to. Within these bounds the index would split back into the truncated row and column
// themselves, so the division is left out; elsewhere the conversions truncate and the int32
// arithmetic wraps, as the plain instructions do.
struct ElementPosition {
    int32_t row;
    int32_t column;
};
constexpr uint32_t kDirectRows = uint32_t(INT32_MAX / ARRAY_ROW_STRIDE);
inline ElementPosition Element_PositionOf(double rowValue, double columnValue, int32_t stride)
{
    const int32_t row = TruncToInt32(rowValue), column = TruncToInt32(columnValue);
    if (stride == ARRAY_ROW_STRIDE && uint32_t(row) < kDirectRows && uint32_t(column) < uint32_t(ARRAY_ROW_STRIDE))
        return {row, column};
    const int32_t index = int32_t(uint32_t(row) * uint32_t(stride) + uint32_t(column));
    return {ArrayIndexRow(index), ArrayIndexColumn(index)};
}
