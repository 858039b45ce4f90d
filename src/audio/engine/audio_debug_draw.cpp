// The audio source overlay.
#include "audio/engine/audio_debug_draw.h"

#include <cstdio>

#include "audio/al/al_objects.h"

using namespace ale;

// Draws a table of the current context's sources, one row each, followed by a bar for every buffer
// in the source's queue. All drawing goes through three replaceable function pointers; until
// Audio_InstallDebugOverlay or another caller sets them, nothing is drawn. The install step also
// hooks Audio_DebugDraw into the debug overlay.
AudioOverlayCalls g_AudioOverlayCalls{};
// Assigns the whole flag value, so other bits held there are replaced too.
void Audio_Debug(bool flag) { DebugOverlay_Flags() = flag ? 16 : 0; }

namespace {

void OverlayText(float x, float y, const char* text, uint32_t colour)
{
    DebugOverlay_DrawText(x, y, 1, 1, colour, text, 1 << 30);
}

float OverlayTextWidth(const char* text) { return float(DebugOverlay_TextWidth(text, 1 << 30)); }

void OverlayRectangle(float x1, float y1, float x2, float y2, uint32_t colour, bool outline)
{
    if (!outline) {
        DebugOverlay_FillRect(x1, y1, x2 - x1, y2 - y1, colour);
        return;
    }
    // Four strips one unit thick; the bottom and right ones start one unit in, so the outline
    // stays inside the rectangle.
    DebugOverlay_FillRect(x1, y1, x2 - x1, 1, colour);
    DebugOverlay_FillRect(x1, y2 - 1, x2 - x1, 1, colour);
    DebugOverlay_FillRect(x1, y1, 1, y2 - y1, colour);
    DebugOverlay_FillRect(x2 - 1, y1, 1, y2 - y1, colour);
}

} // namespace

void Audio_InstallDebugOverlay()
{
    // The order has to match the fields of AudioOverlayCalls.
    g_AudioOverlayCalls = {OverlayText, OverlayTextWidth, OverlayRectangle};
    g_DebugOverlayHooks.audioOverlay = Audio_DebugDraw;
}

void Audio_DebugDraw()
{
    const AudioOverlayCalls& d = g_AudioOverlayCalls;
    if (!d.text || !d.textWidth || !d.rectangle)
        return;
    // Held until the drawing ends, since the walk follows the source and queue links.
    ALcLock lock;
    if (!lock.context)
        return;
    const float lineHeight = 14.0f;
    float y = 100.0f;
    d.text(10, y, "Audio Debug!", 0xFFFFFFFF);
    y += lineHeight;
    d.text(10, y, "Active Sources", 0xFFFFFFFF);
    y += lineHeight;
    const float narrow = d.textWidth("MMM"), middle = d.textWidth("MMMMM"), wide = d.textWidth("MMMMMMMM");
    for (ALsource* s = lock.context->sourceHead; s; s = s->next) {
        // Colour 0 marks a source in none of the three states; it is skipped and takes up no row.
        uint32_t colour = s->state == AL_PLAYING ? 0xFFFFFFFF : s->state == AL_PAUSED ? 0xFF00FFFF
                          : s->state == AL_STOPPED ? 0xFF0000FF : 0;
        if (colour == 0)
            continue;
        char text[64];
        float x = 10;
        // Prints the shared text buffer and moves x on, so each value is formatted just before its
        // call.
        auto column = [&](float width) {
            d.text(x, y, text, colour);
            x += width;
        };
        std::snprintf(text, sizeof text, "%u", s->name);
        column(narrow);
        std::snprintf(text, sizeof text, "%d", s->buffer ? int(s->buffer->name) : -1);
        column(narrow);
        std::snprintf(text, sizeof text, "%d", s->processed);
        column(narrow);
        std::snprintf(text, sizeof text, "%d", s->queued);
        column(narrow);
        // Shown in 65536ths: a gain of 0.5 reads 32768.
        std::snprintf(text, sizeof text, "%d", int(s->lastGain * 65536.0f));
        column(wide);
        std::snprintf(text, sizeof text, "%-10s",
                      s->buffer ? (s->buffer->debugName ? s->buffer->debugName : "test") : "none");
        column(middle * 2);
        std::snprintf(text, sizeof text, "%08x", s->offset);
        column(wide);
        // x now stands after the last column, where the bars begin.
        Audio_DrawQueueBars(s, x, y, lineHeight, colour);
        y += lineHeight;
    }
}

void Audio_DrawQueueBars(const ALsource* s, float x, float y, float lineHeight, uint32_t colour)
{
    const AudioOverlayCalls& d = g_AudioOverlayCalls;
    if (!d.text || !d.rectangle)
        return;
    char text[16];
    for (const ALbuffer* b = s->queueHead; b; b = b->queueNext) {
        d.rectangle(x, y, x + 100, y + lineHeight, colour, true);
        std::snprintf(text, sizeof text, "%u", b->name);
        d.text(x + 2, y, text, colour);
        // The marker goes on the buffer being played; an empty one would divide by zero. Offset
        // 12000 of 48000 frames puts it 25 units in.
        if (b == s->buffer && b->frameCount > 0) {
            float marker = x + float(s->offset) * 100.0f / float(b->frameCount);
            d.rectangle(marker, y, marker + 1, y + lineHeight, colour, false);
        }
        // A bar is 100 wide, which leaves a gap of 5.
        x += 105;
    }
}
