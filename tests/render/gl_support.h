// A game window on the virtual display with the back end started on its context, and helpers
// to draw in window pixels and read the back buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

// A connection held for the whole test program: the X server resets when its last client
// leaves and refuses connections meanwhile, which would fail the next window.
void HoldDisplay();

struct Rgba {
    int r, g, b, a;
};

class GLWindow : public ::testing::Test {
protected:
    void SetUp() override { Open(64, 64); }
    void TearDown() override;
    void Open(int width, int height);
    // Projection mapping window pixels (top-left origin) to the viewport of the whole window.
    void PixelProjection(int width, int height);
    // Reads one pixel of the back buffer, top-left coordinates.
    Rgba Pixel(int x, int y);
    // Clears the whole window to a colour (0xAABBGGRR) without touching the requested states.
    void ClearTo(uint32_t colour);
    int width = 0, height = 0;
    bool opened = false;
};

// True when the colours differ by at most one step per channel (blending rounds).
::testing::AssertionResult Near(Rgba got, Rgba want);
