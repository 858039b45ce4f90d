// Vertex buffers: the numbered records a game builds vertices into element by element, draws
// with vertex_submit, freezes into a buffer object of the back end, and copies to and from
// binary buffers. Sizes and growth are 64-bit; a block the memory manager refuses leaves the
// record as it was.
#pragma once

#include <cstdint>

struct VertexBufferObject;

struct VertexBuffer {
    uint8_t* data;                 // zeroed at creation; null once frozen
    int64_t capacity;              // bytes allocated for data
    int64_t writeOffset;           // bytes written
    int32_t elementCounter;        // elements of the current vertex (unchecked builder)
    int32_t elementsPerVertex;     // of the format being built
    uint32_t writtenMask;          // element bits of the current vertex (checked builder)
    int64_t vertexCount;           // complete vertices
    bool frozen;
    int32_t buildingFormat;        // between vertex_begin and vertex_end, else -1
    int32_t finishedFormat;        // of the finished contents, -1 none
    int32_t buildingStride;        // stride of the building format as it was at vertex_begin
    VertexBufferObject* staticBuffer;
};

// The first free slot (the table starts at 32 and doubles) with zeroed data of that many bytes;
// -1 when the bytes cannot be had (no slot is taken).
int32_t VertexBuffer_Create(int64_t capacity);
VertexBuffer* VertexBuffer_Get(int32_t index);
bool VertexBuffer_Delete(int32_t index);
void VertexBuffer_FreeAll();
// Graphics shutdown: every static buffer freed, the frozen flags kept.
void VertexBuffer_FreeAllStatic();
// Moves the finished vertices into a buffer object; without buffer objects nothing changes.
void VertexBuffer_Freeze(VertexBuffer* record);
// Grows the data to hold at least `needed` bytes by half plus `step`; false (nothing changed)
// when the block cannot be had.
bool VertexBuffer_Reserve(VertexBuffer* record, int64_t needed, int64_t step);
// The whole vertices of the given stride that lie inside the allocated bytes.
int64_t VertexBuffer_ReadableVertices(const VertexBuffer* record, int32_t stride);
// The stride of a finished or building format id, -1 when no such format is registered.
int32_t VertexBuffer_StrideOf(int32_t format);
int32_t VertexBuffer_TableCount();

// Draws the finished contents (the submit step of vertex_submit, checks done by the caller).
void VertexBuffer_Submit(VertexBuffer* record, int kind, int64_t textureValue);

// The built-ins: Function_BufferVertex_Init registers the checked variants; SelectVariants
// swaps the builder, submit and freeze for the unchecked ones (false) or back.
void Function_BufferVertex_Init();
void VertexBuffer_SelectVariants(bool checked);
// The checked writers, vertex_submit and vertex_freeze (part of Function_BufferVertex_Init).
void VertexBuilder_RegisterWriters();
// Installs what binary buffers read of vertex buffers.
void VertexBuffer_InstallBufferLink();
