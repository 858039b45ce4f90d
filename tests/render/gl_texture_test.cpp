// Textures on Mesa under the virtual display: image data decoded at first bind, sizes and the
// maximum, mip modes, flushing, pixel read-back, and the render-target stack.
#include "gl_support.h"

#include "core/memory/memory.h"
#include "render/images/builtin_images.h"
#include "render/backend/device.h"
#include "render/backend/gl_api.h"
#include "render/images/image_decode.h"
#include "render/image_support.h"
#include "render/state/render_state.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"

#include <cstring>
#include <string>

namespace {

// Draws the whole texture over [x0, x1) x [y0, y1).
void DrawTexture(PlatformTexture* t, float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFFu)
{
    // The quad is two triangles sharing the diagonal from (x1, y0) to (x0, y1), written straight
    // into the space that Graphics_AllocVerts returns for six vertices.
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleList, t, kFormatTextured, 6));
    // A failed ASSERT inside a void helper returns from the helper alone, so the calling test goes
    // on to its own checks.
    ASSERT_NE(v, nullptr);
    // The columns are x, y, u, v. The texture coordinates run from 0 to 1 across the quad, so a 2
    // x 2 texture drawn 16 pixels wide gives 8 pixels to a texel.
    const float c[6][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x0, y1, 0, 1}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
    // TexturedVertex takes u and v first, then the colour, then the position, hence columns 2 and
    // 3 before 0 and 1.
    for (int i = 0; i < 6; i++) v[i] = TexturedVertex{c[i][2], c[i][3], colour, c[i][0], c[i][1], 0};
}

// Fixture that lets a test change the global graphics caps and leave texture slots allocated: both
// are put right in TearDown, so one test does not affect the next.
class Textures : public GLWindow {
protected:
    void SetUp() override
    {
        // The window is set up first, so the copy below holds the caps as they stand once the base
        // fixture has finished.
        GLWindow::SetUp();
        caps = g_GraphicsCaps;
    }
    void TearDown() override
    {
        // These two caps are the ones the tests here change; the rest of g_GraphicsCaps is left as
        // it is.
        g_GraphicsCaps.nonPow2 = caps.nonPow2;
        g_GraphicsCaps.maxTextureSize = caps.maxTextureSize;
        // Slots go before the window does, because deleting GL textures needs a GL context that
        // still exists.
        GR_Texture_FreeAll();
        GLWindow::TearDown();
    }
    GraphicsCaps caps{};
};

} // namespace

TEST_F(Textures, SizesRoundToPowersOfTwoUpToTheMaximum)
{
    // With non-power-of-two sizes switched off, AllocTexture has to round up. The flag stays off
    // for the slot checks further down too.
    g_GraphicsCaps.nonPow2 = false;
    struct {
        // The maximum, the requested size, then the expected size. 100 x 30 becomes 128 x 32 when
        // 4096 is allowed; with a maximum of 64 the width stops at 64 while 30 still rounds up to
        // 32.
        int max, w, h, ew, eh;
    } cases[] = {{4096, 100, 30, 128, 32}, {64, 100, 30, 64, 32}};
    for (auto& c : cases) {
        g_GraphicsCaps.maxTextureSize = c.max;
        PlatformTexture* t = AllocTexture(c.w, c.h, 0, 6);
        EXPECT_EQ(t->width, c.ew);
        EXPECT_EQ(t->height, c.eh);
        FreeTexture(t);
    }
    // A 3 x 3 slot on a 4 x 4 texture covers three quarters of it.
    const std::vector<uint8_t> px(36, 0xFF);
    // Nine pixels of four bytes make the 36 bytes. The slot reports its width as the used share of
    // the rounded texture: 3 / 4 = 0.75.
    const int slot = GR_Texture_CreateFromPixels(3, 3, px.data(), px.size());
    EXPECT_FLOAT_EQ(GR_Texture_GetWidth(slot), 0.75f);
    GR_Texture_Free(slot);
    // A freed slot still answers, with the full width of 1, rather than keeping the old 0.75.
    EXPECT_FLOAT_EQ(GR_Texture_GetWidth(slot), 1.0f);
    EXPECT_EQ(GR_Texture_CreateFromPixels(1, 1, px.data(), 4), slot);   // the freed slot again
}

TEST_F(Textures, ImageDataIsDecodedAtFirstBindAndDraws)
{
    // MakeRgbaPng copies the words in memory order, so on a little-endian machine 0xFF0000FF is
    // the bytes FF 00 00 FF, opaque red.
    const Bytes png = MakeRgbaPng(2, 2, {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu});
    // The same byte order applies to raw images: 0xFFFF0000 is 00 00 FF FF, opaque blue, which is
    // why the table expects {0, 0, 255, 255}.
    const Bytes raw = MakeRaw(2, 2, 0, {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u});
    // Just enough of a PVR header for the size to be read. The fields are little-endian, so
    // setting the lowest byte is sufficient for 8 and 16.
    Bytes pvr(52, 0);
    pvr[4] = 8;    // height
    pvr[8] = 16;   // width
    std::memcpy(&pvr[44], "PVR!", 4);
    const Bytes junk = {1, 2, 3, 4, 5};
    // A red value of -1 in topLeft means that no pixel is compared: the PVR case has a header
    // without image data, and the junk decodes to nothing.
    struct {
        const Bytes* data;
        int w, h, format;
        Rgba topLeft;
    } cases[] = {
        {&png, 2, 2, 6, {255, 0, 0, 255}},
        {&raw, 2, 2, 6, {0, 0, 255, 255}},
        {&pvr, 16, 8, 6, {-1, 0, 0, 0}},
        {&junk, 0, 0, 6, {-1, 0, 0, 0}},
    };
    for (auto& c : cases) {
        TextureInfo info{};
        PlatformTexture* t = CreateTextureFromData(c.data->data(), int(c.data->size()), &info, 6, false);
        EXPECT_EQ(info.width, c.w);
        EXPECT_EQ(info.height, c.h);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(t->texture, kNoGLName);   // nothing made before first use
        // Standard output is captured because the failed decode of the junk is reported there, and
        // not through a return value.
        testing::internal::CaptureStdout();
        // The 2 x 2 images are stretched over 16 x 16 pixels, so pixel (2, 2) lies well inside the
        // first texel.
        DrawTexture(t, 0, 0, 16, 16);
        Rgba got = Pixel(2, 2);
        const std::string log = testing::internal::GetCapturedStdout();
        if (c.topLeft.r >= 0) {
            EXPECT_NE(t->texture, kNoGLName);
            EXPECT_TRUE(Near(got, c.topLeft));
        }
        // The case is recognised by the address of its data, not by the contents.
        if (c.data == &junk) {
            EXPECT_NE(log.find("FAILED"), std::string::npos);
        }
        FreeTexture(t);
    }
}

TEST_F(Textures, MipModeTwoMipMapsOnlyMarkedPagesAndFlushKeepsStoredData)
{
    const Bytes png = MakeRgbaPng(4, 4, std::vector<uint32_t>(16, 0xFF00FF00u));
    const int marked = GR_Texture_CreateFromFileData(png.data(), png.size(), false);
    const int plain = GR_Texture_CreateFromFileData(png.data(), png.size(), false);
    // Both slots hold the same PNG, so this flag is the one difference that can explain a
    // different result under mip mode 2.
    GR_Texture_GetPlatformTexture(marked)->flags |= kTexMarkedForMips;
    const std::vector<uint8_t> px(16, 0xFF);
    const int pixels = GR_Texture_CreateFromPixels(2, 2, px.data(), px.size());
    const int target = GR_Texture_Create(8, 8, true, 0, 0);
    // The mode must be set before the prefetch, since it decides whether mip-maps are made along
    // with the texture.
    RenderStateManager::SetSamplerState(0, kSS_MipEnable, 2);
    // The captured text is thrown away; this just keeps the prefetch messages out of the test
    // output.
    testing::internal::CaptureStdout();
    for (int s : {marked, plain, pixels}) PrefetchTexture(GR_Texture_GetPlatformTexture(s));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(GR_Texture_GetPlatformTexture(marked)->flags & kTexHasMips);
    EXPECT_FALSE(GR_Texture_GetPlatformTexture(plain)->flags & kTexHasMips);
    // Mode 0 makes the marked page again without mip-maps.
    RenderStateManager::SetSamplerState(0, kSS_MipEnable, 0);
    PrefetchTexture(GR_Texture_GetPlatformTexture(marked));
    EXPECT_FALSE(GR_Texture_GetPlatformTexture(marked)->flags & kTexHasMips);

    // A flush with false keeps the GL textures of slots that have stored data, whether an encoded
    // image or pixels, while the render target ends up without a GL name. With true, the stored
    // PNG's texture is dropped as well.
    GR_Texture_FlushAll(false);
    EXPECT_NE(GR_Texture_GetPlatformTexture(marked)->texture, kNoGLName);
    EXPECT_NE(GR_Texture_GetPlatformTexture(pixels)->texture, kNoGLName);
    EXPECT_EQ(GR_Texture_GetPlatformTexture(target)->texture, kNoGLName);
    GR_Texture_FlushAll(true);
    EXPECT_EQ(GR_Texture_GetPlatformTexture(marked)->texture, kNoGLName);
}

TEST_F(Textures, PixelsReadBackFromEachSource)
{
    const Bytes png = MakeRgbaPng(1, 1, {0x11223344u});
    const Bytes raw = MakeRaw(1, 1, 0, {0x55667788u});
    const Bytes raw16 = MakeRaw(1, 1, 1, {0});
    for (const Bytes* data : {&png, &raw, &raw16}) {
        // The info argument may be null when the caller has no use for the size and format.
        PlatformTexture* t = CreateTextureFromData(data->data(), int(data->size()), nullptr, 6, true);
        bool mustFree = false;
        // mustFree tells the caller whether the pixels belong to the PNG decoder's shared state,
        // which FreePNGData then has to release.
        const uint32_t* p = GetTexturePixels(t, &mustFree);
        // Raw data of kind 1 has no 32-bit pixels to hand out, so the read-back answers null.
        if (data == &raw16) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr);
            uint32_t first;
            std::memcpy(&first, p, 4);
            // The words return unchanged, including alpha values of 0x11 and 0x55, so nothing is
            // multiplied by alpha on the way.
            EXPECT_EQ(first, data == &png ? 0x11223344u : 0x55667788u);
        }
        // The release comes after the first pixel has been copied out, since p may point into the
        // memory being freed.
        if (mustFree) FreePNGData();
        FreeTexture(t);
    }
}

TEST_F(Textures, RenderTargetStack)
{
    // Pushing until it is refused measures the depth of the stack: 100 entries. Popping until
    // refused must then bring the count back to exactly 0.
    int pushes = 0;
    while (PushRenderTarget()) pushes++;
    EXPECT_EQ(pushes, 100);
    while (PopRenderTarget()) pushes--;
    EXPECT_EQ(pushes, 0);
    EXPECT_FALSE(PopRenderTarget());

    // Draw green into a target, then bind it as a texture while it is the target (refused),
    // then draw it on the window.
    PlatformTexture* target = AllocTexture(8, 8, kAllocRenderTarget, 6);
    // The push saves the window as the current target, so that the later pop can return to it.
    ASSERT_TRUE(PushRenderTarget());
    ASSERT_TRUE(SetRenderTarget(0, target));
    // Drawing into a texture flips the vertical axis; g_YFlip goes back to 1 once the window is
    // the target again.
    EXPECT_EQ(g_YFlip, -1);
    EXPECT_FALSE(SetRenderTarget(7, target));
    // Viewport and projection are set to the 8 x 8 target so that one unit is one pixel. Both are
    // set again for the window after the pop.
    Graphics_SetViewport(0, 0, 8, 8);
    PixelProjection(8, 8);
    auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatColour, 6));
    const float c[6][2] = {{0, 0}, {8, 0}, {0, 8}, {8, 0}, {8, 8}, {0, 8}};
    for (int i = 0; i < 6; i++) v[i] = ColourVertex{c[i][0], c[i][1], 0, 0xFF00FF00u};
    // The vertices are flushed while the target is still current; left pending, they could be
    // drawn after the pop, into the window.
    Graphics_Flush();
    testing::internal::CaptureStdout();
    SetTexture(0, target);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Trying to set texture that is also bound as surface - bailing..."), std::string::npos);
    ASSERT_TRUE(PopRenderTarget());
    EXPECT_EQ(g_YFlip, 1);
    Graphics_SetViewport(0, 0, width, height);
    PixelProjection(width, height);
    DrawTexture(target, 0, 0, 16, 16);
    EXPECT_TRUE(Near(Pixel(4, 4), {0, 255, 0, 255}));
    FreeTexture(target);
}

TEST_F(Textures, UpdateTextureRectUploadsOnlyTheClippedPart)
{
    const std::vector<uint8_t> px(16 * 4, 0x00);
    PlatformTexture* t = CreateTextureFromPixels(reinterpret_cast<const uint32_t*>(px.data()), 4, 4, nullptr);
    // This uploads the zeroed pixels before the copy changes, so any red seen later must come from
    // UpdateTextureRect.
    PrefetchTexture(t);
    for (int i = 0; i < 16; i++) t->pixels[i] = 0xFF0000FFu;   // red in the copy only
    // The rectangle covers columns -2, -1 and 0, and clipping leaves column 0. Each texel is drawn
    // 4 pixels wide, so x = 1 shows the updated column and x = 6 shows column 1, still black.
    EXPECT_TRUE(UpdateTextureRect(t, -2, 0, 3, 4));             // columns 0 of 4
    DrawTexture(t, 0, 0, 16, 16);
    EXPECT_TRUE(Near(Pixel(1, 8), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(Pixel(6, 8), {0, 0, 0, 255}));
    // A render target allocated this way has no pixel copy to upload from, so the update is
    // refused.
    PlatformTexture* noCopy = AllocTexture(4, 4, kAllocRenderTarget, 6);
    EXPECT_FALSE(UpdateTextureRect(noCopy, 0, 0, 1, 1));
    FreeTexture(noCopy);
    FreeTexture(t);
}

TEST_F(Textures, BuiltinImages)
{
    BuiltinImages_Init();
    struct {
        int index, width, height;
    } cases[] = {{15, 256, 128}, {3, 64, 64}, {0, 64, 64}};
    for (auto& c : cases) {
        PlatformTexture* t = GR_Texture_CreateFromBuiltinImage(c.index);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, c.width);
        EXPECT_EQ(t->height, c.height);
        EXPECT_EQ(t->format, 6);
        FreeTexture(t);
    }
    // Indices outside the table give null instead of a texture.
    for (int bad : {kBuiltinImageCount, 18, -1}) EXPECT_EQ(GR_Texture_CreateFromBuiltinImage(bad), nullptr);
    EXPECT_EQ(BuiltinImages_GetSize(1), 16400u);
    // An address in the middle of an image counts as contained, not just its start.
    EXPECT_TRUE(BuiltinImages_Contains(BuiltinImages_GetData(14) + 10));
    EXPECT_FALSE(BuiltinImages_Contains(nullptr));
    EXPECT_EQ(BuiltinImages_OverlayGlyph(kOverlayGlyphCount - 1)->code, 136);

    // Image 1 (a few pixels at the centre) drawn red over black, one texel per pixel.
    PlatformTexture* pixel = GR_Texture_CreateFromBuiltinImage(1);
    // Blending makes the texel's alpha count, so the transparent area around the centre leaves the
    // black background visible at (5, 5).
    RenderStateManager::SetRenderState(kRS_BlendEnable, 1);
    DrawTexture(pixel, 0, 0, 64, 64, 0xFF0000FFu);
    EXPECT_TRUE(Near(Pixel(32, 32), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(Pixel(5, 5), {0, 0, 0, 255}));
    FreeTexture(pixel);
}
