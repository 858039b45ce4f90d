// Array built-ins: sizes, element reads and writes by packed index (row x 32000 + column),
// comparison, creation and copying. Writes change the array argument 0 refers to in place,
// so every value sharing that array sees them.
#include "builtins/maths/math_families.h"

#include <cstdint>

#include "data/ds_value.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/ops/op_handlers.h"
#include "vm/debug/vm_error.h"

namespace {

// An array argument: the whole kind word is "array" and an array stands behind it.
bool IsWholeArray(const ScriptValue& v) { return v.kind == VALUE_ARRAY && v.arr != nullptr; }
bool HasArrayKind(const ScriptValue& v) { return ValueKind(v) == VALUE_ARRAY; }

// A packed index as an int32, or false when it lies outside (or is the "no index" mark).
bool PackedIndex(int64_t index, int32_t* out)
{
    if (index <= int64_t(INT32_MIN) || index > int64_t(INT32_MAX))
        return false;
    *out = int32_t(index);
    return true;
}

int64_t Pack(int64_t row, int64_t column) { return row * ARRAY_ROW_STRIDE + column; }

// The element at a packed index, or null when it does not exist.
const ScriptValue* ElementAt(const RefCountedArray* a, int64_t index)
{
    int32_t packed;
    if (!a || !PackedIndex(index, &packed))
        return nullptr;
    const int32_t row = ArrayIndexRow(packed);
    const int32_t column = ArrayIndexColumn(packed);
    if (row < 0 || row >= a->rowCount || column < 0 || column >= a->rows[row].length)
        return nullptr;
    return &a->rows[row].items[column];
}

void F_ArrayLength1D(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const ScriptValue& a = args[0];
    if (IsWholeArray(a) && a.arr->rowCount > 0)
        SetReal(*result, a.arr->rows[0].length);
}

void F_ArrayLength2D(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t row = GetArgInt32(args, 1);
    const ScriptValue& a = args[0];
    if (IsWholeArray(a) && row >= 0 && row < a.arr->rowCount)
        SetReal(*result, a.arr->rows[row].length);
}

void F_ArrayHeight2D(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (argc == 1 && IsWholeArray(args[0]))
        SetReal(*result, args[0].arr->rowCount);
}

void F_ArrayGet(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 1);
    if (!IsWholeArray(args[0])) {
        SetUndefined(*result);
        return;
    }
    const RefCountedArray* a = args[0].arr;
    if (const ScriptValue* e = ElementAt(a, index)) {
        CopyValue(*result, *e);
        return;
    }
    const int32_t row = ArrayIndexRow(index);
    const int32_t column = ArrayIndexColumn(index);
    const int32_t rowLength = row >= 0 && row < a->rowCount ? a->rows[row].length : -1;
    RuntimeError("array_get :: Index [%d,%d] out of range [%d,%d]", row, column, a->rowCount, rowLength);
}

void F_ArrayGet2D(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const int32_t row = GetArgInt32(args, 1);
    const int32_t column = GetArgInt32(args, 2);
    if (argc != 3 || !IsWholeArray(args[0]))
        return;
    if (const ScriptValue* e = ElementAt(args[0].arr, Pack(row, column)))
        CopyValue(*result, *e);
}

enum class SetForm { Plain, Pre, Post };

// Stores value into the array at a packed index in place; an index outside int32 stores
// nothing, as a negative one does.
void Store(ScriptValue* array, const ScriptValue* value, int64_t index, SetForm form, ScriptValue* result)
{
    if (form == SetForm::Post) {
        if (const ScriptValue* old = ElementAt(array->arr, index))
            CopyValue(*result, *old);
    }
    int32_t packed;
    if (PackedIndex(index, &packed))
        ArraySetValue(array, value, packed);
    if (form == SetForm::Pre)
        CopyValue(*result, *value);
}

void ArraySet(ScriptValue* result, int argc, ScriptValue* args, SetForm form)
{
    if (args[0].kind != VALUE_ARRAY) {
        RuntimeError("array_set :: argument 0 is not an array");
        return;
    }
    if (argc != 3 || !args[0].arr) {
        RuntimeError("array_set :: takes 3 arguments");
        return;
    }
    const int32_t index = GetArgInt32(args, 1);
    Store(&args[0], &args[2], index, form, result);
}

void ArraySet2D(ScriptValue* result, int argc, ScriptValue* args, SetForm form)
{
    const bool arrayKind = args[0].kind == VALUE_ARRAY;
    if (!arrayKind) {
        RuntimeError("array_set_2d :: argument 0 is not an array");
        return;
    }
    if (argc != 4 || !args[0].arr) {
        RuntimeError("array_set_2d :: takes 4 arguments");
        return;
    }
    const int32_t row = GetArgInt32(args, 1);
    const int32_t column = GetArgInt32(args, 2);
    Store(&args[0], &args[3], Pack(row, column), form, result);
}

void F_ArraySet(ScriptValue* r, CInstance*, CInstance*, int n, ScriptValue* a) { ArraySet(r, n, a, SetForm::Plain); }
void F_ArraySetPre(ScriptValue* r, CInstance*, CInstance*, int n, ScriptValue* a) { ArraySet(r, n, a, SetForm::Pre); }
void F_ArraySetPost(ScriptValue* r, CInstance*, CInstance*, int n, ScriptValue* a) { ArraySet(r, n, a, SetForm::Post); }
void F_ArraySet2D(ScriptValue* r, CInstance*, CInstance*, int n, ScriptValue* a) { ArraySet2D(r, n, a, SetForm::Plain); }
void F_ArraySet2DPre(ScriptValue* r, CInstance*, CInstance*, int n, ScriptValue* a) { ArraySet2D(r, n, a, SetForm::Pre); }
void F_ArraySet2DPost(ScriptValue* r, CInstance*, CInstance*, int n, ScriptValue* a) { ArraySet2D(r, n, a, SetForm::Post); }

// Element by element with the structures' comparison under the maths epsilon: numbers within
// it, texts byte for byte, arrays and pointers only when they are the same one.
bool ArraysEqual(const RefCountedArray* a, const RefCountedArray* b)
{
    const int32_t rows = a ? a->rowCount : 0;
    if (rows != (b ? b->rowCount : 0))
        return false;
    for (int32_t r = 0; r < rows; ++r) {
        const ArrayRow& ra = a->rows[r];
        const ArrayRow& rb = b->rows[r];
        if (ra.length != rb.length)
            return false;
        for (int32_t c = 0; c < ra.length; ++c)
            if (CompareValues(&ra.items[c], &rb.items[c], g_MathEpsilon) != 0)
                return false;
    }
    return true;
}

void F_ArrayEquals(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetReal(*result, 0.0);
    result->kind = VALUE_BOOL;
    if (argc != 2) {
        RuntimeError("array_equals :: takes 2 arguments");
        return;
    }
    if (!HasArrayKind(args[0]) || !HasArrayKind(args[1])) {
        RuntimeError(args[0].kind == VALUE_ARRAY ? "array_equals :: argument 1 is not an array"
                                                 : "array_equals :: argument 0 is not an array");
        return;
    }
    if (ArraysEqual(args[0].arr, args[1].arr))
        result->real = 1.0;
}

void F_ArrayCreate(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const int32_t size = argc >= 1 ? GetArgInt32(args, 0) : 0;
    result->kind = VALUE_ARRAY;
    result->flags = 0;
    result->arr = CreateArray(result);
    if (size <= 0)
        return;
    if (argc < 2) {
        ScriptValue zero;
        SetReal(zero, 0.0);
        ArraySetValue(result, &zero, size - 1);
        return;
    }
    // The highest element first, so the row grows once. A growth refused for want of memory
    // has raised its error; when that returns, the rest is not tried element by element.
    for (int32_t i = size - 1; i >= 0; --i) {
        ArraySetValue(result, &args[1], i);
        if (!ArrayElementAt(result, i))
            return;
    }
}

// Copies length elements from the source's packed range to the destination's, last first.
// Only source elements that exist are visited; the gaps between them are skipped at once,
// which gives what a walk over every index gives.
void F_ArrayCopy(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (argc != 5) {
        RuntimeError("array_copy :: takes 5 arguments");
        return;
    }
    ScriptValue* destination = &args[0];
    ScriptValue* source = &args[2];
    if (!HasArrayKind(*destination) || !destination->arr || !HasArrayKind(*source) || !source->arr) {
        RuntimeError(destination->kind == VALUE_ARRAY ? "array_copy :: argument 2 is not an array"
                                                      : "array_copy :: argument 0 is not an array");
        return;
    }
    const int64_t destinationIndex = GetArgInt32(args, 1);
    const int64_t sourceIndex = GetArgInt32(args, 3);
    const int64_t length = GetArgInt32(args, 4);
    if (length <= 0)
        return;
    const int64_t low = sourceIndex > 0 ? sourceIndex : 0;   // no element lies below 0
    int64_t p = sourceIndex + length - 1;
    while (p >= low) {
        const RefCountedArray* a = source->arr;
        const int64_t row = p / ARRAY_ROW_STRIDE;
        const int64_t column = p % ARRAY_ROW_STRIDE;
        if (row >= a->rowCount) {
            p = int64_t(a->rowCount) * ARRAY_ROW_STRIDE - 1;
            continue;
        }
        const int32_t rowLength = a->rows[row].length;
        if (column >= rowLength) {
            p = Pack(row, rowLength < ARRAY_ROW_STRIDE ? rowLength : ARRAY_ROW_STRIDE) - 1;
            continue;
        }
        // Taken as a value first: the store may move the row it lives in.
        ScriptValue held;
        CopyValue(held, a->rows[row].items[column]);
        int32_t target;
        if (PackedIndex(p - sourceIndex + destinationIndex, &target))
            ArraySetValue(destination, &held, target);
        ReleaseValue(held);
        --p;
    }
}

}  // namespace

void MathFns_RegisterArrays()
{
    Function_Add("array_length_1d", F_ArrayLength1D, 1, 0);
    Function_Add("array_length_2d", F_ArrayLength2D, 2, 0);
    Function_Add("array_height_2d", F_ArrayHeight2D, 1, 0);
    Function_Add("array_get", F_ArrayGet, 2, 0);
    Function_Add("array_set", F_ArraySet, 3, 0);
    Function_Add("array_set_pre", F_ArraySetPre, 3, 0);
    Function_Add("array_set_post", F_ArraySetPost, 3, 0);
    Function_Add("array_get_2D", F_ArrayGet2D, 3, 0);
    Function_Add("array_set_2D", F_ArraySet2D, 4, 0);
    Function_Add("array_set_2D_pre", F_ArraySet2DPre, 4, 0);
    Function_Add("array_set_2D_post", F_ArraySet2DPost, 4, 0);
    Function_Add("array_equals", F_ArrayEquals, 2, 0);
    Function_Add("array_create", F_ArrayCreate, -1, 0);
    Function_Add("array_copy", F_ArrayCopy, 5, 0);
}
