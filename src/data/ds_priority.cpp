// The priority queue: values and their priorities in two parallel arrays, searched linearly;
// ties keep the earliest index, and a removal moves the last pair into the gap.
#include "core/memory/memory.h"
#include "data/ds_sequences.h"
#include "data/ds_value.h"

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const ScriptValue& value, const ScriptValue& priority)
{
    // The capacities are tracked apart because one array can grow while the other is refused. With
    // 16 pairs stored, values may reach 32 and priorities stay at 16; the queue is still whole,
    // and the next Add comes in here again and asks for 32 once more.
    if (count >= valueCapacity || count >= priorityCapacity) {
        // Widened to 64 bits so that the sum cannot overflow; past INT32_MAX the pair is not
        // added.
        const int64_t wanted = int64_t(count) + 16;
        if (wanted > INT32_MAX)
            return;
        ScriptValue* newValues = values;
        ScriptValue* newPriorities = priorities;
        if (!Ds_ResizeCells(&newValues, valueCapacity, wanted))
            return;
        values = newValues;
        valueCapacity = int32_t(wanted);
        if (!Ds_ResizeCells(&newPriorities, priorityCapacity, wanted))
            return;
        priorities = newPriorities;
        priorityCapacity = int32_t(wanted);
    }
    Ds_CopyInto(values[count], value);
    Ds_CopyInto(priorities[count], priority);
    ++count;
}

namespace {

int32_t FindValue(const ScriptValue* values, int32_t count, const ScriptValue& value)
{
    // Stops at the first match, so a value added twice has only its earliest entry changed or
    // deleted.
    for (int32_t i = 0; i < count; ++i)
        if (Ds_Equal(&values[i], &value))
            return i;
    return -1;
}

}  // namespace

void CDS_Priority::ChangePriority(const ScriptValue& value, const ScriptValue& priority)
{
    const int32_t i = FindValue(values, count, value);
    if (i >= 0)
        Ds_CopyInto(priorities[i], priority);
}

ScriptValue* CDS_Priority::FindPriority(const ScriptValue& value)
{
    const int32_t i = FindValue(values, count, value);
    return i >= 0 ? &priorities[i] : nullptr;
}

int32_t CDS_Priority::Select(bool maximum) const
{
    int32_t best = 0;
    for (int32_t i = 1; i < count; ++i) {
        // The strict comparison keeps the earlier index: the maximum over 5, 9, 9 is index 1. With
        // count 0 the answer is still 0, so callers test for an empty queue first.
        const int c = CompareValues(&priorities[i], &priorities[best], DsPrecision);
        if (maximum ? c > 0 : c < 0)
            best = i;
    }
    return best;
}

void CDS_Priority::RemoveAt(int32_t index)
{
    Ds_Release(values[index]);
    Ds_Release(priorities[index]);
    const int32_t last = count - 1;
    if (index != last) {
        Ds_MoveCell(values[index], values[last]);
        Ds_MoveCell(priorities[index], priorities[last]);
        // Clear, Assign and Visit walk the whole capacity, not count, so a moved-from cell must
        // not go on naming contents that now belong to the cell that filled the gap.
        SetUndefined(values[last]);
        SetUndefined(priorities[last]);
    }
    count = last;
}

void CDS_Priority::DeleteValue(const ScriptValue& value)
{
    const int32_t i = FindValue(values, count, value);
    if (i >= 0)
        RemoveAt(i);
}

void CDS_Priority::DeleteMin(ScriptValue* out)
{
    ReleaseValue(*out);
    SetReal(*out, 0.0);
    if (count == 0)
        return;
    const int32_t i = Select(false);
    // Copied out before RemoveAt, which releases the cell. The 0 set above stays as the answer for
    // an empty queue.
    Ds_CopyOutAsStored(out, values[i]);
    RemoveAt(i);
}

void CDS_Priority::DeleteMax(ScriptValue* out)
{
    ReleaseValue(*out);
    SetReal(*out, 0.0);
    if (count == 0)
        return;
    const int32_t i = Select(true);
    Ds_CopyOutAsStored(out, values[i]);
    RemoveAt(i);
}

ScriptValue* CDS_Priority::FindMin() { return count == 0 ? nullptr : &values[Select(false)]; }
ScriptValue* CDS_Priority::FindMax() { return count == 0 ? nullptr : &values[Select(true)]; }

void CDS_Priority::Clear()
{
    for (int32_t i = 0; i < valueCapacity; ++i)
        Ds_Release(values[i]);
    for (int32_t i = 0; i < priorityCapacity; ++i)
        Ds_Release(priorities[i]);
    Ds_ResizeCells(&values, 0, 0);
    Ds_ResizeCells(&priorities, 0, 0);
    count = valueCapacity = priorityCapacity = 0;
}

void CDS_Priority::Assign(const CDS_Priority* source)
{
    // Without this test Clear would zero the count and capacities that are read from source
    // afterwards, and the queue would end up empty.
    if (source == this)
        return;
    if (source == nullptr) {
        Clear();
        return;
    }
    // Both arrays are had and filled before Clear, so a refused allocation leaves this queue as it
    // was. A null array is a failure only where the source's capacity is above 0.
    ScriptValue* newValues = source->valueCapacity > 0 ? Ds_AllocCells(source->valueCapacity) : nullptr;
    ScriptValue* newPriorities = source->priorityCapacity > 0 ? Ds_AllocCells(source->priorityCapacity) : nullptr;
    if ((source->valueCapacity > 0 && newValues == nullptr) ||
        (source->priorityCapacity > 0 && newPriorities == nullptr)) {
        MEMORY_FREE(newValues);
        MEMORY_FREE(newPriorities);
        return;
    }
    for (int32_t i = 0; i < source->valueCapacity; ++i)
        Ds_CopyInto(newValues[i], source->values[i]);
    for (int32_t i = 0; i < source->priorityCapacity; ++i)
        Ds_CopyInto(newPriorities[i], source->priorities[i]);
    Clear();
    values = newValues;
    priorities = newPriorities;
    count = source->count;
    valueCapacity = source->valueCapacity;
    priorityCapacity = source->priorityCapacity;
}

void CDS_Priority::Visit(DsValueVisitor visitor, void* context) const
{
    for (int32_t i = 0; i < valueCapacity; ++i)
        visitor(context, &values[i]);
    for (int32_t i = 0; i < priorityCapacity; ++i)
        visitor(context, &priorities[i]);
}
