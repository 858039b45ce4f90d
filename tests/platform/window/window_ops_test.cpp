// Window operations under Xvfb: full-screen requests seen by a stand-in window manager,
// size hints, size and position while in full screen, caption, cursors and pointer warp.
#include <gtest/gtest.h>

#include "platform/window/window_ops.h"
#include "platform/x11_support.h"
#include "platform/window/x11_window.h"

#include <X11/Xutil.h>
#include <X11/cursorfont.h>

namespace {

// Each test works over two X connections: the one the game code opens, and probe, which watches
// the server the way another client would. The server gives no order between requests from
// different connections, so tests sync the game's display before they read a result through probe.
class WindowOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        probe = OpenProbe();
        ASSERT_NE(probe, nullptr) << "these tests need an X display (run under xvfb-run)";
        GameWindowConfig config;
        config.title = "ops";
        // The config gets the address of flags, not a copy, so a test can change the bits while
        // the window is open; the resizable test depends on this.
        config.infoFlags = &flags;
        OpenDisplayAndCreateWindow(400, 300, config);
        // This round trip makes sure the server has handled the creation requests before probe
        // asks about the window.
        XSync(X11_GetDisplay(), False);
    }
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so probe may be null here and
    // no window may be open.
    void TearDown() override
    {
        DestroyGameWindow();
        if (probe) XCloseDisplay(probe);
    }

    // Acts as the window manager: receives what clients send to the root window.
    void BecomeWindowManager()
    {
        // The server grants this mask on the root window to one client at a time, so the call
        // fails where a window manager already runs. While it is held, configure requests of other
        // clients for top-level windows arrive at probe as events and are not carried out.
        XSelectInput(probe, DefaultRootWindow(probe), SubstructureRedirectMask);
        XSync(probe, False);
    }

    // The _NET_WM_STATE requests received so far: {action, state atom, 0} each.
    std::vector<std::vector<long>> StateRequests()
    {
        // The round trip brings the events the server holds for probe into its queue. It does not
        // flush the game's connection, so the request must have reached the server by then.
        XSync(probe, False);
        Atom state = XInternAtom(probe, "_NET_WM_STATE", False);
        std::vector<std::vector<long>> out;
        // Reading removes the events, so a second call returns only what came since the first.
        // Events of other kinds are dropped on the way.
        while (XPending(probe)) {
            XEvent ev;
            XNextEvent(probe, &ev);
            if (ev.type == ClientMessage && ev.xclient.message_type == state) {
                EXPECT_EQ(ev.xclient.window, X11_GetGameWindow());
                EXPECT_EQ(ev.xclient.format, 32);
                out.push_back({ev.xclient.data.l[0], ev.xclient.data.l[1], ev.xclient.data.l[2]});
            }
        }
        return out;
    }

    XSizeHints Hints()
    {
        XSync(X11_GetDisplay(), False);
        // Zeroed first, so a window without the property yields flags of 0.
        XSizeHints hints{};
        long supplied = 0;
        XGetWMNormalHints(probe, X11_GetGameWindow(), &hints, &supplied);
        return hints;
    }

    // As a member it exists before SetUp opens the window and goes away after TearDown has closed
    // it.
    ScratchDir dir;
    uint32_t flags = 0;
    Display* probe = nullptr;
};

TEST_F(WindowOps, FullScreenRequestsAndHints)
{
    // This has to come before the first request, because the server does not store messages for a
    // client that starts listening later.
    BecomeWindowManager();
    long fullscreenAtom = long(XInternAtom(probe, "_NET_WM_STATE_FULLSCREEN", False));

    Window_SetFullscreen(true);
    Window_SetFullscreen(true);   // unchanged: no second request
    auto requests = StateRequests();
    ASSERT_EQ(requests.size(), 1u);
    // Action 1 adds a state and action 0 removes it; the third value is the unused second state.
    EXPECT_EQ(requests[0], (std::vector<long>{1, fullscreenAtom, 0}));
    EXPECT_TRUE(Window_GetFullscreen());
    EXPECT_TRUE(Window_FullscreenChanged());
    XSizeHints hints = Hints();
    // Masking with both bits and comparing with one checks two things at once: a maximum is set
    // and the minimum is gone.
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMaxSize) << "the window manager may enlarge it";
    EXPECT_EQ(hints.max_width, DisplayWidth(probe, 0));
    EXPECT_EQ(hints.max_height, DisplayHeight(probe, 0));

    // Size and position are left alone while in full screen.
    int x = Window_GetX();
    Window_SetSize(100, 80);
    Window_SetPosition(3, 4);
    XSync(X11_GetDisplay(), False);
    EXPECT_FALSE(Window_SizeChangePending());
    EXPECT_EQ(g_NewWindowWidth, 0);
    EXPECT_EQ(Window_GetX(), x);

    Window_SetFullscreen(false);
    requests = StateRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (std::vector<long>{0, fullscreenAtom, 0}));
    hints = Hints();
    // The 100 x 80 asked for during full screen left no trace: the fixed hints return with the
    // size from creation.
    EXPECT_EQ(hints.min_width, 400);
    EXPECT_EQ(hints.max_width, 400);
    EXPECT_EQ(hints.min_height, 300);
    EXPECT_EQ(hints.max_height, 300);
}

TEST_F(WindowOps, ResizableWindowKeepsItsHintsAcrossFullScreen)
{
    // The window was created with flags 0, so it starts with fixed-size hints. With the bit set
    // now, the round trip through full screen must leave the size bits as they were.
    flags = kInfoResizable;
    XSizeHints before = Hints();
    Window_SetFullscreen(true);
    Window_SetFullscreen(false);
    XSizeHints after = Hints();
    EXPECT_EQ(after.flags & (PMinSize | PMaxSize), before.flags & (PMinSize | PMaxSize));
}

TEST_F(WindowOps, SizeAndPositionOfAWindow)
{
    Window_SetSize(320, 200);
    EXPECT_TRUE(Window_SizeChangePending());
    EXPECT_EQ(g_NewWindowWidth, 320);
    EXPECT_EQ(g_NewWindowHeight, 200);
    XSync(X11_GetDisplay(), False);
    XWindowAttributes attr{};
    XGetWindowAttributes(probe, X11_GetGameWindow(), &attr);
    EXPECT_EQ(attr.width, 320);
    EXPECT_EQ(attr.height, 200);
    XSizeHints hints = Hints();
    EXPECT_EQ(hints.min_width, 320);
    EXPECT_EQ(hints.max_height, 200);

    Window_ClearPendingChange();
    // No configure event was processed after the first request, so the known client size is still
    // 400 x 300 although the real window is 320 x 200.
    Window_SetSize(400, 300);   // the size the game knows: nothing pending, the window follows
    EXPECT_FALSE(Window_SizeChangePending());

    Window_SetPosition(17, 23);
    XSync(X11_GetDisplay(), False);
    EXPECT_EQ(Window_GetX(), 17);
    EXPECT_EQ(Window_GetY(), 23);
    Window_Centre();
    XSync(X11_GetDisplay(), False);
    EXPECT_EQ(Window_GetX(), (Display_GetWidth() - 400) / 2);
    EXPECT_EQ(Window_GetWidth(), 400) << "the client size follows configure events, not requests";
}

TEST_F(WindowOps, CaptionRenamesTheWindow)
{
    Window_SetCaption("Renamed game");
    XSync(X11_GetDisplay(), False);
    EXPECT_EQ(ReadWindowName(probe, X11_GetGameWindow()), "Renamed game");
}

TEST_F(WindowOps, CursorCodes)
{
    // The shape -1 stands for no cursor font glyph, the invisible pointer. Codes -8 and -14 to -17
    // are not covered by the table.
    struct { int code, shape; } table[] = {
        {0, XC_left_ptr}, {-1, -1}, {-2, XC_left_ptr}, {-3, XC_cross}, {-4, XC_xterm}, {-5, XC_left_ptr},
        {-6, XC_sizing}, {-7, XC_sb_v_double_arrow}, {-9, XC_sb_h_double_arrow}, {-10, XC_sb_up_arrow},
        {-11, XC_watch}, {-12, XC_hand1}, {-13, XC_X_cursor}, {-18, XC_X_cursor}, {-19, XC_watch},
        {-20, XC_question_arrow}, {-21, XC_hand1}, {-22, XC_sizing},
    };
    for (auto& row : table) EXPECT_EQ(Cursor_ShapeForCode(row.code), row.shape) << row.code;

    Window_SetCursor(-3);
    EXPECT_EQ(Window_GetCursor(), -3);
    // 1 and -23 lie just outside the two ends of the accepted range.
    Window_SetCursor(1);
    Window_SetCursor(-23);
    EXPECT_EQ(Window_GetCursor(), -3) << "codes outside 0..-22 change nothing";
    Window_SetCursor(-1);
    EXPECT_EQ(Window_GetCursor(), -1);

    Window_SetShowCursor(false);
    Window_SetCursor(-4);
    EXPECT_EQ(Window_GetCursor(), -1) << "a hidden pointer stays invisible";
    Window_SetShowCursor(true);
    Window_SetCursor(0);
    EXPECT_EQ(Window_GetCursor(), 0);
    Cursor_FreeAll();
    EXPECT_EQ(Window_GetCursor(), 0);
}

TEST_F(WindowOps, PointerWarpsOnlyWithFocus)
{
    Window game = X11_GetGameWindow();
    auto pointer = [&](int& x, int& y) {
        Window root, child;
        int rx, ry;
        unsigned mask;
        XQueryPointer(probe, game, &root, &child, &rx, &ry, &x, &y, &mask);
    };
    int x0, y0;
    pointer(x0, y0);
    Window_SetHasFocus(false);
    // The target must differ from the present x, or an unwanted warp to the same place would go
    // unnoticed: a pointer already at 30 is sent to 31.
    Window_SetMousePosition(x0 == 30 ? 31 : 30, 40);
    XSync(X11_GetDisplay(), False);
    int x, y;
    pointer(x, y);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);

    Window_SetHasFocus(true);
    Window_SetMousePosition(30, 40);
    XSync(X11_GetDisplay(), False);
    pointer(x, y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
}

// A plain TEST without the fixture, so no window is open. The calls without an expectation pass by
// returning without a crash.
TEST(WindowOpsWithoutWindow, EverythingIsANoOp)
{
    Window_SetFullscreen(true);
    EXPECT_FALSE(Window_GetFullscreen());
    Window_SetCursor(-3);
    EXPECT_EQ(Window_GetCursor(), 0);
    EXPECT_EQ(Window_GetWidth(), 0);
    EXPECT_EQ(Window_GetX(), 0);
    EXPECT_EQ(Display_GetWidth(), 0);
    Window_Centre();
    Window_SetMousePosition(1, 1);
    SetVSync(1);
}

}  // namespace
