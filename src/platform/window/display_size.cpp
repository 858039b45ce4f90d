// The display size, read through XRandR once per window creation.
#include "platform/window/window_ops.h"
#include "core/system/console.h"
#include "platform/window/x11_state.h"

#include <X11/extensions/Xrandr.h>

namespace {
// Keeps a display size that is refreshed only on request: first the whole X screen as a fallback,
// then the first CRTC's mode over it when XRandR reports one. The getters answer from these two
// values without asking the server.
int s_displayWidth, s_displayHeight;
}

void Display_ReadSize()
{
    Display* dpy = g_X11.display;
    if (!dpy) return;
    // A server without CRTCs (or without the extension) still has a screen size.
    s_displayWidth = DisplayWidth(dpy, g_X11.screen);
    s_displayHeight = DisplayHeight(dpy, g_X11.screen);
    int eventBase, errorBase;
    if (XRRQueryExtension(dpy, &eventBase, &errorBase)) {
        if (XRRScreenResources* res = XRRGetScreenResources(dpy, DefaultRootWindow(dpy))) {
            // Only the first CRTC counts. On a 3840x1080 screen spanning two 1920x1080 monitors,
            // the width becomes 1920. A CRTC that is switched off reports 0x0 and leaves the
            // screen size standing.
            if (res->ncrtc > 0) {
                if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, res, res->crtcs[0])) {
                    if (crtc->width > 0 && crtc->height > 0) {
                        s_displayWidth = int(crtc->width);
                        s_displayHeight = int(crtc->height);
                    }
                    XRRFreeCrtcInfo(crtc);
                }
            }
            XRRFreeScreenResources(res);
        }
    }
    DebugConsole->Output("sw=%d wh=%d\n", s_displayWidth, s_displayHeight);
}

// Without a display the answer is 0, even if an earlier reading is still stored.
int Display_GetWidth() { return g_X11.display ? s_displayWidth : 0; }
int Display_GetHeight() { return g_X11.display ? s_displayHeight : 0; }
