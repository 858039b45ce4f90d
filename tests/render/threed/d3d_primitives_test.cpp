// The 3D primitive list and shapes on the recording GL table: what each shape submits (caught
// through the model recorder's hook), how long primitives are cut, the colour markers, the
// texture-entry mapping, and the repeat setting every shape leaves as it found it.
#include "render/recorded_support.h"

#include <cmath>
#include <vector>

#include "render/threed/d3d_primitives.h"
#include "render/draw/primitives.h"
#include "render/state/render_state.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"

namespace {

struct Submission {
    int kind;
    std::vector<ModelVertex> vertices;
};

// Shared by Catch and the tests. SetUp empties it, and a test clears it again before it looks at a
// further shape.
std::vector<Submission> s_got;

// Copies the vertices out of the caller's buffer, so a submission can be checked after the shape's
// call has returned.
void Catch(void*, int kind, int count, const ModelVertex* v) { s_got.push_back({kind, {v, v + count}}); }

class D3DShapes : public RecordedBackend {
protected:
    void SetUp() override
    {
        RecordedBackend::SetUp();
        ASSERT_TRUE(Start());
        s_got.clear();
        GR_D3D_SetRecorder(Catch, nullptr);
    }
    void TearDown() override
    {
        // The hook and the draw colour are global and would outlast the fixture.
        GR_D3D_SetRecorder(nullptr, nullptr);
        GR_SetDrawColour(0);
        GR_SetDrawAlpha(1);
        RecordedBackend::TearDown();
    }
    std::vector<int> Counts() const
    {
        std::vector<int> c;
        for (const Submission& s : s_got) c.push_back(int(s.vertices.size()));
        return c;
    }
};

TEST_F(D3DShapes, ShapesSubmitTheirPieces)
{
    // Kinds and counts list the submissions in order. A block is 6 faces of 6 vertices. A cylinder
    // of n steps has fans of n + 2 around a strip of 2(n + 1), so 3 steps give 5, 8, 5 and 128
    // give 130, 258, 130. An ellipsoid of n steps has strips of 2(n + 1), and 5 steps make three
    // bands where 4 make two.
    const struct {
        const char* what;
        void (*draw)();
        std::vector<int> kinds, counts;
    } cases[] = {
        {"block", [] { GR_D3D_DrawBlock(0, 0, 0, 1, 1, 1, -1, 1, 1); }, {4}, {36}},
        {"cylinder steps 2 as 3", [] { GR_D3D_DrawCylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, true, 2); }, {6, 5, 6}, {5, 8, 5}},
        {"cylinder steps 500 as 128", [] { GR_D3D_DrawCylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, true, 500); }, {6, 5, 6}, {130, 258, 130}},
        {"open cylinder", [] { GR_D3D_DrawCylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, false, 8); }, {5}, {18}},
        {"closed cone", [] { GR_D3D_DrawCone(0, 0, 0, 1, 1, 1, -1, 1, 1, true, 4); }, {5, 6}, {10, 6}},
        {"ellipsoid steps 4", [] { GR_D3D_DrawEllipsoid(0, 0, 0, 1, 1, 1, -1, 1, 1, 4); }, {5, 5}, {10, 10}},
        {"ellipsoid steps 5", [] { GR_D3D_DrawEllipsoid(0, 0, 0, 1, 1, 1, -1, 1, 1, 5); }, {5, 5, 5}, {12, 12, 12}},
        {"wall", [] { GR_D3D_DrawWall(1, 2, 0, 5, 7, 3, -1, 1, 1); }, {6}, {4}},
        {"zero-length wall", [] { GR_D3D_DrawWall(1, 2, 0, 1, 2, 3, -1, 1, 1); }, {}, {}},
        {"floor", [] { GR_D3D_DrawFloor(0, 0, 0, 4, 4, 3, -1, 1, 1); }, {6}, {4}},
        {"zero-length floor", [] { GR_D3D_DrawFloor(2, 0, 3, 2, 4, 3, -1, 1, 1); }, {}, {}},
    };
    // Both settings are tried, since a shape that simply left repeat off would go unnoticed with
    // false alone.
    for (bool repeat : {false, true}) {
        for (const auto& c : cases) {
            GR_Texture_SetRepeat(repeat);
            s_got.clear();
            c.draw();
            std::vector<int> kinds;
            for (const Submission& s : s_got) kinds.push_back(s.kind);
            EXPECT_EQ(kinds, c.kinds) << c.what;
            EXPECT_EQ(Counts(), c.counts) << c.what;
            EXPECT_EQ(GR_Texture_GetRepeat(), repeat) << c.what << " leaves repeat as found";
        }
    }
}

TEST_F(D3DShapes, GeometryOfWallBlockAndEllipsoid)
{
    GR_D3D_DrawWall(1, 2, 0, 5, 7, 3, -1, 2, 3);
    ASSERT_EQ(s_got.size(), 1u);
    // The wall runs along (4, 5), so its normal is (5, -4) divided by the square root of 41, which
    // is (0.7809, -0.6247). This is the far upper corner, where u and v reach the repeat counts 2
    // and 3.
    const ModelVertex& w = s_got[0].vertices[2];
    EXPECT_NEAR(w.nx, 0.7809, 1e-4);
    EXPECT_NEAR(w.ny, -0.6247, 1e-4);
    EXPECT_EQ(w.nz, 0);
    EXPECT_EQ((std::vector<float>{w.x, w.y, w.z, w.u, w.v}), (std::vector<float>{5, 7, 3, 2, 3}));

    s_got.clear();
    GR_D3D_DrawBlock(0, 0, 0, 10, 20, 30, -1, 2, 1);
    ASSERT_EQ(s_got.size(), 1u);
    // Six vertices go to a face and the top is the second one, so its third corner is 6 + 2 = 8.
    const ModelVertex& b = s_got[0].vertices[8];   // top face, third corner
    EXPECT_EQ((std::vector<float>{b.x, b.y, b.z, b.nz, b.u, b.v}), (std::vector<float>{10, 20, 30, 1, 2, 1}));

    s_got.clear();
    GR_D3D_DrawEllipsoid(-1, -1, -1, 1, 1, 1, -1, 1, 1, 4);
    ASSERT_EQ(s_got.size(), 2u);
    EXPECT_NEAR(s_got[0].vertices[0].z, 1, 1e-6);   // band 0 starts at the pole z2
    // A band's strip alternates between its upper and lower ring, so vertex 1 of the last band
    // lies on the other pole, z1.
    EXPECT_NEAR(s_got[1].vertices[1].z, -1, 1e-6);
}

TEST_F(D3DShapes, LongPrimitivesAreCutIntoWholeParts)
{
    GR_D3D_PrimitiveBegin(kPrimTriangleList, -1);
    for (int i = 0; i < 1000; i++) GR_D3D_Vertex(float(i), 0, 0);
    GR_D3D_PrimitiveEnd();
    EXPECT_EQ(Counts(), (std::vector<int>{999}));   // the 1-vertex rest draws nothing

    s_got.clear();
    GR_D3D_PrimitiveBegin(kPrimTriangleStrip, -1);
    // One vertex more than a part holds. The second part repeats the last two, 999 and 1000,
    // before 1001; without them the triangle that joins the parts would be lost.
    for (int i = 1; i <= 1001; i++) GR_D3D_Vertex(float(i), 0, 0);
    GR_D3D_PrimitiveEnd();
    ASSERT_EQ(Counts(), (std::vector<int>{1000, 3}));
    EXPECT_EQ(s_got[1].vertices[0].x, 999);
    EXPECT_EQ(s_got[1].vertices[1].x, 1000);
    EXPECT_EQ(s_got[1].vertices[2].x, 1001);

    s_got.clear();
    GR_D3D_PrimitiveBegin(kPrimTriangleFan, -1);
    // A fan repeats its centre, vertex 1, and the last rim vertex, 1000, because each of its
    // triangles shares the centre.
    for (int i = 1; i <= 1001; i++) GR_D3D_Vertex(float(i), 0, 0);
    GR_D3D_PrimitiveEnd();
    ASSERT_EQ(Counts(), (std::vector<int>{1000, 3}));
    EXPECT_EQ(s_got[1].vertices[0].x, 1);
    EXPECT_EQ(s_got[1].vertices[1].x, 1000);

    // Two ends submit twice; a kind outside 1..6 submits nothing.
    s_got.clear();
    // Three vertices make one line and leave one over, so each end submits 2. An end does not
    // empty the list, which is why the second submits the same again.
    GR_D3D_PrimitiveBegin(kPrimLineList, -1);
    GR_D3D_Vertex(0, 0, 0);
    GR_D3D_Vertex(1, 0, 0);
    GR_D3D_Vertex(2, 0, 0);
    GR_D3D_PrimitiveEnd();
    GR_D3D_PrimitiveEnd();
    EXPECT_EQ(Counts(), (std::vector<int>{2, 2}));
    s_got.clear();
    GR_D3D_PrimitiveBegin(9, -1);
    // 2000 vertices go past the length at which a valid kind is cut, so neither the cut nor the
    // end submits for kind 9.
    for (int i = 0; i < 2000; i++) GR_D3D_Vertex(0, 0, 0);
    GR_D3D_PrimitiveEnd();
    EXPECT_TRUE(s_got.empty());
}

TEST_F(D3DShapes, ColourMarkersAndEntryMapping)
{
    // The lowest bit of red tells where a vertex's colour came from: a colour of its own sets it,
    // so 0x70 becomes 0x71, and the draw colour clears it, so 1 becomes 0.
    GR_SetDrawColour(0x00030201);   // red 1: odd
    GR_D3D_PrimitiveBegin(kPrimPointList, -1);
    GR_D3D_VertexColour(0, 0, 0, 0x102030 + 0x40, 1);   // red 0x70: even
    GR_D3D_Vertex(0, 0, 0);
    // Red 0xFF is odd already and stays. Alpha 0.5 is 127.5 of 255, cut to 0x7F.
    GR_D3D_VertexColour(0, 0, 0, 0x0000FF, 0.5);
    GR_D3D_PrimitiveEnd();
    // An even draw colour passes unchanged, so both lists end with the same 0xFF030200.
    GR_SetDrawColour(0x00030200);
    GR_D3D_PrimitiveBegin(kPrimPointList, -1);
    GR_D3D_Vertex(0, 0, 0);
    GR_D3D_PrimitiveEnd();
    ASSERT_EQ(s_got.size(), 2u);
    EXPECT_EQ(s_got[0].vertices[0].colour, 0xFF102071u);
    EXPECT_EQ(s_got[0].vertices[1].colour, 0xFF030200u);
    EXPECT_EQ(s_got[0].vertices[2].colour, 0x7F0000FFu);
    EXPECT_EQ(s_got[1].vertices[0].colour, 0xFF030200u);

    {
        // Stored smaller on its page than it is drawn: the drawn (crop) size spans 0 to 1.
        const CroppedPageEntry cropped;
        ASSERT_GE(cropped.page, 0);
        s_got.clear();
        GR_D3D_PrimitiveBegin(kPrimPointList, cropped.Value());
        GR_D3D_VertexTexture(0, 0, 0, 0, 0);
        GR_D3D_VertexTexture(0, 0, 0, 13, 17);
        GR_D3D_PrimitiveEnd();
        // A slot index stores u and v unchanged; a value naming nothing draws untextured.
        GR_D3D_PrimitiveBegin(kPrimPointList, cropped.page);
        GR_D3D_VertexTexture(0, 0, 0, 13, 17);
        GR_D3D_PrimitiveEnd();
        GR_D3D_PrimitiveBegin(kPrimPointList, 0x7FFFF);
        GR_D3D_VertexTexture(0, 0, 0, 13, 17);
        GR_D3D_PrimitiveEnd();
    }
    // The page and its entry are gone by now, but Catch has its own copies of the vertices.
    ASSERT_EQ(s_got.size(), 3u);
    EXPECT_EQ(s_got[0].vertices[0].u, 0.25f);
    EXPECT_EQ(s_got[0].vertices[0].v, 0.25f);
    // The entry's origin plus the coordinate times the crop size, over the page size: (64 + 13 *
    // 16) / 256 = 1.0625 and (32 + 17 * 8) / 128 = 1.3125.
    EXPECT_EQ(s_got[0].vertices[1].u, 1.0625f);
    EXPECT_EQ(s_got[0].vertices[1].v, 1.3125f);
    EXPECT_EQ(s_got[1].vertices[0].u, 13);
    EXPECT_EQ(s_got[2].vertices[0].v, 17);
}

TEST_F(D3DShapes, WithoutARecorderTheBlockIsOneDraw)
{
    // SetUp installed the hook, so it is taken out again to let the block reach GL.
    GR_D3D_SetRecorder(nullptr, nullptr);
    GLRecorder_Clear();
    GR_D3D_DrawBlock(0, 0, 0, 1, 1, 1, -1, 1, 1);
    // The draw is in the log without a Graphics_Flush here, so the block does not wait in the
    // batch.
    const std::vector<std::string> draws = GLRecorder_Args("glDrawArrays");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NE(draws[0].find(" 36"), std::string::npos) << draws[0];
}

}  // namespace
