// The one vertex batch every drawing operation fills: callers ask for room for n vertices of a
// primitive kind, texture and vertex format, write them, and the batch is drawn with one call
// only when the next request cannot be appended (other texture, kind or format, changed
// states, a pending shader change, or a full batch). A flush uploads the batch once into a
// stream buffer object (client arrays where the driver has no buffer objects) and draws it from
// there. Also the choice of program per draw.
#pragma once

#include <cstdint>

struct PlatformTexture;
struct ShaderProgram;
struct VertexFormat;

// Primitive kinds (the pr_ constants).
enum PrimitiveKind : int {
    kPrimPointList = 1, kPrimLineList = 2, kPrimLineStrip = 3, kPrimTriangleList = 4,
    kPrimTriangleStrip = 5, kPrimTriangleFan = 6,
};

// The fixed vertex layouts; their format values are their strides.
constexpr int kFormatColour = 16;
constexpr int kFormatTextured = 24;
constexpr int kFormatModel = 36;

struct ColourVertex {
    float x, y, z;
    uint32_t colour;   // 0xAABBGGRR
};
struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
struct ModelVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};

// The most one request may ask for: vertices, and bytes (vertices x stride).
constexpr int kBatchMaxVertices = 16384;
constexpr int kBatchMaxBytes = 589824;
// What the batch holds before it is drawn: room for eight whole requests, so that a room of
// tens of thousands of sprites of one texture is one draw call. Requests are appended while
// their vertices and the slots of a strip join fit in it.
constexpr int kBatchStorageBytes = 8 * kBatchMaxBytes;

// Room for n vertices; null when one request alone exceeds the batch (logged).
void* Graphics_AllocVerts(int kind, PlatformTexture* texture, int format, int n);
void Graphics_UnallocVerts(int n);
void Graphics_Flush();
void Graphics_ResetBatch();
int Graphics_GetMaxVertices();
int Graphics_GetMaxBatchBytes();
void Graphics_DrawArrays(int kind, int count, const void* data, int format);
// Draws count vertices from 0 of the arrays set up, long lists in pieces of one call.
void Graphics_DrawVertexRange(unsigned mode, int count);   // mode: a GL primitive mode
ShaderProgram* Graphics_SelectShaderForFormat(int format);
void Graphics_DisableVertexAttribs();
void Graphics_RegisterVertexFormat(VertexFormat* format);

// Binds a buffer object to GL_ARRAY_BUFFER (0: none, for client arrays) unless GL holds it there
// already. Every bind of that target goes through here, so that the record stays true.
void Graphics_BindArrayBuffer(unsigned name);
// The stream buffer and the binding record belong to a context: a new context starts without
// them, and shut-down deletes the stream buffer while its context still exists.
void Graphics_ForgetStreamBuffer();
// GL unbinds a buffer object it deletes: the record follows.
void Graphics_ArrayBufferDeleted(unsigned name);
void Graphics_DeleteStreamBuffer();
void Graphics_UnregisterVertexFormat(VertexFormat* format);

// The batch forgets a texture that is being freed.
void Graphics_ForgetTexture(PlatformTexture* texture);

// The stage the batch binds its texture on: the game shader's bw_BaseTexture stage, 0 with no
// game shader, -1 for a game shader without that sampler (then no texture is bound).
extern int g_BaseTextureStage;

// Draw calls since the frame began.
extern long g_FrameDrawCalls;

// What the batch holds (for tests and the overlay).
struct BatchView {
    int kind;
    PlatformTexture* texture;
    int format;
    int stride;
    int count;
    int stripJoin;
    const uint8_t* storage;
};
BatchView Graphics_BatchView();
