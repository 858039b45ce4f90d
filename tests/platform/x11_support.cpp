// Helpers of the window and dialog tests.
#include "platform/x11_support.h"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// The dialog tests drive a dialog from a second thread with its own connection.
static const int s_threadsReady = XInitThreads();

// The working directory belongs to the whole process, so two of these objects may only be nested,
// with the inner one destroyed first.
ScratchDir::ScratchDir()
{
    (void)s_threadsReady;
    // mkdtemp replaces the six X characters in place, so the template must be a writable array and
    // not a string literal.
    char templ[] = "/tmp/x11testXXXXXX";
    m_path = mkdtemp(templ);
    // Stored before the change of directory below, since the destructor returns to this path.
    m_previous = std::filesystem::current_path();
    std::filesystem::create_directories(m_path + "/assets");
    std::filesystem::current_path(m_path);
}

ScratchDir::~ScratchDir()
{
    // The process leaves the directory before it is deleted, so it is not left with a working
    // directory that no longer exists.
    std::filesystem::current_path(m_previous);
    std::error_code ec;
    // The overload with an error code reports a failure through it, which matters in a destructor,
    // where an exception would end the program.
    std::filesystem::remove_all(m_path, ec);
}

// The name is relative to the scratch directory, and "assets/" already exists for names below it.
// A file that cannot be opened is skipped silently.
void ScratchDir::WriteFile(const std::string& name, const std::vector<uint8_t>& data) const
{
    FILE* f = std::fopen((m_path + "/" + name).c_str(), "wb");
    if (!f) return;
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// rgba must hold width * height * 4 bytes, because the row stride of 0 tells libpng that the rows
// follow each other without gaps.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgba)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, libpng only computes the size needed. The second call then writes the data
    // and sets size to the bytes really used, to which the vector is trimmed.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

bool WritePngFile(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels)
{
    // Each pixel becomes three bytes with red first: 0xFF8040 is stored as FF, 80, 40. Bits above
    // the lower 24 are dropped.
    std::vector<uint8_t> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); i++) {
        rgb[i * 3] = uint8_t(pixels[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(pixels[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(pixels[i]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

std::vector<long> ReadProperty32(Display* dpy, Window w, const char* name)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<long> out;
    // The length counts 32-bit units, so up to 4 MiB are read. A missing property still returns
    // Success, but with no data and format 0, hence the extra conditions.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1 << 20, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success && data && format == 32) {
        const long* words = reinterpret_cast<const long*>(data);
        out.assign(words, words + count);
    }
    if (data) XFree(data);
    return out;
}

std::string ReadWindowName(Display* dpy, Window w)
{
    char* name = nullptr;
    std::string out;
    if (XFetchName(dpy, w, &name) && name) out = name;
    if (name) XFree(name);
    return out;
}

namespace {

// Other tests' windows come and go on the shared display while a probe walks the window tree,
// and a dialog window is unmapped between two dialogs while a probe reads its pixels: a request
// about a window that vanished, or the image of one no longer on screen, is no failure (the
// query answers nothing).
XErrorHandler g_OtherXErrors = nullptr;
// An Xlib error handler serves all connections of the process, the game's included. BadMatch is
// swallowed only for image requests; other errors go on to the earlier handler.
int IgnoreVanishedWindow(Display* d, XErrorEvent* e)
{
    if (e->error_code == BadWindow || (e->error_code == BadMatch && e->request_code == X_GetImage))
        return 0;
    return g_OtherXErrors != nullptr ? g_OtherXErrors(d, e) : 0;
}

}  // namespace

Display* OpenProbe()
{
    // Installed once only. A second installation would return this handler as the previous one,
    // and it would then call itself without end.
    if (g_OtherXErrors == nullptr)
        g_OtherXErrors = XSetErrorHandler(IgnoreVanishedWindow);
    Display* dpy = nullptr;
    // The lambda stores each attempt in dpy, so the result is null if the wait ends without a
    // connection.
    WaitUntil([&] { return (dpy = XOpenDisplay(nullptr)) != nullptr; });
    return dpy;
}

std::vector<uint32_t> GrabWindow(Display* dpy, Window w, int& width, int& height)
{
    XWindowAttributes attr{};
    // For a window that is gone or not viewable, width and height stay as the caller had them.
    if (!XGetWindowAttributes(dpy, w, &attr) || attr.map_state != IsViewable) return {};
    width = attr.width;
    height = attr.height;
    XImage* img = XGetImage(dpy, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!img) return {};
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) pixels[size_t(y) * size_t(width) + size_t(x)] = uint32_t(XGetPixel(img, x, y)) & 0xFFFFFF;
    XDestroyImage(img);
    return pixels;
}

uint32_t PixelAt(Display* dpy, Window w, int x, int y)
{
    XImage* img = XGetImage(dpy, w, x, y, 1, 1, AllPlanes, ZPixmap);
    // Real pixels are masked to 24 bits, so this value cannot be mistaken for a colour.
    if (!img) return 0xFFFFFFFF;
    uint32_t p = uint32_t(XGetPixel(img, 0, 0)) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
}

bool WindowViewable(Display* dpy, Window w)
{
    XWindowAttributes attr{};
    return XGetWindowAttributes(dpy, w, &attr) && attr.map_state == IsViewable;
}

Window FindWindowNamed(Display* dpy, const std::string& name)
{
    const auto named = [&](const std::string& shown) {
        // rfind with position 0 only tests the start. For "ops", the titles "ops" and "ops 12"
        // match, but "opsx" does not; the size is compared first, so the index stays inside the
        // text.
        return shown.rfind(name, 0) == 0 && (shown.size() == name.size() || shown[name.size()] == ' ');
    };
    Window root, parent, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count))
        return 0;
    // Only direct children of the root are searched. The server lists them from the bottom of the
    // stack up, so among several matches the lowest window wins.
    for (unsigned i = 0; i < count && !found; i++)
        if (WindowViewable(dpy, children[i]) && named(ReadWindowName(dpy, children[i])))
            found = children[i];
    if (children)
        XFree(children);
    return found;
}

Window WaitForWindowNamed(Display* dpy, const std::string& name)
{
    Window found = 0;
    WaitUntil([&] { return (found = FindWindowNamed(dpy, name)) != 0; }, kExpectWithinMs, 20);
    return found;
}

namespace {

void SendButton(Display* dpy, Window w, int type, int x, int y, unsigned button)
{
    XEvent ev{};
    ev.xbutton.type = type;
    ev.xbutton.display = dpy;
    ev.xbutton.window = w;
    ev.xbutton.root = DefaultRootWindow(dpy);
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    ev.xbutton.button = button;
    ev.xbutton.same_screen = True;
    // The mask decides who receives the event: clients that selected this kind on the window, with
    // no propagation to its parents.
    XSendEvent(dpy, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
    // Without the flush the event could wait in the output buffer, since no reply is asked for
    // here.
    XFlush(dpy);
}

}  // namespace

void SendButtonPress(Display* dpy, Window w, int x, int y, unsigned button) { SendButton(dpy, w, ButtonPress, x, y, button); }
void SendButtonRelease(Display* dpy, Window w, int x, int y, unsigned button) { SendButton(dpy, w, ButtonRelease, x, y, button); }

void SendClick(Display* dpy, Window w, int x, int y)
{
    SendButtonPress(dpy, w, x, y);
    SendButtonRelease(dpy, w, x, y);
}

void SendKeyEvent(Display* dpy, Window w, int type, unsigned long keysym, unsigned state, Time time)
{
    XEvent ev{};
    ev.xkey.type = type;
    ev.xkey.display = dpy;
    ev.xkey.window = w;
    ev.xkey.root = DefaultRootWindow(dpy);
    // Only the physical key is looked up, so a shifted character also needs its modifier in state.
    // A keysym that is not on the keyboard gives keycode 0.
    ev.xkey.keycode = XKeysymToKeycode(dpy, keysym);
    ev.xkey.state = state;
    ev.xkey.time = time;
    ev.xkey.same_screen = True;
    XSendEvent(dpy, w, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
    XFlush(dpy);
}

void SendKey(Display* dpy, Window w, unsigned long keysym, unsigned state)
{
    SendKeyEvent(dpy, w, KeyPress, keysym, state, CurrentTime);
}

void SendDeleteRequest(Display* dpy, Window w)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty mask the server delivers the event to the client that created the window,
    // whatever that client selected.
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
}

PrivateDisplay::PrivateDisplay()
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The pipe's write end stays open across exec, and the server is given its number as text.
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        // When exec fails, _exit ends the child without running the parent's exit handlers or
        // flushing its copied buffers.
        _exit(127);
    }
    // The parent must drop its copy of the write end, or the read below would never see the end of
    // the pipe if the child dies.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    // Kept even if no display number arrives, so the destructor still stops and reaps the child.
    m_pid = pid;
    // The server writes its display number once it accepts connections.
    std::string number;
    char c;
    // Read byte by byte up to the newline: "99" and a newline give the name ":99". If the pipe
    // ends without any digits, the name stays empty.
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (!number.empty())
        m_name = ":" + number;
}

PrivateDisplay::~PrivateDisplay()
{
    // The guard matters because kill with pid 0 would signal this process's own group.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}
