// Window state, the letterbox of the application surface and the window-to-room mapping.
#include "render/state/window_mapping.h"

#include "core/maths/matrix.h"
#include "core/system/console.h"
#include "platform/input/input_state.h"
#include "platform/window/window_ops.h"
#include "platform/window/x11_window.h"
#include "render/backend/textures.h"
#include "render/state/graphics_frame.h"
#include "render/state/render_settings.h"
#include "core/memory/memory.h"
#include "script/value.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Converts positions between window pixels, application-surface pixels and room coordinates. A
// window position first loses the letterbox bars and is scaled to the surface, then goes through a
// view's record: by the camera's inverse matrix in version-2 games, by scaling and turning the
// view rectangle otherwise. The records in g_WindowState have to be filled by
// GR_Window_SetViewMapping before any view can be found. Mouse queries build on the same path,
// while size, colour and caption calls keep their values in the same state or pass them to the
// platform window.
WindowMappingInputs g_WindowMappingInputs = {0, 0, false, 1.0f, 1.0f};
WindowState g_WindowState;
bool (*g_WindowCameraMatrices)(int32_t, CMatrix*, CMatrix*);

namespace {

// Nearest integer, ties to even, 0 for NaN and saturated.
int32_t Nearest(double v) { return GR_TruncToInt(std::nearbyint(v)); }

// The thickness of the left and the top bar. The opposite side has one of the same size, which is
// why the scaling code subtracts twice the value. At most one of the two is non-zero.
struct Bars {
    float x, y;
};

Bars LetterBars()
{
    const WindowMappingInputs& in = g_WindowMappingInputs;
    // No bars when the surface is unused, may be stretched or has no size; the size test also
    // keeps the divisions below from dividing by zero.
    if (!in.surfaceInUse || !g_WindowState.keepAspect || in.surfaceWidth <= 0 || in.surfaceHeight <= 0) return {0, 0};
    float wc = float(g_ClientWidth), hc = float(g_ClientHeight);
    float wa = float(in.surfaceWidth), ha = float(in.surfaceHeight), aspect = wa / ha;
    // A client area taller than the surface's shape gets bars above and below: 1920 x 1200 around
    // a 1280 x 720 surface shows 1080 rows, so y is (1200 - 1080) / 2 = 60. Otherwise they stand
    // left and right: 1920 x 1080 around 1280 x 1024 shows 1350 columns, so x is 285.
    if (hc > wc / aspect) return {0, float(GR_TruncToInt((hc - wc * ha / wa) * 0.5f))};
    return {float(GR_TruncToInt((wc - aspect * hc) * 0.5f)), 0};
}

// The application surface's size; the device size while none was given.
float SurfaceW() { return g_WindowMappingInputs.surfaceWidth > 0 ? float(g_WindowMappingInputs.surfaceWidth) : float(g_DeviceWidth); }
float SurfaceH() { return g_WindowMappingInputs.surfaceHeight > 0 ? float(g_WindowMappingInputs.surfaceHeight) : float(g_DeviceHeight); }

// Window position to application-surface pixels.
void ToSurface(int32_t x, int32_t y, const Bars& b, int32_t* sx, int32_t* sy)
{
    // The bar comes off the position and both bars come off the device size before scaling. With a
    // 720-row surface on 1200 device rows, bars of 60 and scale 1, y = 600 gives 720 / 1080 * 540
    // = 360. A position over the top bar comes out negative, so no port starting at 0 or later
    // contains it.
    const WindowMappingInputs& in = g_WindowMappingInputs;
    *sx = GR_TruncToInt(SurfaceW() / (float(g_DeviceWidth) - 2 * b.x) / in.portScaleX * (float(x) - b.x));
    *sy = GR_TruncToInt(SurfaceH() / (float(g_DeviceHeight) - 2 * b.y) / in.portScaleY * (float(y) - b.y));
}

// The common guard for view numbers: null for one outside 0 to 31 or a record not in use, so
// callers need only test the pointer.
const WindowViewMapping* Record(int i)
{
    if (i < 0 || i > 31 || !g_WindowState.mappings[i].inUse) return nullptr;
    return &g_WindowState.mappings[i];
}

// A record in use whose room view exists, is visible and draws to no surface.
bool Qualifies(int j)
{
    return Record(j) && Render_ViewDrawsToWindow(j);
}

// Version-2 games test the surface position against the port and ignore rx and ry; others test the
// mapped room position against the view rectangle. Left and top edges count as inside, right and
// bottom do not, so two ports meeting at 640 never both claim that column. The record is indexed
// unchecked: ask Qualifies first.
bool Hits(int j, int32_t x, int32_t y, int32_t rx, int32_t ry)
{
    const WindowViewMapping& m = g_WindowState.mappings[j];
    if (g_RenderSettings.version2) {
        int32_t sx, sy;
        ToSurface(x, y, LetterBars(), &sx, &sy);
        return m.portX <= float(sx) && float(sx) < m.portX + m.portW && m.portY <= float(sy) &&
               float(sy) < m.portY + m.portH;
    }
    return m.viewX <= float(rx) && float(rx) < m.viewX + m.viewW && m.viewY <= float(ry) && float(ry) < m.viewY + m.viewH;
}

}  // namespace

void GR_Window_Init()
{
    // The caption has to be freed before the assignment below overwrites the only pointer to it.
    MemoryManager::Free(g_WindowState.caption);
    g_WindowState = WindowState{};
    g_WindowState.appSurfaceEnabled = true;
    g_WindowState.keepAspect = true;
    g_WindowMappingInputs = WindowMappingInputs{0, 0, false, 1.0f, 1.0f};
}

void GR_Window_Shutdown()
{
    MemoryManager::Free(g_WindowState.caption);
    // Cleared so that a following GR_Window_Init does not free the same block again.
    g_WindowState.caption = nullptr;
}

int32_t GR_Window_GetWidth() { return g_WindowState.width; }
int32_t GR_Window_GetHeight() { return g_WindowState.height; }
// Only records the size; the window itself is resized through GR_Window_Resize.
void GR_Window_SetSize(int32_t width, int32_t height)
{
    g_WindowState.width = width;
    g_WindowState.height = height;
}
void GR_Window_SetMinWidth(int32_t v) { g_WindowState.minWidth = v; }
void GR_Window_SetMaxWidth(int32_t v) { g_WindowState.maxWidth = v; }
void GR_Window_SetMinHeight(int32_t v) { g_WindowState.minHeight = v; }
void GR_Window_SetMaxHeight(int32_t v) { g_WindowState.maxHeight = v; }

void GR_GetAppSurfaceRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom)
{
    const WindowMappingInputs& in = g_WindowMappingInputs;
    int32_t wc = g_ClientWidth, hc = g_ClientHeight;
    if (!in.surfaceInUse || !g_WindowState.keepAspect || in.surfaceWidth <= 0 || in.surfaceHeight <= 0) {
        *left = 0, *top = 0, *right = wc, *bottom = hc;
        return;
    }
    float wa = float(in.surfaceWidth), ha = float(in.surfaceHeight), aspect = wa / ha;
    Bars b = LetterBars();
    // This must be the same comparison as in LetterBars, since each branch uses only the bar that
    // the matching branch there filled in. For 1920 x 1080 around 1280 x 1024, left is 285 and
    // right is 285 + 1350 = 1635.
    if (float(hc) > float(wc) / aspect) {
        *left = 0, *top = int32_t(b.y), *right = wc, *bottom = GR_TruncToInt(b.y + float(wc) * ha / wa);
    } else {
        *left = int32_t(b.x), *top = 0, *right = GR_TruncToInt(b.x + aspect * float(hc)), *bottom = hc;
    }
}

void GR_Window_SetViewMapping(int i, float portX, float portY, float portW, float portH, float viewX, float viewY,
                              float viewW, float viewH, float angle, int32_t surface, int32_t cameraId)
{
    if (i < 0 || i > 31) return;
    WindowViewMapping& m = g_WindowState.mappings[i];
    // Only a record that was free raises the count; replacing one in use leaves it alone.
    if (!m.inUse) g_WindowState.mappingCount++;
    // The values are matched by position, and the struct holds the view before the port, the
    // reverse of the parameter order.
    m = WindowViewMapping{true, viewX, viewY, viewW, viewH, portX, portY, portW, portH, angle, surface, cameraId};
}

void GR_Window_ClearViewMapping(int i)
{
    // The inUse test keeps a second clear of the same view from lowering the count twice.
    if (i < 0 || i > 31 || !g_WindowState.mappings[i].inUse) return;
    g_WindowState.mappings[i].inUse = false;
    g_WindowState.mappingCount--;
}

// Turns a window position into room coordinates through one view. With no record or an empty port
// the outputs are left untouched, so callers set them beforehand.
void GR_Window_MapToView(int i, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY)
{
    const WindowViewMapping* m = Record(i);
    if (!m || m->portW == 0 || m->portH == 0) return;
    int32_t sx, sy;
    ToSurface(x, y, LetterBars(), &sx, &sy);
    float px = float(sx - GR_TruncToInt(m->portX)), py = float(sy - GR_TruncToInt(m->portY));
    *roomX = int32_t(px);
    *roomY = int32_t(py);
    if (g_RenderSettings.version2) {
        CMatrix vp, inv;
        // Without camera matrices the outputs keep the offset from the port's corner, in surface
        // pixels, stored just above.
        if (!g_WindowCameraMatrices || !g_WindowCameraMatrices(m->cameraId, &vp, &inv)) return;
        // Maps the port to the range -1 to 1, which the inverse matrix expects: 160 across a port
        // 640 wide gives 160 / 640 * 2 - 1 = -0.5. Depth is taken as 0.
        float nx = px / m->portW * 2 - 1, ny = py / m->portH * 2 - 1;
        *roomX = GR_TruncToInt(inv.m[0] * nx + inv.m[4] * ny + inv.m[12]);
        *roomY = GR_TruncToInt(inv.m[1] * nx + inv.m[5] * ny + inv.m[13]);
        return;
    }
    // Scales from port to view size: 160 across a 640-wide port showing 320 room units gives 80.
    float b = px * m->viewW / m->portW;
    if (std::fabs(m->angle) < 0.0001f) {
        *roomX = Nearest(b + m->viewX);
        *roomY = Nearest(py * m->viewH / m->portH + m->viewY);
        return;
    }
    // Turns the point about the view's centre by the negated angle. At 90 degrees, a point 40 to
    // the right of the centre lands 40 below it in the room.
    float t = -m->angle * 3.1415927f / 180.0f, hw = m->viewW / 2, h = py * m->viewH / m->portH - m->viewH / 2;
    *roomX = Nearest(hw + m->viewX + std::cos(t) * (b - hw) + std::sin(t) * h);
    *roomY = Nearest(m->viewH / 2 + m->viewY - (b - hw) * std::sin(t) + h * std::cos(t));
}

// The way back from room to port. The outputs start as the rounded room position, which is what
// remains when there is no record, the view is empty or the camera has no matrices.
void GR_Window_MapFromView(int i, float roomX, float roomY, int32_t* x, int32_t* y)
{
    *x = Nearest(roomX);
    *y = Nearest(roomY);
    const WindowViewMapping* m = Record(i);
    if (!m || m->viewW == 0 || m->viewH == 0) return;
    if (g_RenderSettings.version2) {
        CMatrix vp, inv;
        if (!g_WindowCameraMatrices || !g_WindowCameraMatrices(m->cameraId, &vp, &inv)) return;
        float cx = vp.m[0] * roomX + vp.m[4] * roomY + vp.m[12];
        float cy = vp.m[1] * roomX + vp.m[5] * roomY + vp.m[13];
        // The projected w; dividing by it brings the position into -1 to 1, and the lines below
        // spread that over the port, 0 falling on its middle.
        float cw = vp.m[3] * roomX + vp.m[7] * roomY + vp.m[15];
        *x = GR_TruncToInt((cx / cw * 0.5f + 0.5f) * m->portW + m->portX);
        *y = GR_TruncToInt((cy / cw * 0.5f + 0.5f) * m->portH + m->portY);
        return;
    }
    float a = (roomX - m->viewX) * m->portW / m->viewW, b = (roomY - m->viewY) * m->portH / m->viewH;
    if (std::fabs(m->angle) < 0.01f) {
        *x = Nearest(a + m->portX);
        *y = Nearest(b + m->portY);
        return;
    }
    // The reverse of the turn in GR_Window_MapToView, now about the port's centre and with the
    // angle's own sign: at 90 degrees a point 40 below the centre goes to 40 right of it.
    float t = m->angle * 3.1415927f / 180.0f, hw = m->portW / 2, v = b - m->portH / 2;
    *x = Nearest(hw + m->portX + std::cos(t) * (a - hw) + std::sin(t) * v);
    *y = Nearest(m->portH / 2 + m->portY - (a - hw) * std::sin(t) + v * std::cos(t));
}

int GR_Window_FindViewAt(int32_t x, int32_t y)
{
    int32_t roomW, roomH;
    if (!Render_RoomSize(&roomW, &roomH)) return -1;
    // Counts down so that the higher-numbered view wins where views overlap; GR_Window_MapToRoom
    // searches in the same order.
    for (int j = 31; j >= 0; j--) {
        if (!Qualifies(j)) continue;
        // Set on each pass because GR_Window_MapToView writes nothing for an empty port.
        int32_t rx = 0, ry = 0;
        GR_Window_MapToView(j, x, y, &rx, &ry);
        if (Hits(j, x, y, rx, ry)) return j;
    }
    return -1;
}

void GR_Window_MapToRoom(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY)
{
    Bars b = LetterBars();
    int32_t roomW, roomH;
    // Without a room there is nothing to scale to, so only the bars are taken off.
    if (!Render_RoomSize(&roomW, &roomH)) {
        *roomX = GR_TruncToInt(float(x) - b.x);
        *roomY = GR_TruncToInt(float(y) - b.y);
        return;
    }
    bool any = false;
    for (int j = 31; j >= 0; j--) {
        if (!Qualifies(j)) continue;
        any = true;
        GR_Window_MapToView(j, x, y, roomX, roomY);
        if (Hits(j, x, y, *roomX, *roomY)) return;
    }
    // The position lies in no view: the outputs keep the last mapping made, that of the
    // lowest-numbered qualifying view whose port is not empty. Only when no view qualifies is the
    // whole room stretched between the bars: without bars, x = 960 of 1920 in a room 640 wide
    // gives 320.
    if (any) return;
    *roomX = GR_TruncToInt((float(x) - b.x) * float(roomW) / (float(g_DeviceWidth) - 2 * b.x));
    *roomY = GR_TruncToInt((float(y) - b.y) * float(roomH) / (float(g_DeviceHeight) - 2 * b.y));
}

int32_t GR_Window_MouseGetX() { return IO_DeviceX(0); }
int32_t GR_Window_MouseGetY() { return IO_DeviceY(0); }

// A record not in use or with an empty port leaves the window position unmapped.
int32_t GR_Window_ViewMouseGetX(int view)
{
    int32_t x = IO_DeviceX(0), y = IO_DeviceY(0);
    GR_Window_MapToView(view, IO_DeviceX(0), IO_DeviceY(0), &x, &y);
    return x;
}

int32_t GR_Window_ViewMouseGetY(int view)
{
    int32_t x = IO_DeviceX(0), y = IO_DeviceY(0);
    GR_Window_MapToView(view, IO_DeviceX(0), IO_DeviceY(0), &x, &y);
    return y;
}

int32_t GR_Window_GetMouseRoomX(int device)
{
    if (device < 0 || device > 9) return 0;
    int32_t x = IO_DeviceX(device), y = IO_DeviceY(device);
    int32_t roomW, roomH;
    // Without a room the device position is returned as it is, before GR_Window_MapToRoom would
    // take the bars off.
    if (!Render_RoomSize(&roomW, &roomH)) return x;
    // Starting values for the case where every qualifying view has an empty port and nothing gets
    // written.
    int32_t rx = x, ry = y;
    GR_Window_MapToRoom(x, y, &rx, &ry);
    return rx;
}

int32_t GR_Window_GetMouseRoomY(int device)
{
    if (device < 0 || device > 9) return 0;
    int32_t x = IO_DeviceX(device), y = IO_DeviceY(device);
    int32_t roomW, roomH;
    if (!Render_RoomSize(&roomW, &roomH)) return y;
    int32_t rx = x, ry = y;
    GR_Window_MapToRoom(x, y, &rx, &ry);
    return ry;
}

bool GR_Window_Resize(int32_t width, int32_t height)
{
    // The display protocol's coordinates are 16-bit; the window's buffers are the driver's, and
    // one with more pixels than its largest texture may be refused deep inside it, where nothing
    // can answer but a signal.
    constexpr int64_t kLargestSide = 32767;
    const int64_t largest = Graphics_GetMaxTextureSize();
    // The pixel count is compared, not each side: with a largest texture of 8192, 16384 x 4096
    // just fits at 67108864 pixels, while one more row is refused. A largest size of 0 or less
    // skips this test. The 64-bit operands keep the products from overflowing.
    if (width > kLargestSide || height > kLargestSide ||
        (largest > 0 && width > 0 && height > 0 && int64_t(width) * height > largest * largest)) {
        DebugConsole->Output("A window of %d x %d is larger than the display can take: it keeps its size\n", width,
                             height);
        return false;
    }
    Window_SetSize(width, height);
    return true;
}

void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height)
{
    Window_SetPosition(x, y);
    // The answer is not used: when the size is refused, the new position still stands.
    GR_Window_Resize(width, height);
}

// Stored with the top byte set to FF, which the getter strips: 0x123456 is kept as 0xFF123456 and
// read back as 0x123456.
void GR_Window_SetColour(uint32_t colour) { g_WindowState.colour = 0xFF000000u | (colour & 0xFFFFFFu); }
uint32_t GR_Window_GetColour() { return g_WindowState.colour & 0xFFFFFFu; }

void GR_Window_SetCaption(const char* text)
{
    MemoryManager::Free(g_WindowState.caption);
    // A null text becomes an empty caption. The copy belongs to g_WindowState until the next
    // caption, GR_Window_Init or GR_Window_Shutdown frees it.
    g_WindowState.caption = DuplicateString(text ? text : "");
    if (!g_WindowState.caption)
        MemoryManager::OnRefused();
    Window_SetCaption(g_WindowState.caption);
}

// Hands out the stored pointer, not a copy, so it must not be kept across a caption change. It is
// null until a caption has been set.
const char* GR_Window_GetCaption() { return g_WindowState.caption; }
