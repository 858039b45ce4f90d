// The render-state cache and its stack, and the setters that request through it.
#include "render/recorded_support.h"

#include "render/state/render_state.h"
#include "render/backend/vertex_batch.h"

#include <cstring>

namespace {

using StateCache = RecordedBackend;

TEST_F(StateCache, ResetValuesAndOutOfRangeReads)
{
    RenderStateManager::Reset();
    EXPECT_EQ(RenderStateManager::GetRenderState(6), 5u);
    EXPECT_EQ(RenderStateManager::GetRenderState(7), 6u);
    EXPECT_EQ(RenderStateManager::GetRenderState(24), 15u);
    // Float states are stored as their bit patterns, so the expected value goes through FloatBits.
    EXPECT_EQ(RenderStateManager::GetRenderState(18), FloatBits(1.0f));
    for (int stage = 0; stage < 8; stage++) EXPECT_EQ(RenderStateManager::GetSamplerState(stage, 6), FloatBits(16.0f));
    // The reads below lie just outside the ranges: render states 0 to 35, stages 0 to 7 and
    // sampler states 0 to 9. Each gives 0.
    EXPECT_EQ(RenderStateManager::GetRenderState(36), 0u);
    EXPECT_EQ(RenderStateManager::GetRenderState(-1), 0u);
    EXPECT_EQ(RenderStateManager::GetSamplerState(8, 0), 0u);
    EXPECT_EQ(RenderStateManager::GetSamplerState(0, 10), 0u);
    RenderStateManager::SetRenderState(40, 1);      // ignored, no fault
    RenderStateManager::SetSamplerState(9, 0, 1);
    // Reset only requests its values, and nothing has sent them here. Start flushes after its own
    // Reset, which is why the next test begins with nothing dirty.
    EXPECT_TRUE(RenderStateManager::AnyDirty());
}

TEST_F(StateCache, DirtyExactlyWhileRequestedDiffersFromApplied)
{
    ASSERT_TRUE(Start());
    EXPECT_FALSE(RenderStateManager::AnyDirty());
    RenderStateManager::SetRenderState(kRS_SrcBlend, 2);
    RenderStateManager::SetRenderState(kRS_SrcBlend, 2);
    EXPECT_TRUE(RenderStateManager::AnyDirty());
    // 5 is the value Start applied. Dirty is a comparison with the applied value and not a mark
    // left by a write, so returning to 5 leaves nothing to send.
    RenderStateManager::SetRenderState(kRS_SrcBlend, 5);
    EXPECT_FALSE(RenderStateManager::AnyDirty());
    RenderStateManager::ApplyDirty();
    EXPECT_EQ(GLRecorder_Count("glBlendFunc"), 0) << "a value changed and changed back is not sent";
}

TEST_F(StateCache, ApplyDirtySendsRenderStatesInOrderThenSamplers)
{
    ASSERT_TRUE(Start());
    // The requests are made in the reverse of the expected order, sampler first and state 12 last,
    // so the log shows that sending goes by state number and not by request.
    RenderStateManager::SetSamplerState(3, kSS_MagFilter, 0);
    RenderStateManager::SetRenderState(kRS_ColourWrite, 3);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    RenderStateManager::ApplyDirty();
    std::vector<std::string> names;
    for (const GLRecordedCall& c : g_GLRecorder.calls) names.push_back(c.name);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "glDisable");       // state 12
    EXPECT_EQ(names[1], "glColorMask");     // state 24
    EXPECT_EQ(names[2], "glActiveTexture"); // stage 3's sampler
    // 33987 is GL_TEXTURE0, 33984, plus stage 3.
    EXPECT_EQ(GLRecorder_Args("glActiveTexture"), std::vector<std::string>{"33987"});
    // Mask 3 has the two lowest bits set, red and green.
    EXPECT_EQ(GLRecorder_Args("glColorMask")[0], "1 1 0 0");
}

TEST_F(StateCache, StackHoldsThirtyTwoAndRefusesBeyond)
{
    RenderStateManager::Reset();
    // Each level saves a different reference value, and a push returns the new depth.
    for (int i = 1; i <= 32; i++) {
        RenderStateManager::SetRenderState(kRS_AlphaRef, uint32_t(i));
        EXPECT_EQ(RenderStateManager::PushState(), i);
    }
    testing::internal::CaptureStdout();
    // The 33rd push is refused and 99 is saved nowhere, so the first pop below brings back 32.
    RenderStateManager::SetRenderState(kRS_AlphaRef, 99);
    EXPECT_EQ(RenderStateManager::PushState(), 32);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GPU state stack has run out of space\n");
    for (int i = 32; i >= 1; i--) {
        RenderStateManager::PopState();
        EXPECT_EQ(RenderStateManager::GetRenderState(kRS_AlphaRef), uint32_t(i));
    }
    testing::internal::CaptureStdout();
    RenderStateManager::PopState();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Attempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(RenderStateManager::Depth(), 0);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_AlphaRef), 1u) << "a pop at the bottom changes nothing";
    // This state was the same at every push, so it still has its reset value.
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_ColourWrite), 15u);
}

TEST_F(StateCache, SettersRequestTheirStates)
{
    RenderStateManager::Reset();
    // The fog end is kept to 16 bits: 70000 - 65536 = 4464. The colour gains a full alpha byte, so
    // 0x123456 becomes 0xFF123456.
    GR_D3D_SetFog(true, 0x123456, 0, 70000);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_FogEnd), FloatBits(4464.0f));
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_FogColour), 0xFF123456u);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_FogTableMode), 3u);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_FogEnable), 1u);

    // One mode sets the colour and alpha factors alike, source to 1 and destination to 4.
    GR_SetBlendMode(3);   // bm_subtract
    for (int s : {kRS_SrcBlend, kRS_SrcBlendAlpha}) EXPECT_EQ(RenderStateManager::GetRenderState(s), 1u);
    for (int s : {kRS_DestBlend, kRS_DestBlendAlpha}) EXPECT_EQ(RenderStateManager::GetRenderState(s), 4u);

    // One call reaches both address modes of all eight stages.
    GR_Texture_SetRepeat(false);
    for (int stage = 0; stage < 8; stage++) {
        EXPECT_EQ(RenderStateManager::GetSamplerState(stage, kSS_AddressU), 1u);
        EXPECT_EQ(RenderStateManager::GetSamplerState(stage, kSS_AddressV), 1u);
    }
    // Stage 8 is one past the last, so interpolation still reads as on.
    GR_Texture_SetInterpolationExt(8, false);   // ignored
    EXPECT_TRUE(GR_Texture_GetInterpolation());
    // The flags become bits from red upwards: red 1 and blue 4 make 5.
    GR_SetColourWriteEnable(true, false, true, false);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_ColourWrite), 5u);
}

}  // namespace
