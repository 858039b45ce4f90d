// The X11 dialogs: label layout and text editing rules, and modal dialogs answered by
// synthetic X events sent from a second connection, as a player's clicks would arrive.
#include <gtest/gtest.h>

#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialogs.h"
#include "platform/x11_support.h"
#include "platform/window/x11_window.h"

#include <X11/keysym.h>

#include <cstring>
#include <thread>

namespace {

std::string Line(const char* text, const TDialogLine& l) { return std::string(text + l.start, size_t(l.length)); }

TEST(DialogLabel, LinesBreakAndWrap)
{
    struct Case {
        const char* text;
        bool centred;
        std::vector<std::string> lines;
    } cases[] = {
        {"Hello", false, {"Hello"}},
        {"Hello\nWorld", false, {"Hello", "World"}},
        {"A\r\n\nB", false, {"A", "B"}},                 // a run of line breaks ends one line
        {"\nFirst line", false, {"", "First line"}},     // the error text starts one line lower
        // 48 characters fit in 440 pixels; wrap after the last space, comma or full stop.
        {"The quick brown fox jumps over the lazy dog, again and again.", false,
         {"The quick brown fox jumps over the lazy dog, ", "again and again."}},
        {"Name,with,commas,only,that,runs,on,for,quite,a,while", false,
         {"Name,with,commas,only,that,runs,on,for,quite,a,", "while"}},
    };
    for (const Case& c : cases) {
        auto lines = Dialog_LayoutLabel(c.text, 20, int(std::strlen(c.text)) * 9, 480, c.centred);
        std::vector<std::string> got;
        for (auto& l : lines) got.push_back(Line(c.text, l));
        EXPECT_EQ(got, c.lines) << c.text;
        for (auto& l : lines) EXPECT_EQ(l.x, 20) << c.text;
    }

    // A word longer than a line is cut inside the word.
    std::string longWord(100, 'x');
    auto lines = Dialog_LayoutLabel(longWord.c_str(), 20, 900, 480, false);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].length, 48);
    EXPECT_EQ(lines[1].length, 48);
    EXPECT_EQ(lines[2].length, 4);
}

TEST(DialogLabel, CentredLines)
{
    // One short line: centred on its pixel width, never left of x = 20.
    auto one = Dialog_LayoutLabel("Hi", 240, 18, 480, true);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].x, 231);
    auto wide = Dialog_LayoutLabel("WWWWWWWWWW", 240, 460, 480, true);
    EXPECT_EQ(wide[0].x, 20);

    // Wrapped lines are centred one by one on their character count.
    const char* q = "Do you want to save?\nYes or no";
    auto lines = Dialog_LayoutLabel(q, 240, int(std::strlen(q)) * 9, 480, true);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Line(q, lines[0]), "Do you want to save?");
    EXPECT_EQ(lines[0].x, (480 - 9 * 20) / 2);
    EXPECT_EQ(lines[1].x, (480 - 9 * 9) / 2);
}

TEST(DialogText, KeysEditTheEndOfTheText)
{
    struct Case {
        const char* before;
        unsigned long keysym;
        const char* typed;
        const char* after;
    } cases[] = {
        {"ab", XK_c, "c", "abc"},
        {"ab", XK_KP_1, "1", "ab1"},
        {"", XK_BackSpace, "\b", ""},        // nothing to remove
        {"ab", XK_BackSpace, "\b", "a"},
        {"ab", XK_Delete, "\x7f", "a"},
        {"ab", XK_Return, "\r", "ab"},       // only buttons close a dialog
        {"ab", XK_Escape, "\x1b", "ab"},
        {"ab", XK_Left, "", "ab"},
        {"caf\xc3\xa9", XK_BackSpace, "\b", "caf"},   // a whole UTF-8 character goes
    };
    for (const Case& c : cases) {
        char buf[kDialogTextBufferSize];
        std::strcpy(buf, c.before);
        int len = Dialog_EditText(buf, c.keysym, c.typed, int(std::strlen(c.typed)));
        EXPECT_STREQ(buf, c.after) << c.before << " + " << c.keysym;
        EXPECT_EQ(len, int(std::strlen(c.after)));
    }

    char buf[kDialogTextBufferSize];
    std::memset(buf, 'a', 1021);
    buf[1021] = '\0';
    EXPECT_EQ(Dialog_EditText(buf, XK_b, "b", 1), 1022);
    EXPECT_EQ(Dialog_EditText(buf, XK_b, "b", 1), 1022) << "the 1,023rd character is refused";
    EXPECT_EQ(buf[1021], 'b');
}

// Each test opens the game window (which makes the dialog) and answers dialogs from a
// second connection.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dialog_SetModalLink({});
        probe = OpenProbe();
        ASSERT_NE(probe, nullptr) << "these tests need an X display (run under xvfb-run)";
        GameWindowConfig config;
        config.title = "Dialog test";
        OpenDisplayAndCreateWindow(640, 480, config);
        dialog = X11_GetDialogWindow();
        game = X11_GetGameWindow();
    }
    void TearDown() override
    {
        if (driver.joinable()) driver.join();
        DestroyGameWindow();
        Dialog_SetModalLink({});
        if (probe) XCloseDisplay(probe);
    }

    // Once the dialog is on screen and its control at (readyX, readyY) is drawn in `colour`,
    // runs `act` with a connection of its own. Closes the dialog when it never appears, so
    // that a failing test ends instead of waiting forever.
    void Drive(int readyX, int readyY, std::function<void(Display*, Window)> act, uint32_t colour = 0xC0C0C0)
    {
        Window w = dialog;
        driver = std::thread([=] {
            Display* d = OpenProbe();
            if (!d) return;
            // Other tests' windows share the display: on top, every pixel read is the dialog's own.
            XRaiseWindow(d, w);
            bool ready = WaitUntil([&] { return WindowViewable(d, w) && PixelAt(d, w, readyX, readyY) == colour; });
            if (ready) act(d, w);
            else SendDeleteRequest(d, w);
            XCloseDisplay(d);
        });
    }

    Window dialog = 0, game = 0;
    Display* probe = nullptr;
    std::thread driver;
    ScratchDir dir;
};

// Button centres of the 480 x 240 layouts.
constexpr int kLeftX = 120, kRightX = 360, kRowY = 200;

TEST_F(Dialogs, QuestionAnsweredByClicks)
{
    Drive(75, 185, [](Display* d, Window w) { SendClick(d, w, kLeftX, kRowY); });
    EXPECT_EQ(Dialog_ShowQuestion("Caption", "Save the game?"), 1);
    driver.join();
    EXPECT_FALSE(Dialog_IsVisible());
    EXPECT_EQ(ReadWindowName(probe, dialog), "Caption");

    // Pressing YES and releasing over the label does nothing; any mouse button (the wheel's
    // too) then presses NO.
    Drive(75, 185, [](Display* d, Window w) {
        SendButtonPress(d, w, kLeftX, kRowY);
        SendButtonRelease(d, w, 240, 40);
        SendButtonPress(d, w, kRightX, kRowY, 4);
        SendButtonRelease(d, w, kRightX, kRowY, 4);
    });
    EXPECT_EQ(Dialog_ShowQuestion("Caption", "Really?"), 0);
}

TEST_F(Dialogs, PointerLeavingAPressedButtonReleasesIt)
{
    Drive(75, 185, [](Display* d, Window w) {
        SendButtonPress(d, w, kLeftX, kRowY);
        XEvent ev{};
        ev.xmotion.type = MotionNotify;
        ev.xmotion.window = w;
        ev.xmotion.x = 10;
        ev.xmotion.y = 10;
        XSendEvent(d, w, False, PointerMotionMask, &ev);
        SendButtonRelease(d, w, kLeftX, kRowY);   // no longer pressed: nothing
        SendClick(d, w, kRightX, kRowY);
    });
    EXPECT_EQ(Dialog_ShowQuestion("Caption", "Quit?"), 0);
}

TEST_F(Dialogs, TextInputTypedAndConfirmed)
{
    Drive(75, 185, [](Display* d, Window w) {
        for (unsigned long k : {XK_h, XK_i, XK_x, XK_BackSpace, XK_space}) SendKey(d, w, k);
        SendKey(d, w, XK_KP_7, Mod2Mask);   // the keypad with Num Lock on types digits
        SendKey(d, w, XK_KP_7);             // without it, a cursor key: nothing
        SendClick(d, w, kLeftX, kRowY);
    });
    std::string text;
    EXPECT_TRUE(Dialog_GetString("Caption", "Your name:", "Al", text));
    EXPECT_EQ(text, "Alhi 7");
}

TEST_F(Dialogs, WindowManagerCloseAnswersNo)
{
    Drive(75, 185, [](Display* d, Window w) {
        SendKey(d, w, XK_z);
        SendDeleteRequest(d, w);
    });
    std::string text;
    EXPECT_FALSE(Dialog_GetString("Caption", "Name:", "", text));
    EXPECT_EQ(text, "z") << "the text as typed is still handed back";
    driver.join();

    Drive(75, 185, [](Display* d, Window w) { SendDeleteRequest(d, w); });
    EXPECT_EQ(Dialog_ShowQuestion("Caption", "Again?"), 0);
}

bool s_running;
TEST_F(Dialogs, ClosingTheGameWindowEndsTheModalWait)
{
    s_running = true;
    DialogModalLink link;
    link.isRunning = [] { return s_running; };
    link.stopRunning = [] { s_running = false; };
    Dialog_SetModalLink(link);
    Window g = game;
    Drive(75, 185, [g](Display* d, Window) { SendDeleteRequest(d, g); });
    EXPECT_EQ(Dialog_ShowQuestion("Caption", "Still there?"), 0);
    EXPECT_FALSE(s_running);
    EXPECT_TRUE(Dialog_IsVisible()) << "the dialog stays; the game ends through the running flag";
}

TEST_F(Dialogs, MessageBoxAnsweredOrHandedBack)
{
    Drive(195, 195, [](Display* d, Window w) { SendClick(d, w, 240, 210); });
    EXPECT_TRUE(Dialog_ShowMessage("Saved."));
    driver.join();

    // Before the main loop runs the wait cannot block: the caller must log the text.
    DialogModalLink link;
    link.isRunning = [] { return false; };
    Dialog_SetModalLink(link);
    EXPECT_FALSE(Dialog_ShowMessage("Failed to compile the scripts."));
}

TEST_F(Dialogs, DisabledDialogsAnswerZeroNotTheLastResult)
{
    Drive(75, 185, [](Display* d, Window w) { SendClick(d, w, kLeftX, kRowY); });
    ASSERT_EQ(Dialog_ShowQuestion("Caption", "Yes?"), 1);
    driver.join();

    TDialog* dlg = Dialog_Get();
    Display* keep = dlg->display;
    dlg->display = nullptr;   // as when no font could be loaded
    EXPECT_EQ(Dialog_ShowQuestion("Caption", "Yes?"), 0);
    std::string text = "old";
    EXPECT_FALSE(Dialog_GetString("Caption", "Name:", "default", text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(Dialog_ShowErrorForm("\nerror", true), 0);
    EXPECT_FALSE(Dialog_ShowMessage("lost?")) << "the caller prints what could not be shown";
    dlg->display = keep;
}

TEST_F(Dialogs, TextFieldScrollsToShowTheEnd)
{
    std::string longText(100, 'q');
    char* buf = Dialog_TextBuffer();
    std::strcpy(buf, longText.c_str());
    TDialog* dlg = Dialog_Get();
    dlg->ShowTextInputBox("Caption", "Prompt", buf, nullptr, false);
    const TDialogControl& field = dlg->controls[1];
    ASSERT_EQ(field.kind, kDialogTextField);
    EXPECT_EQ(field.width, 440);
    EXPECT_EQ(field.scroll, 100 - (440 - 8) / 9);
    EXPECT_EQ(dlg->caretPosition, 100);
    dlg->Hide(0);
}

TEST_F(Dialogs, PasswordFieldShowsOneStarPerCharacter)
{
    // The masked password field must look exactly like the user-name field holding "***".
    char user[kDialogTextBufferSize] = "***";
    char password[kDialogTextBufferSize] = "abc";
    TDialog* dlg = Dialog_Get();
    dlg->ShowLoginBox(user, password, nullptr);
    dlg->Redraw(true);
    XRaiseWindow(probe, dialog);
    ASSERT_TRUE(WaitUntil([&] { return WindowViewable(probe, dialog) && PixelAt(probe, dialog, 115, 45) == 0xFFFFFF; }));
    dlg->Redraw(true);
    XSync(X11_GetDisplay(), False);
    int w = 0, h = 0;
    std::vector<uint32_t> px = GrabWindow(probe, dialog, w, h);
    ASSERT_EQ(w, 480);
    int differing = 0, inked = 0;
    for (int y = 2; y < 28; y++)
        for (int x = 112; x < 480 - 22; x++) {
            uint32_t a = px[size_t(40 + y) * size_t(w) + size_t(x)], b = px[size_t(80 + y) * size_t(w) + size_t(x)];
            differing += a != b;
            inked += b == 0;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 0) << "the stars are drawn";
    dlg->Hide(0);
}

TEST_F(Dialogs, ErrorFormDrawnAndAborted)
{
    std::string text = "\n" + std::string(80, '#') +
                       "\nERROR in\naction number 1\nof Step Event\nfor object obj_player:\n\n\n"
                       "Variable obj_player.speedx not set before reading it.\n"
                       "called from - obj_player Step (line 3) - x += speedx;\n";
    // Abort sits at (30, 590) and Ignore at (150, 590) on the 800 x 640 form.
    Drive(35, 595, [](Display* d, Window w) {
        // The Abort button is drawn; the form may still be drawing the rest (a redraw after the
        // raise starts with a clear), so read it until it is whole or the time runs out.
        int width = 0, height = 0, ink = 0;
        std::vector<uint32_t> px;
        auto whole = [&] {
            px = GrabWindow(d, w, width, height);
            if (width != 800 || height != 640) return false;
            ink = 0;
            for (int y = 0; y < 40; y++)
                for (int x = 20; x < 400; x++) ink += px[size_t(y) * 800 + size_t(x)] == 0;
            return px[5 * 800 + 5] == 0xE0E0E0u && px[595 * 800 + 155] == 0xC0C0C0u && ink > 100;
        };
        WaitUntil(whole);
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 640);
        if (width == 800 && height == 640) {
            EXPECT_EQ(px[5 * 800 + 5], 0xE0E0E0u) << "window background";
            EXPECT_EQ(px[595 * 800 + 155], 0xC0C0C0u) << "the Ignore button";
            EXPECT_GT(ink, 100) << "the first text line (the '#' line) is drawn";
            WritePngFile(RUNNER_BINARY_DIR "/error_form.png", width, height, px);
        }
        SendClick(d, w, 80, 610);
    });
    EXPECT_EQ(Dialog_ShowErrorForm(text.c_str(), true), 1);
    driver.join();

    // Without Ignore only Abort is there; the Ignore position is plain background.
    Drive(35, 595, [](Display* d, Window w) {
        EXPECT_TRUE(WaitUntil([&] { return PixelAt(d, w, 155, 595) == 0xE0E0E0u; })) << "no Ignore button";
        SendClick(d, w, 200, 610);   // where Ignore would be: nothing
        SendClick(d, w, 80, 610);
    });
    EXPECT_EQ(Dialog_ShowErrorForm(text.c_str(), false), 1);
    driver.join();

    Drive(35, 595, [](Display* d, Window w) { SendClick(d, w, 200, 610); });
    EXPECT_EQ(Dialog_ShowErrorForm(text.c_str(), true), 0) << "Ignore";
}

}  // namespace
