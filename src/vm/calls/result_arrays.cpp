// Array results of built-ins.
#include "vm/calls/result_arrays.h"

#include "script/script_memory.h"
#include "script/value.h"

namespace {

// Makes the result an array of one row of count elements (real 0 each) and answers the row.
ScriptValue* NewRow(ScriptValue* result, int32_t count)
{
    result->kind = VALUE_ARRAY;
    result->flags = 0;
    RefCountedArray* array = CreateArray(result);
    result->arr = array;
    array->rows = static_cast<ArrayRow*>(ScriptAlloc(sizeof(ArrayRow), __LINE__));
    array->rowCount = 1;
    if (count <= 0)
        return nullptr;
    ArrayRow& row = array->rows[0];
    row.items = static_cast<ScriptValue*>(ScriptAlloc(sizeof(ScriptValue) * size_t(count), __LINE__));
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
    for (int32_t i = 0; i < count; ++i)
        SetReal(items[i], reals[i]);
}

void SetResultValueArray(ScriptValue* result, int32_t count, const ResultItem* items)
{
    ScriptValue* row = NewRow(result, count);
    for (int32_t i = 0; i < count; ++i) {
        if (items[i].text != nullptr)
            InitValueString(&row[i], items[i].text);
        else
            SetReal(row[i], items[i].real);
    }
}
