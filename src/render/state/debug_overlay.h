// The debug overlay: at the end of every drawn frame it draws the frame profiler's markers as
// coloured bars across the top of the window with the frame rate and two per-frame counters,
// a panel opened by a hidden sequence of clicks, and hosts the audio subsystem's displays.
// Everything goes through the vertex batch in window pixels with the built-in overlay font.
#pragma once

#include <cstdint>

// Flag bits.
constexpr uint32_t kOverlayPanel = 0x01, kOverlayBars = 0x02, kOverlaySwitches = 0x08,
                   kOverlayAudio = 0x10, kOverlaySyncGroups = 0x20;
// The flags live in the command line's debug level: "-debug" sets 0x02, "-audiodebug" adds
// 0x10, show_debug_overlay and the audio switches change them.
int& DebugOverlay_Flags();

// What the higher layers provide: the room size the mouse maps onto (false without a room),
// the game's panel line, whether the game is held for the remote debugger, the two audio
// displays. Each may be null.
struct DebugOverlayHooks {
    bool (*roomSize)(int32_t* width, int32_t* height);
    void (*gameLine)(char* out, int size);
    bool (*heldForDebugger)();
    bool (*markedObjects)();
    void (*audioOverlay)();
    void (*syncGroupOverlay)();
};
extern DebugOverlayHooks g_DebugOverlayHooks;

void DebugOverlay_Init();
void DebugOverlay_EndFrame();
void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();
void DebugOverlay_HandleInput();
void DebugOverlay_DrawTimingBars();
void DebugOverlay_DrawPanel();
float DebugOverlay_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                            int maxCharacters);
int DebugOverlay_TextWidth(const char* text, int maxCharacters);
int DebugOverlay_Printf(int x, int y, uint32_t outline, uint32_t colour, const char* format, ...);
int DebugOverlay_PrintAt(int x, int y, uint32_t colour, const char* format, ...);
int DebugOverlay_PrintCentred(int y, int width, uint32_t colour, const char* format, ...);
void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour);
// One click at overlay coordinates (x, y) on a window of Wg x Hg: what HandleInput does with a
// released left button.
void DebugOverlay_Click(int32_t x, int32_t y, int32_t windowWidth, int32_t windowHeight);
// The frame rate line as the last frame drew it ("%dfps\t\t(%d)(%d)").
const char* DebugOverlay_LastFpsLine();
