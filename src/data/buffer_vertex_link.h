// What binary buffers need of the vertex buffers of the rendering layer, installed by it: a view
// of one vertex buffer's finished contents. Until it is installed no vertex buffer exists.
#pragma once

#include <cstdint>

struct VertexBufferView {
    const uint8_t* data;     // null for a frozen buffer
    int64_t vertexCount;     // whole vertices readable from data
    int32_t stride;          // of the finished format; -1 when that format is gone
    bool frozen;
    bool finished;           // contents have a finished format
};

struct BufferVertexLink {
    // False when the index names no vertex buffer.
    bool (*view)(int32_t index, VertexBufferView* out) = nullptr;
};
extern BufferVertexLink g_BufferVertexLink;
