// Stack and queue: every slot up to the capacity holds a value the structure owns (popped
// and dequeued slots keep their copies until overwritten), so clearing and destroying
// release them all.
#include "core/memory/memory.h"
#include "data/ds_sequences.h"
#include "data/ds_value.h"

namespace {

// Grows a slot block to `needed` + 16 slots when it holds fewer than `needed`.
bool Grow(ScriptValue** slots, int32_t* capacity, int64_t needed)
{
    if (needed <= *capacity)
        return true;
    const int64_t wanted = needed + 15;
    if (wanted > INT32_MAX || !Ds_ResizeCells(slots, *capacity, wanted))
        return false;
    *capacity = int32_t(wanted);
    return true;
}

void ReleaseAll(ScriptValue* slots, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        Ds_Release(slots[i]);
}

// Copies every slot of a source block into a fresh block of the same size.
bool CopySlots(ScriptValue** slots, const ScriptValue* source, int32_t count)
{
    *slots = nullptr;
    if (count <= 0)
        return true;
    ScriptValue* block = Ds_AllocCells(count);
    if (block == nullptr)
        return false;
    for (int32_t i = 0; i < count; ++i)
        Ds_CopyInto(block[i], source[i]);
    *slots = block;
    return true;
}

}  // namespace

// ---- stack ----

CDS_Stack::~CDS_Stack() { Clear(); }

CDS_Stack* CDS_Stack::Push(const ScriptValue& value)
{
    if (count >= capacity && !Grow(&items, &capacity, int64_t(count) + 1))
        return this;
    Ds_CopyInto(items[count], value);
    ++count;
    return this;
}

ScriptValue* CDS_Stack::Pop()
{
    if (count == 0)
        return nullptr;
    --count;
    return &items[count];
}

ScriptValue* CDS_Stack::Top() { return count == 0 ? nullptr : &items[count - 1]; }

void CDS_Stack::Clear()
{
    ReleaseAll(items, capacity);
    Ds_ResizeCells(&items, 0, 0);
    count = 0;
    capacity = 0;
}

void CDS_Stack::Assign(const CDS_Stack* source)
{
    if (source == this)
        return;
    if (source == nullptr) {
        Clear();
        return;
    }
    ScriptValue* block;
    if (!CopySlots(&block, source->items, source->capacity))
        return;
    Clear();
    items = block;
    count = source->count;
    capacity = source->capacity;
}

void CDS_Stack::Visit(DsValueVisitor visitor, void* context) const
{
    for (int32_t i = 0; i < count; ++i)
        visitor(context, &items[i]);
}

// ---- queue ----

CDS_Queue::~CDS_Queue() { Clear(); }

CDS_Queue* CDS_Queue::Enqueue(const ScriptValue& value)
{
    if (tail >= capacity && !Grow(&slots, &capacity, int64_t(tail) + 1))
        return this;
    Ds_CopyInto(slots[tail], value);
    ++tail;
    return this;
}

ScriptValue* CDS_Queue::Dequeue()
{
    if (head == tail)
        return nullptr;
    const int32_t h = head;
    head = h + 1;
    if (h >= 16 && h >= tail / 2) {
        // Compaction: the live items move to the front; h >= tail / 2 keeps slot h untouched.
        for (int32_t from = h + 1, to = 0; from < tail; ++from, ++to)
            Ds_CopyInto(slots[to], slots[from]);
        tail = tail - h - 1;
        head = 0;
    }
    return &slots[h];
}

ScriptValue* CDS_Queue::Head() { return head == tail ? nullptr : &slots[head]; }
ScriptValue* CDS_Queue::Tail() { return head == tail ? nullptr : &slots[tail - 1]; }

void CDS_Queue::Clear()
{
    ReleaseAll(slots, capacity);
    Ds_ResizeCells(&slots, 0, 0);
    tail = head = capacity = 0;
}

void CDS_Queue::Assign(const CDS_Queue* source)
{
    if (source == this)
        return;
    if (source == nullptr) {
        Clear();
        return;
    }
    ScriptValue* block;
    if (!CopySlots(&block, source->slots, source->capacity))
        return;
    Clear();
    slots = block;
    tail = source->tail;
    head = source->head;
    capacity = source->capacity;
}

void CDS_Queue::Visit(DsValueVisitor visitor, void* context) const
{
    for (int32_t i = 0; i < capacity; ++i)
        visitor(context, &slots[i]);
}
