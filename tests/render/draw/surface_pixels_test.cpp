// Pixels between the CPU and render targets: uploads clipped to the texture (counted on the
// recording GL table), the window read bottom-up but handed back top row first, the clear of a
// surface on a larger texture, and screen grabs cut to the view area (on Mesa).
#include "render/gl_support.h"
#include "render/recorded_support.h"

#include "render/images/bitmap.h"
#include "render/backend/device.h"
#include "render/backend/gl_api.h"
#include "render/state/graphics_frame.h"
#include "render/draw/screen_clear.h"
#include "render/draw/surface_pixels.h"
#include "render/draw/surfaces.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Every upload with its rectangle and the offset of its first source pixel.
struct Upload {
    int x, y, w, h;
    long offset;
    bool operator==(const Upload&) const = default;
};
std::vector<Upload> s_uploads;
const uint32_t* s_source = nullptr;
void (*s_recordedGetIntegerv)(GLenum, GLint*) = nullptr;

void CaptureUpload(GLenum, GLint, GLint x, GLint y, GLsizei w, GLsizei h, GLenum, GLenum, const void* pixels)
{
    s_uploads.push_back({x, y, w, h, static_cast<const uint32_t*>(pixels) - s_source});
}

// The texture bound before the write is texture 77.
void AnswerBinding(GLenum what, GLint* out)
{
    s_recordedGetIntegerv(what, out);
    if (what == GL_TEXTURE_BINDING_2D) *out = 77;
}

class SurfaceUploads : public RecordedBackend {};

TEST_F(SurfaceUploads, WritesAreClippedRowByRowAndRestoreTheBinding)
{
    ASSERT_TRUE(Start());
    PlatformTexture* t = AllocTexture(64, 64, kAllocRenderTarget, 6);
    ASSERT_NE(t, nullptr);
    const std::vector<uint32_t> pixels(100, 0xFF0000FFu);
    s_source = pixels.data();
    s_recordedGetIntegerv = g_GL.GetIntegerv;
    g_GL.TexSubImage2D = CaptureUpload;
    g_GL.GetIntegerv = AnswerBinding;
    auto rows = [](int n, int x, int y0, int w, long offset0) {
        std::vector<Upload> v;
        for (int r = 0; r < n; r++) v.push_back({x, y0 + r, w, 1, offset0 + 10L * r});
        return v;
    };
    struct Case {
        int x, y;
        std::vector<Upload> want;
    } cases[] = {
        {-3, -2, rows(8, 0, 0, 7, 2 * 10 + 3)},   // 8 rows of 7 from source column 3, row 2
        {60, 0, rows(10, 60, 0, 4, 0)},           // 10 single-row uploads of 4
        {5, 5, {{5, 5, 10, 10, 0}}},              // inside: one upload
        {64, 0, {}},                              // wholly outside: none
        {0, -10, {}},
    };
    for (const Case& c : cases) {
        s_uploads.clear();
        GLRecorder_Clear();
        Graphics_WriteSurfaceRect(pixels.data(), t, c.x, c.y, 10, 10);
        EXPECT_EQ(s_uploads, c.want) << c.x << "," << c.y;
        const std::vector<std::string> binds = GLRecorder_Args("glBindTexture");
        if (!c.want.empty()) {
            ASSERT_FALSE(binds.empty());
            EXPECT_EQ(binds.back(), "3553 77") << "the old texture is bound again";
        }
    }
    FreeTexture(t);
}

class TallWindow : public GLWindow {
protected:
    // Mesa's software rasterizer draws on the test's own thread: after a frame this tall its
    // worker threads made the leak checker's stop-the-world at exit crash now and then.
    void SetUp() override
    {
        setenv("LP_NUM_THREADS", "0", 1);
        Open(64, 480);
    }
};

GLint s_readArgs[4];
void (*s_realReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = nullptr;
void CaptureRead(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* out)
{
    s_readArgs[0] = x, s_readArgs[1] = y, s_readArgs[2] = w, s_readArgs[3] = h;
    s_realReadPixels(x, y, w, h, format, type, out);
}

TEST_F(TallWindow, GrabReadsFromTheBottomAndHandsBackTheTopRowFirst)
{
    ClearTo(0xFF000000u);
    Graphics_Flush();
    // Row 20 red, row 21 green (top-left coordinates).
    const uint32_t colours[2] = {0xFF0000FFu, 0xFF00FF00u};
    for (int r = 0; r < 2; r++) {
        auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatColour, 6));
        ASSERT_NE(v, nullptr);
        const float y0 = float(20 + r), y1 = y0 + 1;
        const float c[6][2] = {{0, y0}, {64, y0}, {0, y1}, {64, y0}, {64, y1}, {0, y1}};
        for (int i = 0; i < 6; i++) v[i] = ColourVertex{c[i][0], c[i][1], 0, colours[r]};
    }
    s_realReadPixels = g_GL.ReadPixels;
    g_GL.ReadPixels = CaptureRead;
    std::unique_ptr<uint32_t[]> p(Graphics_GrabScreenRect(10, 20, 4, 2));
    g_GL.ReadPixels = s_realReadPixels;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s_readArgs[0], 10);
    EXPECT_EQ(s_readArgs[1], 458);
    EXPECT_EQ(s_readArgs[2], 4);
    EXPECT_EQ(s_readArgs[3], 2);
    EXPECT_EQ(p[0], 0xFF0000FFu) << "top row first";
    EXPECT_EQ(p[4], 0xFF00FF00u);
}

class SurfaceClears : public GLWindow {
protected:
    void TearDown() override
    {
        GR_Surface_FreeAll();
        g_GraphicsCaps.nonPow2 = nonPow2;
        GLWindow::TearDown();
    }
    bool nonPow2 = g_GraphicsCaps.nonPow2;
};

TEST_F(SurfaceClears, ClearOfASurfaceOnALargerTextureTakesOneMoreRowAndColumn)
{
    g_GraphicsCaps.nonPow2 = false;
    const int id = GR_Surface_Create(100, 100, -1);
    ASSERT_GE(id, 0);
    PlatformTexture* t = GR_Texture_GetPlatformTexture(GR_Surface_GetTexture(id));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->width, 128);
    const std::vector<uint32_t> green(128 * 128, 0xFF00FF00u);
    Graphics_WriteSurfaceRect(green.data(), t, 0, 0, 128, 128);
    ASSERT_TRUE(GR_Surface_SetTarget(0, id));
    GR_Draw_Clear(0xFF0000FFu);
    GR_Surface_ResetTarget();
    std::unique_ptr<uint32_t[]> p(Graphics_GrabSurfacePixels(t, 0, 0, 128, 128));
    ASSERT_NE(p, nullptr);
    auto at = [&](int x, int y) { return p[size_t(y) * 128 + size_t(x)]; };
    EXPECT_EQ(at(100, 100), 0xFF0000FFu) << "101 x 101 cleared";
    EXPECT_EQ(at(100, 0), 0xFF0000FFu);
    EXPECT_EQ(at(101, 50), 0xFF00FF00u);
    EXPECT_EQ(at(50, 101), 0xFF00FF00u);
}

// The application surface is stored in the window's channel order (blue first: the driver then
// names that order for reading it), also when a resize makes it again; other surfaces keep red
// first. Either reads back the colours it was cleared to.
TEST_F(SurfaceClears, OnlyTheApplicationSurfaceTakesTheWindowsChannelOrder)
{
    const int app = GR_Surface_CreateApplication(64, 64);
    const int other = GR_Surface_Create(64, 64, -1);
    ASSERT_GE(app, 0);
    ASSERT_GE(other, 0);
    EXPECT_EQ(GR_Surface_ApplicationId(), app);
    const auto order = [](int id) {
        EXPECT_TRUE(GR_Surface_SetTarget(0, id));
        GLint format = 0;
        g_GL.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
        GR_Surface_ResetTarget();
        return format;
    };
    const auto cleared = [](int id, uint32_t colour) {
        EXPECT_TRUE(GR_Surface_SetTarget(0, id));
        GR_Draw_Clear(colour);
        GR_Surface_ResetTarget();
        PlatformTexture* t = GR_Texture_GetPlatformTexture(GR_Surface_GetTexture(id));
        std::unique_ptr<uint32_t[]> p(Graphics_GrabSurfacePixels(t, 5, 6, 1, 1));
        return p ? p[0] : 0u;
    };
    for (const char* when : {"made", "resized"}) {
        EXPECT_EQ(order(app), GL_BGRA) << when;
        EXPECT_EQ(order(other), GL_RGBA) << when;
        for (int id : {app, other}) {
            EXPECT_EQ(cleared(id, 0xFF4080C0u), 0xFF4080C0u) << when << " " << id;
            EXPECT_EQ(cleared(id, 0xFFC08040u), 0xFFC08040u) << when << " " << id;
        }
        ASSERT_TRUE(GR_Surface_Resize(app, 32, 48));
        ASSERT_TRUE(GR_Surface_Resize(other, 32, 48));
    }
    GR_Surface_SetApplicationId(kNoApplicationSurface);
}

class ScreenGrabs : public GLWindow {};

TEST_F(ScreenGrabs, ScreenToBitmapIsCutToTheViewArea)
{
    ClearTo(0xFF0000FFu);
    GR_SetCullRect(0, 0, 64, 64, 0);
    struct Case {
        int x, y, w, h;
        int wantW, wantH;   // 0: no bitmap
    } cases[] = {
        {-10, 0, 20, 8, 20, 8},   // x becomes 0, the width is kept
        {60, 0, 10, 4, 4, 4},
        {0, 62, 8, 8, 8, 2},
        {64, 0, 4, 4, 0, 0},
        {0, 0, 0, 4, 0, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<IBitmap> b(GR_ScreenToBitmap(c.x, c.y, c.w, c.h));
        if (c.wantW == 0) {
            EXPECT_EQ(b, nullptr) << c.x << "," << c.y;
            continue;
        }
        ASSERT_NE(b, nullptr) << c.x << "," << c.y;
        EXPECT_EQ(b->GetWidth(), c.wantW);
        EXPECT_EQ(b->GetHeight(), c.wantH);
        uint8_t* row = nullptr;
        int pitch = 0;
        b->GetScanLine(0, &row, &pitch);
        uint32_t first = 0;
        std::memcpy(&first, row, 4);
        EXPECT_EQ(first, 0xFF0000FFu);
    }
}

}  // namespace
