// The comparison, copies and cell storage shared by every data structure.
#include "data/ds_value.h"

#include <cmath>
#include <cstring>

#include "core/memory/memory.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/variables/gone_instance.h"

// Compares, copies and moves the values that the structures hold. CompareValues picks a rule by
// the kinds of the pair and hands pairs with an object to Ds_InstanceOrder first; real differences
// end in Sign, whole numbers in Exact. The tolerance is a parameter throughout, and DsPrecision is
// the shared one that Ds_SetPrecision changes. Cells are moved bit by bit without touching
// reference counts, so the moving functions must keep the owner pointer of an array in step with
// the cell that holds it.
double DsPrecision = 1e-08;

// A negative tolerance would make even a difference of 0 count as unequal in Sign.
void Ds_SetPrecision(double precision) { DsPrecision = std::fabs(precision); }

namespace {

// The limit itself counts as equal: with precision 0.5, -0.5 gives 0 and -0.75 gives -1. A NaN
// difference fails both tests and gives 1, so a NaN is not equal even to itself.
int Sign(double d, double precision)
{
    if (precision >= std::fabs(d))
        return 0;
    return d < 0 ? -1 : 1;
}

template <typename T>
int Exact(T a, T b)
{
    return a == b ? 0 : (a < b ? -1 : 1);
}

// A bool keeps its number in the real field, which lets the two kinds share a rule.
bool RealLike(uint32_t k) { return k == VALUE_REAL || k == VALUE_BOOL; }

int CompareStrings(const RefCountedString* a, const RefCountedString* b)
{
    if (a == nullptr || b == nullptr)
        return 1;
    const char* ta = a->text;
    const char* tb = b->text;
    // A string object without text equals an empty text; against a longer one the result is 1 on
    // either side.
    if (ta == nullptr || tb == nullptr) {
        const char* other = ta == nullptr ? tb : ta;
        return (other == nullptr || other[0] == '\0') ? 0 : 1;
    }
    const int c = std::strcmp(ta, tb);
    return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

bool IsNumberKind(uint32_t k) { return RealLike(k) || k == VALUE_INT32 || k == VALUE_INT64; }

// -1, 0 or 1: an instance's id against a number (the tolerance for a real or a bool).
int IdAgainst(int32_t id, const ScriptValue* number, double precision)
{
    switch (ValueKind(*number)) {
    // The id is widened to 64 bits, so a large int64 is not cut down to match it.
    case VALUE_INT32: return Exact<int64_t>(id, number->i32);
    case VALUE_INT64: return Exact<int64_t>(id, number->i64);
    default: return Sign(double(id) - number->real, precision);
    }
}

}  // namespace

bool Ds_InstanceOrder(const ScriptValue* a, const ScriptValue* b, double precision, int* order)
{
    const uint32_t ka = ValueKind(*a);
    const uint32_t kb = ValueKind(*b);
    int32_t ia = 0, ib = 0;
    const bool instanceA = ka == VALUE_OBJECT && Object_InstanceId(a->obj, &ia);
    const bool instanceB = kb == VALUE_OBJECT && Object_InstanceId(b->obj, &ib);
    // IdAgainst puts the id on the left, so its result is negated when the instance is b: the
    // number 7 against id 5 gives -(-1), that is 1.
    if (instanceA && instanceB)
        *order = Exact<int32_t>(ia, ib);
    else if (instanceA && IsNumberKind(kb))
        *order = IdAgainst(ia, b, precision);
    else if (instanceB && IsNumberKind(ka))
        *order = -IdAgainst(ib, a, precision);
    else
        return false;
    return true;
}

int CompareValues(const ScriptValue* a, const ScriptValue* b, double precision)
{
    const uint32_t ka = ValueKind(*a);
    const uint32_t kb = ValueKind(*b);
    if (RealLike(ka) && RealLike(kb))
        return Sign(a->real - b->real, precision);
    if (ka == VALUE_REAL && kb == VALUE_INT32) {
        // Both sides are rounded to single precision before the subtraction, so the real 16777216
        // equals the int32 16777217, which has no float of its own.
        const float d = float(a->real) - float(b->i32);
        return Sign(double(d), precision);
    }
    if (ka == VALUE_INT32 && kb == VALUE_REAL) {
        const float d = float(a->i32) - float(b->real);
        return Sign(double(d), precision);
    }
    // The real is cut to a whole number and the tolerance is not used: 2.7 equals an int64 2 and
    // sorts below 3.
    if (RealLike(ka) && kb == VALUE_INT64)
        return Exact<int64_t>(TruncToInt64(a->real), b->i64);
    if (ka == VALUE_INT64 && RealLike(kb))
        return Exact<int64_t>(a->i64, TruncToInt64(b->real));
    if (ka == VALUE_INT64 && (kb == VALUE_INT64 || kb == VALUE_INT32))
        return Exact<int64_t>(a->i64, kb == VALUE_INT64 ? b->i64 : int64_t(b->i32));
    if (ka == VALUE_INT32 && kb == VALUE_INT64)
        return Exact<int64_t>(a->i32, b->i64);
    if (ka == VALUE_INT32 && kb == VALUE_INT32)
        return Exact<int32_t>(a->i32, b->i32);
    if (ka == VALUE_INT32 && kb == VALUE_BOOL)
        return Exact<int32_t>(a->i32, TruncToInt32(b->real));
    if (ka == VALUE_BOOL && kb == VALUE_INT32)
        return Exact<int32_t>(TruncToInt32(a->real), b->i32);
    if (ka == VALUE_STRING && kb == VALUE_STRING)
        return CompareStrings(a->str, b->str);
    if (ka == VALUE_ARRAY && kb == VALUE_ARRAY)
        return (a->arr != nullptr && a->arr == b->arr) ? 0 : 1;
    if (ka == VALUE_OBJECT || kb == VALUE_OBJECT) {
        // A value naming an instance goes by its id against another or a number; it never
        // equals a number, and sorts just after the number of its id.
        int order = 0;
        // Id 100 against the number 100 has order 0 but two different kinds, so the result is 1
        // with the object on the left and -1 with it on the right.
        if (Ds_InstanceOrder(a, b, precision, &order)) {
            if (order == 0 && ka != kb)
                return ka == VALUE_OBJECT ? 1 : -1;
            return order;
        }
        // Two other objects as two arrays: equal when they are one.
        if (ka == VALUE_OBJECT && kb == VALUE_OBJECT)
            return (a->obj != nullptr && a->obj == b->obj) ? 0 : 1;
    }
    if (ka == VALUE_PTR && kb == VALUE_PTR) {
        // The addresses are compared as integers, since C++ does not define an order for unrelated
        // pointers. The higher address sorts first.
        const uintptr_t pa = reinterpret_cast<uintptr_t>(a->ptr);
        const uintptr_t pb = reinterpret_cast<uintptr_t>(b->ptr);
        return pa == pb ? 0 : (pa < pb ? 1 : -1);
    }
    if (ka == VALUE_UNDEFINED && kb == VALUE_UNDEFINED)
        return 0;
    // Pairs left over are never equal. A real on the left sorts below the other value; another
    // kind on the left gives 1.
    return ka == VALUE_REAL ? -1 : 1;
}

void Ds_CopyOut(ScriptValue* result, const ScriptValue& cell)
{
    AssignCopy(*result, cell);
    // The flags hold the serial of the nested structure only while a mark is set, so they are
    // cleared together with the marks and otherwise kept.
    if (result->kind & NestedMarks) {
        result->kind &= VALUE_KIND_MASK;
        result->flags = 0;
    }
}

namespace {

// A count of 0 or less, or one whose byte size would overflow, gives null without calling refused;
// only a failed allocation is reported.
ScriptValue* AllocCellBlock(int64_t count, void (*refused)())
{
    if (count <= 0 || uint64_t(count) > SIZE_MAX / sizeof(ScriptValue))
        return nullptr;
    auto* cells = static_cast<ScriptValue*>(MEMORY_ALLOC(size_t(count) * sizeof(ScriptValue)));
    if (cells == nullptr)
        refused();
    return cells;
}

}  // namespace

ScriptValue* Ds_AllocCells(int64_t count) { return AllocCellBlock(count, Function_ReportRefusal); }

ScriptValue* Ds_AllocCellsOrEnd(int64_t count) { return AllocCellBlock(count, Function_EndRefusal); }

void Ds_MoveCell(ScriptValue& to, const ScriptValue& from)
{
    to = from;
    // An array records the address of the cell that owns it, so it has to be told that its owner
    // has moved.
    if (ValueKind(to) == VALUE_ARRAY)
        ReownArray(&to, &from);
}

bool Ds_ResizeCells(ScriptValue** cells, int64_t keep, int64_t newCount)
{
    if (newCount <= 0) {
        MEMORY_FREE(*cells);
        *cells = nullptr;
        return true;
    }
    // The new block is had before the old one is touched, which is why a refusal leaves the
    // caller's cells whole.
    ScriptValue* block = Ds_AllocCells(newCount);
    if (block == nullptr)
        return false;
    ScriptValue* old = *cells;
    if (keep > newCount)
        keep = newCount;
    // Growing 4 cells to 10 with keep 4 moves four and leaves six new ones. A null old block is
    // allowed and moves nothing.
    for (int64_t i = 0; i < keep && old != nullptr; ++i)
        Ds_MoveCell(block[i], old[i]);
    // Only the block is freed: its values now live in the new cells, and releasing them here would
    // drop references still in use.
    MEMORY_FREE(old);
    *cells = block;
    return true;
}

void Ds_SwapCells(ScriptValue& a, ScriptValue& b)
{
    if (&a == &b)
        return;
    const ScriptValue ta = a;
    const ScriptValue tb = b;
    a = tb;
    b = ta;
    // Ownership follows the array only if the other cell owned it; an array owned elsewhere keeps
    // its owner.
    if (ValueKind(a) == VALUE_ARRAY && a.arr != nullptr && a.arr->owner == &b)
        a.arr->owner = &a;
    if (ValueKind(b) == VALUE_ARRAY && b.arr != nullptr && b.arr->owner == &a)
        b.arr->owner = &b;
}
