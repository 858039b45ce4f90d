// The graphics recorder: a model drawn once through the 3D primitives is recorded into three
// plain lists of 36-byte vertices (triangles, lines, points; strips and fans unrolled), which
// later draws replay from GPU buffers. Also the replay itself.
#pragma once

#include <cstdint>

struct ModelVertex;
struct PlatformTexture;
struct StaticBufferTable;

struct ModelVertexList {
    ModelVertex* data;
    int32_t count;
    int32_t capacity;   // in vertices
};

struct RecordedBatch {
    uint32_t colour;                    // draw colour of the plain vertices; bit 0 set: never recoloured
    PlatformTexture* texture;
    ModelVertexList triangles;
    StaticBufferTable* staticBuffers;   // made from the triangles at the first draw
    ModelVertexList lines;
    ModelVertexList points;
};

// Makes room for extra more vertices and adds extra to the count (0: nothing; -1: trims the
// array to its count) -> the array to use from now on. A count that would pass the 32-bit range
// changes nothing and answers null.
ModelVertex* GraphicsRecorder_Grow(ModelVertexList* list, int32_t extra);
// Appends a primitive of n vertices to the list its kind goes to.
void GraphicsRecorder_Record(RecordedBatch* batch, int kind, int32_t n, const ModelVertex* vertices);
void GraphicsRecorder_SetColour(RecordedBatch* batch, uint32_t colour);
void GraphicsRecorder_FreeBuffers(RecordedBatch* batch);
void GraphicsRecorder_Free(RecordedBatch* batch);

// Draws the batch moved by (x, y, z) in its own space, before the world transform.
void Graphics_DrawStaticBuffer(RecordedBatch* batch, float x, float y, float z);
