// Virtual keys: the options file's buttons and their names, touches turned into key and
// button flags (slots from 32 on never hit), the drawn rectangles, and the saved block.
#include <gtest/gtest.h>

#include "core/text/ini.h"
#include "platform/window/event_pump.h"
#include "platform/input/input_keys.h"
#include "platform/input/input_state.h"
#include "platform/input/virtual_keys.h"
#include "platform/window/x11_window.h"
#include "vm/values/constants.h"

#include <cstring>
#include <vector>

namespace {

// Vertices handed out by Alloc and read back once drawing is done. Both variables outlive a test,
// so TearDown empties them; otherwise a check on the vertex or allocation count would see the
// previous test's values.
std::vector<VirtualKeyVertex> s_vertices;
int s_allocations = 0;

// Takes the place of the renderer's batch through g_VirtualKeyRender.allocVerts. It resizes rather
// than appends, so the vector's size is the count last asked for, and the returned pointer holds
// only until the next call.
VirtualKeyVertex* Alloc(int32_t count)
{
    ++s_allocations;
    s_vertices.resize(size_t(count));
    return s_vertices.data();
}

// Each test starts from an empty table, a zeroed input frame and no touches. The table is freed
// before it is created because it is global and may still hold another test's keys.
class VirtualKeys : public testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&g_InputFrame, 0, sizeof g_InputFrame);
        VirtualKey_FreeTable();
        VirtualKey_CreateTable();
        VirtualKey_ClearTouches();
        Constant_InitBuiltins(false, false, false);
    }
    void TearDown() override
    {
        VirtualKey_FreeTable();
        Constant_Free();
        g_VirtualKeyRender = {};
        s_vertices.clear();
        s_allocations = 0;
    }
    // One frame's hit test with a touch at (x, y) (none when x < 0).
    static void Touch(int32_t x, int32_t y)
    {
        // IO_StartFrame is not run here, so flags set by the previous call must be wiped by hand.
        // The set of keys hit last time is kept outside g_InputFrame, which is why a second touch
        // on the same key counts as held and not as pressed again.
        std::memset(g_InputFrame.keyPressed, 0, sizeof g_InputFrame.keyPressed);
        std::memset(g_InputFrame.keyReleased, 0, sizeof g_InputFrame.keyReleased);
        std::memset(g_InputFrame.keyDown, 0, sizeof g_InputFrame.keyDown);
        std::memset(g_InputFrame.buttonPressed, 0, sizeof g_InputFrame.buttonPressed);
        if (x >= 0)
            VirtualKey_AddTouch(x, y);
        // The update uses up the touches: a later call at another point releases the first key, so
        // the earlier touch no longer counts.
        IO_UpdateVirtualKeys();
    }
};

TEST_F(VirtualKeys, TheOptionsFileFillsTheFreeSlots)
{
    // Leaves exactly two free slots for the three buttons in the file, so the last one has nowhere
    // to go.
    for (int32_t i = 0; i < kVirtualKeySlots - 2; ++i)
        VirtualKey_Add(0, 0, 1, 1, 65);
    IniFile ini;
    ini.LoadFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=3\n"
                       "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nU=5\nV=6\nKEY=VK_LEFT\n"
                       "[IO_BUTTON_1]\nX=2147483600\nW=1000\nKEY=a\nBUTTON=MB_RIGHT\n"
                       "[IO_BUTTON_2]\nKEY=b\n");
    IO_LoadVirtualButtons(ini);
    const VirtualKey* t = VirtualKey_Table();
    const VirtualKey& a = t[kVirtualKeySlots - 2];
    // Compares the whole field, so a loaded button must carry no flag besides the in-use one.
    EXPECT_EQ(a.flags, kVirtualKeyInUse);
    EXPECT_EQ(a.key, 37);
    EXPECT_EQ(a.right, 40);
    EXPECT_EQ(a.bottom, 60);
    EXPECT_EQ(a.u, 5);
    // 2147483600 + 1000 would pass the largest 32-bit integer by 953, so the right edge stops at
    // 2147483647. This button also has both a key and a mouse button, and each is parsed from its
    // own entry.
    const VirtualKey& b = t[kVirtualKeySlots - 1];
    EXPECT_EQ(b.key, 'a') << "a letter keeps its case";
    EXPECT_EQ(b.button, 2);
    EXPECT_EQ(b.right, 2147483647) << "the right edge does not overflow";
    EXPECT_EQ(VirtualKey_FindFree(), -1) << "the third button found no slot";

    // Huge counts stop at the full table.
    IniFile huge;
    huge.LoadFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2000000000\n");
    IO_LoadVirtualButtons(huge);
}

TEST_F(VirtualKeys, KeyNames)
{
    struct Case {
        const char* text;
        int32_t key;
    };
    // A single character yields its own code, here 97 for "a", while a mouse button name is no key
    // and yields 0. A leading blank or tab makes the name unknown instead of being skipped.
    for (Case c : {Case{"VK_LEFT", 37}, Case{"VK_NOSUCH", 0}, Case{"MB_LEFT", 0}, Case{"a", 'a'}, Case{" a", 0},
                   Case{"\ta", 0}, Case{"", 0}})
        EXPECT_EQ(IO_ParseKeyName(c.text), c.key) << c.text;
    EXPECT_EQ(IO_ParseButtonName("MB_MIDDLE"), 3);
    EXPECT_EQ(IO_ParseButtonName("VK_LEFT"), 0);
    IniFile ini;
    ini.LoadFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=1\n[IO_BUTTON_0]\nKEY=\" x\"\n");
    IO_LoadVirtualButtons(ini);
    EXPECT_EQ(VirtualKey_Table()[0].key, 0) << "a quoted value starting with a blank";
}

TEST_F(VirtualKeys, TouchesPressHoldAndReleaseOnlySlotsBelow32)
{
    // VirtualKey_Add returns the slot number plus one, so 1 is taken off to index the table.
    const int32_t key = VirtualKey_Add(0, 0, 10, 10, 65) - 1;
    VirtualKey* t = VirtualKey_Table();
    // Copies keep the source's slot number, so it is rewritten each time. Slot 1 covers x from 20
    // to 30 and drives only a mouse button; slot 40 lies exactly over slot 0, so one touch at (5,
    // 5) falls inside both.
    t[1] = t[0];
    t[1].slot = 1;
    t[1].key = 0;
    t[1].button = 1;
    t[1].left = 20;
    t[1].right = 30;
    t[40] = t[0];
    t[40].slot = 40;
    t[40].key = 66;
    ASSERT_EQ(key, 0);

    Touch(5, 5);
    EXPECT_TRUE(g_InputFrame.keyPressed[65]);
    EXPECT_FALSE(g_InputFrame.keyPressed[66]) << "slot 40 is never hit";
    Touch(5, 5);
    EXPECT_FALSE(g_InputFrame.keyPressed[65]);
    EXPECT_TRUE(g_InputFrame.keyDown[65]);
    Touch(25, 5);
    EXPECT_TRUE(g_InputFrame.keyReleased[65]);
    // Button codes count from 1 but the flag arrays from 0: button 1 of device 0 is [0][0].
    EXPECT_TRUE(g_InputFrame.buttonPressed[0][0]);
    Touch(10, 5);   // the right edge is outside
    EXPECT_TRUE(g_InputFrame.buttonReleased[0][0]);
    EXPECT_EQ(VirtualKey_HitMask(), 0u);
}

TEST_F(VirtualKeys, AHeldLeftButtonIsATouchAtThePointer)
{
    IO_ResetState();
    VirtualKey_Add(0, 0, 50, 50, 37);
    // The handlers are called directly and the pump does not run, so the pointer position has to
    // be set by hand.
    g_EventPump.pointerX = 9;
    g_EventPump.pointerY = 9;
    X11_OnButtonDown(1, 9, 9);
    IO_StartFrame();
    EXPECT_TRUE(IO_KeyPressed(37));
    X11_OnButtonUp(1, 9, 9);   // a click within one frame still pressed the key
    IO_StartFrame();
    EXPECT_FALSE(IO_KeyDown(37));
    EXPECT_TRUE(IO_KeyReleased(37));
    X11_OnButtonDown(1, 9, 9);
    IO_StartFrame();
    IO_StartFrame();
    EXPECT_TRUE(IO_KeyDown(37));
    EXPECT_FALSE(IO_KeyPressed(37));
    // The key spans x from 0 to 50, so 60 lies outside and releases it although the mouse button
    // is still down.
    g_EventPump.pointerX = 60;   // held, but off the key
    IO_StartFrame();
    EXPECT_TRUE(IO_KeyReleased(37));
    X11_OnButtonUp(1, 60, 9);
    IO_StartFrame();
    // SetUp zeroes only the frame, so pending button state has to be cleared here before another
    // test runs.
    IO_ResetState();
}

TEST_F(VirtualKeys, VisibleKeysAreDrawnAsWhiteTriangles)
{
    g_VirtualKeyRender.allocVerts = Alloc;
    const int32_t a = VirtualKey_Add(10, 20, 30, 40, 65);
    const int32_t b = VirtualKey_Add(0, 0, 5, 5, 66);
    IO_DrawVirtualKeys();
    EXPECT_EQ(s_allocations, 0) << "none visible takes nothing from the batch";

    VirtualKey_SetVisible(a - 1, true);
    VirtualKey_SetVisible(b - 1, true);
    const int w = g_WindowWidth, h = g_WindowHeight;
    g_WindowWidth = 640;
    g_WindowHeight = 480;
    IO_DrawVirtualKeys();
    // The size is put back before the assertion, because a failed ASSERT leaves the test at once
    // and would keep 640 by 480 for later tests.
    g_WindowWidth = w;
    g_WindowHeight = h;
    // Two keys of two triangles with three corners each make 12. The third vertex of the first key
    // is its far corner, (10 + 30, 20 + 40).
    ASSERT_EQ(s_vertices.size(), 12u);
    for (const VirtualKeyVertex& v : s_vertices) {
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(v.z, 0.5f);
    }
    EXPECT_FLOAT_EQ(s_vertices[0].x, 10);
    EXPECT_FLOAT_EQ(s_vertices[0].y, 20);
    EXPECT_FLOAT_EQ(s_vertices[2].x, 40);
    EXPECT_FLOAT_EQ(s_vertices[2].y, 60);
}

TEST_F(VirtualKeys, TheSavedBlockAndWhatLoadingRefuses)
{
    VirtualKey_Add(1, 2, 3, 4, 65);
    std::vector<uint8_t> block;
    IO_SaveState(block);
    ASSERT_EQ(block.size(), 5640u);
    EXPECT_EQ(block[0] + (block[1] << 8), 851);

    // Emptied first, so that a refused block which had still written slot 0 would show up as a
    // non-zero flag.
    VirtualKey_DeleteAll();
    auto refused = [&](std::vector<uint8_t> bytes) {
        EXPECT_FALSE(IO_LoadState(bytes.data(), bytes.size()));
        EXPECT_EQ(VirtualKey_Table()[0].flags, 0) << "the table is unchanged";
    };
    std::vector<uint8_t> bad = block;
    // The block starts with 851 in little-endian order, bytes 0x53 and 0x03; 0x52 turns it into
    // 850, which is refused.
    bad[0] = 0x52;
    refused(bad);
    bad = block;
    bad[4] = 129;
    refused(bad);
    bad = block;
    bad[4] = 0xFF, bad[5] = 0xFF, bad[6] = 0xFF, bad[7] = 0xFF;   // -1 slots
    refused(bad);
    refused(std::vector<uint8_t>(block.begin(), block.end() - 1));

    size_t used = 0;
    ASSERT_TRUE(IO_LoadState(block.data(), block.size(), &used));
    EXPECT_EQ(used, 5640u);
    EXPECT_EQ(VirtualKey_Table()[0].key, 65);
    EXPECT_EQ(VirtualKey_Table()[0].bottom, 6);
}

}  // namespace
