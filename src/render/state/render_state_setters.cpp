// The setters behind the drawing and texture-state built-ins: each requests its states in the
// render-state cache, and the restore that re-sends the whole state after start-up or a reset.
#include "render/state/render_state.h"

#include "render/backend/device.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"

namespace {

// Sends the same pair of factors to the colour and the alpha states, so a blend chosen through
// either public setter holds for both.
void RequestBlend(int source, int dest)
{
    RenderStateManager::SetRenderState(kRS_SrcBlend, uint32_t(source));
    RenderStateManager::SetRenderState(kRS_SrcBlendAlpha, uint32_t(source));
    RenderStateManager::SetRenderState(kRS_DestBlend, uint32_t(dest));
    RenderStateManager::SetRenderState(kRS_DestBlendAlpha, uint32_t(dest));
}

// Keeps the module flag and the two sampler states in step; the flag is what
// GR_Texture_GetInterpolation reads back. The stage indexes the array unchecked, so callers must
// pass 0 to 7.
void RequestInterpolation(int stage, bool on)
{
    g_RenderModule.interpolation[stage] = on;
    RenderStateManager::SetSamplerState(stage, kSS_MagFilter, on ? 1 : 0);
    RenderStateManager::SetSamplerState(stage, kSS_MinFilter, on ? 1 : 0);
}

// The address states run opposite to the flag: repeat on requests 0, repeat off requests 1. The
// stage must already be in range here too.
void RequestRepeat(int stage, bool on)
{
    g_RenderModule.repeat[stage] = on;
    RenderStateManager::SetSamplerState(stage, kSS_AddressU, on ? 0 : 1);
    RenderStateManager::SetSamplerState(stage, kSS_AddressV, on ? 0 : 1);
}

}  // namespace

void GR_SetBlendMode(int mode)
{
    switch (mode) {
    case 1: RequestBlend(5, 2); break;   // bm_add
    case 2: RequestBlend(5, 4); break;   // bm_max
    case 3: RequestBlend(1, 4); break;   // bm_subtract
    // Any mode other than 1, 2 or 3, negative ones included, falls back to the normal blend.
    default: RequestBlend(5, 6); break;  // bm_normal
    }
}

void GR_SetBlendModeExt(int source, int dest) { RequestBlend(source, dest); }

void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha)
{
    // One bit for each channel: red and alpha alone give 1 | 8 = 9.
    RenderStateManager::SetRenderState(kRS_ColourWrite, (red ? 1 : 0) | (green ? 2 : 0) | (blue ? 4 : 0) | (alpha ? 8 : 0));
}

void GR_SetAlphaTest(bool on)
{
    // Without a device the request is dropped, not kept for later, so GR_GetAlphaTest still
    // answers the earlier value.
    if (!g_Device.present) return;
    RenderStateManager::SetRenderState(kRS_AlphaTest, on ? 1 : 0);
}

bool GR_GetAlphaTest() { return RenderStateManager::GetRenderState(kRS_AlphaTest) != 0; }
void GR_SetAlphaTestRef(int value) { RenderStateManager::SetRenderState(kRS_AlphaRef, uint32_t(value)); }
int GR_GetAlphaTestRef() { return int(RenderStateManager::GetRenderState(kRS_AlphaRef)); }
void GR_D3D_SetCulling(bool on) { RenderStateManager::SetRenderState(kRS_CullMode, on ? 2 : 0); }
void GR_D3D_SetShading(bool smooth) { RenderStateManager::SetRenderState(kRS_ShadeMode, smooth ? 2 : 1); }
void GR_D3D_SetLighting(bool on) { RenderStateManager::SetRenderState(kRS_Lighting, on ? 1 : 0); }
void GR_D3D_SetZWriteEnable(bool on) { RenderStateManager::SetRenderState(kRS_ZWrite, on ? 1 : 0); }
// Only the flag is stored; no render state is requested.
void GR_D3D_SetPerspective(bool on) { g_RenderModule.perspective = on; }

// The wish is remembered even outside 3D mode, but depth testing is requested only while both
// flags hold. A later change of g_GR_3DMode has no effect on kRS_ZEnable until this or
// GR_D3D_RestoreStates runs again.
void GR_D3D_SetHidden(bool on)
{
    g_RenderModule.hidden = on;
    RenderStateManager::SetRenderState(kRS_ZEnable, (on && g_GR_3DMode) ? 1 : 0);
}

// Stores the settings first, so that GR_D3D_RestoreStates can replay them, then requests the
// states that suit the device's kind of fog.
void GR_D3D_SetFog(bool enable, int colour, int start, int end)
{
    RenderModuleState& m = g_RenderModule;
    m.fogEnable = enable;
    // The top byte is forced to FF, so passing the stored colour back in, as the restore does,
    // gives the same value.
    m.fogColour = 0xFF000000u | (uint32_t(colour) & 0xFFFFFFu);
    // The distances pass through 16 bits: 70000 is stored as 4464.
    m.fogStart = float(int16_t(start));
    m.fogEnd = float(int16_t(end));
    int kind = Graphics_GetFogKind();
    if (!enable) {
        RenderStateManager::SetRenderState(kRS_FogEnable, 0);
        return;
    }
    RenderStateManager::SetRenderState(kRS_FogEnable, 1);
    if (kind == 1) {
        RenderStateManager::SetRenderState(kRS_FogTableMode, 3);
    } else if (kind == 2) {
        RenderStateManager::SetRenderState(kRS_FogVertexMode, 3);
        RenderStateManager::SetRenderState(kRS_RangeFog, 1);
    } else {
        // With no usable kind of fog, the call repeats itself with enable false. That takes back
        // the kRS_FogEnable request above and stores fogEnable as false; it goes only one level
        // deep because the disabled path returns early.
        GR_D3D_SetFog(false, colour, start, end);
        return;
    }
    RenderStateManager::SetRenderState(kRS_FogColour, m.fogColour);
    RenderStateManager::SetRenderState(kRS_FogStart, FloatBits(m.fogStart));
    RenderStateManager::SetRenderState(kRS_FogEnd, FloatBits(m.fogEnd));
}

void GR_Texture_SetInterpolation(bool on)
{
    for (int s = 0; s < kSamplerStages; s++) RequestInterpolation(s, on);
}

void GR_Texture_SetInterpolationExt(int stage, bool on)
{
    // Keeps the stage inside the eight-entry flag arrays; other numbers are ignored.
    if (stage < 0 || stage >= kSamplerStages) return;
    RequestInterpolation(stage, on);
}

void GR_Texture_SetRepeat(bool on)
{
    for (int s = 0; s < kSamplerStages; s++) RequestRepeat(s, on);
}

void GR_Texture_SetRepeatExt(int stage, bool on)
{
    if (stage < 0 || stage >= kSamplerStages) return;
    RequestRepeat(stage, on);
}

bool GR_Texture_SetBlending(bool on)
{
    Graphics_Flush();
    return on;
}

// Stage 0 answers for all stages, so a change made to another stage through the Ext setter does
// not show here.
bool GR_Texture_GetRepeat() { return g_RenderModule.repeat[0]; }
bool GR_Texture_GetInterpolation() { return g_RenderModule.interpolation[0]; }

// Rebuilds the requests from g_RenderModule and the device defaults. Every stage takes the
// device's default interpolation and stage 0's repeat flag, so values set for single stages are
// replaced.
void GR_D3D_RestoreStates()
{
    if (!g_Device.present) return;
    g_BaseTextureStage = 0;
    RenderStateManager::SetRenderState(kRS_BlendEnable, 1);
    RenderStateManager::SetRenderState(kRS_ZEnable, (g_GR_3DMode && g_RenderModule.hidden) ? 1 : 0);
    const RenderModuleState& m = g_RenderModule;
    GR_D3D_SetFog(m.fogEnable, int(m.fogColour), int(m.fogStart), int(m.fogEnd));
    SetTexture(0, nullptr);
    GR_Texture_SetInterpolation(g_Device.defaultInterpolation);
    Graphics_Flush();
    GR_Texture_SetRepeat(g_RenderModule.repeat[0]);
    // Must stay last: the calls above only place requests in the cache, and this applies them.
    RenderStateManager::ForceApply();
}
