// The textured-quad drawers on the recording back end: the vertices they queue.
#include "render/recorded_support.h"

#include "render/threed/d3d_state.h"
#include "render/state/graphics_frame.h"
#include "render/draw/primitives.h"
#include "render/draw/texture_draw.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class QuadDrawing : public RecordedBackend {
protected:
    void SetUp() override
    {
        RecordedBackend::SetUp();
        ASSERT_TRUE(Start());
        const std::vector<uint8_t> px(size_t(16) * 16 * 4, 0xFF);
        slot = GR_Texture_CreateFromPixels(16, 16, px.data(), px.size());
        g_D3D.depth2D = 0;
        GR_SetDrawAlpha(1.0);
    }
    void TearDown() override
    {
        g_CornerIdFlag = false;
        Graphics_ResetBatch();
        GR_Texture_FreeAll();
        RecordedBackend::TearDown();
    }
    // An entry on the slot: page rectangle (x, y, w, h), offsets, crop and frame sizes.
    TexturePageEntry Entry(int x, int y, int w, int h, int xo, int yo, int cw, int ch, int fw, int fh)
    {
        TexturePageEntry e{};
        const int v[11] = {x, y, w, h, xo, yo, cw, ch, fw, fh, slot};
        for (int i = 0; i < 11; i++) e.Set(TexturePageField(i), v[i]);
        return e;
    }
    // The vertices queued since the last call.
    std::vector<TexturedVertex> Take()
    {
        const BatchView b = Graphics_BatchView();
        std::vector<TexturedVertex> out(size_t(b.count));
        if (b.count) std::memcpy(out.data(), b.storage, size_t(b.count) * sizeof(TexturedVertex));
        Graphics_ResetBatch();
        return out;
    }
    int slot = -1;
};

TEST_F(QuadDrawing, EntryDrawPlacesTheTrimmedImageAndWritesBackAZeroCrop)
{
    TexturePageEntry e = Entry(4, 0, 8, 8, 3, 2, 0, 8, 16, 16);
    g_CornerIdFlag = true;
    ASSERT_EQ(GR_Texture_DrawTPE(&e, 10, 20), 1);
    EXPECT_EQ(e.Get(kTPE_CropWidth), 1);
    const auto v = Take();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 13);
    EXPECT_FLOAT_EQ(v[0].y, 22);
    EXPECT_FLOAT_EQ(v[2].x, 14);   // crop width 1
    EXPECT_FLOAT_EQ(v[2].y, 30);
    EXPECT_FLOAT_EQ(v[0].u, 4.0f / 16);
    EXPECT_FLOAT_EQ(v[2].u, 12.0f / 16);
    const int ids[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; i++) {
        const uint32_t c = v[size_t(i)].colour;
        EXPECT_EQ(int(c & 1) + 2 * int(c >> 16 & 1), ids[i]) << i;
    }
    EXPECT_EQ(GR_Texture_Draw(slot + 1, 0, 0), 0);   // not a slot in use
    TexturePageEntry bad = Entry(0, 0, 1, 1, 0, 0, 1, 1, 1, 1);
    bad.Set(kTPE_Texture, 999);
    EXPECT_EQ(GR_Texture_DrawTPE(&bad, 0, 0), 0);
}

TEST_F(QuadDrawing, AlphaAndAngleThresholds)
{
    struct {
        float alpha;
        uint32_t byte;
    } alphas[] = {{1.5f, 255}, {-0.2f, 0}, {0.5f, 127}};
    for (auto& a : alphas) {
        GR_Texture_DrawExt(slot, 0, 0, 0, 0, 1, 1, 0, 0x0000FF, a.alpha);
        EXPECT_EQ(Take()[0].colour, 0x0000FFu | a.byte << 24) << a.alpha;
    }
    GR_Texture_DrawExt(slot, 0, 0, 0, 0, 1, 1, 0.0005f, 0, 1);
    EXPECT_FLOAT_EQ(Take()[1].y, 0);   // below the 0.001 threshold: unrotated
    GR_Texture_DrawGeneral(slot, 0, 0, 16, 16, 0, 0, 1, 1, 0.0005f, 0, 0, 0, 0, 1);
    EXPECT_NE(Take()[1].y, 0);         // DrawGeneral rotates from 0.0001
}

TEST_F(QuadDrawing, PartsClipToTheStoredImage)
{
    TexturePageEntry e = Entry(0, 0, 10, 10, 4, 0, 10, 10, 20, 10);
    ASSERT_EQ(GR_Texture_DrawPartTPE(&e, 0, 0, 20, 10, 100, 50, 1, 1, 0, 0xFFFFFF, 1), 1);
    auto v = Take();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 104);
    EXPECT_FLOAT_EQ(v[1].x, 114);
    EXPECT_EQ(GR_Texture_DrawPartTPE(&e, 30, 0, 5, 5, 0, 0, 1, 1, 0, 0xFFFFFF, 1), 1);
    EXPECT_TRUE(Take().empty());
}

TEST_F(QuadDrawing, TilingEdges)
{
    // A 2-pixel texture at scale 0.4 has tile width 0.
    const uint8_t px[8] = {};
    const int small = GR_Texture_CreateFromPixels(2, 1, px, 8);
    EXPECT_EQ(GR_Texture_DrawTiled(small, 0, 0, 0, 0, 0.4f, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1), 0);
    EXPECT_TRUE(Take().empty());

    // Without tiling flags a tiled entry is the extended draw at angle 0.
    TexturePageEntry e = Entry(0, 0, 8, 8, 1, 1, 6, 6, 8, 8);
    GR_Texture_DrawTiledTPE(&e, 2, 3, 10, 10, 2, 2, false, false, 0x123456, 0.5f);
    const auto tiled = Take();
    GR_Texture_DrawExtTPE(&e, 2, 3, 10, 10, 2, 2, 0, 0x123456, 0.5f);
    const auto ext = Take();
    ASSERT_EQ(tiled.size(), ext.size());
    EXPECT_EQ(std::memcmp(tiled.data(), ext.data(), tiled.size() * sizeof(TexturedVertex)), 0);

    // Steps far below a pixel stay bounded by the view; a zero or non-finite step draws nothing.
    g_GraphicsFrame.viewCull = CullRect{0, 0, 100, 100};
    EXPECT_EQ(GR_Texture_DrawTiledTPE(&e, 0, 0, 0, 0, 0.0001f, 0.0001f, true, true, 0xFFFFFF, 1), 1);
    Graphics_ResetBatch();
    EXPECT_EQ(GR_Texture_DrawTiledTPE(&e, 0, 0, 0, 0, 0, 1, true, true, 0xFFFFFF, 1), 0);
    EXPECT_EQ(GR_Texture_DrawTiledTPE(&e, 0, 0, 0, 0, NAN, 1, true, true, 0xFFFFFF, 1), 0);
    // Tiles of a whole texture cover the area from the grid through x: columns -11, 5, 21, 37,
    // one fan each.
    GLRecorder_Clear();
    GR_Texture_DrawTiled(slot, 0, 0, 5, 0, 1, 1, true, false, 0, 0, 40, 16, 0xFFFFFF, 1);
    const auto last = Take();
    EXPECT_EQ(g_GLRecorder.drawCalls, 3);   // the fourth is still in the batch
    ASSERT_EQ(last.size(), 4u);
    EXPECT_FLOAT_EQ(last[0].x, 37);
}

} // namespace
