// The five matrices every shader receives, and clearing the current target (by glClear, or by
// drawing a quad where the "-intel" option asks for it).
#include "render/backend/backend_states.h"

#include "core/maths/matrix.h"
#include "render/backend/device.h"
#include "render/state/frame_profiler.h"
#include "render/backend/gl_api.h"
#include "render/state/render_state.h"
#include "render/shaders/shader_manager.h"
#include "render/shaders/shader_table.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"

#include <cstring>

namespace {

CMatrix s_matrices[kMatrixCount];
uint32_t s_matrixVersion = 1;

void Recompute(bool worldView)
{
    if (worldView) s_matrices[kMatrixWorldView].Multiply(s_matrices[kMatrixWorld], s_matrices[kMatrixView]);
    s_matrices[kMatrixWorldViewProjection].Multiply(s_matrices[kMatrixWorldView], s_matrices[kMatrixProjection]);
}

// A game shader gets the new matrices at once; built-in programs get them when selected.
void UploadToGameShader()
{
    ShaderProgram* p = Shader_CurrentId() != -1 ? Shader_GetProgram(Shader_CurrentId()) : nullptr;
    if (!p || p->uniformLocation[kU_Matrices] == -1) return;
    Shader_UseGL(p->program);
    Shader_UniformMatrices(p->uniformLocation[kU_Matrices], 4, kMatrixCount, Graphics_MatrixArray());
}

void ReapplyCull() { Graphics_SetRenderState(kRS_CullMode, uint32_t(g_BackendStates.cullMode)); }

void SetOne(int index, const CMatrix& m)
{
    Graphics_Flush();
    s_matrices[index] = m;
    s_matrixVersion++;
    if (index == kMatrixProjection) {
        Recompute(false);
        ReapplyCull();
    } else {
        Recompute(true);
    }
    UploadToGameShader();
}

bool CoversTarget()
{
    const RenderTargetEntry& t = RenderTarget_Current();
    const int32_t* v = g_Device.viewport;
    if (v[0] != 0 || v[1] != 0) return false;
    return (v[2] == t.width && v[3] == t.height) || (v[2] == t.height && v[3] == t.width);
}

// Depth and stencil are cleared only where the current target has those buffers; a frame
// buffer bound outside the target stack gets both asked for (GL passes over what is missing).
void ClearNormally(uint32_t colour, int stencil, int flags)
{
    const RenderTargetEntry& target = RenderTarget_Current();
    const bool known = g_Device.boundFramebuffer == target.framebuffer;
    // A target whose depth and stencil buffers are still to be made: they will start as a clear
    // of the whole target leaves them; a clear of a part, or of a frame buffer bound outside the
    // stack, needs them now.
    if (flags & 2) {
        if (known && RenderTarget_DepthPending() && CoversTarget()) RenderTarget_NoteWholeClear(stencil);
        else RenderTarget_NeedDepth();
    }
    GLbitfield mask = 0;
    if (flags & 1) mask |= GL_COLOR_BUFFER_BIT;
    if ((flags & 2) && (target.depth || !known)) mask |= GL_DEPTH_BUFFER_BIT;
    if ((flags & 2) && (target.stencil || !known)) mask |= GL_STENCIL_BUFFER_BIT;
    if (mask == 0) return;
    RenderStateManager::PushState();
    RenderStateManager::SetRenderState(kRS_ColourWrite, 15);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    RenderStateManager::SetRenderState(kRS_StencilWriteMask, 0xFFFFFFFFu);
    RenderStateManager::SetRenderState(kRS_ZWrite, 1);
    RenderStateManager::SetRenderState(kRS_StencilEnable, 1);
    if (mask & GL_COLOR_BUFFER_BIT)
        g_GL.ClearColor(float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                        float((colour >> 16) & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
    if (mask & GL_DEPTH_BUFFER_BIT) g_GL.ClearDepth(1.0);
    if (mask & GL_STENCIL_BUFFER_BIT) g_GL.ClearStencil(stencil);
    RenderStateManager::ApplyDirty();
    FrameProfiler_Begin(kMarkerClear, "Clear");
    if (CoversTarget()) {
        g_GL.Disable(GL_SCISSOR_TEST);
        g_GL.Clear(mask);
        g_GL.Enable(GL_SCISSOR_TEST);
    } else {
        g_GL.Clear(mask);
    }
    FrameProfiler_End();
    RenderStateManager::PopState();
}

void ClearByDrawing(uint32_t colour, float depth, int flags)
{
    CMatrix world = s_matrices[kMatrixWorld], view = s_matrices[kMatrixView], proj = s_matrices[kMatrixProjection];
    RenderStateManager::PushState();
    // The built-in programs draw the quad; the game shader is selected again afterwards, which
    // also gives it back its matrices.
    CShader* shader = Shader_Current();
    Shader_SetSelected(nullptr);
    Shader_ApplyCurrent();
    RenderStateManager::SetRenderState(kRS_ZEnable, 0);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    RenderStateManager::SetRenderState(kRS_AlphaTest, 0);
    RenderStateManager::SetRenderState(kRS_Lighting, 0);
    RenderStateManager::SetRenderState(kRS_CullMode, 0);
    RenderStateManager::SetRenderState(kRS_ColourWrite, (flags & 1) ? 15 : 0);
    RenderStateManager::SetRenderState(kRS_ZWrite, (flags & 2) ? 1 : 0);
    CMatrix identity;
    identity.BuildIdentity();
    Graphics_SetWorldViewProjection(&identity, &identity, &identity);
    if (auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(kPrimTriangleStrip, nullptr, kFormatColour, 4))) {
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (int i = 0; i < 4; i++) v[i] = ColourVertex{corners[i][0], corners[i][1], depth, colour};
        Graphics_Flush();
    }
    RenderStateManager::PopState();
    Graphics_SetWorldViewProjection(&world, &view, &proj);
    Shader_SetSelected(shader);
    Shader_ApplyCurrent();
}

}  // namespace

const float* Graphics_MatrixArray() { return s_matrices[0].m; }
uint32_t Graphics_MatrixVersion() { return s_matrixVersion; }

void Graphics_ResetBackendStates()
{
    for (CMatrix& m : s_matrices) m.BuildIdentity();
    s_matrixVersion++;   // programs linked from now on hold no matrices yet
    BackendStates& s = g_BackendStates;
    s = BackendStates{};
    s.blendSource = GL_SRC_ALPHA;
    s.blendDest = GL_ONE_MINUS_SRC_ALPHA;
    s.fogEnd = 1.0f;
    s.depthWrite = true;
    s.stencilWriteMask = 0xFFFFFFFFu;
    Graphics_ResetLights();
}

void Graphics_GetMatrix(int index, CMatrix& out)
{
    if (index >= 0 && index < kMatrixCount) out = s_matrices[index];
}

void Graphics_SetMatrix(int index, const CMatrix& m)
{
    if (!g_Device.present || index < 0 || index > 2) return;
    SetOne(index, m);
}

void Graphics_SetWorldViewProjection(const CMatrix* world, const CMatrix* view, const CMatrix* projection)
{
    if (!g_Device.present) return;
    if (world) SetOne(kMatrixWorld, *world);
    if (view) SetOne(kMatrixView, *view);
    if (projection) SetOne(kMatrixProjection, *projection);
}

void Graphics_Clear(uint32_t colour, float depth, int stencil, int flags)
{
    if (!g_Device.present || (flags & 3) == 0) return;
    Graphics_Flush();
    if (Graphics_ClearByDrawing()) ClearByDrawing(colour, depth, flags);
    else ClearNormally(colour, stencil, flags);
}
