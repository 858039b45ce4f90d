// The OpenGL side of the game window: visual choice, a compatibility-profile GLX context (the
// renderer uses fixed-function calls, and client-side arrays where buffer objects are missing)
// and vertical sync.
#include "core/memory/foreign_memory.h"
#include "core/system/console.h"
#include "platform/window/x11_state.h"
#include "platform/window/x11_window.h"

#include <GL/glxext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int s_doubleAttribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 4, GLX_GREEN_SIZE, 4,
                         GLX_BLUE_SIZE, 4, GLX_DEPTH_SIZE, 24, None};
int s_singleAttribs[] = {GLX_RGBA, GLX_RED_SIZE, 4, GLX_GREEN_SIZE, 4,
                         GLX_BLUE_SIZE, 4, GLX_DEPTH_SIZE, 16, None};
// The same with an 8-bit stencil, asked for first: clip masks of vector sprites draw through it,
// and a game may add a vector sprite at any time.
int s_doubleStencilAttribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 4, GLX_GREEN_SIZE, 4,
                                GLX_BLUE_SIZE, 4, GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, None};

[[noreturn]] void Fatal(const char* message)
{
    std::fputs(message, stderr);
    std::exit(1);
}

bool HasExtension(const char* list, const char* name)
{
    size_t n = std::strlen(name);
    for (const char* p = list; p && (p = std::strstr(p, name)); p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

bool s_contextError;
int CatchContextError(Display*, XErrorEvent*)
{
    s_contextError = true;
    return 0;
}

// The framebuffer configuration behind the chosen visual, needed to ask for a profile.
GLXFBConfig ConfigForVisual(Display* dpy, int screen, VisualID id)
{
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(dpy, screen, &count);
    GLXFBConfig found = nullptr;
    for (int i = 0; i < count && !found; i++) {
        int vid = 0;
        if (glXGetFBConfigAttrib(dpy, configs[i], GLX_VISUAL_ID, &vid) == Success && VisualID(vid) == id)
            found = configs[i];
    }
    if (configs) XFree(configs);
    return found;
}

// Asks explicitly for a compatibility profile; null when the server cannot make one, in which
// case the classic call (which gives a compatibility context as well) is used. Called in a
// foreign scope: it is all calls into the driver.
GLXContext CreateCompatibilityContext(Display* dpy, int screen, XVisualInfo* vi)
{
    if (!HasExtension(glXQueryExtensionsString(dpy, screen), "GLX_ARB_create_context_profile")) return nullptr;
    auto create = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    GLXFBConfig config = ConfigForVisual(dpy, screen, vi->visualid);
    if (!create || !config) return nullptr;
    const int attribs[] = {GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, None};
    XSync(dpy, False);
    s_contextError = false;
    XErrorHandler previous = XSetErrorHandler(CatchContextError);
    GLXContext ctx = create(dpy, config, nullptr, True, attribs);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    if (s_contextError && ctx) {
        glXDestroyContext(dpy, ctx);
        ctx = nullptr;
    }
    return ctx;
}

}  // namespace

void Glx_ChooseVisualAndCreateContext()
{
    Display* dpy = g_X11.display;
    // The driver loads and sets itself up in these calls.
    XVisualInfo* vi = CallForeign(glXChooseVisual, dpy, g_X11.screen, s_doubleStencilAttribs);
    if (!vi)
        vi = CallForeign(glXChooseVisual, dpy, g_X11.screen, s_doubleAttribs);
    if (vi) {
        g_X11.doubleBuffered = true;
        DebugConsole->Output("Got Doublebuffered Visual!\n");
    } else {
        vi = CallForeign(glXChooseVisual, dpy, g_X11.screen, s_singleAttribs);
        g_X11.doubleBuffered = false;
        if (!vi) Fatal("Unable to find a suitable GLX visual\n");
        DebugConsole->Output("Only Singlebuffered Visual!\n");
    }
    g_X11.visual = vi;

    int major = 0, minor = 0;
    CallForeign(glXQueryVersion, dpy, &major, &minor);
    DebugConsole->Output("glX-Version %d.%d\n", major, minor);

    GLXContext ctx = CallForeign(CreateCompatibilityContext, dpy, g_X11.screen, vi);
    if (!ctx) ctx = CallForeign(glXCreateContext, dpy, vi, nullptr, True);
    if (!ctx) Fatal("Unable to create the OpenGL context\n");
    g_X11.context = ctx;
}

GlxSwapControlFunctions g_GlxSwapControl = {glXQueryExtensionsString, glXGetProcAddressARB};

void SetVSync(int interval)
{
    Display* dpy = g_X11.display;
    if (!X11_HasWindow()) return;
    interval &= 0xFF;
    DebugConsole->Output("sync = %d\n", interval);
    const char* ext = CallForeign(g_GlxSwapControl.queryExtensions, dpy, 0);
    DebugConsole->Output("**** GLX Extensions ***\n%s\n", ext ? ext : "");

    auto lookup = [](const char* name) {
        return CallForeign(g_GlxSwapControl.getProcAddress, reinterpret_cast<const GLubyte*>(name));
    };
    DebugConsole->Output("Checking for GLX_EXT_swap_control\n");
    if (HasExtension(ext, "GLX_EXT_swap_control")) {
        if (auto fn = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(lookup("glXSwapIntervalEXT"))) {
            DebugConsole->Output("Vsync: GLX_EXT\n");
            CallForeign(fn, dpy, g_X11.gameWindow, interval);
            return;
        }
    }
    DebugConsole->Output("Checking for GLX_SGI_swap_control\n");
    if (HasExtension(ext, "GLX_SGI_swap_control")) {
        if (auto fn = reinterpret_cast<PFNGLXSWAPINTERVALSGIPROC>(lookup("glXSwapIntervalSGI"))) {
            DebugConsole->Output("Vsync: GLX_SGI\n");
            // This extension cannot switch vsync off: an interval of 0 is an error for it.
            if (interval != 0) CallForeign(fn, interval);
            return;
        }
    }
    DebugConsole->Output("Checking for GLX_MESA_swap_control\n");
    if (HasExtension(ext, "GLX_MESA_swap_control")) {
        if (auto fn = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(lookup("glXSwapIntervalMESA"))) {
            DebugConsole->Output("Vsync: GLX_MESA\n");
            CallForeign(fn, unsigned(interval));
            return;
        }
    }
    DebugConsole->Output("Sync to vblank: Unable to switch on\n");
}
