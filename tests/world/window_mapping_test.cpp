// Window-to-room mapping: letterbox bars, views with and without rotation, the view under a
// window point, caption and colour.
#include <gtest/gtest.h>

#include "platform/window/x11_window.h"
#include "render/state/window_mapping.h"
#include "world/gamefile/header.h"
#include "world/rooms/render_install.h"
#include "world/rooms/room.h"

#include <memory>

namespace {

// The mapping functions work from process-wide globals, so SetUp gives each test the same 800 x
// 600 window and TearDown resets what a later test would otherwise inherit.
class WindowMapping : public testing::Test {
protected:
    void SetUp() override
    {
        GR_Window_Init();
        Render_InstallWorldAnswers();
        g_GameHeader.version2 = false;
        g_ClientWidth = g_DeviceWidth = 800;
        g_ClientHeight = g_DeviceHeight = 600;
        // A 2:1 picture with its aspect kept in a 4:3 window, which forces bars; tests that want a
        // one-to-one mapping replace these inputs.
        g_WindowMappingInputs = WindowMappingInputs{400, 200, true, 1, 1};
    }
    void TearDown() override
    {
        GR_Window_Init();
        // The room is owned by the test that set it, so only the pointer is dropped here.
        g_CurrentRoom = nullptr;
        g_ClientWidth = g_DeviceWidth = g_ClientHeight = g_DeviceHeight = 0;
    }
};

TEST_F(WindowMapping, LetterboxAndViewMapping)
{
    int32_t l, t, r, b;
    // The width allows a scale of 800 / 400 = 2 and the height 600 / 200 = 3; the smaller wins, so
    // the picture is 800 x 400 with (600 - 400) / 2 = 100 rows above and below.
    GR_GetAppSurfaceRect(&l, &t, &r, &b);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 100);
    EXPECT_EQ(r, 800);
    EXPECT_EQ(b, 500);

    GR_Window_SetViewMapping(0, 0, 0, 400, 200, 100, 100, 400, 200, 0, -1, -1);
    // Window (400, 300) is (200, 100) in the picture, plus the view origin (100, 100). The second
    // point lies in the top bar: (40 - 100) / 2 = -30 gives 70, so bar points are extrapolated,
    // not clamped.
    struct Case {
        int32_t x, y, rx, ry;
    } cases[] = {{400, 300, 300, 200}, {400, 40, 300, 70}};
    for (const Case& c : cases) {
        int32_t rx = -1, ry = -1;
        GR_Window_MapToView(0, c.x, c.y, &rx, &ry);
        EXPECT_EQ(rx, c.rx) << c.x << "," << c.y;
        EXPECT_EQ(ry, c.ry) << c.x << "," << c.y;
    }
    int32_t x, y;
    // The way back ends in picture coordinates, (200, 100), not at window point (400, 300).
    GR_Window_MapFromView(0, 300, 200, &x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 100);
    // Unused records and empty ports leave the outputs alone.
    int32_t rx = 7, ry = 7;
    GR_Window_MapToView(1, 10, 10, &rx, &ry);
    GR_Window_MapToView(40, 10, 10, &rx, &ry);
    EXPECT_EQ(rx, 7);
    EXPECT_EQ(ry, 7);
}

TEST_F(WindowMapping, RotatedViewKeepsItsCentre)
{
    g_WindowMappingInputs = WindowMappingInputs{800, 600, false, 1, 1};
    GR_Window_SetViewMapping(0, 0, 0, 800, 600, 1000, 500, 400, 300, 90, -1, -1);
    int32_t rx, ry;
    // The view's centre, (1000 + 400 / 2, 500 + 300 / 2), is the one point that rotation leaves in
    // place.
    GR_Window_MapToView(0, 400, 300, &rx, &ry);
    EXPECT_EQ(rx, 1200);
    EXPECT_EQ(ry, 650);
    int32_t x, y;
    GR_Window_MapFromView(0, 1200, 650, &x, &y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 300);
}

TEST_F(WindowMapping, ViewUnderAPointSkipsSurfaceViews)
{
    auto room = std::make_unique<CRoom>();
    g_CurrentRoom = room.get();
    g_WindowMappingInputs = WindowMappingInputs{800, 600, false, 1, 1};
    EXPECT_EQ(GR_Window_FindViewAt(10, 10), -1) << "no qualifying views";
    for (int j = 0; j < 3; j++) {
        room->views[j].visible = true;
        room->views[j].surfaceId = -1;
        GR_Window_SetViewMapping(j, 0, 0, 400, 300, 0, 0, 400, 300, 0, -1, -1);
    }
    room->views[2].surfaceId = 5;   // draws into a surface
    EXPECT_EQ(GR_Window_FindViewAt(10, 10), 1) << "the higher of two overlapping views";
    EXPECT_EQ(GR_Window_FindViewAt(500, 10), -1);
    int32_t rx, ry;
    GR_Window_MapToRoom(500, 10, &rx, &ry);
    EXPECT_EQ(rx, 500) << "no hit keeps the lowest view's mapping";
    EXPECT_EQ(GR_Window_GetMouseRoomX(10), 0);
}

TEST_F(WindowMapping, CaptionAndColour)
{
    EXPECT_EQ(GR_Window_GetCaption(), nullptr);
    GR_Window_SetCaption(nullptr);
    EXPECT_STREQ(GR_Window_GetCaption(), "");
    GR_Window_SetCaption("Brass");
    EXPECT_STREQ(GR_Window_GetCaption(), "Brass");
    GR_Window_SetColour(0x123456);
    EXPECT_EQ(GR_Window_GetColour(), 0x123456u);
    // The state holds 0xFF in the top byte, which the getter leaves out.
    EXPECT_EQ(g_WindowState.colour, 0xFF123456u);
}

}  // namespace
