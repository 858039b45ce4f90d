// The application surface copied into the window (letterboxed when its aspect ratio is kept)
// and the GUI transform the GUI draw events run under.
#include "world/rooms/room_draw.h"

#include "core/maths/matrix.h"
#include "platform/window/x11_window.h"
#include "render/backend/backend_states.h"
#include "render/backend/device.h"
#include "render/state/graphics_frame.h"
#include "render/state/render_state.h"
#include "render/draw/surfaces.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "render/state/window_mapping.h"

#include <cmath>

// Stretches a surface into a window rectangle and maps between GUI coordinates and window pixels.
// ComputeGUITransform works from g_Gui, the window size and the application surface's rectangle;
// the view setup, the point conversion and the finiteness check each call it afresh, so a changed
// setting counts from the next call. SetGUIDrawing sets viewport and projection, then the view.
AppSurfaceState g_AppSurface = {false, true, -1, -1};
GuiState g_Gui = {-1, -1, false, 2147483648.0f, 2147483648.0f, 1.0f, 1.0f, false};

#include <initializer_list>

namespace {

// A power of two, which a float holds exactly, so testing offsets against it with == is reliable.
constexpr float kNoOffset = 2147483648.0f;

// The window's client size, or the graphics size while no window reported one.
int32_t WindowW() { return g_ClientWidth > 0 ? g_ClientWidth : GR_Window_GetWidth(); }
int32_t WindowH() { return g_ClientHeight > 0 ? g_ClientHeight : GR_Window_GetHeight(); }

}  // namespace

void Room_LetterBox(float width, float height, float sw, float sh, float* barX, float* barY)
{
    *barX = *barY = 0;
    // Written as negated comparisons so that NaN also returns here, with both bars 0.
    if (!(sw > 0) || !(sh > 0))
        return;
    // At most one bar is nonzero. A 320 x 180 image in 800 x 600 fits at height 450, leaving barY
    // = 75; in 800 x 300 it is too tall, so barX is about 133.
    const float fitted = width * sh / sw;
    if (height > fitted)
        *barY = (height - fitted) / 2;
    else if (height < fitted)
        *barX = (width - height * sw / sh) / 2;
}

void DrawApplicationSurface(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
                            bool restoreStates)
{
    Graphics_Flush();
    CSurface* s = GR_Surface_Get(surface);
    if (!s || !GR_Texture_GetPlatformTexture(s->texture))
        return;
    if (restoreStates) {
        for (int state : {kRS_ZEnable, kRS_AlphaTest, kRS_CullMode, kRS_BlendEnable, kRS_FogEnable, kRS_Lighting,
                          kRS_StencilEnable})
            Graphics_SetRenderState(state, 0);
    }
    float barX = 0, barY = 0;
    if (keepAspect)
        Room_LetterBox(float(width), float(height), float(s->width), float(s->height), &barX, &barY);
    GR_Surface_DrawStretched(surface, float(x) + barX, float(y) + barY, float(width) - 2 * barX,
                             float(height) - 2 * barY, 0xFFFFFF, 1.0f);
    // The stretched image must leave the batch before ForceApply touches the states it is drawn
    // with.
    Graphics_Flush();
    if (restoreStates)
        RenderStateManager::ForceApply();
}

void ComputeGUITransform(float matrix[16], float inverse[16], float* scaleX, float* scaleY, float* offsetX,
                         float* offsetY)
{
    const float ww = float(WindowW()), wh = float(WindowH());
    int sw = 0, sh = 0;
    GR_Surface_GetApplicationSize(&sw, &sh);
    if (!g_AppSurface.inUse || sw <= 0 || sh <= 0)
        sw = int(ww), sh = int(wh);
    const float gw = g_Gui.width >= 0 ? float(g_Gui.width) : float(sw);
    const float gh = g_Gui.height >= 0 ? float(g_Gui.height) : float(sh);
    float sx, sy, ox, oy;
    if (g_Gui.maximise) {
        sx = g_Gui.scaleX;
        sy = g_Gui.scaleY;
        // The view's origin is the window's centre, so half the window is subtracted to count
        // offsets from its top left.
        ox = (g_Gui.offsetX == kNoOffset ? 0.0f : g_Gui.offsetX) - std::floor(ww / 2);
        oy = (g_Gui.offsetY == kNoOffset ? 0.0f : g_Gui.offsetY) - std::floor(wh / 2);
    } else {
        int32_t left, top, right, bottom;
        GR_GetAppSurfaceRect(&left, &top, &right, &bottom);
        sx = gw > 0 ? float(right - left) / gw : 1.0f;
        sy = gh > 0 ? float(bottom - top) / gh : 1.0f;
        ox = -std::floor(float(right - left) / 2);
        oy = -std::floor(float(bottom - top) / 2);
    }
    for (int k = 0; k < 16; ++k)
        matrix[k] = inverse[k] = (k % 5 == 0) ? 1.0f : 0.0f;
    matrix[0] = sx, matrix[5] = sy;
    // The z shift of 1 puts GUI depth 0 on the near plane SetGUIDrawing uses.
    matrix[12] = ox, matrix[13] = oy, matrix[14] = 1;
    inverse[0] = sx != 0 ? 1 / sx : 0, inverse[5] = sy != 0 ? 1 / sy : 0;
    // Undoes the half-window shift as well as the offset. Window 1280, surface rectangle 960 and
    // GUI 320 wide give sx = 3, ox = -480 and an entry of about -53.3, so pixel 160 maps to 0 and
    // pixel 1120 to 320.
    inverse[12] = sx != 0 ? -(ww / 2 + ox) / sx : 0;
    inverse[13] = sy != 0 ? -(wh / 2 + oy) / sy : 0;
    inverse[14] = -1;
    *scaleX = sx, *scaleY = sy, *offsetX = ox, *offsetY = oy;
}

void SetGUIView()
{
    CMatrix gui, inverse;
    float sx, sy, ox, oy;
    ComputeGUITransform(gui.m, inverse.m, &sx, &sy, &ox, &oy);
    Graphics_SetMatrix(kMatrixView, gui);
    const float ww = float(WindowW()), wh = float(WindowH());
    // Only the culling divisions below use this replacement; the view matrix is already set with
    // the real scales.
    if (sx == 0 || sy == 0)
        sx = sy = 1;
    CullRect& c = g_GraphicsFrame.viewCull;
    // Rounded outward so partly visible units stay inside: -53.3 becomes -54 on the left, 373.3
    // becomes 374 on the right.
    c.left = GR_TruncToInt(std::floor((-ww / 2 - ox) / sx));
    c.top = GR_TruncToInt(std::floor((-wh / 2 - oy) / sy));
    c.right = GR_TruncToInt(std::ceil((ww / 2 - ox) / sx));
    c.bottom = GR_TruncToInt(std::ceil((wh / 2 - oy) / sy));
    GR_Transform_SetDirty();
}

void Display_WindowToGUI(float x, float y, float* guiX, float* guiY)
{
    float gui[16], m[16], sx, sy, ox, oy;
    ComputeGUITransform(gui, m, &sx, &sy, &ox, &oy);
    *guiX = x * m[0] + y * m[4] + m[12];
    *guiY = x * m[1] + y * m[5] + m[13];
}

bool GuiTransformFinite()
{
    float gui[16], inverse[16], sx, sy, ox, oy;
    ComputeGUITransform(gui, inverse, &sx, &sy, &ox, &oy);
    // A nonzero scale can still fail: the reciprocal of 1e-39 overflows a float.
    for (int k = 0; k < 16; ++k)
        if (!std::isfinite(gui[k]) || !std::isfinite(inverse[k]))
            return false;
    return true;
}

void RoomDraw_ResetGui()
{
    // Running state rather than a setting, so it outlives the reset.
    const bool drawing = g_Gui.drawing;
    g_Gui = GuiState{-1, -1, false, kNoOffset, kNoOffset, 1.0f, 1.0f, drawing};
}

void SetGUIDrawing()
{
    const int32_t ww = WindowW(), wh = WindowH();
    GR_D3D_SetViewport(0, 0, ww, wh);
    CMatrix projection;
    projection.BuildOrtho(float(ww), -float(g_YFlip) * float(wh), 1.0f, 32000.0f);
    Graphics_SetMatrix(kMatrixProjection, projection);
    SetGUIView();
}
