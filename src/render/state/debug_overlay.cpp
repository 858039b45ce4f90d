// The debug overlay's frame end, drawing pass, text and panel.
#include "render/state/debug_overlay.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/maths/matrix.h"
#include "platform/system/command_line.h"
#include "platform/input/input_state.h"
#include "platform/window/window_ops.h"
#include "render/backend/backend_states.h"
#include "render/images/builtin_images.h"
#include "render/state/frame_profiler.h"
#include "render/state/graphics_frame.h"
#include "render/state/render_state.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "render/state/window_mapping.h"

// Draws diagnostics over the finished frame and lets mouse clicks switch them on and off.
// DebugOverlay_EndFrame drives it: it closes the profiler frame, handles input, which may change
// the flags, and then draws what the flags ask for between DebugOverlay_BeginDraw and
// DebugOverlay_EndDraw. The text and shape functions take window pixels and rely on the matrices
// and states set by DebugOverlay_BeginDraw. The flags are the command line's debug level itself,
// returned by reference, so a click changes that same value.
int& DebugOverlay_Flags() { return g_CommandLine.debugLevel; }
DebugOverlayHooks g_DebugOverlayHooks = {};

namespace {

// One expected click on a 10 by 10 grid over the window. The tolerance is in cells each way: {9,
// 0, 1} accepts columns 8 and 9 and rows 0 and 1.
struct SequenceStep {
    int8_t cellX, cellY, tolerance;
};
// Sequence A opens the panel, B shows its switch lines; they share one progress counter.
constexpr SequenceStep kSequenceA[7] = {{0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1}, {0, 0, 1}, {9, 9, 1}, {5, 5, 1}};
// DebugOverlay_Click passes the lengths 7 and 8 as plain numbers; change them there when steps are
// added or removed.
constexpr SequenceStep kSequenceB[8] = {{0, 9, 1}, {9, 9, 1}, {9, 0, 1}, {0, 0, 1}, {5, 5, 1}, {0, 0, 1}, {9, 9, 1}, {5, 5, 1}};

struct SavedDrawState {
    uint32_t zEnable, cull, lighting, fog;
    CMatrix view, projection;
};

int32_t s_progress;
int32_t s_mouseX, s_mouseY;
// There is one save slot, so DebugOverlay_BeginDraw must not be nested: a second call would
// overwrite the values the first one saved.
SavedDrawState s_saved;
char s_fpsLine[128];

PlatformTexture* Font() { return BuiltinImages_OverlayFontTexture(); }

// Glyphs are stored from the space character on, so 'A' (65) is entry 33. Returns null outside 32
// to 136, and possibly after the retry too, so callers check. The unsigned parameter keeps bytes
// above 127 from turning negative.
const OverlayGlyph* Glyph(unsigned char c)
{
    if (c < 32 || c > 136)
        return nullptr;
    const OverlayGlyph* g = BuiltinImages_OverlayGlyph(c - 32);
    if (!g) {
        // The metrics are made with the font image.
        BuiltinImages_Init();
        g = BuiltinImages_OverlayGlyph(c - 32);
    }
    return g;
}

// Advances the shared progress through one sequence; true when it completes.
bool Advance(const SequenceStep* steps, int length, int cellX, int cellY)
{
    const SequenceStep& s = steps[s_progress < length ? s_progress : 0];
    const int dx = cellX - s.cellX, dy = cellY - s.cellY;
    if (dx < -s.tolerance || dx > s.tolerance || dy < -s.tolerance || dy > s.tolerance) {
        // A miss starts the sequence over, and the missed click isn't tried as a first step.
        s_progress = 0;
        return false;
    }
    if (++s_progress < length)
        return false;
    s_progress = 0;
    return true;
}

// Turns a click into a grid cell. Clicks outside the area are ignored without losing progress,
// unlike a click on a wrong cell.
bool AdvanceSequence(const SequenceStep* steps, int length, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0)
        return false;
    // In a width of 800, x 790 gives 9.875 and so column 9, while x 800 gives 10 and is refused
    // below.
    const int cellX = int(float(x) / float(w) * 10.0f), cellY = int(float(y) / float(h) * 10.0f);
    // Negative positions are tested on x and y themselves, because the conversion to int truncates
    // towards zero and would put -5 in cell 0.
    if (x < 0 || y < 0 || cellX > 9 || cellY > 9)
        return false;
    return Advance(steps, length, cellX, cellY);
}

// vsnprintf cuts the text to fit and terminates it, but returns the length the full text needed,
// so the result can exceed size.
int VPrint(char* out, int size, const char* format, va_list args)
{
    const int n = std::vsnprintf(out, size_t(size), format, args);
    return n < 0 ? 0 : n;
}

} // namespace

void DebugOverlay_Init()
{
    FrameProfiler_Reset();
    g_FrameProfiler.depth = 0;
    g_FrameProfiler.started = false;
    s_progress = 0;
    (void)Font();
}

void DebugOverlay_BeginDraw()
{
    RenderStateManager::PushState();
    // Read before anything below changes them; DebugOverlay_EndDraw writes them back.
    s_saved.zEnable = RenderStateManager::GetRenderState(kRS_ZEnable);
    s_saved.cull = RenderStateManager::GetRenderState(kRS_CullMode);
    s_saved.lighting = RenderStateManager::GetRenderState(kRS_Lighting);
    s_saved.fog = RenderStateManager::GetRenderState(kRS_FogEnable);
    Graphics_GetMatrix(kMatrixView, s_saved.view);
    Graphics_GetMatrix(kMatrixProjection, s_saved.projection);

    const int w = Window_GetWidth(), h = Window_GetHeight();
    CMatrix world, view, projection;
    world.BuildIdentity();
    view.BuildIdentity();
    // Moves the origin from the window's centre to its corner, with a small shift of 1/size: a
    // width of 800 gives -400.00125. The tests avoid dividing by zero for an empty window.
    view.m[12] = -float(w / 2) - (w ? 1.0f / float(w) : 0.0f);
    view.m[13] = -float(h / 2) + (h ? 1.0f / float(h) : 0.0f);
    // Places the overlay's small z values, 0 to 0.7, well inside the depth range of 1 to 32000 set
    // below.
    view.m[14] = 16000.0f;
    // The negative height flips the vertical axis so that y grows downwards, as window positions
    // do.
    projection.BuildOrtho(float(w), -float(h), 1.0f, 32000.0f);
    Graphics_SetMatrix(kMatrixWorld, world);
    Graphics_SetMatrix(kMatrixView, view);
    Graphics_SetMatrix(kMatrixProjection, projection);

    // The flipped axis reverses the winding of triangles, so culling could drop them.
    RenderStateManager::SetRenderState(kRS_CullMode, 0);
    // Without this, depth left by the scene could hide the overlay.
    RenderStateManager::SetRenderState(kRS_ZEnable, 0);
    RenderStateManager::SetRenderState(kRS_Lighting, 0);
    RenderStateManager::SetRenderState(kRS_FogEnable, 0);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 1);
    SetTexture(0, Font());
}

// Must follow each DebugOverlay_BeginDraw, to write back the saved states and matrices and balance
// its PushState.
void DebugOverlay_EndDraw()
{
    SetTexture(0, nullptr);
    RenderStateManager::SetRenderState(kRS_CullMode, s_saved.cull);
    RenderStateManager::SetRenderState(kRS_ZEnable, s_saved.zEnable);
    RenderStateManager::SetRenderState(kRS_Lighting, s_saved.lighting);
    RenderStateManager::SetRenderState(kRS_FogEnable, s_saved.fog);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 1);
    Graphics_SetMatrix(kMatrixView, s_saved.view);
    Graphics_SetMatrix(kMatrixProjection, s_saved.projection);
    RenderStateManager::PopState();
}

// Measures at scale 1. Characters without a glyph add nothing, and that includes tabs, which
// DebugOverlay_DrawText does move the pen for.
int DebugOverlay_TextWidth(const char* text, int maxCharacters)
{
    int width = 0;
    for (int i = 0; text && text[i] && i < maxCharacters; ++i)
        if (const OverlayGlyph* g = Glyph((unsigned char)text[i]))
            width += g->width;
    return width;
}

// Returns how far the pen moved, not where it ended. The pen still advances when no vertices could
// be allocated, so the result stays usable for layout.
float DebugOverlay_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                            int maxCharacters)
{
    if (!text)
        return 0.0f;
    const int length = int(std::strlen(text));
    const int n = maxCharacters < length ? maxCharacters : length;
    // The start is cut to whole pixels: x 10.7 draws from 10.
    const int pen0 = int(x), top = int(y);
    float pen = float(pen0);
    if (n <= 0)
        return 0.0f;
    PlatformTexture* font = Font();
    // Reserves six vertices for each character before knowing which ones draw anything; the
    // surplus is handed back after the loop.
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleList, font, kFormatTextured, n * 6));
    int unused = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned char c = (unsigned char)text[i];
        const OverlayGlyph* g = Glyph(c);
        if (c == '\t') {
            const int p = int(pen);
            // Rounds up to a multiple of 64 in window pixels, not relative to x: 70 goes to 128. A
            // pen already at 64 stays there, so a second tab in a row has no effect.
            pen = float((p + 63) / 64 * 64);
        } else if (g && c != ' ') {
            const float left = pen, right = pen + float(g->width) * xScale;
            const float bottom = float(top) + float(g->height) * yScale;
            // Glyph positions are in texels of a 256 by 128 font image; x 64 becomes 0.25.
            const float u0 = float(g->x) / 256.0f, u1 = float(g->x + g->width) / 256.0f;
            const float v0 = float(g->y) / 128.0f, v1 = float(g->y + g->height) / 128.0f;
            if (v) {
                const TexturedVertex quad[6] = {
                    {u0, v0, colour, left, float(top), 0.7f},  {u1, v0, colour, right, float(top), 0.7f},
                    {u1, v1, colour, right, bottom, 0.7f},     {u1, v1, colour, right, bottom, 0.7f},
                    {u0, v1, colour, left, bottom, 0.7f},      {u0, v0, colour, left, float(top), 0.7f}};
                std::memcpy(v, quad, sizeof quad);
                // v moves on only for drawn characters, so the written vertices stay packed at the
                // front and the unused ones lie at the end.
                v += 6;
            }
            pen = right;
            // Skips the count of unused characters, as this one has used its six vertices.
            continue;
        } else if (g) {
            pen += float(g->width) * xScale;
        }
        ++unused;
    }
    // "A B" reserves 18 vertices, writes 12 and gives back 6.
    if (v && unused > 0)
        Graphics_UnallocVerts(unused * 6);
    return pen - float(pen0);
}

// Outlines the text by drawing it four times, one pixel off diagonally, and then once on top. The
// order matters: depth testing is off, so whatever is drawn last covers the rest.
int DebugOverlay_Printf(int x, int y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    if (!format)
        return 0;
    char text[2048];
    va_list args;
    va_start(args, format);
    VPrint(text, sizeof text, format, args);
    va_end(args);
    const int big = 1 << 30;
    DebugOverlay_DrawText(float(x - 1), float(y - 1), 1, 1, outline, text, big);
    DebugOverlay_DrawText(float(x + 1), float(y - 1), 1, 1, outline, text, big);
    DebugOverlay_DrawText(float(x - 1), float(y + 1), 1, 1, outline, text, big);
    DebugOverlay_DrawText(float(x + 1), float(y + 1), 1, 1, outline, text, big);
    // The 2 covers the outline's extra pixel on either side.
    return int(DebugOverlay_DrawText(float(x), float(y), 1, 1, colour, text, big)) + 2;
}

int DebugOverlay_PrintAt(int x, int y, uint32_t colour, const char* format, ...)
{
    if (!format)
        return 0;
    char text[2048];
    va_list args;
    va_start(args, format);
    VPrint(text, sizeof text, format, args);
    va_end(args);
    return int(DebugOverlay_DrawText(float(x), float(y), 1, 1, colour, text, 1 << 30));
}

int DebugOverlay_PrintCentred(int y, int width, uint32_t colour, const char* format, ...)
{
    if (!format)
        return 0;
    char text[2048];
    va_list args;
    va_start(args, format);
    VPrint(text, sizeof text, format, args);
    va_end(args);
    // A width of 800 and a text of 101 start at 350. Text wider than the area gets a negative x
    // and begins left of it.
    const int x = (width + 1 - DebugOverlay_TextWidth(text, 1 << 30)) / 2;
    return int(DebugOverlay_DrawText(float(x), float(y), 1, 1, colour, text, 1 << 30));
}

void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour)
{
    auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(kPrimTriangleStrip, nullptr, kFormatColour, 4));
    if (!v)
        return;
    // Strip order: bottom left, top left, bottom right, top right, so that the two triangles share
    // the diagonal.
    v[0] = {x, y + height, 0, colour};
    v[1] = {x, y, 0, colour};
    v[2] = {x + width, y + height, 0, colour};
    v[3] = {x + width, y, 0, colour};
}

void DebugOverlay_DrawTimingBars()
{
    if (g_DebugOverlayHooks.heldForDebugger && g_DebugOverlayHooks.heldForDebugger())
        return;
    const FrameProfilerState& p = g_FrameProfiler;
    const int32_t wg = GR_Window_GetWidth();
    // Pixels per unit of time, chosen so that the target frame time spans the window: at width 800
    // and target 16000, a marker lasting 4000 is 200 pixels wide. Slower frames run past the right
    // edge.
    const float scale = float(wg) / p.targetFrameTime;
    if (p.count > 0) {
        auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatColour, p.count * 6));
        for (int i = 0; v && i < p.count; ++i) {
            const FrameMarker& m = p.markers[i];
            const float x0 = float(m.start - p.frameStart) * scale, x1 = float(m.end - p.frameStart) * scale;
            const ColourVertex quad[6] = {{x0, 10, 0.5f, m.colour}, {x1, 10, 0.5f, m.colour}, {x1, 20, 0.5f, m.colour},
                                          {x1, 20, 0.5f, m.colour}, {x0, 20, 0.5f, m.colour}, {x0, 10, 0.5f, m.colour}};
            std::memcpy(v + i * 6, quad, sizeof quad);
        }
    }
    // Five vertical lines of two vertices each mark the quarters of the target time. They start at
    // y 8, so they stand out above the bars, which begin at 10.
    auto* lines = static_cast<ColourVertex*>(Graphics_AllocVerts(kPrimLineList, nullptr, kFormatColour, 10));
    for (int k = 0; lines && k <= 4; ++k) {
        const float x = float(k * (wg / 4));
        lines[2 * k] = {x, 8, 0.4f, 0xFFFFFFFF};
        lines[2 * k + 1] = {x, 20, 0.4f, 0xFFFFFFFF};
    }
}

void DebugOverlay_DrawPanel()
{
    const int32_t wg = GR_Window_GetWidth();
    auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(kPrimTriangleStrip, nullptr, kFormatColour, 4));
    if (v) {
        v[0] = {0, 100, 0, 0xC0000000};
        v[1] = {0, 0, 0, 0xC0000000};
        v[2] = {float(wg), 100, 0, 0xC0000000};
        v[3] = {float(wg), 0, 0, 0xC0000000};
    }
    const bool marked = g_DebugOverlayHooks.markedObjects && g_DebugOverlayHooks.markedObjects();
    DebugOverlay_PrintCentred(40, wg, 0xFFFFFFFF, "Quon Games Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908",
                              marked ? '*' : ' ');
    if (g_DebugOverlayHooks.gameLine) {
        // Starts empty, so a hook that writes nothing adds no line to the panel.
        char line[512] = "";
        g_DebugOverlayHooks.gameLine(line, sizeof line);
        if (line[0])
            DebugOverlay_PrintCentred(54, wg, 0xFFFFFFFF, "%s", line);
    }
    // DebugOverlay_Click tests fixed rectangles for this label and the two switches below, so
    // moving any of them means changing the numbers there as well.
    DebugOverlay_PrintAt(wg - 80, 80, 0xFFFFFFFF, "CLOSE");
    if (uint32_t(DebugOverlay_Flags()) & kOverlaySwitches) {
        DebugOverlay_PrintAt(10, 10, 0xFFFFFFFF, (uint32_t(DebugOverlay_Flags()) & kOverlayBars) ? "FPS : ON" : "FPS : OFF");
        DebugOverlay_PrintAt(10, 30, 0xFFFFFFFF, (uint32_t(DebugOverlay_Flags()) & kOverlayAudio) ? "AUDIO : ON" : "AUDIO : OFF");
    }
}

void DebugOverlay_Click(int32_t x, int32_t y, int32_t wg, int32_t hg)
{
    // A reference, so the changes below go straight into the debug level.
    int& f = DebugOverlay_Flags();
    // While the panel is closed, only sequence A is followed.
    if (!(f & kOverlayPanel)) {
        if (AdvanceSequence(kSequenceA, 7, x, y, wg, hg))
            f |= kOverlayPanel;
        return;
    }
    // The area of the CLOSE label: at width 800, x from 721 to 783. Closing also hides the
    // switches but leaves the bars and audio flags as they are.
    if (x > wg - 80 && x < wg - 16 && y >= 81 && y <= 95) {
        f &= ~int(kOverlayPanel | kOverlaySwitches);
        return;
    }
    // Once the switches are showing, clicks only toggle them and sequence B is no longer followed.
    if (f & kOverlaySwitches) {
        if (x >= 11 && x <= 73) {
            if (y >= 11 && y <= 25)
                f ^= kOverlayBars;
            else if (y >= 31 && y <= 45)
                f ^= kOverlayAudio;
        }
    } else if (AdvanceSequence(kSequenceB, 8, x, y, wg, hg)) {
        f |= kOverlaySwitches;
    }
}

void DebugOverlay_HandleInput()
{
    const int32_t w = Window_GetWidth(), h = Window_GetHeight();
    int32_t rw = w, rh = h;
    // The hook may have written to rw or rh before failing, so both are set back to the window
    // size.
    if (g_DebugOverlayHooks.roomSize && !g_DebugOverlayHooks.roomSize(&rw, &rh)) {
        rw = w;
        rh = h;
    }
    // With an empty window the last mouse position is kept and the division is avoided.
    if (w > 0 && h > 0) {
        // Scales from window to room size, so 400 in a window of 800 becomes 800 in a room of
        // 1600. The 64-bit product can't overflow.
        s_mouseX = int32_t(int64_t(rw) * IO_DeviceX(0) / w);
        s_mouseY = int32_t(int64_t(rh) * IO_DeviceY(0) / h);
    }
    if (IO_ButtonReleased(1, 0))
        DebugOverlay_Click(s_mouseX, s_mouseY, GR_Window_GetWidth(), GR_Window_GetHeight());
}

void DebugOverlay_EndFrame()
{
    const int32_t fps = FrameProfiler_EndFrame(g_GraphicsFrame.presentTime);
    // Runs even when nothing is shown, since clicks are what open the panel. It comes before the
    // flag test, so a panel opened by this click is drawn in the same frame.
    DebugOverlay_HandleInput();
    if (!(uint32_t(DebugOverlay_Flags()) & (kOverlayBars | kOverlayPanel | kOverlayAudio | kOverlaySyncGroups))) {
        g_FrameProfiler.started = false;
        return;
    }
    DebugOverlay_BeginDraw();
    if (uint32_t(DebugOverlay_Flags()) & kOverlayBars) {
        DebugOverlay_DrawTimingBars();
        std::snprintf(s_fpsLine, sizeof s_fpsLine, "%dfps\t\t(%d)(%d)", fps, int(Texture_ChangesThisFrame()),
                      int(g_FrameDrawCalls));
        DebugOverlay_Printf(0, 0, 0xFF000000, 0xFFFFFFFF, "%s", s_fpsLine);
    }
    if (uint32_t(DebugOverlay_Flags()) & kOverlayPanel)
        DebugOverlay_DrawPanel();
    // The audio and sync group overlays are drawn by hooks, and a set flag without a hook draws
    // nothing.
    if ((uint32_t(DebugOverlay_Flags()) & kOverlayAudio) && g_DebugOverlayHooks.audioOverlay)
        g_DebugOverlayHooks.audioOverlay();
    if ((uint32_t(DebugOverlay_Flags()) & kOverlaySyncGroups) && g_DebugOverlayHooks.syncGroupOverlay)
        g_DebugOverlayHooks.syncGroupOverlay();
    DebugOverlay_EndDraw();
    g_FrameProfiler.started = false;
}

// Points to a static buffer that the caller must not free. It is empty until the bars are first
// drawn, is rewritten on each frame that shows them, and keeps its last text once they are off.
const char* DebugOverlay_LastFpsLine() { return s_fpsLine; }
