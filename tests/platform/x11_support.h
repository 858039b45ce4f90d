// Helpers of the window and dialog tests: a scratch bundle directory, PNG files, reading
// window properties and pixels through a second X connection (waited for with WaitUntil),
// and synthetic input events.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "wait_until.h"   // the waits for windows and pixels

// A fresh directory made the working directory for the test's lifetime (the bundle
// "assets/" is looked up below it); removed afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string& Path() const { return m_path; }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& data) const;

private:
    std::string m_path;
    std::string m_previous;
};

// An 8-bit RGBA PNG in memory.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgba);

// Writes rows of 0xRRGGBB pixels as an RGB PNG file.
bool WritePngFile(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels);

// A format-32 property as the C longs Xlib hands out; empty when the property is missing.
std::vector<long> ReadProperty32(Display* display, Window window, const char* name);
std::string ReadWindowName(Display* display, Window window);

// A connection of the test's own, retried for a while: the X server refuses connections
// while it resets after its last client left. Holding one open keeps the server from
// resetting under the code being tested.
Display* OpenProbe();

// Pixels of a window as 0xRRGGBB, row by row; empty when the window cannot be read.
std::vector<uint32_t> GrabWindow(Display* display, Window window, int& width, int& height);
uint32_t PixelAt(Display* display, Window window, int x, int y);
bool WindowViewable(Display* display, Window window);
// The viewable top-level window with the name, or with the name, a space and more (a game's
// caption may go on with its frame number), or 0; the wait asks until one appears.
Window FindWindowNamed(Display* display, const std::string& name);
Window WaitForWindowNamed(Display* display, const std::string& name);

// Synthetic input sent with XSendEvent to the client that selected it on the window.
void SendButtonPress(Display* display, Window window, int x, int y, unsigned button = 1);
void SendButtonRelease(Display* display, Window window, int x, int y, unsigned button = 1);
void SendClick(Display* display, Window window, int x, int y);
// A key press or release (type) sent straight to the window, with the given modifier state and time.
void SendKeyEvent(Display* display, Window window, int type, unsigned long keysym, unsigned state, Time time);
void SendKey(Display* display, Window window, unsigned long keysym, unsigned state = 0);
void SendDeleteRequest(Display* display, Window window);

// A virtual X server of the test's own (Xvfb on a free display number, started on first use):
// tests that send real input through the server's focus and pointer run there, where no other
// test's window can take them. Name() is empty when no server could be started.
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    int m_pid = 0;
};
