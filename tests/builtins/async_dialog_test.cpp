// Queued asynchronous dialogs in the real dialog window, answered from a second connection
// as a player would: one dialog on screen at a time, oldest first; each answer arrives in the
// next asynchronous phase as a map with the documented keys; a modal dialog shown over a
// queued one hands the window back when it closes.
#include <gtest/gtest.h>

#include "data/async_maps_install.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "world/events/async_dispatch.h"
#include "platform/system/async_request.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/input_query.h"
#include "platform/x11_support.h"
#include "platform/window/x11_window.h"
#include "platform/input/input_state.h"
#include "builtins/groups.h"
#include "vm/calls/builtin_table.h"
#include "world/run/main_loop_hooks.h"
#include "script/value.h"

#include <X11/keysym.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// The text of every key of a result map, "key=value" in key order.
using Answer = std::map<std::string, std::string>;
std::vector<Answer> s_answers;
std::map<HTTP_REQ_CONTEXT*, AsyncCompleteFn> s_original;

std::string ValueString(const ScriptValue& v)
{
    if (ValueKind(v) == VALUE_STRING)
        return v.str && v.str->text ? v.str->text : "";
    char text[32];
    std::snprintf(text, sizeof text, "%g", v.real);
    return text;
}

// Wraps a request's completion to read the map it hands to the event.
int32_t Spy(HTTP_REQ_CONTEXT* r, void* data, int32_t* asyncLoad)
{
    const int32_t subtype = s_original[r](r, data, asyncLoad);
    Answer answer;
    answer["subtype"] = std::to_string(subtype);
    if (CDS_Map* map = DsMap_Get(*asyncLoad))
        for (CDS_MapEntry* e = map->FindFirst(); e; e = map->FindNext(e->key))
            answer[ValueString(e->key)] = ValueString(e->value);
    s_answers.push_back(answer);
    return subtype;
}

void WatchNewRequests()
{
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->next)
        if (r->complete != Spy) {
            s_original[r] = r->complete;
            r->complete = Spy;
        }
}

constexpr int kLeftX = 120, kRightX = 360, kRowY = 200;   // OK / Cancel of the prompts
constexpr int kMessageOkX = 240, kMessageOkY = 210;

class AsyncDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        AsyncMaps_Install();
        Dialog_SetModalLink({});
        probe = OpenProbe();
        ASSERT_NE(probe, nullptr) << "these tests need an X display (run under xvfb-run)";
        GameWindowConfig config;
        config.title = "Async dialog test";
        OpenDisplayAndCreateWindow(640, 480, config);
        dialog = X11_GetDialogWindow();
        s_answers.clear();
        s_original.clear();
    }
    void TearDown() override
    {
        stop = true;
        if (driver.joinable())
            driver.join();
        DestroyGameWindow();
        // Whatever is still queued completes without a dialog.
        for (int i = 0; i < 10 && g_pHttpHead; ++i) {
            InputQuery_ShowNext();
            HandleAsyncEvents();
        }
        if (probe)
            XCloseDisplay(probe);
    }

    // The main loop's part: dialog events, dialog updates and the asynchronous phase, until
    // `count` answers arrived or the time runs out.
    void RunFrames(size_t count)
    {
        Display* d = X11_GetDisplay();
        WaitUntil([&] {
            while (XPending(d)) {
                XEvent ev;
                XNextEvent(d, &ev);
                if (Dialog_OwnsEvent(ev))
                    Dialog_HandleEvent(ev);
            }
            Dialog_UpdateIfVisible();
            WatchNewRequests();
            HandleAsyncEvents();
            return s_answers.size() >= count;
        });
    }

    // Waits until the dialog window shows the caption, then acts on it.
    static bool Showing(Display* d, Window w, const std::string& caption)
    {
        return WaitUntil([&] { return WindowViewable(d, w) && ReadWindowName(d, w) == caption; });
    }

    Window dialog = 0;
    Display* probe = nullptr;
    std::thread driver;
    std::atomic<bool> stop{false};
    std::vector<std::string> seen;   // captions in the order the driver found them
};

TEST_F(AsyncDialogs, OneAtATimeOldestFirstWithTheirAnswers)
{
    const int32_t message = InputQuery_ShowMessageAsync("c1", "hello");
    const int32_t question = InputQuery_ShowQuestionAsync("c2", "really?");
    const int32_t text = InputQuery_GetStringAsync("c3", "number?", "");
    const int32_t login = InputQuery_GetLoginAsync("", "");
    const int32_t closed = InputQuery_ShowMessageAsync("c5", "bye");
    const int32_t yes = InputQuery_ShowQuestionAsync("c6", "yes?");
    const int32_t noUser = InputQuery_GetLoginAsync("", "");
    EXPECT_EQ(closed, message + 4);
    EXPECT_EQ(InputQuery_QueueLength(), 7);
    driver = std::thread([this] {
        Display* d = OpenProbe();
        bool lost = false;   // a dialog that never showed: the later ones are not waited for
        auto step = [&](const char* caption, auto act) {
            if (lost || !Showing(d, dialog, caption)) {
                lost = true;
                return false;
            }
            seen.push_back(caption);
            act();
            // Wait for the next dialog (or none) before acting again.
            WaitUntil([&] { return !WindowViewable(d, dialog) || ReadWindowName(d, dialog) != caption; });
            return true;
        };
        step("c1", [&] { SendClick(d, dialog, kMessageOkX, kMessageOkY); });
        step("c2", [&] { SendDeleteRequest(d, dialog); });
        step("c3", [&] {
            for (unsigned long k : {XK_1, XK_2, XK_a, XK_b, XK_c})
                SendKey(d, dialog, k);
            SendClick(d, dialog, kLeftX, kRowY);
        });
        step("Login", [&] {
            for (unsigned long k : {XK_a, XK_b, XK_c})
                SendKey(d, dialog, k);
            SendClick(d, dialog, 200, 95);   // the password field
            for (unsigned long k : {XK_d, XK_e})
                SendKey(d, dialog, k);
            SendClick(d, dialog, kLeftX, kRowY);
        });
        step("c5", [&] { SendDeleteRequest(d, dialog); });
        step("c6", [&] { SendClick(d, dialog, kLeftX, kRowY); });
        // The second login's user name stays empty.
        step("Login", [&] {
            SendClick(d, dialog, 200, 95);
            SendKey(d, dialog, XK_x);
            SendClick(d, dialog, kLeftX, kRowY);
        });
        XCloseDisplay(d);
    });
    RunFrames(7);
    driver.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"c1", "c2", "c3", "Login", "c5", "c6", "Login"}));
    ASSERT_EQ(s_answers.size(), 7u);
    const auto id = [](int32_t n) { return std::to_string(n); };
    const std::vector<Answer> expected = {
        {{"subtype", "63"}, {"id", id(message)}, {"status", "1"}},
        {{"subtype", "63"}, {"id", id(question)}, {"status", "0"}, {"result", ""}, {"value", "0"}},
        {{"subtype", "63"}, {"id", id(text)}, {"status", "1"}, {"result", "12abc"}, {"value", "12"}},
        {{"subtype", "63"}, {"id", id(login)}, {"status", "4"}, {"username", "abc"}, {"password", "de"}},
        {{"subtype", "63"}, {"id", id(closed)}, {"status", "0"}},
        {{"subtype", "63"}, {"id", id(yes)}, {"status", "1"}, {"result", "1"}, {"value", "1"}},
        {{"subtype", "63"}, {"id", id(noUser)}, {"status", "0"}, {"username", ""}, {"password", "x"}},
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(s_answers[i], expected[i]) << "answer " << i;
    EXPECT_EQ(InputQuery_QueueLength(), 0);
}

TEST_F(AsyncDialogs, AModalDialogHandsTheWindowBack)
{
    const int32_t message = InputQuery_ShowMessageAsync("queued", "waiting");
    driver = std::thread([this] {
        Display* d = OpenProbe();
        if (Showing(d, dialog, "modal")) {
            SendClick(d, dialog, kLeftX, kRowY);   // YES
            if (Showing(d, dialog, "queued"))
                SendClick(d, dialog, kMessageOkX, kMessageOkY);
        }
        XCloseDisplay(d);
    });
    // The queued box is on screen; the modal question takes the window over.
    EXPECT_EQ(Dialog_ShowQuestion("modal", "now?"), 1);
    EXPECT_TRUE(Dialog_IsVisible()) << "the queued dialog is shown again";
    RunFrames(1);
    driver.join();
    ASSERT_EQ(s_answers.size(), 1u);
    EXPECT_EQ(s_answers[0]["id"], std::to_string(message));
    EXPECT_EQ(s_answers[0]["status"], "1");
}

// The modal built-ins through the registered table: the answer, then no key held any more.
TEST_F(AsyncDialogs, ModalBuiltinsAnswerAndClearTheInput)
{
    Function_FreeTable();
    Function_Interaction_Init();
    auto call = [](const char* name, std::vector<ScriptValue> args) {
        int32_t index = -1;
        BuiltinFn fn = nullptr;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
        ScriptValue r;
        SetReal(r, 0);
        fn(&r, nullptr, nullptr, int(args.size()), args.data());
        for (ScriptValue& v : args)
            ReleaseValue(v);
        return r;
    };
    auto text = [](const char* t) {
        ScriptValue v;
        InitValueString(&v, t);
        return v;
    };
    void (*savedClear)() = g_GameLoopHooks.clearInput;
    g_GameLoopHooks.clearInput = IO_Clear;
    driver = std::thread([this] {
        Display* d = OpenProbe();
        // The same window shows both dialogs, one right after the other: each is told by a
        // control of its own, drawn (the question's YES button, the text field's white).
        auto answer = [&](int x, int y, uint32_t colour, auto act) {
            if (WaitUntil([&] { return WindowViewable(d, dialog) && PixelAt(d, dialog, x, y) == colour; }))
                act();
        };
        answer(75, 185, 0xC0C0C0, [&] { SendClick(d, dialog, kLeftX, kRowY); });   // YES
        answer(400, 99, 0xFFFFFF, [&] {
            for (unsigned long k : {XK_4, XK_2, XK_x})
                SendKey(d, dialog, k);
            SendClick(d, dialog, kLeftX, kRowY);
        });
        XCloseDisplay(d);
    });
    g_InputFrame.keyDown[65] = 1;
    ScriptValue question = call("show_question", {text("Go on?")});
    EXPECT_EQ(question.real, 1.0);
    EXPECT_EQ(g_InputFrame.keyDown[65], 0) << "the input is cleared after the dialog";
    g_InputFrame.keyDown[65] = 1;
    ScriptValue answer = call("get_string", {text("Name?"), text("7")});
    ASSERT_EQ(ValueKind(answer), uint32_t(VALUE_STRING));
    EXPECT_STREQ(answer.str->text, "742x");
    EXPECT_EQ(call("keyboard_check", {[] { ScriptValue v; SetReal(v, 1); return v; }()}).real, 0.0);
    ReleaseValue(answer);
    g_GameLoopHooks.clearInput = savedClear;
    Function_FreeTable();
}

}  // namespace
