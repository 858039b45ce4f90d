// The frame's drawing: the application surface kept in step with the game's settings, the
// pre-draw, post-draw and GUI events, the room drawn once per visible view (or once for the
// whole room), the surface copied into the window and the cursor sprite on top.
#include "world/rooms/room_draw.h"
#include "world/rooms/room_draw_link.h"
#include "world/run/game_flow.h"
#include "world/gamefile/options.h"

#include <cstdio>

#include "core/maths/matrix.h"
#include "core/system/profiler.h"
#include "platform/input/input_state.h"
#include "platform/window/x11_window.h"
#include "render/state/debug_overlay.h"
#include "render/state/frame_profiler.h"
#include "render/backend/backend_states.h"
#include "render/cameras/camera.h"
#include "render/threed/d3d_state.h"
#include "render/state/graphics_frame.h"
#include "render/state/render_state.h"
#include "render/draw/screen_clear.h"
#include "render/draw/surfaces.h"
#include "render/backend/vertex_batch.h"
#include "render/state/view_area.h"
#include "render/state/window_mapping.h"
#include "vm/links/builtin_globals_link.h"
#include "vm/debug/error_report.h"
#include "world/gamefile/chunk_table.h"
#include "world/gamefile/header.h"
#include "world/run/main_loop.h"
#include "world/run/main_loop_hooks.h"
#include "world/instances/object.h"
#include "world/rooms/room.h"
#include "world/rooms/room_table.h"

#include <initializer_list>

namespace {

constexpr char kUnbalanced[] = "Unbalanced surface stack. You MUST use surface_reset_target() for each set.";

// The hook that was installed before RoomStarted, which calls it first; null when there was none.
void (*s_nextRoomStarted)(CRoom*);

// The client size counts once it is positive; until then the window itself is asked.
int32_t WindowW() { return g_ClientWidth > 0 ? g_ClientWidth : GR_Window_GetWidth(); }
int32_t WindowH() { return g_ClientHeight > 0 ? g_ClientHeight : GR_Window_GetHeight(); }

// Shows a room rectangle: through the default camera in version-2 games, else a plain view.
void ShowArea(float x, float y, float width, float height, float angle)
{
    if (g_GameHeader.version2)
        SetViewArea(x, y, width, height, angle);
    else
        GR_SetViewProjection(x, y, width, height, angle);
}

bool AppSurfaceExists() { return GR_Surface_Exists(GR_Surface_ApplicationId()); }

// Creates, resizes or frees the application surface by the enabled flag; answers whether it
// is in use this frame.
bool KeepApplicationSurface()
{
    const bool enabled = g_WindowState.appSurfaceEnabled;
    if (enabled) {
        int w = 0, h = 0;
        // The surface comes into use now, so its size is chosen afresh, each side by itself. A
        // recorded 320 by -1 in an 800 by 600 window gives 320 by 600, as a negative side means
        // none was recorded.
        if (!g_AppSurface.inUse) {
            w = g_AppSurface.recordedWidth >= 0 ? g_AppSurface.recordedWidth : GR_Window_GetWidth();
            h = g_AppSurface.recordedHeight >= 0 ? g_AppSurface.recordedHeight : GR_Window_GetHeight();
            GR_Surface_SetApplicationSize(w, h);
        }
        GR_Surface_GetApplicationSize(&w, &h);
        // Also remakes a surface that has disappeared while in use, at the size it had. A negative
        // id means it could not be made; the window then keeps its size.
        if (!AppSurfaceExists()) {
            const int id = GR_Surface_CreateApplication(w, h);
            if (id >= 0) {
                GR_Surface_SetApplicationSize(w, h);
                GR_Window_SetSize(w, h);
            }
        }
        int nw = 0, nh = 0;
        // Done after the creation above, so that a waiting resize also reaches a surface made in
        // this very frame.
        if (GR_Surface_TakeApplicationResize(&nw, &nh) && AppSurfaceExists())
            GR_Surface_Resize(GR_Surface_ApplicationId(), nw, nh);
    } else {
        // The size is kept up to date even without a surface, because DrawWholeRoom takes its
        // viewport from it.
        GR_Surface_SetApplicationSize(WindowW(), WindowH());
        if (AppSurfaceExists())
            GR_Surface_Free(GR_Surface_ApplicationId(), true);
        GR_Surface_SetApplicationId(kNoApplicationSurface);
    }
    // A surface that could not be made is not drawn into.
    g_AppSurface.inUse = enabled && AppSurfaceExists();
    // The mapping inputs are copied on every call, after all changes above, so that they match the
    // surface this frame really uses.
    WindowMappingInputs& in = g_WindowMappingInputs;
    GR_Surface_GetApplicationSize(&in.surfaceWidth, &in.surfaceHeight);
    in.surfaceInUse = g_AppSurface.inUse;
    return g_AppSurface.inUse;
}

// The top byte is forced to full alpha.
void ClearWithWindowColour() { GR_Draw_Clear(0xFF000000u | GR_Window_GetColour()); }

int32_t Trunc(float v) { return GR_TruncToInt(v); }

// Views are drawn in slot order, so a later one covers an earlier one where their ports overlap.
// Each turn sets the target, then the projection, then draws, and undoes its target and port scale
// before the next.
void DrawViews(CRoom* room)
{
    WindowMappingInputs& in = g_WindowMappingInputs;
    // Cleared once, ahead of the loop; a clear within it would wipe the views already drawn.
    if (room->clearWindow)
        ClearWithWindowColour();
    for (int i = 0; i < kRoomSlots; ++i) {
        const CRoomView& v = room->views[i];
        if (!v.visible)
            continue;
        g_RunGlobals.currentView = i;
        // Kept so that the next view starts from the same scale, whatever this view's scripts and
        // events leave behind.
        const float scaleX = in.portScaleX, scaleY = in.portScaleY;
        bool ownSurface = false;
        if (v.surfaceId != -1 && GR_Surface_Exists(v.surfaceId)) {
            // Whatever is still batched belongs to the old target and must be drawn before the
            // switch.
            Graphics_Flush();
            ownSurface = GR_Surface_SetTarget(0, v.surfaceId);
        }
        // A port 320 wide at a scale of 2 becomes a viewport 640 wide. A view with a surface of
        // its own does not use its port here.
        if (!ownSurface)
            GR_D3D_SetViewport(Trunc(float(v.portX) * scaleX), Trunc(float(v.portY) * scaleY),
                               Trunc(float(v.portW) * scaleX), Trunc(float(v.portH) * scaleY));
        CCamera* camera = nullptr;
        // The camera is looked up inside the condition, so it stays null in older games. A
        // version-2 view whose camera is gone falls back to its own view fields.
        if (g_GameHeader.version2 && (camera = CCameraManager::GetCamera(v.cameraId)) != nullptr) {
            CCameraManager::SetActiveCamera(camera->id);
            // The begin script runs before Apply, so that what it changes on the camera already
            // shows in this frame.
            camera->RunBeginScript();
            camera->Apply();
        } else {
            GR_SetViewProjection(v.viewX, v.viewY, v.viewW, v.viewH, v.angle);
        }
        // The view's own view fields may have changed under the begin script; the culling
        // rectangle is what the projection set.
        DrawTheRoom(room, g_GraphicsFrame.viewCull);
        // Only a target that was really set is taken off again; otherwise the stack would lose one
        // that belongs to the caller.
        if (ownSurface)
            GR_Surface_ResetTarget();
        in.portScaleX = scaleX, in.portScaleY = scaleY;
        if (g_GameHeader.version2) {
            // The active camera is asked for again instead of using the pointer from above, since
            // the scripts and draw events in between may have switched or removed it.
            if (CCamera* active = CCameraManager::GetActiveCamera())
                active->RunEndScript();
            CCameraManager::SetActiveCamera(-1);
        }
    }
    Graphics_Flush();
}

// Without views the whole room is stretched over the application size: a 320 by 240 room on 640 by
// 480 is drawn at twice its size.
void DrawWholeRoom(CRoom* room)
{
    g_RunGlobals.currentView = 0;
    // Pending drawing has to go out under the old viewport and projection.
    Graphics_Flush();
    int w = 0, h = 0;
    GR_Surface_GetApplicationSize(&w, &h);
    GR_D3D_SetViewport(0, 0, w, h);
    ShowArea(0, 0, float(room->width), float(room->height), 0);
    DrawTheRoom(room, g_GraphicsFrame.viewCull);
}

void DrawCursor()
{
    const RoomDrawLink& l = g_RoomDrawLink;
    const int32_t sprite = g_RunGlobals.cursorSprite;
    if (!l.spriteExists || !l.drawSprite || !l.spriteExists(sprite))
        return;
    CMatrix view;
    view.BuildIdentity();
    // Moves the origin to the middle of the window: at 800 by 600 the shift is -400, -300, so a
    // sprite at pixel 400, 300 lands in the centre. The device position can then be passed on as
    // window pixels.
    view.m[12] = -float(WindowW()) / 2, view.m[13] = -float(WindowH()) / 2, view.m[14] = 16000.0f;
    Graphics_SetMatrix(kMatrixView, view);
    // Saved and put back, because the bypass is meant for this one sprite only.
    const bool bypass = g_D3D.cullBypass;
    g_D3D.cullBypass = true;
    l.drawSprite(sprite, g_RunGlobals.frameCounter, float(IO_DeviceX(0)), float(IO_DeviceY(0)), 1, 1, 0, 0xFFFFFF,
                 1.0f);
    g_D3D.cullBypass = bypass;
}

// Added to the chain by RoomDraw_Install. The earlier hook runs first, then the window size is
// brought in line with the new room.
void RoomStarted(CRoom* room)
{
    if (s_nextRoomStarted)
        s_nextRoomStarted(room);
    Room_UpdateWindowSize(room);
    RoomDraw_ResetGui();
}

// The surface must be freed before the reset, which forgets its id and frees nothing itself.
void ResetApplicationSurface()
{
    if (AppSurfaceExists())
        GR_Surface_Free(GR_Surface_ApplicationId(), true);
    RoomDraw_ResetGlobals();
}

int32_t ApplicationSurfaceId() { return GR_Surface_ApplicationId(); }

}  // namespace

// Draws the room once into the current target and viewport, from back to front: clear, begin
// event, contents, end event. DrawViews calls it for each visible view, so the draw events run as
// many times per frame.
void DrawTheRoom(CRoom* room, const CullRect& cull)
{
    const ProfileScope section(kProfileSection, kSectionDrawTheRoom);
    // Both callers in this file pass viewCull itself, so cull is another name for it: if an event
    // changes viewCull, the steps after it see the new rectangle.
    g_GraphicsFrame.viewCull = cull;
    GR_Transform_SetDirty();
    // With the room colour off, the clear leaves out flag 1 and thus passes 6 instead of 7; an
    // older game outside 3D mode then clears nothing at all.
    if (room->showColour)
        Graphics_Clear(0xFF000000u | (uint32_t(room->colour) & 0xFFFFFFu), 1.0f, 0, 7);
    else if (g_GameHeader.version2 || g_GR_3DMode)
        Graphics_Clear(0, 1.0f, 0, 6);
    Room_PerformDrawEvent(room, cull, kEventDraw, kDrawBegin);
    // A room with layers takes everything from them, and its eight legacy backgrounds are not
    // drawn.
    if (room->layerHead) {
        DrawLayers(room, cull);
    } else {
        const RoomDrawLink& l = g_RoomDrawLink;
        // Called twice, once for each kind, so every slot is drawn in at most one of the two
        // passes. The cull rectangle goes along as left, top, width and height, not as right and
        // bottom.
        auto backgrounds = [&](bool foreground) {
            for (const CRoomBackground& b : room->backgrounds) {
                if (!b.visible || b.foreground != foreground || !g_RoomBackgroundExists || !l.drawBackgroundTiled ||
                    !g_RoomBackgroundExists(b.index))
                    continue;
                l.drawBackgroundTiled(b.index, b.x, b.y, b.xscale, b.yscale, b.tileH, b.tileV, float(cull.left),
                                      float(cull.top), float(cull.right - cull.left), float(cull.bottom - cull.top),
                                      uint32_t(b.blend), b.alpha);
            }
        };
        // The depth falls as drawing comes forward: 12000 for backgrounds, -12000 for foregrounds,
        // -13000 for the end event. The legacy contents are drawn between the two background
        // passes.
        GR_D3D_SetDepth(12000.0f);
        backgrounds(false);
        Room_DrawLegacyMerged(room, cull);
        GR_D3D_SetDepth(-12000.0f);
        backgrounds(true);
        GR_D3D_SetDepth(-13000.0f);
    }
    Room_PerformDrawEvent(room, cull, kEventDraw, kDrawEnd);
}

// Runs one frame in a fixed order: pre-draw on the window, the room on the application surface if
// there is one, post-draw on the window, the surface copied over, then the GUI and the cursor.
// Does nothing without a current room.
void DrawRoom()
{
    CRoom* room = g_CurrentRoom;
    if (!room)
        return;
    // Taken once, so all the window steps of the frame use the same size.
    const int32_t ww = WindowW(), wh = WindowH();
    const bool inUse = KeepApplicationSurface();
    const bool version2 = g_GameHeader.version2;
    WindowMappingInputs& in = g_WindowMappingInputs;

    bool saved3D = g_GR_3DMode;
    if (version2)
        GR_D3D_SetMode(false);
    GR_D3D_SetViewport(0, 0, ww, wh);
    ShowArea(0, 0, float(ww), float(wh), 0);
    in.portScaleX = in.portScaleY = 1.0f;

    // The display is cleared at most once a frame. The pre-draw step gets the first chance and
    // answers whether it did so; if not, the clear waits until the window is the target again.
    const bool clearFirst = room->clearDisplay && inUse;
    const bool cleared = Room_PerformPreDrawEvent(room, g_GraphicsFrame.viewCull, kEventDraw, kDrawPre, clearFirst);
    if (version2)
        GR_D3D_SetMode(saved3D);
    if (inUse)
        GR_Surface_SetTarget(0, GR_Surface_ApplicationId());
    Room_UpdateViews(room);
    const bool clearLater = clearFirst && !cleared;
    // DrawTheRoom draws the tiles as they are listed, so they are put in depth order first. Rooms
    // with layers skip that path.
    if (!room->layerHead)
        room->SortTiles();
    if (room->viewsEnabled)
        DrawViews(room);
    else
        DrawWholeRoom(room);
    // Pairs with the target set above under the same flag; the steps from here on draw into the
    // window.
    if (inUse)
        GR_Surface_ResetTarget();

    // Read again because the draw events may have switched the 3D mode. This newer value is the
    // one put back at the end.
    saved3D = g_GR_3DMode;
    GR_D3D_SetMode(false);
    GR_D3D_SetViewport(0, 0, ww, wh);
    GR_SetViewProjection(0, 0, float(ww), float(wh), 0);
    // The post-draw event works in plain window pixels, so the port scale is 1 during it and the
    // views' scale comes back afterwards.
    const float portX = in.portScaleX, portY = in.portScaleY;
    in.portScaleX = in.portScaleY = 1.0f;
    if (clearLater)
        ClearWithWindowColour();
    Room_PerformDrawEvent(room, g_GraphicsFrame.viewCull, kEventDraw, kDrawPost);
    // All targets set by the drawing code have been taken off by now, so anything left was set by
    // the game and not reset. The frame ends here, before the surface copy and the GUI.
    if (GR_Surface_StackWords() != 0) {
        ShowError(kUnbalanced, false);
        return;
    }
    in.portScaleX = portX, in.portScaleY = portY;
    if (version2)
        GR_D3D_SetDepth(0);
    // With drawEnabled off the surface is still filled but not copied, which leaves showing it to
    // the game.
    if (g_AppSurface.drawEnabled && inUse)
        DrawApplicationSurface(GR_Surface_ApplicationId(), 0, 0, ww, wh, g_WindowState.keepAspect, true);
    if (!version2)
        GR_D3D_SetDepth(0);

    // Switched on only around the three GUI events; the cursor comes after them and so lies over
    // the GUI.
    g_Gui.drawing = true;
    SetGUIDrawing();
    for (int32_t subtype : {kDrawGUIBegin, kDrawGUI, kDrawGUIEnd})
        Room_PerformDrawEvent(room, g_GraphicsFrame.viewCull, kEventDraw, subtype);
    g_Gui.drawing = false;
    DrawCursor();
    GR_D3D_SetMode(saved3D);
    g_RunGlobals.currentView = 0;

    // Drawing outside the draw events (in a step event, say) lands on window pixels as
    // before the room was drawn.
    GR_D3D_SetViewport(0, 0, ww, wh);
    GR_SetViewProjection(0, 0, float(ww), float(wh), 0);
}

// Only sets values and frees no surface, which is why ResetApplicationSurface frees it first. The
// surface is enabled again with no recorded size, so the next frame starts from the window's size.
void RoomDraw_ResetGlobals()
{
    GR_Surface_SetApplicationId(kNoApplicationSurface);
    GR_Surface_SetApplicationSize(-1, -1);
    g_WindowState.appSurfaceEnabled = true;
    g_AppSurface = AppSurfaceState{false, true, -1, -1};
    g_Gui = GuiState{-1, -1, false, 2147483648.0f, 2147483648.0f, 1.0f, 1.0f, false};
    g_WindowMappingInputs.portScaleX = g_WindowMappingInputs.portScaleY = 1.0f;
    g_WindowMappingInputs.surfaceInUse = false;
}

namespace {

// The size the overlay maps the mouse onto: view 0's port when views are on and it shows,
// else the room.
bool OverlayRoomSize(int32_t* width, int32_t* height)
{
    const CRoom* room = g_CurrentRoom;
    if (!room)
        return false;
    // Only view 0 is looked at: if it is hidden, the room's size is used even when another view is
    // showing.
    if (room->viewsEnabled && room->views[0].visible) {
        *width = room->views[0].portW;
        *height = room->views[0].portH;
    } else {
        *width = room->width;
        *height = room->height;
    }
    return true;
}

void OverlayGameLine(char* out, int size)
{
    // Without a game name the buffer stays as the caller left it. A line that is too long is cut
    // to the given size.
    if (g_GameHeader.gameName)
        std::snprintf(out, size_t(size), "Game : %s v%d.%d", g_GameHeader.gameName, g_GameOptions.versionMajor,
                      g_GameOptions.versionMinor);
}

bool OverlayHeld() { return g_RunPaused || g_RunStartWait; }

bool OverlayMarkedObjects() { return g_ObjectSpriteMarker; }

} // namespace

void RoomDraw_Install()
{
    g_DebugOverlayHooks.roomSize = OverlayRoomSize;
    g_DebugOverlayHooks.gameLine = OverlayGameLine;
    g_DebugOverlayHooks.heldForDebugger = OverlayHeld;
    g_DebugOverlayHooks.markedObjects = OverlayMarkedObjects;
    GameLoopHooks& h = g_GameLoopHooks;
    h.drawRoom = DrawRoom;
    // Chained once: a second start-up in the same process finds the chain in place.
    static bool chained = false;
    if (!chained) {
        chained = true;
        // Saving the hook a second time would store RoomStarted as its own successor, and it would
        // then call itself without end.
        s_nextRoomStarted = h.roomStarted;
        h.roomStarted = RoomStarted;
    }
    h.resetApplicationSurface = ResetApplicationSurface;
    g_BuiltinVarLink.applicationSurface = ApplicationSurfaceId;
    g_BuiltinVarLink.fpsReal = FrameProfiler_RealFps;
    g_LoaderHooks.setWindowColour = GR_Window_SetColour;
}
