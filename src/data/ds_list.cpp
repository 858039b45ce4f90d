// The list: a growable array of cells whose marked items own nested maps and lists.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/maths/random.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "data/ds_value.h"

// Keeps script values in one block of cells, of which the first count are items and the rest, up
// to capacity, are spare. Adding, inserting and setting past the end go through Reserve first, and
// a refused allocation leaves the item count as it was. Items are copied in from callers but moved
// within the block, so a shift or a sort does not duplicate their contents. Clear destroys the
// nested structures that items name, while Delete and Assign only release the cells.
CDS_List::CDS_List() : serial(Ds_NextSerial()) {}

CDS_List::~CDS_List()
{
    // Clear still reads the cells, so it has to come before the block is resized to nothing.
    Clear();
    Ds_ResizeCells(&items, 0, 0);
}

bool CDS_List::Reserve(int32_t needed, bool addGrowth)
{
    if (needed <= capacity)
        return true;
    // Worked out in 64 bits so that growth near INT32_MAX cannot wrap before it is checked. With
    // addGrowth, capacity 0 becomes 16, 128 becomes 144 and 800 becomes 900; without it, a need of
    // 17 gives 33.
    int64_t wanted;
    if (addGrowth)
        wanted = int64_t(capacity) + (capacity <= 127 ? 16 : capacity / 8);
    else
        wanted = int64_t(needed) + 16;
    if (wanted < needed)
        wanted = needed;
    if (wanted > INT32_MAX || !Ds_ResizeCells(&items, capacity, wanted))
        return false;
    // Recorded only after the resize succeeded, so capacity does not claim cells that were not
    // obtained.
    capacity = int32_t(wanted);
    return true;
}

CDS_List* CDS_List::Add(const ScriptValue& value)
{
    if (count == INT32_MAX || !Reserve(count + 1, true))
        return this;
    Ds_CopyInto(items[count], value);
    ++count;
    return this;
}

void CDS_List::Insert(int32_t position, const ScriptValue& value)
{
    if (position < 0 || position > count || count == INT32_MAX || !Reserve(count + 1, false))
        return;
    // Take the copy first: the value may be one of the items that move.
    ScriptValue copy;
    SetUndefined(copy);
    Ds_CopyInto(copy, value);
    // Runs from the end so that no item is overwritten before it has moved. With three items and
    // position 1, cell 2 goes to 3, then 1 to 2, and cell 1 is free for the copy.
    for (int32_t i = count; i > position; --i)
        Ds_MoveCell(items[i], items[i - 1]);
    // The move hands the copy's contents to the list, so the local is not released.
    Ds_MoveCell(items[position], copy);
    ++count;
}

ScriptValue* CDS_List::Set(int32_t position, const ScriptValue& value, ScriptValue* out)
{
    if (position < 0)
        return nullptr;
    // Setting past the end lengthens the list: with two items, position 5 makes count 6, and items
    // 2 to 4 are whatever the spare cells held. INT32_MAX is refused because position + 1 would
    // overflow.
    if (position >= count) {
        if (position == INT32_MAX || !Reserve(position + 1, false))
            return nullptr;
        count = position + 1;
    }
    // The old item is copied out before it is overwritten.
    if (out != nullptr)
        Ds_CopyOutAsStored(out, items[position]);
    Ds_CopyInto(items[position], value);
    return out;
}

// Unlike Set, this does not lengthen the list; a position outside it is ignored.
void CDS_List::Replace(int32_t position, const ScriptValue& value)
{
    if (position >= 0 && position < count)
        Ds_CopyInto(items[position], value);
}

void CDS_List::Delete(int32_t position)
{
    if (position < 0 || position >= count)
        return;
    Ds_Release(items[position]);
    for (int32_t i = position; i + 1 < count; ++i)
        Ds_MoveCell(items[i], items[i + 1]);
    // The last cell's contents were moved left or released above, so it is overwritten without
    // another release and becomes a spare cell holding 0.
    SetReal(items[count - 1], 0.0);
    --count;
}

ScriptValue* CDS_List::GetValue(int32_t position)
{
    // The pointer goes into the block itself, so it must not be kept across a call that may grow,
    // sort or reassign the list.
    return (position >= 0 && position < count) ? &items[position] : nullptr;
}

int32_t CDS_List::FindIndex(const ScriptValue& value) const
{
    for (int32_t i = 0; i < count; ++i)
        if (Ds_Equal(&items[i], &value))
            return i;
    return -1;
}

namespace {

// The insertion sort itself: each item moves left past the items it must precede.
void InsertionSort(ScriptValue* items, int32_t count, bool ascending)
{
    for (int32_t i = 1; i < count; ++i)
        for (int32_t j = i; j > 0; --j) {
            const int c = CompareValues(&items[j - 1], &items[j], DsPrecision);
            // Ascending, an item passes only larger ones, so equal items keep their order.
            // Descending, it also passes equal ones, which reverses them.
            if ((c > 0) != ascending)
                break;
            Ds_SwapCells(items[j - 1], items[j]);
        }
}

// True when the comparison is a consistent order on these items: finite reals no two of
// which lie within the precision unless equal, and strings with text. Then the insertion
// sort's result is a stable sort's (ascending), or a stable ascending sort reversed
// (descending, which puts equal items in reverse order).
bool OrderIsConsistent(const ScriptValue* items, int32_t count, int32_t* order)
{
    int32_t reals = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ScriptValue& v = items[i];
        const uint32_t kind = ValueKind(v);
        if (kind == VALUE_REAL) {
            if (!std::isfinite(v.real))
                return false;
            order[reals++] = i;
        } else if (kind != VALUE_STRING || v.str == nullptr || v.str->text == nullptr) {
            return false;
        }
    }
    // Once the reals are sorted, checking neighbours is enough, because items further apart differ
    // by at least as much.
    std::sort(order, order + reals, [items](int32_t a, int32_t b) { return items[a].real < items[b].real; });
    for (int32_t i = 1; i < reals; ++i) {
        const double lo = items[order[i - 1]].real;
        const double hi = items[order[i]].real;
        // Equality within a precision does not carry over: at 0.01, 1.000 equals 1.008 and 1.008
        // equals 1.016, yet 1.000 does not equal 1.016. The result would then depend on the
        // sorting method, so the insertion sort must do it.
        if (lo != hi && !(hi - lo > DsPrecision))
            return false;
    }
    return true;
}

// Puts reals before strings and orders strings by their bytes. It reads the text unchecked, so it
// may be used only after OrderIsConsistent has returned true.
bool FastLess(const ScriptValue& a, const ScriptValue& b)
{
    const uint32_t ka = ValueKind(a);
    const uint32_t kb = ValueKind(b);
    if (ka != kb)
        return ka == VALUE_REAL;
    if (ka == VALUE_REAL)
        return a.real < b.real;
    return std::strcmp(a.str->text, b.str->text) < 0;
}

}  // namespace

void CDS_List::Sort(bool ascending)
{
    if (count < 2)
        return;
    int32_t* order = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * size_t(count)));
    // Sized by capacity rather than count, because this block replaces items and capacity stays as
    // it is.
    ScriptValue* sorted = order ? Ds_AllocCells(capacity) : nullptr;
    if (sorted == nullptr || !OrderIsConsistent(items, count, order)) {
        MEMORY_FREE(order);
        MEMORY_FREE(sorted);
        InsertionSort(items, count, ascending);
        return;
    }
    // The check used order as scratch space for the reals alone, so it is filled afresh with every
    // index.
    for (int32_t i = 0; i < count; ++i)
        order[i] = i;
    const ScriptValue* cells = items;
    std::stable_sort(order, order + count, [cells](int32_t a, int32_t b) { return FastLess(cells[a], cells[b]); });
    // Descending reads the ascending order backwards, which also reverses equal items, just as the
    // insertion sort does.
    for (int32_t i = 0; i < count; ++i)
        Ds_MoveCell(sorted[i], items[order[ascending ? i : count - 1 - i]]);
    for (int32_t i = count; i < capacity; ++i)
        Ds_MoveCell(sorted[i], items[i]);
    // The contents have moved to the new block, so the old one is freed without releasing its
    // cells.
    MEMORY_FREE(items);
    items = sorted;
    MEMORY_FREE(order);
}

void CDS_List::Shuffle()
{
    if (count == 0)
        return;
    // Makes eight random swaps per item, counted in 64 bits because 8 * count can exceed an
    // int32_t. Ten items use 160 random numbers, so changing the factor also shifts the random
    // sequence for whatever draws next.
    for (int64_t n = 8 * int64_t(count); n > 0; --n) {
        const int32_t i = Random_Int(count);
        const int32_t j = Random_Int(count);
        Ds_SwapCells(items[i], items[j]);
    }
}

void CDS_List::Clear()
{
    DsMutexHold hold;
    // The items' marks tell which structures to destroy, so this comes before the items are
    // released. The block and its capacity are kept for reuse.
    Ds_DestroyNestedOf(this);
    for (int32_t i = 0; i < count; ++i)
        Ds_Release(items[i]);
    count = 0;
}

void CDS_List::Assign(const CDS_List* source)
{
    if (source == this)
        return;
    if (source == nullptr) {
        Clear();
        return;
    }
    // The new block is obtained before anything is released, so a refused allocation leaves this
    // list unchanged.
    ScriptValue* block = source->capacity > 0 ? Ds_AllocCells(source->capacity) : nullptr;
    if (source->capacity > 0 && block == nullptr)
        return;
    for (int32_t i = 0; i < source->capacity; ++i)
        Ds_CopyInto(block[i], source->items[i]);
    // The old items are released without destroying what their marks name: a copy shares
    // nested structures, it does not own them alone.
    for (int32_t i = 0; i < capacity; ++i)
        Ds_Release(items[i]);
    MEMORY_FREE(items);
    items = block;
    count = source->count;
    capacity = source->capacity;
}

void CDS_List::Visit(DsValueVisitor visitor, void* context) const
{
    for (int32_t i = 0; i < count; ++i)
        visitor(context, &items[i]);
}
