// The audio source overlay against the overlay calls it makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_support.h"
#include "audio/engine/audio_debug_draw.h"

using namespace ale;

namespace {

struct Call
{
    std::string text;
    float x, y;
    uint32_t colour;
};
// The overlay callbacks below capture nothing, so what they record goes into these globals, which
// the test resets before drawing.
std::vector<Call> g_texts;
int g_bars = 0;

} // namespace

TEST(AudioDebugDraw, OneLinePerSourceInItsStateColour)
{
    DrivenEngine e;
    g_texts.clear();
    g_bars = 0;
    g_AudioOverlayCalls.text = [](float x, float y, const char* t, uint32_t c) { g_texts.push_back({t, x, y, c}); };
    // A fixed 8 units per character keeps the layout independent of any real font.
    g_AudioOverlayCalls.textWidth = [](const char* t) { return float(std::string(t).size() * 8); };
    // Only outlined rectangles are counted, so filled ones drawn for the same bar don't raise the
    // number.
    g_AudioOverlayCalls.rectangle = [](float, float, float, float, uint32_t, bool outline) { g_bars += outline; };
    std::vector<int16_t> samples(100, 0);
    uint32_t playing = PlayBuffer(samples, AL_FORMAT_MONO16, 48000);
    uint32_t paused = PlayBuffer(samples, AL_FORMAT_MONO16, 48000);
    alSourcePause(paused);
    uint32_t idle = 0, b[2] = {};
    alGenSources(1, &idle); // AL_INITIAL: not listed
    alGenBuffers(2, b);
    alBufferData(b[0], AL_FORMAT_MONO16, samples.data(), 200, 48000);
    alBufferData(b[1], AL_FORMAT_MONO16, samples.data(), 200, 48000);
    alSourceQueueBuffers(idle, 2, b);
    Audio_Debug(true);
    EXPECT_EQ(g_AudioOverlayFlags, 16u);
    Audio_DebugDraw();
    ASSERT_GE(g_texts.size(), 2u);
    EXPECT_EQ(g_texts[0].text, "Audio Debug!");
    EXPECT_EQ(g_texts[0].y, 100.0f);
    EXPECT_EQ(g_texts[1].text, "Active Sources");
    int rows = 0;
    // Below the headings, text at x 10 is a row's source name. The playing source must be white
    // and the paused one 0xFF00FFFF; the idle source would make a third row.
    for (const Call& c : g_texts)
        if (c.x == 10 && c.y > 114) {
            ++rows;
            EXPECT_EQ(c.colour, c.text == std::to_string(playing) ? 0xFFFFFFFFu : 0xFF00FFFFu) << c.text;
        }
    EXPECT_EQ(rows, 2);
    // Sources given a single buffer through AL_BUFFER draw no bar; bars appear once the source
    // with a queue plays.
    EXPECT_EQ(g_bars, 0);
    alSourcePlay(idle);
    g_texts.clear();
    Audio_DebugDraw();
    EXPECT_EQ(g_bars, 2); // one bar per queued buffer
    Audio_Debug(false);
    EXPECT_EQ(g_AudioOverlayFlags, 0u);
    // The callbacks are global, so they are cleared to keep later tests from drawing into this
    // one's records.
    g_AudioOverlayCalls = {};
    alSourceStop(playing);
    alSourcei(playing, AL_BUFFER, 0);
}
