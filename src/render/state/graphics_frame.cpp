// Graphics start-up, view projection, culling rectangles, display reset and the frame bracket.
#include "render/state/graphics_frame.h"
#include "render/draw/surfaces.h"

#include "core/maths/matrix.h"
#include "core/system/clock.h"
#include "platform/window/window_ops.h"
#include "render/backend/backend_states.h"
#include "render/threed/d3d_state.h"
#include "render/backend/device.h"
#include "render/state/render_state.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "render/vertex/vertex_buffer.h"
#include "render/state/window_mapping.h"
#include "render/state/render_settings.h"

#include <cmath>

// Holds the size, viewport, view and culling rectangles of the frame and pushes the matching
// matrices and viewport to the device. A new view goes through GR_SetViewProjection, which first
// derives the view rectangle and marks the world rectangle stale. GR_UpdateWorldCullRect then
// recomputes that one only on demand, from the inverse of the current world matrix. Start_Frame
// and End_Frame bracket the drawing, and without a present function on the device both answer 0
// and leave the scene alone.
GraphicsFrameState g_GraphicsFrame = {
    640, 480, {-1, -1, -1, -1}, {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f}, {}, {}, true, 0};

namespace {


// A display size of 0 or less counts as unknown and sets no limit.
int ClampToDisplay(int v, int display) { return display > 0 && v > display ? display : v; }

}  // namespace

int32_t GR_TruncToInt(double v)
{
    // Casting NaN or an out-of-range value to int32_t is undefined in C++, so those cases are
    // answered before the cast at the end.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int32_t(v);
}

PlatformTexture* GR_WhiteTexture() { return GR_Texture_GetPlatformTexture(GR_Texture_White()); }

bool GR_D3D_Init(void* window, int width, int height, uint32_t optionBits)
{
    GraphicsFrameState& f = g_GraphicsFrame;
    f.graphicsWidth = ClampToDisplay(width, Display_GetWidth());
    f.graphicsHeight = ClampToDisplay(height, Display_GetHeight());
    int depth = Graphics_GetDisplayColourDepth();
    if (depth != 16 && depth != 32) {
        Render_ShowMessage("This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in "
                    "your display properties and run again.");
        return false;
    }
    bool result = Graphics_Init(window, width, height, int(optionBits)) == 1;
    CMatrix identity;
    identity.BuildIdentity();
    Graphics_SetMatrix(kMatrixWorld, identity);
    // The slot table is not emptied here: the game file's pages were made by the loader
    // before graphics start and must keep their slots.
    RenderStateManager::Reset();
    GR_D3D_RestoreStates();
    Graphics_Clear(0, 1.0f, 0, 7);
    GR_Window_SetSize(width, height);
    int ww = GR_Window_GetWidth(), wh = GR_Window_GetHeight();
    if (g_Device.present) {
        Graphics_Flush();
        GR_D3D_SetViewport(0, 0, ww, wh);
    }
    GR_SetViewProjection(0, 0, float(ww), float(wh), 0);
    // The id is negative until the texture is made, so a second start-up keeps the existing one.
    // GR_D3D_Finish puts it back to -1 to allow a new one.
    if (GR_Texture_White() < 0) {
        const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        GR_Texture_SetWhite(GR_Texture_CreateFromPixels(1, 1, white, 4));
    }
    return result;
}

void GR_D3D_SetViewport(int x, int y, int width, int height)
{
    if (!g_Device.present) return;
    // Vertices already batched belong to the old viewport and must be drawn before it changes.
    Graphics_Flush();
    int32_t* v = g_GraphicsFrame.viewport;
    v[0] = x;
    v[1] = y;
    v[2] = width;
    v[3] = height;
    Graphics_SetViewport(x, y, width, height);
}

void GR_SetCullRect(float x, float y, float width, float height, float angle)
{
    CullRect& r = g_GraphicsFrame.viewCull;
    // Nearly unrotated views take the plain rectangle, widened by almost a pixel so that partly
    // covered edge pixels still count: x = 10.5 with width 100 gives left 9 and right 111.
    if (std::fabs(angle) < 0.001f) {
        r.left = GR_TruncToInt(x - 0.999f);
        r.top = GR_TruncToInt(y - 0.999f);
        r.right = GR_TruncToInt(x + width + 0.999f);
        r.bottom = GR_TruncToInt(y + height + 0.999f);
    } else {
        float s = std::fabs(std::sin(angle * 0.017453292f)), c = std::fabs(std::cos(angle * 0.017453292f));
        // Size of the upright box around the rotated view, kept on the same centre. A 640 x 480
        // view at 90 degrees needs about 480 x 640, so it runs from roughly 80 to 560 across and
        // from -80 to 560 down.
        float rw = s * height + c * width, rh = c * height + s * width;
        r.left = GR_TruncToInt(x + (width - rw) * 0.5f);
        r.right = GR_TruncToInt(x + (width + rw) * 0.5f);
        r.top = GR_TruncToInt(y + (height - rh) * 0.5f);
        r.bottom = GR_TruncToInt(y + (height + rh) * 0.5f);
    }
    // The world rectangle is derived from this one, so it is stale now even though the world
    // matrix did not change.
    g_GraphicsFrame.worldTransformChanged = true;
}

void GR_SetViewProjection(float x, float y, float width, float height, float angle)
{
    float* v = g_GraphicsFrame.view;
    v[0] = x;
    v[1] = y;
    v[2] = width;
    v[3] = height;
    v[4] = angle;
    GR_SetCullRect(x, y, width, height, angle);
    float cx = x + width * 0.5f, cy = y + height * 0.5f;
    float r = -angle * 0.017453292f;
    Vector3 up{std::sin(r), std::cos(r), 0};
    CMatrix view, projection;
    float flip = float(g_YFlip);
    if (g_GR_3DMode && g_RenderModule.perspective) {
        // The eye stands one view width in front of the z = 0 plane. A window of 1 by height/width
        // at distance 1 grows to exactly width by height there: for 640 x 480, 1 x 0.75 becomes
        // 640 x 480 at distance 640. Things at depth 0 therefore keep their size.
        view.BuildLookAt(Vector3{cx, cy, -width}, Vector3{cx, cy, 0}, up);
        projection.BuildPerspective(1.0f, flip * height / width, 1.0f, 32000.0f);
    } else {
        // With the eye at -16000 and a depth range of 1 to 32000, z from -15999 to 16000 is
        // visible, about evenly on both sides of the z = 0 plane.
        view.BuildLookAt(Vector3{cx, cy, -16000.0f}, Vector3{cx, cy, 0}, up);
        float h = flip * height;
        // Outside 3D mode the vertical direction is turned once more, on top of the sign from
        // g_YFlip.
        if (!g_GR_3DMode) h = -h;
        projection.BuildOrtho(width, h, 1.0f, 32000.0f);
    }
    Graphics_SetMatrix(kMatrixView, view);
    Graphics_SetMatrix(kMatrixProjection, projection);
}

void GR_Transform_SetDirty() { g_GraphicsFrame.worldTransformChanged = true; }

void GR_UpdateWorldCullRect()
{
    GraphicsFrameState& f = g_GraphicsFrame;
    // Whoever changes the world matrix has to call GR_Transform_SetDirty, or the old rectangle
    // stays in use.
    if (!f.worldTransformChanged) return;
    CMatrix m;
    Graphics_GetMatrix(kMatrixWorld, m);
    // The inverse takes view corners back into the space that drawing coordinates are given in.
    // With a world matrix that shifts by +100 in x, a view from 0 to 640 becomes -100 to 540.
    m.Invert();
    const CullRect& v = f.viewCull;
    const float corners[4][2] = {{float(v.left), float(v.top)}, {float(v.right), float(v.top)},
                                 {float(v.left), float(v.bottom)}, {float(v.right), float(v.bottom)}};
    for (int i = 0; i < 4; i++) {
        float x = corners[i][0], y = corners[i][1];
        int32_t px = GR_TruncToInt(x * m.m[0] + y * m.m[4] + m.m[12]);
        int32_t py = GR_TruncToInt(x * m.m[1] + y * m.m[5] + m.m[13]);
        // The first corner seeds all four sides, so nothing of the previous rectangle survives.
        // Taking the extremes of the four corners keeps the box upright when the world matrix
        // rotates.
        if (i == 0 || px < f.worldCull.left) f.worldCull.left = px;
        if (i == 0 || px > f.worldCull.right) f.worldCull.right = px;
        if (i == 0 || py < f.worldCull.top) f.worldCull.top = py;
        if (i == 0 || py > f.worldCull.bottom) f.worldCull.bottom = py;
    }
    f.worldTransformChanged = false;
}

void GR_D3D_SetGraphicsSize(int width, int height)
{
    GraphicsFrameState& f = g_GraphicsFrame;
    width = ClampToDisplay(width, Display_GetWidth());
    height = ClampToDisplay(height, Display_GetHeight());
    // Compared after clamping, so two oversized requests that clamp to the same size change
    // nothing the second time.
    if (width == f.graphicsWidth && height == f.graphicsHeight) return;
    f.graphicsWidth = width;
    f.graphicsHeight = height;
    if (g_Device.present) {
        Graphics_Flush();
        GR_D3D_SetViewport(0, 0, width, height);
    }
    GR_SetViewProjection(0, 0, float(width), float(height), 0);
}

void GR_D3D_GetGraphicsSize(int* width, int* height)
{
    *width = g_GraphicsFrame.graphicsWidth;
    *height = g_GraphicsFrame.graphicsHeight;
}

bool GR_D3D_Reset()
{
    // Render targets do not survive a reset: every surface goes first.
    GR_Surface_FreeAll();
    // On failure the surfaces are already gone, and the window size and states are left as they
    // were.
    if (!Graphics_Reset()) return false;
    GR_Window_SetSize(g_Device.gameWindowWidth, g_Device.gameWindowHeight);
    Graphics_Clear(0, 1.0f, 0, 7);
    if (g_RenderSettings.version2) RenderStateManager::ForceApply();
    else GR_D3D_RestoreStates();
    return true;
}

void GR_D3D_Finish()
{
    VertexBuffer_FreeAllStatic();
    GR_Texture_Free(GR_Texture_White());
    GR_Texture_SetWhite(-1);
}

int Start_Frame()
{
    if (!g_Device.present) return 0;
    Graphics_BeginScene();
    return 1;
}

namespace {
uint32_t s_frameNumber;
}

uint32_t GR_FrameNumber() { return s_frameNumber; }

int End_Frame(bool present)
{
    // Counted before the device check, so frame numbers advance even when nothing can be
    // presented.
    ++s_frameNumber;
    if (!g_Device.present) return 0;
    Graphics_EndScene();
    int64_t before = Timing_GetTime();
    if (present) Graphics_RequestPresent();
    // Time spent in the present request alone; with present false it is close to zero.
    g_GraphicsFrame.presentTime = Timing_GetTime() - before;
    return 1;
}
