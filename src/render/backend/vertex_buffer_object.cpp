// Buffer objects of frozen vertex buffers and of recorded batches: creation, upload, drawing
// and deletion. While a buffer object is bound, attribute pointers are offsets into it; each
// draw binds its own buffer object and leaves GL_ARRAY_BUFFER at 0 again.
#include "render/backend/vertex_buffer_object.h"

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "render/backend/device.h"
#include "render/backend/gl_api.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "render/vertex/vertex_format.h"

// Keeps geometry in GL buffer objects, so that it is uploaded once and then drawn from the GPU. A
// record gets its buffer object from the create call, its bytes from the upload call, and is then
// submitted for drawing; the count of uploaded bytes links the last two steps, since it limits
// what a draw may read. Static tables instead split one long vertex array over several buffer
// objects filled at creation. The capability test here is asked before GL buffer calls, and binds
// go through the batch's binding record.
bool Graphics_CanUseVertexBufferObjects()
{
    return g_Device.present && g_GraphicsCaps.bufferObjects && g_GL.GenBuffers != nullptr;
}

bool Graphics_CreateVertexBufferObject(VertexBufferObject* record, int32_t format, int32_t count, int32_t usage)
{
    record->format = format;
    // Without the id bit the format value is itself the stride, so kFormatTextured gives 24 bytes
    // per vertex.
    if (!(format & kVertexFormatIdBit)) {
        record->stride = format;
    } else if (const VertexFormat* f = VertexFormat_Find(format)) {
        record->stride = f->stride;
    } else {
        DebugConsole->Output("Invalid vertex format: 0x%x\n", unsigned(format));
        record->stride = 1;
    }
    record->count = count;
    record->usage = usage;
    record->counters[0] = record->counters[1] = 0;
    record->uploaded = 0;
    if (!Graphics_CanUseVertexBufferObjects()) return false;
    // Remaking a record must not leak its earlier buffer object. This reads record->gl, so a new
    // record needs that field set to null before its first call.
    Graphics_FreeVertexBuffer(record);
    record->gl = new GLBufferHolder{0, -1};
    g_GL.GenBuffers(1, &record->gl->name);
    return true;
}

void Graphics_UploadVertexBuffer(VertexBufferObject* record, const void* data, int64_t size)
{
    if (!record || !record->gl || !Graphics_CanUseVertexBufferObjects() || size < 0) return;
    Graphics_BindArrayBuffer(record->gl->name);
    // BufferData replaces the whole storage, so an upload is never added to an earlier one.
    g_GL.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(size), data, (record->usage & 2) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    Graphics_BindArrayBuffer(0);
    // Null data only reserves storage; counting it as 0 bytes keeps the submit call from drawing
    // undefined contents.
    record->uploaded = data ? size : 0;
}

bool Graphics_HasVertexBufferObject(const VertexBufferObject* record)
{
    return record && record->gl && Graphics_CanUseVertexBufferObjects();
}

void Graphics_FreeVertexBuffer(VertexBufferObject* record)
{
    if (!record || !record->gl) return;
    if (Graphics_CanUseVertexBufferObjects()) {
        g_GL.DeleteBuffers(1, &record->gl->name);
        // GL may hand out a deleted name again; a stale record would then take the new buffer for
        // bound and skip its bind.
        Graphics_ArrayBufferDeleted(record->gl->name);
    }
    delete record->gl;
    record->gl = nullptr;
    record->uploaded = 0;
}

void Graphics_SubmitVertexBuffer(int kind, int32_t count, int32_t, int32_t format, PlatformTexture* texture,
                                 const VertexBufferObject* record)
{
    if (!record || count <= 0 || !Graphics_HasVertexBufferObject(record)) return;
    // A format deleted since the freeze leaves nothing to point the attributes with.
    if ((format & kVertexFormatIdBit) && !VertexFormat_Find(format)) return;
    // Never more vertices than the buffer object holds bytes for.
    const int64_t held = record->stride > 0 ? record->uploaded / record->stride : 0;
    // With 2400 bytes uploaded at stride 24, a request for 150 vertices is cut to 100.
    if (held < count) count = int32_t(held);
    if (count <= 0) return;
    // Pending batched vertices were requested earlier and must be drawn first. The flush may bind
    // the stream buffer, so this record's bind has to come after it.
    Graphics_Flush();
    SetTexture(g_BaseTextureStage, texture);
    Graphics_BindArrayBuffer(record->gl->name);
    // The null pointer means offset 0 in the bound buffer object.
    Graphics_DrawArrays(kind, count, nullptr, format);
    Graphics_BindArrayBuffer(0);
    g_FrameDrawCalls++;
}

StaticBufferTable* CreateStaticBuffers(const ModelVertex* data, int32_t count)
{
    auto* table = new StaticBufferTable{nullptr, 0};
    if (count <= 0 || !Graphics_CanUseVertexBufferObjects()) return table;
    // Rounds up: 2000000 vertices need 3 buffers, holding 999999, 999999 and 2.
    const int32_t entries = (count + kStaticBufferVertices - 1) / kStaticBufferVertices;
    table->entries = new StaticBufferEntry[size_t(entries)];
    for (int32_t k = 0; k < entries; k++) {
        const int32_t first = k * kStaticBufferVertices;
        const int32_t n = count - first < kStaticBufferVertices ? count - first : kStaticBufferVertices;
        StaticBufferEntry& e = table->entries[k];
        e.count = n;
        g_GL.GenBuffers(1, &e.name);
        Graphics_BindArrayBuffer(e.name);
        g_GL.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(n) * GLsizeiptr(sizeof(ModelVertex)), data + first, GL_STATIC_DRAW);
        Graphics_BindArrayBuffer(0);
    }
    table->count = entries;
    return table;
}

void FreeStaticBuffers(StaticBufferTable* table)
{
    if (!table) return;
    if (Graphics_CanUseVertexBufferObjects())
        for (int32_t k = 0; k < table->count; k++) {
            g_GL.DeleteBuffers(1, &table->entries[k].name);
            Graphics_ArrayBufferDeleted(table->entries[k].name);
        }
    // An empty table has null entries, which delete[] accepts.
    delete[] table->entries;
    delete table;
}
