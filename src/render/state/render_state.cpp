// The render-state cache and its stack of saved states.
#include "render/state/render_state.h"

#include "core/system/console.h"
#include "render/backend/backend_states.h"

#include <cstring>

namespace {

// Keeps requested device states apart from the applied ones, so that only differences reach the
// device. Setters change the requested snapshot and keep a dirty flag per state plus a running
// count. ApplyDirty sends the flagged values and copies them into the applied arrays. PushState
// and PopState save and restore requested values only, so a pop reaches the device with the next
// ApplyDirty.
struct Snapshot {
    uint32_t render[kRenderStateCount];
    uint32_t sampler[kSamplerStateCount];
};

// The two counts must equal the number of set flags in their arrays, because ApplyDirty and
// AnyDirty trust the counts and skip the arrays at 0. Sampler arrays are flat, indexed by stage *
// kSamplerStatesPerStage + state.
struct Cache {
    bool renderDirty[kRenderStateCount];
    bool samplerDirty[kSamplerStateCount];
    int renderDirtyCount;
    int samplerDirtyCount;
    uint32_t appliedRender[kRenderStateCount];
    uint32_t appliedSampler[kSamplerStateCount];
    Snapshot requested;
    Snapshot stack[kStateStackDepth];
    int depth;
};
Cache s_cache;

constexpr uint32_t kOne = 0x3F800000u;       // 1.0f
constexpr uint32_t kSixteen = 0x41800000u;   // 16.0f

// Start values by state index; floats are stored as their bit patterns, as at index 18.
constexpr uint32_t kRenderResets[kRenderStateCount] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, 0, kOne, 0,
    0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6};
constexpr uint32_t kSamplerResets[kSamplerStatesPerStage] = {1, 1, 0, 0, 1, 0, kSixteen, 0, 16, 2};

// Requests one value: dirty exactly while it differs from the applied one.
void Request(uint32_t& requested, uint32_t applied, bool& dirty, int& dirtyCount, uint32_t value)
{
    if (value == requested) return;
    bool nowDirty = value != applied;
    // The count moves only when the flag flips. With 5 applied, requesting 6 adds one, 7 after it
    // changes nothing, and going back to 5 takes one off again, so the device never hears of the
    // detour.
    if (nowDirty != dirty) dirtyCount += nowDirty ? 1 : -1;
    dirty = nowDirty;
    requested = value;
}

}  // namespace

RenderModuleState g_RenderModule;
bool g_GR_3DMode;

uint32_t FloatBits(float f)
{
    // Copying the bytes avoids the undefined behaviour of reading a float through an integer
    // pointer; 1.0f gives 0x3F800000.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float BitsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void RenderStateManager::Reset()
{
    Cache& c = s_cache;
    // Starts at 1, so the requested value of state 0 survives a reset.
    for (int i = 1; i < kRenderStateCount; i++) c.requested.render[i] = kRenderResets[i];
    // The modulo repeats the one-stage table for each sampler stage.
    for (int k = 0; k < kSamplerStateCount; k++) c.requested.sampler[k] = kSamplerResets[k % kSamplerStatesPerStage];
    // Flagged whatever the applied arrays hold, so the next ApplyDirty sends defaults that match
    // the cached values too.
    for (bool& d : c.renderDirty) d = true;
    for (bool& d : c.samplerDirty) d = true;
    c.renderDirtyCount = kRenderStateCount;
    c.samplerDirtyCount = kSamplerStateCount;
    // Saved snapshots are dropped; a PopState for an earlier push will only report.
    c.depth = 0;
    RenderModuleState& m = g_RenderModule;
    for (int s = 0; s < kSamplerStages; s++) {
        m.interpolation[s] = true;
        m.repeat[s] = false;
    }
    m.perspective = true;
    m.hidden = true;
    m.fogEnable = false;
    m.fogColour = 0;
    m.fogStart = 0.0f;
    m.fogEnd = 1.0f;
}

void RenderStateManager::SetRenderState(int index, uint32_t value)
{
    if (index < 0 || index >= kRenderStateCount) return;
    Cache& c = s_cache;
    Request(c.requested.render[index], c.appliedRender[index], c.renderDirty[index], c.renderDirtyCount, value);
}

void RenderStateManager::SetSamplerState(int stage, int state, uint32_t value)
{
    if (stage < 0 || stage >= kSamplerStages || state < 0 || state >= kSamplerStatesPerStage) return;
    Cache& c = s_cache;
    int k = stage * kSamplerStatesPerStage + state;
    Request(c.requested.sampler[k], c.appliedSampler[k], c.samplerDirty[k], c.samplerDirtyCount, value);
}

uint32_t RenderStateManager::GetRenderState(int index)
{
    return index >= 0 && index < kRenderStateCount ? s_cache.requested.render[index] : 0;
}

uint32_t RenderStateManager::GetSamplerState(int stage, int state)
{
    if (stage < 0 || stage >= kSamplerStages || state < 0 || state >= kSamplerStatesPerStage) return 0;
    return s_cache.requested.sampler[stage * kSamplerStatesPerStage + state];
}

int RenderStateManager::PushState()
{
    Cache& c = s_cache;
    // A refused push returns the depth unchanged, so the caller can tell by comparing with Depth()
    // beforehand. Popping for it anyway would take an outer snapshot.
    if (c.depth >= kStateStackDepth) {
        DebugConsole->Output("GPU state stack has run out of space\n");
        return c.depth;
    }
    c.stack[c.depth] = c.requested;
    return ++c.depth;
}

// An empty stack has nothing to give back: re-requesting a never-saved snapshot would switch
// every colour channel off, so a pop at the bottom only reports.
void RenderStateManager::PopState()
{
    Cache& c = s_cache;
    if (c.depth == 0) {
        DebugConsole->Output("Attempting to drop below bottom of GPU state stack\n");
        return;
    }
    const Snapshot& s = c.stack[--c.depth];
    // Going through the setters keeps flags and counts right: values that already match the
    // applied ones end up clean and cost no device call. The fields of g_RenderModule are not part
    // of the snapshot and stay as they are.
    for (int i = 0; i < kRenderStateCount; i++) SetRenderState(i, s.render[i]);
    for (int k = 0; k < kSamplerStateCount; k++)
        SetSamplerState(k / kSamplerStatesPerStage, k % kSamplerStatesPerStage, s.sampler[k]);
}

void RenderStateManager::ApplyDirty()
{
    Cache& c = s_cache;
    if (c.renderDirtyCount > 0) {
        for (int i = 0; i < kRenderStateCount; i++) {
            if (!c.renderDirty[i]) continue;
            Graphics_SetRenderState(i, c.requested.render[i]);
            // Recording what was sent is what lets Request recognise a later return to this value.
            c.appliedRender[i] = c.requested.render[i];
            c.renderDirty[i] = false;
        }
        c.renderDirtyCount = 0;
    }
    if (c.samplerDirtyCount > 0) {
        for (int k = 0; k < kSamplerStateCount; k++) {
            if (!c.samplerDirty[k]) continue;
            Graphics_SetSamplerState(k / kSamplerStatesPerStage, k % kSamplerStatesPerStage, c.requested.sampler[k]);
            c.appliedSampler[k] = c.requested.sampler[k];
            c.samplerDirty[k] = false;
        }
        c.samplerDirtyCount = 0;
    }
}

void RenderStateManager::MarkAllDirty()
{
    Cache& c = s_cache;
    for (bool& d : c.renderDirty) d = true;
    c.renderDirtyCount = kRenderStateCount;
    for (int k = 0; k < kSamplerStatesPerStage; k++) {
        if (!c.samplerDirty[k]) c.samplerDirtyCount++;
        c.samplerDirty[k] = true;
    }
}

void RenderStateManager::ForceApply()
{
    // Marking comes first because ApplyDirty alone skips states whose cached applied value already
    // matches, and after a display reset the device may no longer hold them.
    MarkAllDirty();
    ApplyDirty();
}

bool RenderStateManager::AnyDirty() { return s_cache.renderDirtyCount > 0 || s_cache.samplerDirtyCount > 0; }

int RenderStateManager::Depth() { return s_cache.depth; }

int RenderStateManager::WriteStates(uint32_t out[35])
{
    // Copies states 1 to 35 and leaves out index 0, so out[0] is state 1. These are the requested
    // values, including ones not yet applied.
    std::memcpy(out, &s_cache.requested.render[1], 35 * sizeof(uint32_t));
    return 35;
}
