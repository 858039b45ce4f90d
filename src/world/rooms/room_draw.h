// Drawing the running room once per frame: the application surface the room is drawn into,
// the pre- and post-draw events, views that follow their instances and map onto ports, the
// room drawn once per visible view in depth order, the copy of the application surface into
// the window (letterboxed when the aspect ratio is kept), the GUI events and the cursor.
#pragma once

#include <cstdint>

class CInstance;
class CRoom;
struct CullRect;

// Draw event subtypes.
constexpr int32_t kDrawNormal = 0;
constexpr int32_t kDrawGUI = 64;
constexpr int32_t kDrawBegin = 72;
constexpr int32_t kDrawEnd = 73;
constexpr int32_t kDrawGUIBegin = 74;
constexpr int32_t kDrawGUIEnd = 75;
constexpr int32_t kDrawPre = 76;
constexpr int32_t kDrawPost = 77;

// The application surface as room drawing keeps it. Whether it is enabled is the window
// state's flag (application_surface_enable).
struct AppSurfaceState {
    bool inUse;                  // enabled when the last DrawRoom began
    bool drawEnabled;            // copied into the window after the post-draw event
    int32_t recordedWidth;       // the size it takes when it comes back into use; -1: the
    int32_t recordedHeight;      // graphics layer's window size
};
extern AppSurfaceState g_AppSurface;

// The GUI's own coordinate space (display_set_gui_size, display_set_gui_maximise).
struct GuiState {
    int32_t width, height;       // -1: follow the application surface (or the window)
    bool maximise;
    float offsetX, offsetY;      // 2147483648.0 stands for 0
    float scaleX, scaleY;
    bool drawing;                // the GUI draw events run
};
extern GuiState g_Gui;

// The instance whose draw event or default drawing runs; null otherwise.
extern CInstance* g_DrawingInstance;

void DrawRoom();
// The room once for the view whose projection is set, within the culling rectangle.
void DrawTheRoom(CRoom* room, const CullRect& cull);

// ---- views (room_views.cpp) ----

// Moves the views after their followed instances (cameras update themselves in version-2
// games) and records every visible view's port and view in the window mappings; the port
// scale follows the extent of the visible ports.
void Room_UpdateViews(CRoom* room);
// The graphics window size the room needs: its ports' extent with views, else its size.
void Room_UpdateWindowSize(CRoom* room);
// One axis of following: the new near edge of a view at v of size `size` with the border,
// for an instance at i, kept inside the room and moved at most `speed` (-1: no limit).
float Room_FollowAxis(float i, float v, float size, float border, float room, float speed);

// ---- depth order (room_draw_order.cpp) ----

// One instance as the room draws it: its draw event, else its sprite.
void Room_DrawInstance(CInstance* instance);
// Tiles, instances and automatically drawn particle systems merged by depth, deepest first.
void Room_DrawLegacyMerged(CRoom* room, const CullRect& cull);
// A draw event over the room in drawing order.
void Room_PerformDrawEvent(CRoom* room, const CullRect& cull, int32_t type, int32_t subtype);
// The same; with clearFirst the target is cleared with the window colour just before the first
// handler runs. Answers whether it cleared.
bool Room_PerformPreDrawEvent(CRoom* room, const CullRect& cull, int32_t type, int32_t subtype, bool clearFirst);

// ---- layers of version-2 rooms (room_draw_layers.cpp) ----

// Every visible layer with its elements, deepest first.
void DrawLayers(CRoom* room, const CullRect& cull);
// A draw event over the layers in drawing order; with clearFirst the target is cleared with the
// window colour just before the first handler runs (answered). shortcut: when one object has
// the event and one instance, only that instance's layer is visited.
bool Room_PerformLayerDrawEvent(CRoom* room, int32_t type, int32_t subtype, bool clearFirst, bool shortcut);
// Runs a layer's begin or end script (-1: none) with the event values set to the layer and
// the event; self and other are the global object or the layer-script instance.
void RunLayerScript(int32_t layerId, int32_t script, int32_t type, int32_t subtype);

// ---- the application surface and the GUI (room_draw_surface.cpp) ----

// Copies the surface into the window rectangle; with keepAspect, letterboxed inside it.
void DrawApplicationSurface(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
                            bool restoreStates);
// The drawn rectangle of a sw x sh image kept in aspect inside width x height (bars around it).
void Room_LetterBox(float width, float height, float sw, float sh, float* barX, float* barY);
void ComputeGUITransform(float matrix[16], float inverse[16], float* scaleX, float* scaleY, float* offsetX,
                         float* offsetY);
void SetGUIView();
void SetGUIDrawing();
// Window pixels to GUI coordinates through the window-to-GUI matrix (the inverse of the GUI
// transform) of the GUI settings as they are now; no rounding.
void Display_WindowToGUI(float x, float y, float* guiX, float* guiY);
// Whether every entry of the GUI transform and of its inverse is finite.
bool GuiTransformFinite();
// The GUI settings of a new room: size -1, maximise off, no offsets, scales 1.
void RoomDraw_ResetGui();
// Back to the start: no application surface, GUI following the surface, port scale 1.
void RoomDraw_ResetGlobals();

// Installs room drawing in the game loop's hooks.
void RoomDraw_Install();
