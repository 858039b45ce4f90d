// The X event pump on a real X server (the tests' Xvfb display): events are sent to a window
// of the test's own and drained through the pump.
#include <gtest/gtest.h>

#include "platform/window/event_pump.h"
#include "platform/x11_support.h"
#include "platform/window/x11_window.h"
#include "platform/window/run_flag.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

namespace {

// Log of the callbacks in the order the pump made them. Tests compare the whole list, so a
// missing, extra or misplaced call fails as well as a wrong argument.
std::vector<std::string> g_calls;

// A negative third number is left out, so key entries hold two numbers and button entries three,
// such as "press 1 5 6".
void Record(const char* what, long a, long b, long c = -1)
{
    g_calls.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) +
                      (c >= 0 ? " " + std::to_string(c) : ""));
}

class EventPumpTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping, like a failed assertion below, ends SetUp early, but TearDown still runs; that
        // is why it tests dpy before closing anything.
        if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        dpy = OpenProbe();
        ASSERT_NE(dpy, nullptr);
        win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 64, 48, 0, 0, 0);
        XSelectInput(dpy, win, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask |
                                   FocusChangeMask | PointerMotionMask);
        // Discards whatever creating the window queued, so the pump sees only the events a test
        // sends.
        XSync(dpy, True);
        target.display = dpy;
        target.gameWindow = win;
        target.deleteAtom = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
        EventPumpInput input;
        input.keyDown = [](unsigned long k, int c) { Record("down", long(k), c); };
        input.character = [](unsigned long k, int c) { Record("char", long(k), c); };
        input.keyUp = [](unsigned long k, int c) { Record("up", long(k), c); };
        input.buttonDown = [](int b, int x, int y) { Record("press", b, x, y); };
        input.buttonUp = [](int b, int x, int y) { Record("release", b, x, y); };
        EventPump_SetInput(input);
        g_calls.clear();
    }
    void TearDown() override
    {
        // The callbacks are global to the pump and would go on recording after this test.
        EventPump_SetInput({});
        if (dpy) {
            XDestroyWindow(dpy, win);
            XCloseDisplay(dpy);
        }
    }
    void Key(int type, unsigned long keysym, Time time) { SendKeyEvent(dpy, win, type, keysym, 0, time); }
    void Pump()
    {
        // Waits until the server has handled the sent events and returned them to this
        // connection's queue; without it the drain could find the queue still empty. False keeps
        // the queued events.
        XSync(dpy, False);
        EventPump_DrainFor(target);
    }
    Display* dpy = nullptr;
    Window win = 0;
    EventPumpTarget target;
};

}  // namespace

// The release and press at time 200 cancel out, leaving one down, one char and one up from four
// events. All four are queued before the single drain, so the release can be matched with the
// press behind it.
TEST_F(EventPumpTest, AutoRepeatPairsAreDropped)
{
    Key(KeyPress, XK_a, 100);
    Key(KeyRelease, XK_a, 200);  // auto-repeat: release and press with one time stamp
    Key(KeyPress, XK_a, 200);
    Key(KeyRelease, XK_a, 300);  // the real release
    Pump();
    std::string a = " " + std::to_string(XK_a) + " " + std::to_string('a');
    EXPECT_EQ(g_calls, (std::vector<std::string>{"down" + a, "char" + a, "up" + a}));
}

// X numbers the middle button 2 and the right one 3, while the input codes are the other way
// round. Button 6 makes no call, yet the pointer still ends at (11, 12).
TEST_F(EventPumpTest, ButtonsAreMappedAndMovePointer)
{
    SendButtonPress(dpy, win, 5, 6, 1);
    SendButtonPress(dpy, win, 7, 8, 2);
    SendButtonRelease(dpy, win, 9, 10, 3);
    SendButtonPress(dpy, win, 1, 1, 4);
    SendButtonPress(dpy, win, 1, 1, 5);
    SendButtonPress(dpy, win, 11, 12, 6);  // no code: only the pointer moves
    Pump();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"press 1 5 6", "press 3 7 8", "release 2 9 10", "press 4 1 1",
                                                 "press 5 1 1"}));
    EXPECT_EQ(g_EventPump.pointerX, 11);
    EXPECT_EQ(g_EventPump.pointerY, 12);
}

TEST_F(EventPumpTest, CloseMessageStopsTheMainLoop)
{
    // Set beforehand, so that a false value afterwards can only come from the close message.
    g_RunRunning = true;
    SendDeleteRequest(dpy, win);
    testing::internal::CaptureStdout();
    Pump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Window closed\n");
    EXPECT_FALSE(g_RunRunning);
}

TEST_F(EventPumpTest, ResizeUpdatesTheSizesAMoveDoesNot)
{
    // The globals must match the first event's 64 by 48, otherwise the plain move to x = 30 would
    // count as a resize and print a line.
    g_WindowWidth = 64;
    g_WindowHeight = 48;
    auto configure = [&](int w, int h) {
        XEvent ev{};
        ev.xconfigure.type = ConfigureNotify;
        ev.xconfigure.event = win;
        ev.xconfigure.window = win;
        ev.xconfigure.x = 30;
        ev.xconfigure.width = w;
        ev.xconfigure.height = h;
        XSendEvent(dpy, win, False, StructureNotifyMask, &ev);
    };
    configure(64, 48);
    testing::internal::CaptureStdout();
    Pump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    configure(100, 70);
    testing::internal::CaptureStdout();
    Pump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Window Size w=100 h=70\n");
    EXPECT_EQ(g_WindowWidth, 100);
    EXPECT_EQ(g_DeviceHeight, 70);
    EXPECT_EQ(g_ClientWidth, 100);
    EXPECT_EQ(g_RealDeviceHeight, 70);
}

// Uses no fixture, so it runs without a display too. Zero stands for no code, given for button 0
// and for those above 5.
TEST(EventPump, ButtonCodes)
{
    const int expected[] = {0, 1, 3, 2, 4, 5, 0, 0};
    for (unsigned b = 0; b < 8; ++b) EXPECT_EQ(EventPump_ButtonCode(b), expected[b]) << b;
}
