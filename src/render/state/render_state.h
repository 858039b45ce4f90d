// The render-state cache: every pipeline setting the game can change is requested here, marked
// dirty while it differs from what the back end last received, and sent in one sweep at the
// next flush of the vertex batch. Beside it: the stack of saved states behind gpu_push_state
// and gpu_pop_state, and the setters behind the drawing and texture-state built-ins.
#pragma once

#include <cstdint>

constexpr int kRenderStateCount = 36;
constexpr int kSamplerStages = 8;
constexpr int kSamplerStatesPerStage = 10;
constexpr int kSamplerStateCount = kSamplerStages * kSamplerStatesPerStage;
constexpr int kStateStackDepth = 32;

// Render state numbers.
enum RenderStateId : int {
    kRS_ZEnable = 1, kRS_ShadeMode = 3, kRS_ZWrite = 4, kRS_AlphaTest = 5, kRS_SrcBlend = 6,
    kRS_DestBlend = 7, kRS_CullMode = 8, kRS_ZFunc = 9, kRS_AlphaRef = 10, kRS_AlphaFunc = 11,
    kRS_BlendEnable = 12, kRS_FogEnable = 13, kRS_FogColour = 15, kRS_FogTableMode = 16,
    kRS_FogStart = 17, kRS_FogEnd = 18, kRS_RangeFog = 20, kRS_Lighting = 21, kRS_FogVertexMode = 23,
    kRS_ColourWrite = 24, kRS_StencilEnable = 25, kRS_StencilFail = 26, kRS_StencilZFail = 27,
    kRS_StencilPass = 28, kRS_StencilFunc = 29, kRS_StencilRef = 30, kRS_StencilReadMask = 31,
    kRS_StencilWriteMask = 32, kRS_SepAlpha = 33, kRS_SrcBlendAlpha = 34, kRS_DestBlendAlpha = 35,
};

// Sampler state numbers (per stage).
enum SamplerStateId : int {
    kSS_MagFilter = 0, kSS_MinFilter = 1, kSS_AddressU = 2, kSS_AddressV = 3, kSS_MipFilter = 4,
    kSS_MinLod = 5, kSS_MaxLod = 6, kSS_LodBias = 7, kSS_MaxAniso = 8, kSS_MipEnable = 9,
};

class RenderStateManager {
public:
    static void Reset();
    static void SetRenderState(int index, uint32_t value);
    static void SetSamplerState(int stage, int state, uint32_t value);
    static uint32_t GetRenderState(int index);
    static uint32_t GetSamplerState(int stage, int state);
    static int PushState();   // the new depth; the depth unchanged when full
    static void PopState();
    static void ApplyDirty();
    static void ForceApply();
    // Marks every render state and stage 0's sampler states dirty without applying them.
    static void MarkAllDirty();
    static bool AnyDirty();
    static int Depth();
    // The requested values of render states 1..35 as 35 raw words; answers 35.
    static int WriteStates(uint32_t out[35]);
};

uint32_t FloatBits(float f);
float BitsFloat(uint32_t bits);

// Module state beside the cache (what Reset gives it in brackets).
struct RenderModuleState {
    bool interpolation[kSamplerStages];   // (true)
    bool repeat[kSamplerStages];          // (false)
    bool perspective;                     // (true)
    bool hidden;                          // (true)
    bool fogEnable;                       // (false)
    uint32_t fogColour;                   // (0)
    float fogStart, fogEnd;               // (0, 1)
};
extern RenderModuleState g_RenderModule;

// The 3D-mode flag; the 3D state sets it (false at start).
extern bool g_GR_3DMode;

// Setters of the drawing and texture-state built-ins.
void GR_SetBlendMode(int mode);
void GR_SetBlendModeExt(int source, int dest);
void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void GR_SetAlphaTest(bool on);
bool GR_GetAlphaTest();
void GR_SetAlphaTestRef(int value);
int GR_GetAlphaTestRef();
void GR_D3D_SetCulling(bool on);
void GR_D3D_SetShading(bool smooth);
void GR_D3D_SetLighting(bool on);
void GR_D3D_SetZWriteEnable(bool on);
void GR_D3D_SetPerspective(bool on);
void GR_D3D_SetHidden(bool on);
void GR_D3D_SetFog(bool enable, int colour, int start, int end);
void GR_Texture_SetInterpolation(bool on);
void GR_Texture_SetInterpolationExt(int stage, bool on);
void GR_Texture_SetRepeat(bool on);
void GR_Texture_SetRepeatExt(int stage, bool on);
bool GR_Texture_SetBlending(bool on);
bool GR_Texture_GetRepeat();
bool GR_Texture_GetInterpolation();
void GR_D3D_RestoreStates();
