// Recording primitives into plain lists, recolouring them, and freeing what a recording holds.
#include "render/threed/graphics_recorder.h"

#include "core/memory/memory.h"
#include "render/backend/vertex_batch.h"
#include "render/backend/vertex_buffer_object.h"

#include <cstring>
#include <initializer_list>

namespace {

// Room for n more vertices at the end of the list -> where they go, or null.
ModelVertex* Append(ModelVertexList* list, int32_t n)
{
    // The old count must be read before growing, which advances it. An index is kept rather than a
    // pointer because growing may move the array.
    const int32_t at = list->count;
    if (!GraphicsRecorder_Grow(list, n)) return nullptr;
    return list->data + at;
}

}  // namespace

ModelVertex* GraphicsRecorder_Grow(ModelVertexList* list, int32_t extra)
{
    if (extra == 0) return list->data;
    if (extra == -1) {
        if (list->capacity != list->count) {
            auto* trimmed = static_cast<ModelVertex*>(
                MemoryManager::Alloc(size_t(list->count) * sizeof(ModelVertex), __FILE__, __LINE__, false));
            // If no trimmed copy can be had, the larger array stays in use and nothing is lost. An
            // empty list needs no copy, so a null result is accepted there.
            if (!trimmed && list->count > 0) return list->data;
            if (list->count > 0) std::memcpy(trimmed, list->data, size_t(list->count) * sizeof(ModelVertex));
            MemoryManager::Free(list->data);
            list->data = trimmed;
            list->capacity = list->count;
        }
        return list->data;
    }
    if (extra < 0) return nullptr;
    // The sum is made in 64 bits so that it can be tested before it would overflow the 32-bit
    // count.
    const int64_t needed = int64_t(list->count) + extra;
    if (needed > INT32_MAX) return nullptr;
    if (needed > list->capacity) {
        // An empty list starts at exactly the requested size and doubles from there: capacity 36
        // with 42 needed becomes 72. extra is above zero here, so the doubling always gets
        // somewhere.
        int64_t capacity = list->capacity == 0 ? extra : list->capacity;
        while (capacity < needed) capacity *= 2;
        if (capacity > INT32_MAX) capacity = needed;
        auto* grown = static_cast<ModelVertex*>(
            MemoryManager::Alloc(size_t(capacity) * sizeof(ModelVertex), __FILE__, __LINE__, false));
        // Nothing in the list has been changed yet, so a failed allocation leaves it usable.
        if (!grown) return nullptr;
        if (list->count > 0) std::memcpy(grown, list->data, size_t(list->count) * sizeof(ModelVertex));
        MemoryManager::Free(list->data);
        list->data = grown;
        list->capacity = int32_t(capacity);
    }
    list->count = int32_t(needed);
    return list->data;
}

void GraphicsRecorder_Record(RecordedBatch* batch, int kind, int32_t n, const ModelVertex* p)
{
    if (n <= 0) return;
    switch (kind) {
    case kPrimLineList:
        if (ModelVertex* out = Append(&batch->lines, n)) std::memcpy(out, p, size_t(n) * sizeof(ModelVertex));
        // Lines and points return directly, keeping the static buffers, because those are built
        // from the triangles alone.
        return;
    case kPrimLineStrip:
        if (n < 2) return;
        // Each neighbouring pair of points becomes a line of its own: 4 points make 3 lines, 6
        // vertices.
        if (ModelVertex* out = Append(&batch->lines, 2 * (n - 1)))
            for (int32_t i = 0; i + 1 < n; i++) {
                *out++ = p[i];
                *out++ = p[i + 1];
            }
        return;
    case kPrimTriangleList:
        if (ModelVertex* out = Append(&batch->triangles, n)) std::memcpy(out, p, size_t(n) * sizeof(ModelVertex));
        break;
    case kPrimTriangleStrip:
    case kPrimTriangleFan: {
        if (n < 3) return;
        ModelVertex* out = Append(&batch->triangles, 3 * (n - 2));
        if (!out) return;
        // n vertices make n - 2 triangles. Four vertices give 0-1-2 and 0-2-3 as a fan, and 0-1-2
        // and 3-2-1 as a strip.
        for (int32_t i = 0; i + 2 < n; i++) {
            if (kind == kPrimTriangleFan) {
                *out++ = p[0];
                *out++ = p[i + 1];
                *out++ = p[i + 2];
            } else {
                // Odd triangles are turned round so that every one keeps the strip's winding.
                *out++ = p[i % 2 ? i + 2 : i];
                *out++ = p[i + 1];
                *out++ = p[i % 2 ? i : i + 2];
            }
        }
        break;
    }
    default:
        // Any kind not named above ends up here and is stored as points.
        if (ModelVertex* out = Append(&batch->points, n)) std::memcpy(out, p, size_t(n) * sizeof(ModelVertex));
        return;
    }
    // The triangles changed: their buffers are made again at the next draw.
    GraphicsRecorder_FreeBuffers(batch);
}

void GraphicsRecorder_SetColour(RecordedBatch* batch, uint32_t colour)
{
    if (batch->colour & 1u) return;
    const uint32_t c = colour & ~1u;
    // Only vertices that still carry the batch's old colour are changed; others keep theirs.
    // batch->colour must therefore stay as it was until the loop is done.
    for (ModelVertexList* list : {&batch->triangles, &batch->lines, &batch->points})
        for (int32_t i = 0; i < list->count; i++)
            if (list->data[i].colour == batch->colour) list->data[i].colour = c;
    // The GPU copies hold the old colours, so they are dropped and have to be built again from the
    // lists.
    GraphicsRecorder_FreeBuffers(batch);
    batch->colour = c;
}

void GraphicsRecorder_FreeBuffers(RecordedBatch* batch)
{
    FreeStaticBuffers(batch->staticBuffers);
    // Cleared so that a later call does not free the same buffers twice.
    batch->staticBuffers = nullptr;
}

void GraphicsRecorder_Free(RecordedBatch* batch)
{
    GraphicsRecorder_FreeBuffers(batch);
    // The lists are reset to empty as well as freed, so the batch holds no dangling pointers. The
    // RecordedBatch itself stays with its owner.
    for (ModelVertexList* list : {&batch->triangles, &batch->lines, &batch->points}) {
        MemoryManager::Free(list->data);
        *list = ModelVertexList{nullptr, 0, 0};
    }
}
