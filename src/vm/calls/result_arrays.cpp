// Array results of built-ins.
#include "vm/calls/result_arrays.h"

#include "script/script_memory.h"
#include "script/value.h"
#include "vm/debug/vm_error.h"

namespace {

// Makes the result an array of one row of count elements (real 0 each) and answers the row;
// null for no elements, or when memory for the row was refused (the error raised, the array
// left empty).
ScriptValue* NewRow(ScriptValue* result, int32_t count)
{
    result->kind = VALUE_ARRAY;
    result->flags = 0;
    RefCountedArray* array = CreateArray(result);
    result->arr = array;
    array->rows = static_cast<ArrayRow*>(ScriptAlloc(sizeof(ArrayRow), __LINE__));
    array->rowCount = array->rows ? 1 : 0;
    if (count <= 0)
        return nullptr;
    auto* items = array->rows ? static_cast<ScriptValue*>(ScriptAlloc(sizeof(ScriptValue) * size_t(count), __LINE__))
                              : nullptr;
    if (!items) {
        RuntimeError("Out of memory for a result array of %d elements", count);
        return nullptr;
    }
    ArrayRow& row = array->rows[0];
    row.items = items;
    row.length = count;
    row.capacity = count;
    for (int32_t i = 0; i < count; ++i)
        SetReal(row.items[i], 0);
    return row.items;
}

}  // namespace

void SetResultRealArray(ScriptValue* result, int32_t count, const double* reals)
{
    ScriptValue* items = NewRow(result, count);
    if (!items)
        return;
    for (int32_t i = 0; i < count; ++i)
        SetReal(items[i], reals[i]);
}

void SetResultValueArray(ScriptValue* result, int32_t count, const ResultItem* items)
{
    ScriptValue* row = NewRow(result, count);
    if (!row)
        return;
    for (int32_t i = 0; i < count; ++i) {
        if (items[i].text != nullptr)
            InitValueString(&row[i], items[i].text);
        else
            SetReal(row[i], items[i].real);
    }
}
