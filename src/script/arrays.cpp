// Two-dimensional copy-on-write script arrays addressed by packed indices.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/memory/memory.h"
#include "script/script_memory.h"
#include "script/value.h"

ArrayErrorRecord g_ArrayError;
uint8_t g_InstanceNotFound;
ValueErrorHandler g_ValueErrorHandler;

static void ReportValueError(const char* message) {
    if (g_ValueErrorHandler) g_ValueErrorHandler(message);
}

static void SetArrayError(int32_t row, int32_t column, int32_t rowCount, int32_t rowLength) {
    g_ArrayError.indexError = 1;
    g_ArrayError.row = row;
    g_ArrayError.column = column;
    g_ArrayError.rowCount = rowCount;
    g_ArrayError.rowLength = rowLength;
}

// An array operation whose memory was refused: the out-of-memory error naming it.
static void ReportArrayRefused(const char* format, int32_t count) {
    char message[128];
    snprintf(message, sizeof message, format, count);
    ReportValueError(message);
}

static bool IsArray(const ScriptValue* v) { return (v->kind & VALUE_KIND_MASK) == VALUE_ARRAY; }

RefCountedArray* CreateArray(ScriptValue* owner) {
    auto* a = static_cast<RefCountedArray*>(ScriptAlloc(sizeof(RefCountedArray), __LINE__));
    if (!a) MemoryManager::OnRefused();
    a->refCount = 1;
    a->owner = owner;
    return a;
}

void ReleaseArrayHolder(RefCountedArray* a, ScriptValue* releasing) {
    a->refCount--;
    if (a->owner == releasing) a->owner = nullptr;
    if (a->refCount > 0) return;
    // Arrays whose last reference goes while their holder is freed wait on a stack chained
    // through the freed holders themselves (the owner field, which no one reads any more, holds
    // the next): data nested any deep is freed in this one loop, without native stack or
    // memory per level.
    a->owner = nullptr;
    RefCountedArray* pending = a;
    while (pending) {
        RefCountedArray* freed = pending;
        pending = reinterpret_cast<RefCountedArray*>(freed->owner);
        for (int32_t r = 0; r < freed->rowCount; ++r) {
            ArrayRow& row = freed->rows[r];
            // The items go with the block: only what they hold is released, none is marked.
            for (int32_t c = 0; c < row.length; ++c) {
                ScriptValue& item = row.items[c];
                if (!ValueNeedsFree(item)) continue;
                if ((item.kind & VALUE_KIND_MASK) != VALUE_ARRAY) {
                    FreeValue(&item);
                    continue;
                }
                RefCountedArray* inner = item.arr;
                if (!inner) continue;
                inner->refCount--;
                if (inner->owner == &item) inner->owner = nullptr;
                if (inner->refCount > 0) continue;
                inner->owner = reinterpret_cast<ScriptValue*>(pending);
                pending = inner;
            }
            ScriptFree(row.items);
        }
        ScriptFree(freed->rows);
        ScriptFree(freed);
    }
}

RefCountedArray* CopyArrayOnWrite(RefCountedArray* a, ScriptValue* newOwner) {
    if (!a) return nullptr;
    RefCountedArray* copy = CreateArray(newOwner);
    copy->rows = static_cast<ArrayRow*>(ScriptAlloc(sizeof(ArrayRow) * a->rowCount, __LINE__));
    copy->rowCount = copy->rows ? a->rowCount : 0;
    bool refused = a->rowCount > 0 && !copy->rows;
    for (int32_t r = 0; r < copy->rowCount && !refused; ++r) {
        const ArrayRow& from = a->rows[r];
        ArrayRow& to = copy->rows[r];
        if (from.length == 0) continue;
        to.items = static_cast<ScriptValue*>(ScriptAlloc(sizeof(ScriptValue) * from.length, __LINE__));
        if (!to.items) {
            refused = true;
            break;
        }
        to.length = from.length;
        for (int32_t c = 0; c < from.length; ++c) CopyValue(to.items[c], from.items[c]);
    }
    if (refused) {
        // The rows copied so far go with the copy; the array itself is untouched.
        copy->owner = nullptr;
        ReleaseArrayHolder(copy, nullptr);
        ReportArrayRefused("Out of memory copying an array of %d rows", a->rowCount);
        return nullptr;
    }
    a->refCount--;
    return copy;
}

// Makes v an array it may write in place: a new holder when it has none, a
// private copy when it shares one it does not own; null when memory for the copy
// was refused (the error raised, v unchanged).
static RefCountedArray* PrepareArrayForWrite(ScriptValue* v) {
    if (!IsArray(v) || !v->arr) {
        ReleaseValue(*v);
        v->kind = VALUE_ARRAY;
        v->arr = CreateArray(v);
        return v->arr;
    }
    RefCountedArray* a = v->arr;
    if (a->owner != v && a->refCount != 1) {
        a = CopyArrayOnWrite(a, v);
        if (!a) return nullptr;
        v->arr = a;
    }
    if (!a->owner) a->owner = v;
    return a;
}

// The elements of a row moved from oldBase: nested arrays owned by an element
// follow it to its new address.
static void RepointOwners(ArrayRow& r, uintptr_t oldBase) {
    uintptr_t oldEnd = oldBase + sizeof(ScriptValue) * size_t(r.length);
    for (int32_t c = 0; c < r.length; ++c) {
        ScriptValue& e = r.items[c];
        if (!IsArray(&e) || !e.arr) continue;
        auto owner = reinterpret_cast<uintptr_t>(e.arr->owner);
        if (owner >= oldBase && owner < oldEnd) e.arr->owner = &r.items[(owner - oldBase) / sizeof(ScriptValue)];
    }
}

bool ArrayRowExtend(ArrayRow& r, int32_t column) {
    const int32_t have = r.capacity > r.length ? r.capacity : r.length;
    if (column >= have) {
        // The block doubles at least, so filling a row from 0 upward copies each element
        // about once in all instead of once per write. The one more keeps every size of
        // the sequence (1, 3, 7, ...) off 16,384 bytes, the one large size the memory
        // manager serves from a pool whose new chunks it fills before use.
        int32_t want = have * 2 + 1;
        if (want > ARRAY_ROW_STRIDE) want = ARRAY_ROW_STRIDE;   // no column reaches further
        if (want < column + 1) want = column + 1;
        auto oldBase = reinterpret_cast<uintptr_t>(r.items);
        // The new block is not cleared: only the items taken into use below are. A refused
        // block leaves the row as it was: the old block, its items and its length.
        auto* grown = static_cast<ScriptValue*>(ScriptGrow(r.items, sizeof(ScriptValue) * size_t(r.length),
                                                           sizeof(ScriptValue) * size_t(want), __LINE__));
        if (!grown) return false;
        r.items = grown;
        if (reinterpret_cast<uintptr_t>(grown) != oldBase) RepointOwners(r, oldBase);
        r.capacity = want;
    }
    // Spare items read as real 0 however the row was left. A row filled upward takes one
    // item at a time, which a plain store clears cheaper than a library call.
    if (column == r.length)
        r.items[column] = ScriptValue{};
    else
        memset(&r.items[r.length], 0, sizeof(ScriptValue) * size_t(column + 1 - r.length));
    r.length = column + 1;
    return true;
}

// Grows the array to hold (row, column) and gives that element's address, or
// fills the error record and gives null for a negative row or column. When memory
// for the growth is refused the array stays as it was, the out-of-memory error is
// raised and the answer is null.
static ScriptValue* ElementSlotForWrite(RefCountedArray* a, int32_t index) {
    int32_t row = ArrayIndexRow(index);
    int32_t column = ArrayIndexColumn(index);
    if (row >= a->rowCount) {
        // A rows block that must move takes twice the rows it holds at least, so that adding
        // rows one at a time moves it a bounded number of times; within its room the block
        // stays where it is and only the rows taken into use are cleared.
        const size_t have = sizeof(ArrayRow) * size_t(a->rowCount);
        const size_t need = sizeof(ArrayRow) * (size_t(row) + 1);
        const size_t take = MemoryManager::GetSize(a->rows) >= need ? need : std::max(need, 2 * have);
        auto* rows = static_cast<ArrayRow*>(ScriptRealloc(a->rows, have, take, __LINE__));
        if (!rows) {
            ReportArrayRefused("Out of memory growing an array to %d rows", row + 1);
            return nullptr;
        }
        a->rows = rows;
        a->rowCount = row + 1;
    }
    if (row < 0) {
        SetArrayError(row, column, a->rowCount, -1);
        return nullptr;
    }
    ArrayRow& r = a->rows[row];
    if (column >= r.length && !ArrayRowExtend(r, column)) {
        ReportArrayRefused("Out of memory growing an array row to %d elements", column + 1);
        return nullptr;
    }
    if (column < 0) {
        SetArrayError(row, column, a->rowCount, r.length);
        return nullptr;
    }
    return &r.items[column];
}

// Moves the copy in held into element index of a, or releases it when the
// index is negative.
static void StoreElement(RefCountedArray* a, int32_t index, ScriptValue& held) {
    ScriptValue* slot = a ? ElementSlotForWrite(a, index) : nullptr;
    if (!slot) {
        ReleaseValue(held);
        return;
    }
    ReleaseValue(*slot);
    PlaceCopy(*slot, held);
}

void ArraySetValue(ScriptValue* target, const ScriptValue* src, int32_t index) {
    // Take the reference first: src may be an element of this very array, and
    // growing a row moves its elements.
    if (!IsArray(target) || !target->arr) return;
    ScriptValue held;
    CopyValue(held, *src);
    StoreElement(target->arr, index, held);
}

void AssignValue(ScriptValue* target, const ScriptValue* src, int32_t index) {
    if (index == ARRAY_INDEX_NONE) {
        if (IsArray(target) && IsArray(src) && src->arr && !src->arr->owner)
            src->arr->owner = const_cast<ScriptValue*>(src);
        AssignCopy(*target, *src);
        return;
    }
    ScriptValue held;   // src may live inside what target is about to drop
    CopyValue(held, *src);
    StoreElement(PrepareArrayForWrite(target), index, held);
}

bool ArrayGetValue(ScriptValue* dest, ScriptValue* src, int32_t index) {
    if (!IsArray(src)) {
        if (index != ARRAY_INDEX_NONE) ReportValueError("trying to index a variable which is not an array");
        AssignCopy(*dest, *src);
        return true;
    }
    RefCountedArray* a = src->arr;
    if (a && !a->owner) a->owner = src;
    if (index == ARRAY_INDEX_NONE) {
        AssignCopy(*dest, *src);
        return true;
    }
    int32_t row = ArrayIndexRow(index);
    int32_t column = ArrayIndexColumn(index);
    if (a && row >= 0 && row < a->rowCount && column >= 0 && column < a->rows[row].length) {
        AssignCopy(*dest, a->rows[row].items[column]);
        return true;
    }
    int32_t rowLength = (a && row >= 0 && row < a->rowCount) ? a->rows[row].length : -1;
    SetArrayError(row, column, a ? a->rowCount : 0, rowLength);
    ReleaseValue(*dest);
    SetReal(*dest, 0.0);
    return false;
}

ScriptValue* ArrayElementAt(ScriptValue* v, int32_t index) {
    if ((v->kind & VALUE_KIND_MASK) == VALUE_UNSET) {
        ReportValueError("ARRAY argument is unset");
        return nullptr;
    }
    if (!IsArray(v) || !v->arr) return nullptr;
    RefCountedArray* a = v->arr;
    int32_t row = ArrayIndexRow(index);
    int32_t column = ArrayIndexColumn(index);
    if (row < 0 || row >= a->rowCount || column < 0 || column >= a->rows[row].length) return nullptr;
    return &a->rows[row].items[column];
}

ScriptValue* ArrayElementForWrite(ScriptValue* v, int32_t index) {
    RefCountedArray* a = PrepareArrayForWrite(v);
    return a ? ElementSlotForWrite(a, index) : nullptr;
}
