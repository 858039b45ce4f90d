// The vertex batch on the recording GL table: when it flushes, how strips join, its limits.
#include "recorded_support.h"

#include "render/state/render_state.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "render/shaders/shader_manager.h"
#include "render/vertex/vertex_format.h"

#include <cstring>

namespace {

using Batch = RecordedBackend;

TEST_F(Batch, EqualRequestsShareOneDrawAndAnotherTextureFlushesFirst)
{
    ASSERT_TRUE(Start());
    PlatformTexture* a = AllocTexture(8, 8, 0, 6);
    PlatformTexture* b = AllocTexture(8, 8, 0, 6);
    Quad(a);
    Quad(a);
    EXPECT_EQ(g_GLRecorder.drawCalls, 0);
    Quad(b);
    ASSERT_EQ(g_GLRecorder.drawCalls, 1);
    EXPECT_EQ(GLRecorder_Args("glDrawArrays")[0], "4 0 12");
    Graphics_Flush();
    EXPECT_EQ(g_GLRecorder.drawCalls, 2);
    EXPECT_EQ(GLRecorder_Args("glDrawArrays")[1], "4 0 6");
    FreeTexture(a);
    FreeTexture(b);
}

TEST_F(Batch, LineStripsAndFansAreNeverMerged)
{
    ASSERT_TRUE(Start());
    for (int kind : {kPrimLineStrip, kPrimTriangleFan}) {
        GLRecorder_Clear();
        for (int i = 0; i < 2; i++) ASSERT_NE(Graphics_AllocVerts(kind, nullptr, kFormatColour, 3), nullptr);
        Graphics_Flush();
        EXPECT_EQ(g_GLRecorder.drawCalls, 2) << "kind " << kind;
    }
}

// A long list of separate primitives is one multi-draw of pieces that each hold whole primitives;
// strips and fans, and lists that fit one piece, stay one plain draw.
TEST_F(Batch, LongListsDrawInWholePiecesOfOneCall)
{
    ASSERT_TRUE(Start());
    struct Case {
        int kind, count;
        const char* call;
        std::string args;
    };
    const Case cases[] = {
        {kPrimTriangleList, 384, "glDrawArrays", "4 0 384"},
        {kPrimTriangleList, 1002, "glMultiDrawArrays", "4 0 1002 in 3"},
        {kPrimLineList, 386, "glMultiDrawArrays", "1 0 386 in 2"},
        {kPrimPointList, 5000, "glMultiDrawArrays", "0 0 5000 in 14"},
        {kPrimTriangleStrip, 1000, "glDrawArrays", "5 0 1000"},
    };
    for (const Case& c : cases) {
        GLRecorder_Clear();
        ASSERT_NE(Graphics_AllocVerts(c.kind, nullptr, kFormatColour, c.count), nullptr);
        Graphics_Flush();
        ASSERT_EQ(g_GLRecorder.drawCalls, 1) << c.args;
        EXPECT_EQ(g_GLRecorder.verticesDrawn, c.count);
        EXPECT_EQ(GLRecorder_Args(c.call), std::vector<std::string>{c.args});
        EXPECT_EQ(GLRecorder_Draws(), std::vector<std::string>{c.args.substr(0, c.args.find(" in "))});
    }
}

TEST_F(Batch, LimitsOfOneBatchAndOfOneRequest)
{
    ASSERT_TRUE(Start());
    // Whole requests are appended until the storage is full: 18 of 16,384 16-byte vertices.
    constexpr int kFill = kBatchStorageBytes / kFormatColour / kBatchMaxVertices;
    static_assert(kFill * kBatchMaxVertices * kFormatColour == kBatchStorageBytes);
    for (int i = 0; i < kFill; i++)
        ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatColour, kBatchMaxVertices), nullptr);
    EXPECT_EQ(g_GLRecorder.drawCalls, 0) << "a full storage stays one batch";
    ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatColour, 1), nullptr);
    ASSERT_EQ(g_GLRecorder.drawCalls, 1);
    EXPECT_EQ(GLRecorder_Draws()[0], "4 0 " + std::to_string(kFill * kBatchMaxVertices));
    // One upload of the whole batch, then the draw from the buffer object.
    EXPECT_EQ(g_GLRecorder.bytesUploaded, kBatchStorageBytes);
    Graphics_ResetBatch();

    // A whole batch in one request of the widest fixed layout fits exactly.
    ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatModel, 16384), nullptr);
    EXPECT_EQ(Graphics_BatchView().count, 16384);

    testing::internal::CaptureStdout();
    EXPECT_EQ(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatColour, 16385), nullptr);
    EXPECT_EQ(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatColour, -1), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("do not fit"), std::string::npos);

    Graphics_UnallocVerts(20000);
    EXPECT_EQ(Graphics_BatchView().count, 0) << "giving back stops at an empty batch";
}

TEST_F(Batch, WideCustomFormatFlushesOnBytes)
{
    ASSERT_TRUE(Start());
    VertexFormatElement elements[] = {{0, 3, kUsagePosition}, {12, 5, kUsageColour}, {16, 4, 99}};
    VertexFormat format{kVertexFormatIdBit | 7, 48, 3, elements, nullptr};
    VertexFormat_Add(&format);
    // 12,288 x 48 bytes is the most one request may ask for; eight of them fill the storage.
    for (int i = 0; i < kBatchStorageBytes / kBatchMaxBytes; i++)
        ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, nullptr, format.id, 12288), nullptr);
    EXPECT_EQ(g_GLRecorder.drawCalls, 0) << "8 x 12,288 x 48 bytes fill the storage exactly";
    ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, nullptr, format.id, 1), nullptr);
    EXPECT_EQ(g_GLRecorder.drawCalls, 1);
    // One request over a request's bytes is refused although it has few vertices.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Graphics_AllocVerts(kPrimTriangleList, nullptr, format.id, 12289), nullptr);
    testing::internal::GetCapturedStdout();
    Graphics_Flush();
    VertexFormat_Remove(&format);
}

// Writes n vertices numbered from first (x = number) and answers them.
void Strip(int n, int first)
{
    auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(kPrimTriangleStrip, nullptr, kFormatColour, n));
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < n; i++) v[i] = ColourVertex{float(first + i), 0, 0, 0xFF000000u | uint32_t(first + i)};
}

TEST_F(Batch, StripsJoinThroughDegenerateCopies)
{
    ASSERT_TRUE(Start());
    Strip(4, 100);   // slots 0-3
    Strip(4, 200);   // slots 6-9
    Strip(3, 300);   // slots 12-14
    Strip(2, 400);   // count 15 is odd: three join slots, slots 18-19
    Graphics_Flush();
    ASSERT_EQ(g_GLRecorder.drawCalls, 1);
    EXPECT_EQ(GLRecorder_Args("glDrawArrays")[0], "5 0 20");
    // The storage keeps what was drawn: each slot is a copy of the vertex named.
    const float expected[20] = {100, 101, 102, 103, 103, 200, 200, 201, 202, 203,
                                203, 300, 300, 301, 302, 302, 400, 400, 400, 401};
    const auto* v = reinterpret_cast<const ColourVertex*>(Graphics_BatchView().storage);
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(v[i].x, expected[i]) << "slot " << i;
        ColourVertex original{expected[i], 0, 0, 0xFF000000u | uint32_t(expected[i])};
        EXPECT_EQ(std::memcmp(&v[i], &original, sizeof original), 0) << "slot " << i;
    }
}

TEST_F(Batch, StateChangesSplitOnlyWhenTheyChangeSomething)
{
    ASSERT_TRUE(Start());
    Quad(nullptr);
    GR_SetBlendMode(0);   // the value already applied
    Quad(nullptr);
    RenderStateManager::SetRenderState(kRS_SrcBlend, 2);
    RenderStateManager::SetRenderState(kRS_SrcBlend, 5);   // and back before any flush
    Quad(nullptr);
    Graphics_Flush();
    EXPECT_EQ(g_GLRecorder.drawCalls, 1);

    GLRecorder_Clear();
    Quad(nullptr);
    GR_SetBlendMode(1);   // bm_add
    Quad(nullptr);
    Graphics_Flush();
    ASSERT_EQ(g_GLRecorder.drawCalls, 2);
    // The new factors reach GL between the two draws.
    std::vector<std::string> order;
    for (const GLRecordedCall& c : g_GLRecorder.calls)
        if (!std::strcmp(c.name, "glDrawArrays") || !std::strcmp(c.name, "glBlendFunc")) order.push_back(c.name);
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order.front(), "glDrawArrays");
    EXPECT_EQ(order.back(), "glDrawArrays");
    EXPECT_EQ(GLRecorder_Args("glBlendFunc").back(), "770 1");   // GL_SRC_ALPHA, GL_ONE
}

TEST_F(Batch, ProgramChoiceFollowsTheVertexInputs)
{
    ASSERT_TRUE(Start());
    // Position and texture coordinate without colour: no built-in program fits, nothing drawn.
    VertexFormatElement noColour[] = {{0, 3, kUsagePosition}, {12, 2, kUsageTexCoord}};
    VertexFormat f1{kVertexFormatIdBit | 1, 20, 2, noColour, nullptr};
    VertexFormat_Add(&f1);
    ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, nullptr, f1.id, 3), nullptr);
    Graphics_Flush();
    EXPECT_EQ(GLRecorder_Count("glDrawArrays"), 0);

    // All four inputs: textured-with-normals without lighting, a lit program with it.
    VertexFormatElement all[] = {{0, 3, kUsagePosition}, {12, 5, kUsageColour}, {16, 2, kUsageTexCoord},
                                 {24, 3, kUsageNormal}};
    VertexFormat f2{kVertexFormatIdBit | 2, 36, 4, all, nullptr};
    VertexFormat_Add(&f2);
    ShaderProgram* unlit = Graphics_SelectShaderForFormat(f2.id);
    Graphics_DisableVertexAttribs();
    EXPECT_EQ(unlit, Shader_GetProgram(Graphics_DefaultShaderId(kSetTexturedNormals, 0)));
    RenderStateManager::SetRenderState(kRS_Lighting, 1);
    Graphics_Flush();
    EXPECT_EQ(Graphics_SelectShaderForFormat(f2.id), Shader_GetProgram(Graphics_DefaultShaderId(kSetLit, 0)));
    Graphics_DisableVertexAttribs();
    VertexFormat_Remove(&f1);
    VertexFormat_Remove(&f2);
}

}  // namespace
