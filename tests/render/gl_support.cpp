/*
 * Starts and stops the real back end around each test and turns window coordinates into GL ones.
 * Open creates the window before the back end, then resets the states, sets viewport and
 * projection and clears to black. TearDown runs only when Open succeeded, and shuts the back end
 * down before its window goes.
 */
#include "gl_support.h"

#include "core/maths/matrix.h"
#include "platform/window/x11_window.h"
#include "render/backend/backend_states.h"
#include "render/backend/device.h"
#include "render/backend/gl_api.h"
#include "render/state/render_state.h"
#include "render/backend/vertex_batch.h"

#include <X11/Xlib.h>

#include <cstdlib>

#include "wait_until.h"

void HoldDisplay()
{
    // Kept in a static and not closed here, so later calls return at once.
    static Display* held = nullptr;
    if (!held)
        WaitUntil([] { return (held = XOpenDisplay(nullptr)) != nullptr; }, kExpectWithinMs, 50);
}

void GLWindow::Open(int w, int h)
{
    // A test may open a second size, so the window from SetUp is closed first.
    if (opened) TearDown();
    HoldDisplay();
    GameWindowConfig config;
    config.title = "render test";
    OpenDisplayAndCreateWindow(w, h, config);
    width = w;
    height = h;
    testing::internal::CaptureStdout();
    bool ok = Graphics_Init(nullptr, w, h, 0) == 1;
    // Ends the capture before the ASSERT can return.
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << "the back end did not start on this display";
    opened = true;
    RenderStateManager::Reset();
    GR_D3D_RestoreStates();
    Graphics_SetViewport(0, 0, w, h);
    PixelProjection(w, h);
    ClearTo(0xFF000000u);
}

void GLWindow::TearDown()
{
    if (!opened) return;
    Graphics_Shutdown();
    Graphics_ResetLights();
    DestroyGameWindow();
    opened = false;
}

void GLWindow::PixelProjection(int w, int h)
{
    CMatrix identity, p;
    identity.BuildIdentity();
    p.BuildIdentity();
    // Maps x from 0..w to -1..1 and y from 0..h to 1..-1.
    p.m[0] = 2.0f / float(w);
    p.m[5] = -2.0f / float(h);
    p.m[12] = -1.0f;
    p.m[13] = 1.0f;
    Graphics_SetWorldViewProjection(&identity, &identity, &p);
}

Rgba GLWindow::Pixel(int x, int y)
{
    Graphics_Flush();
    uint8_t px[4] = {};
    // GL counts rows from the bottom: in a 64-pixel window, y 0 is row 63.
    g_GL.ReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return Rgba{px[0], px[1], px[2], px[3]};
}

void GLWindow::ClearTo(uint32_t colour)
{
    Graphics_Clear(colour, 1.0f, 0, 3);
}

::testing::AssertionResult Near(Rgba got, Rgba want)
{
    if (std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 && std::abs(got.b - want.b) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}
