// The buffer table: slots of buffers, handed out under one lock, doubling when full.
#include "data/buffer_table.h"

#include <new>

#include "core/memory/memory.h"
#include "core/system/mutex.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/vm_error.h"

namespace {

// Keeps the buffers that scripts know by index. Buffer_AllocIndex reserves a slot under the mutex,
// growing the array when none is free, and the creating function then puts its buffer there.
// Buffer_Get is the checked way from an index back to a buffer, and writing and freeing both go
// through it. An empty slot is null and a slot being filled holds kReserved, which Buffer_Get also
// reports as null.
struct BufferTable {
    int32_t count = 0;
    IBuffer** slots = nullptr;
};
BufferTable s_table;

// What a slot holds while its index is being handed out.
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(uintptr_t(1));

CMutex& AllocMutex()
{
    static CMutex mutex("Buffer_Alloc");
    return mutex;
}

} // namespace

int32_t Buffer_AllocIndex()
{
    CMutex& mutex = AllocMutex();
    mutex.Lock();
    for (int32_t i = 0; i < s_table.count; ++i)
        if (!s_table.slots[i]) {
            // Marks the slot as taken before the lock is dropped; if it stayed null, another
            // thread could be given the same index before the buffer is stored.
            s_table.slots[i] = kReserved;
            mutex.Unlock();
            return i;
        }
    // All slots are taken, so the first one past the old end is handed out: a full table of 32
    // grows to 64 and returns index 32. If the growth is refused, the table and its count stay as
    // they were.
    const int32_t index = s_table.count;
    const int32_t grown = s_table.count ? s_table.count * 2 : 32;
    void* slots = MemoryManager::Realloc(s_table.slots, sizeof(IBuffer*) * size_t(grown), __FILE__, __LINE__);
    if (!slots) {
        mutex.Unlock();
        return -1;
    }
    s_table.slots = static_cast<IBuffer**>(slots);
    s_table.count = grown;
    s_table.slots[index] = kReserved;
    mutex.Unlock();
    return index;
}

void Buffer_StoreAt(int32_t index, IBuffer* buffer)
{
    if (index >= 0 && index < s_table.count)
        s_table.slots[index] = buffer;
}

int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment)
{
    IBuffer* buffer = nullptr;
    switch (type) {
    case eBuffer_Fixed:
    case eBuffer_Grow:
    case eBuffer_Wrap:
    case eBuffer_VBuffer: buffer = new (std::nothrow) Buffer_Standard(size, type, alignment); break;
    case eBuffer_Fast: buffer = new (std::nothrow) Buffer_Fast(size, type, alignment); break;
    default:
        RuntimeError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                     "buffer_vbuffer");
        return -1;
    }
    // Tested before Valid, so that a negative size is reported as an illegal size and not as
    // refused memory.
    if (size < 0) {
        delete buffer;
        RuntimeError("buffer_create: Illegal size %d", size);
        return -1;
    }
    // A size that can be had in principle, refused now: the failure answer with its line.
    const int32_t index = buffer != nullptr && buffer->Valid() ? Buffer_AllocIndex() : -1;
    if (index < 0) {
        delete buffer;
        Function_ReportRefusal();
        return -1;
    }
    s_table.slots[index] = buffer;
    return index;
}

int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns)
{
    const int32_t index = Buffer_AllocIndex();
    if (index >= 0)
        s_table.slots[index] = new Buffer_Standard(memory, size, eBuffer_Fixed, 1, owns);
    return index;
}

IBuffer* Buffer_Get(int32_t index)
{
    if (index < 0 || index >= s_table.count)
        return nullptr;
    IBuffer* buffer = s_table.slots[index];
    return buffer == kReserved ? nullptr : buffer;
}

void Buffer_Free(int32_t index)
{
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer)
        return;
    // Emptied before the delete, so the index no longer leads to the buffer while its destructor
    // runs. Freeing the same index again then does nothing.
    s_table.slots[index] = nullptr;
    delete buffer;
}

int32_t Buffer_WriteValue(int32_t index, int32_t dataType, const ScriptValue& value)
{
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        RuntimeError("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->Write(dataType, value);
}

// The slot array and its count are kept, so later buffers are given indices from 0 again.
void Buffer_FreeAll()
{
    for (int32_t i = 0; i < s_table.count; ++i)
        Buffer_Free(i);
}

// Counts slots, empty ones included, so a caller walking the indices must expect null from
// Buffer_Get.
int32_t Buffer_TableCount() { return s_table.count; }
