// Replaying a recorded batch: its triangles from GPU buffers made at the first draw (or from
// client memory without buffer objects), its lines and points through the vertex batch.
#include "render/threed/graphics_recorder.h"

#include "core/maths/matrix.h"
#include "render/backend/backend_states.h"
#include "render/backend/gl_api.h"
#include "render/state/graphics_frame.h"
#include "render/state/render_state.h"
#include "render/shaders/shader_manager.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "render/backend/vertex_buffer_object.h"

#include <cstdint>
#include <cstring>

namespace {

// base is an address in client memory, or 0 for offsets into the bound buffer object: the
// offsets are added as numbers, never to a null pointer.
void PointModelAttribs(const ShaderProgram* p, uintptr_t base)
{
    auto point = [base](int location, int n, GLenum type, bool norm, uintptr_t offset) {
        if (location >= 0)
            g_GL.VertexAttribPointer(GLuint(location), n, type, norm ? GL_TRUE : GL_FALSE, 36,
                                     reinterpret_cast<const void*>(base + offset));
    };
    point(p->attribLocation[kA_Position], 3, GL_FLOAT, false, 0);
    point(p->attribLocation[kA_Normal], 3, GL_FLOAT, false, 12);
    point(p->attribLocation[kA_Colour], 4, GL_UNSIGNED_BYTE, true, 24);
    point(p->attribLocation[kA_TexCoord], 2, GL_FLOAT, false, 28);
}

// False when no program draws the 36-byte layout.
bool DrawTriangles(RecordedBatch* b)
{
    ModelVertexList& t = b->triangles;
    const bool objects = Graphics_CanUseVertexBufferObjects();
    if (objects && !b->staticBuffers) {
        GraphicsRecorder_Grow(&t, -1);
        b->staticBuffers = CreateStaticBuffers(t.data, t.count);
    }
    const ShaderProgram* p = Graphics_SelectShaderForFormat(kFormatModel);
    if (!p) return false;
    SetTexture(g_BaseTextureStage, b->texture);
    if (objects) {
        for (int32_t k = 0; k < b->staticBuffers->count; k++) {
            Graphics_BindArrayBuffer(b->staticBuffers->entries[k].name);
            PointModelAttribs(p, 0);
            Graphics_DrawVertexRange(GL_TRIANGLES, b->staticBuffers->entries[k].count);
        }
        Graphics_DisableVertexAttribs();
        Graphics_BindArrayBuffer(0);
        return true;
    }
    Graphics_BindArrayBuffer(0);   // client arrays
    for (int32_t done = 0; done < t.count; done += kStaticBufferVertices) {
        const int32_t n = t.count - done < kStaticBufferVertices ? t.count - done : kStaticBufferVertices;
        PointModelAttribs(p, reinterpret_cast<uintptr_t>(t.data + done));
        Graphics_DrawVertexRange(GL_TRIANGLES, n);
    }
    Graphics_DisableVertexAttribs();
    return true;
}

// The list through the batch in pieces of at most 16,384 vertices, whole primitives each.
void Pieces(const ModelVertexList& list, int kind, int per, PlatformTexture* texture)
{
    for (int32_t done = 0; done < list.count;) {
        int32_t n = list.count - done < kBatchMaxVertices ? list.count - done : kBatchMaxVertices;
        n -= n % per;
        if (n <= 0) return;
        void* room = Graphics_AllocVerts(kind, texture, kFormatModel, n);
        if (!room) return;
        std::memcpy(room, list.data + done, size_t(n) * sizeof(ModelVertex));
        done += n;
    }
}

}  // namespace

void Graphics_DrawStaticBuffer(RecordedBatch* b, float x, float y, float z)
{
    if (!b) return;
    CMatrix saved, moved, translate;
    Graphics_GetMatrix(kMatrixWorld, saved);
    translate.BuildIdentity();
    translate.m[12] = x;
    translate.m[13] = y;
    translate.m[14] = z;
    moved.Multiply(translate, saved);
    Graphics_SetMatrix(kMatrixWorld, moved);
    GR_Transform_SetDirty();
    const bool repeat = GR_Texture_GetRepeat();
    GR_Texture_SetRepeat(true);
    Graphics_Flush();
    bool drawn = true;
    if (b->triangles.count > 0) drawn = DrawTriangles(b);
    if (drawn) {
        if (b->lines.count > 0) Pieces(b->lines, kPrimLineList, 2, b->texture);
        if (b->points.count > 0) Pieces(b->points, kPrimPointList, 1, b->texture);
        Graphics_Flush();
    }
    GR_Texture_SetRepeat(repeat);
    Graphics_SetMatrix(kMatrixWorld, saved);
    GR_Transform_SetDirty();
}
