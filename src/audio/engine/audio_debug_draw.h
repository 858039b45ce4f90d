// The audio source overlay: one line per playing, paused or stopped AL source with its buffer,
// queue counts, gain and offset, and a bar per queued buffer. Drawn through the overlay's
// text and rectangle calls, which the debug overlay fills in.
#pragma once

#include <cstdint>

#include "render/state/debug_overlay.h"

namespace ale { struct ALsource; }

struct AudioOverlayCalls
{
    void (*text)(float x, float y, const char* text, uint32_t colour);
    float (*textWidth)(const char* text);
    void (*rectangle)(float x1, float y1, float x2, float y2, uint32_t colour, bool outline);
};
extern AudioOverlayCalls g_AudioOverlayCalls;

// The debug overlay's flags word: 16 draws this overlay. audio_debug replaces the whole word.
#define g_AudioOverlayFlags (uint32_t(DebugOverlay_Flags()))

void Audio_Debug(bool flag);
void Audio_DebugDraw();
// One outlined bar per buffer queued on the source, 100 wide every 105 from x, one line high;
// the buffer playing carries a marker at the playing position. Call with the AL context locked.
void Audio_DrawQueueBars(const ale::ALsource* s, float x, float y, float lineHeight, uint32_t colour);
// Connects the overlay's text and rectangle calls and its audio display.
void Audio_InstallDebugOverlay();
