// The game window under Xvfb: title, fixed size, clamping, close protocol, context,
// and the fatal paths.
#include <gtest/gtest.h>

#include "platform/dialogs/dialogs.h"
#include "platform/window/gl_driver_pin.h"
#include "platform/window/window_ops.h"
#include "platform/window/x11_state.h"
#include "platform/x11_support.h"
#include "platform/window/x11_window.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <link.h>
#include <set>
#include <string>

namespace {

// Unlike a fixture that opens its window in SetUp, this one only connects the probe. Each test
// calls Open with its own size, title and flags, and TearDown closes whatever is still open.
class GameWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        probe = OpenProbe();
        ASSERT_NE(probe, nullptr) << "these tests need an X display (run under xvfb-run)";
    }
    void TearDown() override
    {
        DestroyGameWindow();
        if (probe) XCloseDisplay(probe);
    }
    // The flags variable stays with the caller, and opening may write to it: the chained game test
    // reads back the full-screen bit set that way.
    void Open(int w, int h, const char* title, uint32_t* flags = nullptr, bool chained = false)
    {
        GameWindowConfig config;
        config.title = title;
        config.infoFlags = flags;
        config.chainedGame = chained;
        OpenDisplayAndCreateWindow(w, h, config);
        XSync(X11_GetDisplay(), False);
    }
    ScratchDir dir;
    Display* probe = nullptr;
};

TEST_F(GameWindow, OpensTitledFixedSizeWindowWithCloseProtocol)
{
    Open(640, 480, "Brass Quest");
    Window w = X11_GetGameWindow();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(ReadWindowName(probe, w), "Brass Quest");
    EXPECT_STREQ(Window_GetCaption(), "Brass Quest");

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(probe, w, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_TRUE(hints.flags & PMaxSize);
    EXPECT_EQ(hints.min_width, 640);
    EXPECT_EQ(hints.max_width, 640);
    EXPECT_EQ(hints.min_height, 480);
    EXPECT_EQ(hints.max_height, 480);

    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(probe, w, &protocols, &count));
    // Exactly one protocol is expected, so registering another would fail here before the atom is
    // compared.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(protocols[0], XInternAtom(probe, "WM_DELETE_WINDOW", False));
    XFree(protocols);

    // The dialog window exists, hidden, transient for the game window.
    Window dialog = X11_GetDialogWindow();
    ASSERT_NE(dialog, 0u);
    Window owner = 0;
    EXPECT_TRUE(XGetTransientForHint(probe, dialog, &owner));
    EXPECT_EQ(owner, w);
    EXPECT_FALSE(WindowViewable(probe, dialog));
    EXPECT_TRUE(Dialog_Enabled());

    // Centred on the 1280 x 1024 screen.
    EXPECT_EQ(Window_GetX(), (Display_GetWidth() - 640) / 2);
    // On that screen the window lands at x = (1280 - 640) / 2 = 320 and y = (1024 - 480) / 2 =
    // 272.
    EXPECT_EQ(Window_GetY(), (Display_GetHeight() - 480) / 2);
    EXPECT_FALSE(ReadProperty32(probe, w, "_NET_WM_ICON").size()) << "no icon.png, no icon";
}

TEST_F(GameWindow, SizeLargerThanScreenIsClampedButRequestKept)
{
    uint32_t flags = kInfoResizable;
    Open(5000, 300, "big", &flags);
    // The request and the real size are kept in separate globals. Each axis is clamped by itself:
    // the width of 5000 shrinks to the screen, while the height of 300 fits and stays.
    EXPECT_EQ(g_RequestedWidth, 5000);
    EXPECT_EQ(g_RequestedHeight, 300);
    EXPECT_EQ(g_WindowWidth, DisplayWidth(probe, 0));
    EXPECT_EQ(g_ClientWidth, DisplayWidth(probe, 0));
    EXPECT_EQ(g_WindowHeight, 300);
    XWindowAttributes attr{};
    XGetWindowAttributes(probe, X11_GetGameWindow(), &attr);
    EXPECT_EQ(attr.width, DisplayWidth(probe, 0));

    // A resizable window gets no fixed-size hints.
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(probe, X11_GetGameWindow(), &hints, &supplied);
    EXPECT_FALSE(hints.flags & (PMinSize | PMaxSize));
}

TEST_F(GameWindow, ContextIsCurrentAndOffersTheFixedFunctionPipeline)
{
    Open(200, 100, "gl");
    EXPECT_TRUE(X11_IsDoubleBuffered());
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    int major = 0, minor = 0;
    std::sscanf(version, "%d.%d", &major, &minor);
    // The profile mask can be queried from OpenGL 3.2 on. A version text of "4.6" gives 46 and is
    // checked, "2.1" gives 21 and is skipped, and a text that does not parse leaves 0 and is
    // skipped as well.
    if (major * 10 + minor >= 32) {
        GLint mask = 0;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
        EXPECT_TRUE(mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) << version;
    }
    // A fixed-function call works: the projection matrix stack exists.
    glMatrixMode(GL_PROJECTION);
    // In a core profile glMatrixMode raises GL_INVALID_OPERATION, so an error-free call shows that
    // the old matrix stacks are there.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_GT(X11_GetDpiX(), 0.0f);
    X11_SwapBuffers();
}

TEST_F(GameWindow, ChainedGameStartsFullScreen)
{
    // The variable starts at 0, so the full-screen bit found afterwards can only come from opening
    // the window with the chained option.
    uint32_t flags = 0;
    Open(320, 200, "chained", &flags, true);
    EXPECT_TRUE(flags & kInfoFullscreen);
    EXPECT_TRUE(Window_GetFullscreen());
    // The device size follows the screen and not the 320 x 200 passed to Open.
    EXPECT_EQ(g_DeviceWidth, Display_GetWidth());
    EXPECT_EQ(g_DeviceHeight, Display_GetHeight());
}

// The vsync flag is a switch: the interval handed to the driver's swap control is one blank per
// frame when the bit is set (whatever else is set beside it), none when it is clear, and the log
// says the same. (The software driver here has no swap control, so one is put in that records the call.)
int g_HandedInterval = -1;
// The parameters must match those of the GLX function, because the pointer is cast to a generic
// type and called through the real signature.
void RecordSwapIntervalEXT(Display*, GLXDrawable, int interval) { g_HandedInterval = interval; }
// Another extension comes first, so the wanted name has to be found inside the list and not just
// at its start.
const char* OffersSwapControl(Display*, int) { return "GLX_ARB_multisample GLX_EXT_swap_control"; }
__GLXextFuncPtr RecordingLookup(const GLubyte* name)
{
    if (std::strcmp(reinterpret_cast<const char*>(name), "glXSwapIntervalEXT") == 0)
        return reinterpret_cast<__GLXextFuncPtr>(RecordSwapIntervalEXT);
    // Any other name gets a null pointer, which tells the caller that the function is not
    // available.
    return nullptr;
}

TEST_F(GameWindow, VSyncFlagSwitchesTheSwapIntervalOnOrOff)
{
    // The global table is saved here and put back at the end. The checks in between are EXPECT and
    // not ASSERT, because a fatal failure would return early and leave the recording functions in
    // place for later tests.
    const GlxSwapControlFunctions driver = g_GlxSwapControl;
    g_GlxSwapControl = {OffersSwapControl, RecordingLookup};
    // 0x42 holds the bit 0x2 and one more. The interval must still be 1, not the masked value 2 or
    // the whole value 66.
    const struct { uint32_t flags; int interval; } cases[] = {{0, 0}, {0x2, 1}, {0x42, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        uint32_t flags = c.flags;
        // Neither expected interval is -1, so a swap control that was never called fails even in
        // the case that expects 0.
        g_HandedInterval = -1;
        // Capturing starts before Open because the vsync lines are printed while the window is
        // being opened.
        testing::internal::CaptureStdout();
        Open(320, 200, "vsync", &flags);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("sync = " + std::to_string(c.interval) + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Vsync: GLX_EXT\n"), std::string::npos) << log;
        EXPECT_EQ(g_HandedInterval, c.interval);
        // The window is closed in each round, so the next Open reads its flags anew and this
        // round's local variable is no longer in use.
        DestroyGameWindow();
    }
    g_GlxSwapControl = driver;
}

TEST_F(GameWindow, TeardownLetsTheNextRunOpenAfresh)
{
    Open(320, 200, "first");
    DestroyGameWindow();
    EXPECT_EQ(X11_GetDisplay(), nullptr);
    EXPECT_EQ(Dialog_Get(), nullptr);
    EXPECT_FALSE(Window_GetFullscreen());
    // The second call in a row finds neither a display nor a window.
    DestroyGameWindow();   // nothing open: no harm
    Open(300, 200, "second");
    EXPECT_EQ(ReadWindowName(probe, X11_GetGameWindow()), "second");
}

// In sanitizer builds the driver must outlive the window, or the leak checker reports its
// blocks as leaks of an unknown module at exit.
TEST_F(GameWindow, SanitizerBuildsKeepTheDriverLoadedAfterTeardown)
{
    if (!GlDriver_PinningEnabled()) GTEST_SKIP() << "only sanitizer builds pin the driver";
    auto loaded = [] {
        std::set<std::string> names;
        // dl_iterate_phdr takes a plain C function pointer, so the inner lambda cannot capture
        // anything and receives the set through the void pointer. Entries with an empty name, such
        // as the main program, are left out, and returning 0 continues the walk.
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* out) {
                if (info->dlpi_name && info->dlpi_name[0])
                    static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
                return 0;
            },
            &names);
        return names;
    };
    Open(320, 200, "pinned");
    std::set<std::string> withWindow = loaded();
    DestroyGameWindow();
    std::set<std::string> after = loaded();
    // The check runs one way only: each module present with the window must remain, while extra
    // ones loaded during teardown are accepted.
    for (const std::string& name : withWindow) EXPECT_TRUE(after.count(name)) << name << " was unloaded";
}

TEST(GameWindowFatal, NoDisplayEndsWithStatusOne)
{
    // The statement runs in a child process, so removing DISPLAY there does not affect the tests
    // that follow. The text is matched against what the child writes to stderr.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            OpenDisplayAndCreateWindow(320, 200, GameWindowConfig{});
        },
        ::testing::ExitedWithCode(1), "Cannot open X Display");
}

}  // namespace
