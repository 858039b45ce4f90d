// Real X input reaching a game: the runner plays tests/games/input_log.game, which prints
// every keyboard and mouse event per frame, while the test presses keys and buttons through
// the XTest extension from its own connection (so the server's focus, key state and
// auto-repeat apply). Then "-record" and "-playback" of such a run.
#include <gtest/gtest.h>

#include "platform/input/input_record.h"
#include "platform/x11_support.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct LoggedFrame {
    int number = 0;
    std::vector<int> events;    // type * 1000 + subtype
    std::string text;           // keyboard_string
    int key = 0, lastKey = 0, button = 0;
    std::string lastChar;
};

bool Has(const LoggedFrame& f, int event) { return std::find(f.events.begin(), f.events.end(), event) != f.events.end(); }

// The frames of the game's log (from its first "frame" line on).
std::vector<LoggedFrame> ParseLog(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::vector<LoggedFrame> frames;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "frame" || i + 1 >= lines.size())
            continue;
        LoggedFrame f;
        f.number = std::atoi(lines[++i].c_str());
        for (++i; i < lines.size() && lines[i] != "state" && lines[i] != "frame"; ++i)
            f.events.push_back(std::atoi(lines[i].c_str()));
        if (i + 5 < lines.size() && lines[i] == "state") {
            f.text = lines[i + 1];
            f.key = std::atoi(lines[i + 2].c_str());
            f.lastKey = std::atoi(lines[i + 3].c_str());
            f.button = std::atoi(lines[i + 4].c_str());
            f.lastChar = lines[i + 5];
            i += 5;
        } else {
            --i;
        }
        frames.push_back(f);
    }
    return frames;
}

// The frames that hold an event.
std::vector<int> FramesWith(const std::vector<LoggedFrame>& frames, int event)
{
    std::vector<int> out;
    for (const LoggedFrame& f : frames)
        if (Has(f, event))
            out.push_back(f.number);
    return out;
}

// The log text from the first frame on.
std::string LogPart(const std::string& output)
{
    const size_t at = output.find("frame\n");
    return at == std::string::npos ? "" : output.substr(at);
}

// Windows of other tests come and go on the shared display while this one looks through the
// window tree: a request about a window that just vanished is no failure.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class XTestInput : public testing::Test {
protected:
    void SetUp() override
    {
        if (getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        // Real input follows the server's focus and pointer: the game plays on a server of
        // its own, where no other test's window can take them.
        ASSERT_FALSE(display.Name().empty()) << "Xvfb could not be started";
        probe = XOpenDisplay(display.Name().c_str());
        ASSERT_NE(probe, nullptr);
        previousHandler = XSetErrorHandler(IgnoreXError);
        int event, error, major, minor;
        if (!XTestQueryExtension(probe, &event, &error, &major, &minor))
            GTEST_SKIP() << "the X server has no XTest extension";
        dir = fs::temp_directory_path() / ("input_xtest_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        KillChild(&pid);
        if (probe) {
            XCloseDisplay(probe);
            XSetErrorHandler(previousHandler);
        }
        fs::remove_all(dir);
    }

    std::string Path(const char* name) const { return (dir / name).string(); }

    // Plays the game with the extra arguments; drive() sends input once its window shows.
    // Answers the exit status (-1: killed after the timeout) and the output.
    int Play(const std::vector<std::string>& args, const std::function<void()>& drive, std::string& output)
    {
        const std::string out = Path("out.txt");
        pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", display.Name().c_str(), 1);
            freopen(out.c_str(), "w", stdout);
            std::vector<std::string> argv = {RUNNER_EXE, "-game", std::string(RUNNER_BINARY_DIR) + "/games/" + game + ".unx"};
            argv.insert(argv.end(), args.begin(), args.end());
            std::vector<char*> raw;
            for (std::string& a : argv)
                raw.push_back(a.data());
            raw.push_back(nullptr);
            execv(raw[0], raw.data());
            _exit(127);
        }
        window = 0;
        if (drive) {
            const Window w = WaitForWindowNamed(probe, game);
            if (w != 0) {
                PointInto(w);
                WaitForFrame(1);   // the first frame has taken its input: it stays keyless
                drive();
            }
        }
        const int status = WaitForExit(&pid);
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        output = text.str();
        return status;
    }

    // Without a window manager the focus follows the pointer: put it inside the window, again
    // until the pointer is seen there (the runner may still move its window after mapping it).
    // Other tests' windows may appear on the shared display meanwhile: the window is raised
    // and given the focus outright, and this is done again before every key and button.
    void PointInto(Window w)
    {
        window = w;
        WaitUntil([&] {
            XRaiseWindow(probe, w);
            XSetInputFocus(probe, w, RevertToPointerRoot, CurrentTime);
            XWindowAttributes a;
            if (!XGetWindowAttributes(probe, w, &a))
                return true;   // the game has ended (its last key ended it): nothing to point into
            int x = 0, y = 0;
            Window child;
            XTranslateCoordinates(probe, w, DefaultRootWindow(probe), 0, 0, &x, &y, &child);
            XTestFakeMotionEvent(probe, -1, x + a.width / 2, y + a.height / 2, CurrentTime);
            XSync(probe, False);
            Pause(50);
            Window root, inner;
            int rx, ry, wx, wy;
            unsigned mask;
            return XQueryPointer(probe, w, &root, &inner, &rx, &ry, &wx, &wy, &mask) && wx >= 0 && wy >= 0 &&
                   wx < a.width && wy < a.height;
        });
    }

    // Keeps the game window on top, focused and under the pointer.
    void Hold()
    {
        if (window == 0)
            return;
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(probe, &focused, &revert);
        Window root, inner;
        int rx, ry, wx, wy;
        unsigned mask;
        XWindowAttributes a;
        const bool under = XGetWindowAttributes(probe, window, &a) &&
                           XQueryPointer(probe, window, &root, &inner, &rx, &ry, &wx, &wy, &mask) && wx >= 0 &&
                           wy >= 0 && wx < a.width && wy < a.height;
        XRaiseWindow(probe, window);
        if (focused != window || !under)
            PointInto(window);
        XSync(probe, False);
    }

    static void Pause(int ms = 120) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // The frame the game's caption shows ("input_log N"), or -1 once the window is gone.
    int ShownFrame()
    {
        const std::string name = ReadWindowName(probe, window);
        if (name.rfind(game, 0) != 0)
            return -1;
        return std::atoi(name.c_str() + game.size());
    }
    // Waits until the caption shows the frame (or a later one), or the window has gone.
    void WaitForFrame(int frame)
    {
        if (window != 0)
            WaitUntil([&] {
                const int now = ShownFrame();
                return now < 0 || now >= frame;
            });
    }
    // Waits until the game has begun two more frames: the frame that had already taken its
    // input when the wait began is over, so the next one saw what was sent before the wait,
    // however slow the frames are.
    void WaitTwoFrames()
    {
        const int start = window != 0 ? ShownFrame() : -1;
        if (start >= 0)
            WaitForFrame(start + 2);
    }
    // A key or button change, then the wait until a frame has seen it.
    void Seen(int ms = 120)
    {
        Pause(ms);
        WaitTwoFrames();
    }
    void Key(KeySym keysym, bool down)
    {
        Hold();
        XTestFakeKeyEvent(probe, XKeysymToKeycode(probe, keysym), down, CurrentTime);
        XSync(probe, False);
    }
    // Taps and clicks are held until a frame has seen the key or button down, and the next
    // input waits until a frame has seen it up, however slow the frames are.
    void Tap(KeySym keysym, int holdMs = 120)
    {
        Key(keysym, true);
        Seen(holdMs);
        Key(keysym, false);
        Seen();
    }
    void Button(unsigned button, int holdMs = 120)
    {
        Hold();
        XTestFakeButtonEvent(probe, button, True, CurrentTime);
        XSync(probe, False);
        Seen(holdMs);
        XTestFakeButtonEvent(probe, button, False, CurrentTime);
        XSync(probe, False);
        Seen();
    }

    // A key held past the server's auto-repeat delay and for more than 20 frames, however slow
    // the frames are: its press shows at most two frames after the one the caption showed.
    void HoldPastAutoRepeat(KeySym keysym)
    {
        Key(keysym, true);
        const int from = ShownFrame();
        Pause(1200);
        WaitForFrame(from + 23);
        Key(keysym, false);
        Seen();
    }

    // The input of the logged run; Escape ends the game.
    void Drive()
    {
        Tap(XK_a);
        Tap(XK_b);
        Tap(XK_BackSpace);
        Tap(XK_Shift_L, 150);
        HoldPastAutoRepeat(XK_c);
        Tap(XK_KP_1);      // Num Lock off: KP_End
        Tap(XK_Num_Lock);
        Tap(XK_KP_1);      // Num Lock on: KP_1
        Tap(XK_Num_Lock);
        Tap(XK_F11);
        Key(XK_a, true);
        Seen();
        Key(XK_b, true);
        Seen();
        Key(XK_b, false);
        Seen();
        Key(XK_a, false);
        Seen();
        Button(3);
        Button(4);
        Button(1);
        Tap(XK_Escape);
    }

    PrivateDisplay display;
    std::string game = "input_log";   // the game played (its caption starts with this name)
    Display* probe = nullptr;
    XErrorHandler previousHandler = nullptr;
    Window window = 0;
    pid_t pid = 0;
    fs::path dir;
};

TEST_F(XTestInput, RealKeysAndButtonsBecomeEventsAndState)
{
    std::string output;
    ASSERT_EQ(Play({}, [&] { Drive(); }, output), 0) << output;
    const std::vector<LoggedFrame> frames = ParseLog(output);
    ASSERT_GT(frames.size(), 20u) << output;

    // Keyless frames send the no-key events.
    EXPECT_TRUE(Has(frames[0], 5000) && Has(frames[0], 9000) && Has(frames[0], 10000));
    EXPECT_FALSE(Has(frames[0], 5065));

    // a, b, BackSpace leave "a" with the last character 8.
    auto afterBackspace = std::find_if(frames.begin(), frames.end(), [](const LoggedFrame& f) { return f.lastChar == "\b"; });
    ASSERT_NE(afterBackspace, frames.end());
    EXPECT_EQ(afterBackspace->text, "a");

    // Shift_L: key 160 goes down with 16, pressed in one frame.
    const std::vector<int> shift = FramesWith(frames, 9016);
    ASSERT_EQ(shift.size(), 1u);
    EXPECT_EQ(frames[size_t(shift[0] - frames[0].number)].key, 160);
    EXPECT_EQ(FramesWith(frames, 10016).size(), 1u);

    // A held key: keyboard events every frame in between, pressed and released once, also
    // through the auto-repeat.
    const std::vector<int> pressedC = FramesWith(frames, 9067), releasedC = FramesWith(frames, 10067);
    ASSERT_EQ(pressedC.size(), 1u);
    ASSERT_EQ(releasedC.size(), 1u);
    const std::vector<int> heldC = FramesWith(frames, 5067);
    EXPECT_EQ(int(heldC.size()), releasedC[0] - pressedC[0]);
    EXPECT_EQ(heldC.front(), pressedC[0]);
    EXPECT_GT(heldC.size(), 20u);

    // The keypad with Num Lock off and on, F11.
    EXPECT_EQ(FramesWith(frames, 9097).size(), 2u);
    EXPECT_EQ(FramesWith(frames, 9128).size(), 1u);

    // Hold A, hold B, release B: keyboard_key goes back to 65.
    const std::vector<int> releasedB = FramesWith(frames, 10066);
    ASSERT_FALSE(releasedB.empty());
    const LoggedFrame& afterB = frames[size_t(releasedB.back() - frames[0].number)];
    EXPECT_EQ(afterB.key, 65);
    EXPECT_EQ(afterB.lastKey, 66);

    // X button 3 is the right button; a wheel step shows for one frame; the left press order.
    const std::vector<int> right = FramesWith(frames, 6054);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(frames[size_t(right[0] - frames[0].number)].button, 2);
    EXPECT_EQ(FramesWith(frames, 6060).size(), 1u);
    const std::vector<int> left = FramesWith(frames, 6053);
    ASSERT_EQ(left.size(), 1u);
    std::vector<int> mouse;
    for (int e : frames[size_t(left[0] - frames[0].number)].events)
        if (e / 1000 == 6)
            mouse.push_back(e);
    EXPECT_EQ(mouse, (std::vector<int>{6050, 6012, 6053}));
}

TEST_F(XTestInput, PlaybackRepeatsARecordedRun)
{
    const std::string recording = Path("run.rec");
    std::string recorded;
    ASSERT_EQ(Play({"-record", recording}, [&] { Drive(); }, recorded), 0) << recorded;
    const size_t frames = ParseLog(recorded).size();
    ASSERT_GT(frames, 20u);
    EXPECT_EQ(fs::file_size(recording), frames * kInputRecordSize);

    // Other live input is shut out; the recorded Escape ends the game in the same frame.
    std::string played;
    const std::string unused = Path("unused.rec");
    ASSERT_EQ(Play({"-record", unused, "-playback", recording}, [&] {
        Tap(XK_z);
        Button(1);
    }, played), 0) << played;
    EXPECT_EQ(LogPart(played), LogPart(recorded));
    EXPECT_FALSE(fs::exists(unused));

    // A last record cut short after the Escape's pressed flag still ends the game there.
    const std::string cut = Path("cut.rec");
    fs::copy_file(recording, cut);
    fs::resize_file(cut, (frames - 1) * kInputRecordSize + 2572 + 28);
    std::string shortened;
    EXPECT_EQ(Play({"-playback", cut}, nullptr, shortened), 0);
    EXPECT_EQ(ParseLog(shortened).size(), frames);

    // Random bytes play to the game's end.
    std::vector<char> noise(kInputRecordSize * 5 + 77);
    std::mt19937 random(7);
    for (char& c : noise)
        c = char(random());
    std::ofstream(Path("noise.rec"), std::ios::binary).write(noise.data(), std::streamsize(noise.size()));
    std::string noisy;
    EXPECT_EQ(Play({"-playback", Path("noise.rec")}, nullptr, noisy), 0) << noisy;
}

}  // namespace

namespace {

// A version-2 game under real X input: taps, a double tap and a drag of the left button become
// gesture events with their window and room positions, and a press held on a virtual key is
// that key pressed, held and released.
class XTestGestures : public XTestInput {
protected:
    void MoveTo(int x, int y)
    {
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(probe, window, DefaultRootWindow(probe), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(probe, -1, rx, ry, CurrentTime);
        XSync(probe, False);
    }
    void Press(bool down)
    {
        XTestFakeButtonEvent(probe, 1, down, CurrentTime);
        XSync(probe, False);
        Seen();
    }
    void Drive()
    {
        Pause(200);
        MoveTo(100, 75);
        Seen();
        Press(true);
        Press(false);
        Press(true);
        Press(false);
        Pause(1200);      // past the widened double-tap time
        MoveTo(60, 75);
        Seen();
        Press(true);
        for (int x = 80; x <= 140; x += 20) {
            MoveTo(x, 75);
            Seen();
        }
        Press(false);
        Pause(1200);
        MoveTo(25, 25);   // on the virtual key
        Seen();
        Press(true);
        Seen(300);
        Press(false);
        Tap(XK_Escape);
    }
};

TEST_F(XTestGestures, TapsDoubleTapsDragsAndAVirtualKey)
{
    game = "gestures_log";
    std::string output;
    ASSERT_EQ(Play({}, [&] { Drive(); }, output), 0) << output;
    auto at = [&](const std::string& line, size_t from = 0) { return output.find(line + "\n", from); };
    const size_t tap = at("tap 100");
    ASSERT_NE(tap, std::string::npos) << output;
    EXPECT_EQ(at("tapposX 100", tap), tap + 8) << "the room position follows the raw one";
    EXPECT_EQ(at("tapcount 1", tap), tap + 20);
    const size_t second = at("tapcount 2", tap);
    ASSERT_NE(second, std::string::npos) << output;
    EXPECT_NE(at("double 100", second), std::string::npos) << output;
    const size_t drag = at("dragstart 60");
    ASSERT_NE(drag, std::string::npos) << output;
    EXPECT_NE(at("dragend 140", drag), std::string::npos) << output;
    const size_t pressed = at("9037");
    ASSERT_NE(pressed, std::string::npos) << output;
    const size_t held = at("held", pressed);
    ASSERT_NE(held, std::string::npos) << output;
    const size_t released = at("10037", held);
    ASSERT_NE(released, std::string::npos) << output;
    EXPECT_EQ(output.find("held\n", released), std::string::npos) << "nothing held after the release";
}

}  // namespace
