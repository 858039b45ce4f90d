// GPU buffer objects for geometry drawn many times: the back-end record of a frozen vertex
// buffer (made, filled once, drawn with one call), and the static buffer tables a recorded
// model batch is copied into at its first draw.
#pragma once

#include <cstdint>

struct PlatformTexture;
struct ModelVertex;

struct GLBufferHolder {
    uint32_t name;
    int32_t spare;   // -1
};

struct VertexBufferObject {
    int32_t usage;            // bit 1 (2): a stream buffer
    GLBufferHolder* gl;       // null without a buffer object
    int32_t format;           // vertex format value
    int32_t stride;           // 1 for an unregistered format id
    int32_t count;            // vertices
    int32_t counters[2];
    int64_t uploaded;         // bytes the buffer object holds
};

// At most this many 36-byte vertices per static buffer (a multiple of 3: no triangle is split).
constexpr int32_t kStaticBufferVertices = 999999;

struct StaticBufferEntry {
    uint32_t name;
    int32_t count;
};
struct StaticBufferTable {
    StaticBufferEntry* entries;
    int32_t count;
};

// True while a device with buffer objects runs.
bool Graphics_CanUseVertexBufferObjects();
// (Re)makes the record's buffer object for a format and vertex count; false (the record's
// fields set, no buffer object) without buffer-object support.
bool Graphics_CreateVertexBufferObject(VertexBufferObject* record, int32_t format, int32_t count, int32_t usage);
void Graphics_UploadVertexBuffer(VertexBufferObject* record, const void* data, int64_t size);
bool Graphics_HasVertexBufferObject(const VertexBufferObject* record);
// Deletes the buffer object and its holder; the record itself stays the caller's.
void Graphics_FreeVertexBuffer(VertexBufferObject* record);
// Draws the record's buffer object: no more vertices than it was given bytes for, nothing for a
// missing record, buffer object or format, or a count of 0 or less (then without a flush).
void Graphics_SubmitVertexBuffer(int kind, int32_t count, int32_t unused, int32_t format, PlatformTexture* texture,
                                 const VertexBufferObject* record);

StaticBufferTable* CreateStaticBuffers(const ModelVertex* data, int32_t count);
void FreeStaticBuffers(StaticBufferTable* table);
