// The vertex buffer table and records: creation, growth, deletion, freezing into a buffer
// object, and drawing the finished contents through the batch or the buffer object.
#include "render/vertex/vertex_buffer.h"

#include "core/memory/memory.h"
#include "data/buffer_vertex_link.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "render/backend/vertex_buffer_object.h"
#include "render/vertex/vertex_format.h"
#include "vm/debug/error_report.h"

#include <cstring>

namespace {

// Keeps vertex buffers in a growable table of pointers and hands out the slot number as the index
// that the rest of the code uses. Create fills a slot, Get resolves an index, and Delete empties
// the slot for reuse. A record holds its vertices in plain memory until Freeze moves them into a
// buffer object of the back end and frees that memory. Submit then picks a path by the frozen
// flag: the buffer object, or a copy into the shared batch, cut into pieces when it is too large.
// The table is file-wide state with no locking here.
VertexBuffer** s_table;
// Length of s_table with the empty slots counted, so it is a bound for indexes and not a number of
// live buffers.
int32_t s_slots;

// Returns the lowest empty slot, or doubles the table and returns the first new one: with 32 slots
// full it grows to 64 and gives 32. The slot is not marked as taken, so the caller has to store
// its record before asking again.
int32_t FreeSlot()
{
    for (int32_t i = 0; i < s_slots; i++)
        if (!s_table[i]) return i;
    const int32_t grown = s_slots == 0 ? 32 : s_slots * 2;
    // The trailing () sets the new entries to null, which is how an empty slot is recognised.
    auto** table = new VertexBuffer*[size_t(grown)]();
    for (int32_t i = 0; i < s_slots; i++) table[i] = s_table[i];
    delete[] s_table;
    s_table = table;
    const int32_t first = s_slots;
    s_slots = grown;
    return first;
}

// Releases the back end's side first and the object after it. The pointer is cleared, so a second
// call does nothing.
void FreeStatic(VertexBuffer* record)
{
    if (!record->staticBuffer) return;
    Graphics_FreeVertexBuffer(record->staticBuffer);
    delete record->staticBuffer;
    record->staticBuffer = nullptr;
}

// How many vertices one separate primitive uses. Any other kind gives 0, which Submit takes to
// mean that the vertices cannot be cut into pieces.
int VerticesPerPrimitive(int kind)
{
    switch (kind) {
    case kPrimPointList: return 1;
    case kPrimLineList: return 2;
    case kPrimTriangleList: return 3;
    default: return 0;
    }
}

bool LinkView(int32_t index, VertexBufferView* out)
{
    const VertexBuffer* r = VertexBuffer_Get(index);
    if (!r) return false;
    out->frozen = r->frozen;
    out->data = r->data;
    out->finished = r->finishedFormat != -1;
    out->stride = out->finished ? VertexBuffer_StrideOf(r->finishedFormat) : -1;
    // Without its format the count stays as built: the caller reports the missing format.
    out->vertexCount = out->stride < 0 ? r->vertexCount : VertexBuffer_ReadableVertices(r, out->stride);
    return true;
}

}  // namespace

int32_t VertexBuffer_Create(int64_t capacity)
{
    // The bytes are obtained before a slot is looked for, so a refused allocation leaves the table
    // untouched. A capacity of 0 is valid and leaves data null.
    if (capacity < 0) return -1;
    uint8_t* data = nullptr;
    if (capacity > 0) {
        data = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(capacity)));
        if (!data) return -1;
    }
    const int32_t index = FreeSlot();
    auto* r = new VertexBuffer{};
    r->data = data;
    r->capacity = capacity;
    r->buildingFormat = -1;
    r->finishedFormat = -1;
    s_table[index] = r;
    return index;
}

VertexBuffer* VertexBuffer_Get(int32_t index)
{
    return index >= 0 && index < s_slots ? s_table[index] : nullptr;
}

bool VertexBuffer_Delete(int32_t index)
{
    VertexBuffer* r = VertexBuffer_Get(index);
    if (!r) return false;
    MEMORY_FREE(r->data);
    FreeStatic(r);
    delete r;
    // An emptied slot is handed out again by a later Create, so an index kept after deletion may
    // come to name another buffer.
    s_table[index] = nullptr;
    return true;
}

void VertexBuffer_FreeAll()
{
    for (int32_t i = 0; i < s_slots; i++) VertexBuffer_Delete(i);
    delete[] s_table;
    s_table = nullptr;
    s_slots = 0;
}

void VertexBuffer_FreeAllStatic()
{
    for (int32_t i = 0; i < s_slots; i++)
        if (s_table[i]) FreeStatic(s_table[i]);
}

int32_t VertexBuffer_TableCount() { return s_slots; }

bool VertexBuffer_Reserve(VertexBuffer* r, int64_t needed, int64_t step)
{
    if (r->capacity >= needed) return true;
    // With a capacity of 256 and a step of 12 this gives 256 + 128 + 12 = 396 bytes, or exactly
    // the needed size if that is larger.
    int64_t grown = r->capacity + r->capacity / 2 + step;
    if (grown < needed) grown = needed;
    auto* data = static_cast<uint8_t*>(MEMORY_REALLOC(r->data, size_t(grown)));
    if (!data) return false;
    r->data = data;
    r->capacity = grown;
    return true;
}

int64_t VertexBuffer_ReadableVertices(const VertexBuffer* r, int32_t stride)
{
    // The null test matters for frozen buffers, which keep their capacity and vertex count after
    // the data is gone. Otherwise the lower number wins: 100 bytes at a stride of 12 hold 8
    // vertices, even if 10 are counted.
    if (stride <= 0 || !r->data) return 0;
    const int64_t fit = r->capacity / stride;
    return r->vertexCount < fit ? r->vertexCount : fit;
}

int32_t VertexBuffer_StrideOf(int32_t format)
{
    const VertexFormat* f = VertexFormat_Find(format);
    return f ? f->stride : -1;
}

void VertexBuffer_Freeze(VertexBuffer* r)
{
    auto* object = new VertexBufferObject{};
    const int32_t stride = VertexBuffer_StrideOf(r->finishedFormat);
    // Only whole vertices that were written reach the buffer object.
    int64_t count = stride > 0 && r->data ? r->writeOffset / stride : 0;
    if (count > r->vertexCount) count = r->vertexCount;
    // The new object must exist before the old one and the data are given up, so a failure here
    // leaves the record as it was.
    if (!Graphics_CreateVertexBufferObject(object, r->finishedFormat, int32_t(count), 0)) {
        Graphics_FreeVertexBuffer(object);
        delete object;
        return;
    }
    FreeStatic(r);
    r->staticBuffer = object;
    if (r->data) Graphics_UploadVertexBuffer(object, r->data, r->writeOffset);
    r->frozen = true;
    MEMORY_FREE(r->data);
    r->data = nullptr;
}

void VertexBuffer_Submit(VertexBuffer* r, int kind, int64_t textureValue)
{
    PlatformTexture* texture = TextureValue_Platform(textureValue);
    if (r->frozen) {
        if (!Graphics_CanUseVertexBufferObjects()) return;
        if (!r->staticBuffer || !Graphics_HasVertexBufferObject(r->staticBuffer)) {
            FreeStatic(r);
            r->frozen = false;
            VertexBuffer_Freeze(r);
            // Freeze may return early with the flag still false. Setting it again keeps a record
            // without data on the frozen path.
            r->frozen = true;
        }
        if (r->staticBuffer)
            Graphics_SubmitVertexBuffer(kind, int32_t(r->vertexCount), 0, r->finishedFormat, texture, r->staticBuffer);
        return;
    }
    const int32_t stride = VertexBuffer_StrideOf(r->finishedFormat);
    if (stride < 0) {
        ReportScriptError("vertex_submit: vertex format invalid", true);
        return;
    }
    // A zero stride has no vertices to draw; neither has an empty buffer.
    const int64_t total = VertexBuffer_ReadableVertices(r, stride);
    if (total <= 0) return;
    const int64_t maxVertices = Graphics_GetMaxVertices();
    const int64_t maxBytes = Graphics_GetMaxBatchBytes();
    if (total * stride < maxBytes && total < maxVertices) {
        if (void* room = Graphics_AllocVerts(kind, texture, r->finishedFormat, int32_t(total)))
            std::memcpy(room, r->data, size_t(total * stride));
        return;
    }
    const int per = VerticesPerPrimitive(kind);
    if (per == 0) return;
    // The largest count that respects both limits, rounded down to whole primitives so that none
    // is split between two batches. A limit of 100 vertices becomes 99 for a triangle list.
    int64_t piece = maxBytes / stride < maxVertices ? maxBytes / stride : maxVertices;
    piece -= piece % per;
    if (piece <= 0) return;
    for (int64_t done = 0; done < total; done += piece) {
        const int64_t n = total - done < piece ? total - done : piece;
        void* room = Graphics_AllocVerts(kind, texture, r->finishedFormat, int32_t(n));
        if (!room) return;
        std::memcpy(room, r->data + done * stride, size_t(n * stride));
    }
}

void VertexBuffer_InstallBufferLink() { g_BufferVertexLink.view = LinkView; }
