// Answers a game relies on, one table: the debugger's tags for surfaces and show_error, a bad
// virtual-key handle that leaves the game running, the language of locales the system has and
// lacks, the pause when the runner's own dialog window takes the focus, the purchase layer's
// queues numbered among the game's own, the platform constants of a first and a later run,
// and gesture times that saturate. The built-ins are called by name as the interpreter calls
// them, beside a real game window (with its dialog window and GL context) on a private X
// server, where no other test's window can take the focus.
#include "builtins/builtin_call_support.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/game_file.h"
#include "core/text/text.h"
#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "gamebuild/description.h"
#include "gamebuild/gamefile.h"
#include "platform/system/async_request.h"
#include "platform/window/event_pump.h"
#include "platform/dialogs/input_query.h"
#include "platform/x11_support.h"
#include "platform/window/x11_window.h"
#include "render/backend/device.h"
#include "render/state/graphics_frame.h"
#include "services/iap_store.h"
#include "vm/values/constants.h"
#include "world/events/async_dispatch.h"
#include "world/gamefile/chunk_table.h"
#include "world/input/gesture.h"
#include "world/gamefile/header.h"
#include "world/run/main_loop_hooks.h"

namespace {

std::vector<std::string> s_tags;

std::string Joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "|") + p;
    return out;
}

// An environment variable set (or unset, for null) while the object lives.
class Env {
public:
    Env(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = old ? old : "";
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~Env() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

private:
    const char* name_;
    bool had_;
    std::string old_;
};

class PlatformAnswers : public BuiltinTest {
protected:
    void SetUp() override
    {
        if (display_.Name().empty())
            GTEST_SKIP() << "no private X server could be started (Xvfb)";
        privateDisplay_ = std::make_unique<Env>("DISPLAY", display_.Name().c_str());
        savedHeader_ = g_GameHeader;
        g_GameHeader.version2 = true;   // the gesture built-ins are registered for such games
        BuiltinTest::SetUp();
        GameWindowConfig config;
        config.title = "platform answers";
        testing::internal::CaptureStdout();
        OpenDisplayAndCreateWindow(160, 120, config);
        graphics_ = GR_D3D_Init(nullptr, 160, 120, 0);
        testing::internal::GetCapturedStdout();
        savedHooks_ = g_GameLoopHooks;
        g_GameLoopHooks.debugAddTag = [](int32_t category, const char* text) {
            s_tags.push_back(std::to_string(category) + ":" + text);
        };
    }
    void TearDown() override
    {
        if (!privateDisplay_)
            return;
        g_GameLoopHooks = savedHooks_;
        g_GameHeader = savedHeader_;
        // The dialog answered as a closed window would; its request completes.
        for (int i = 0; i < 10 && g_pHttpHead; ++i) {
            InputQuery_ShowNext();
            HandleAsyncEvents();
        }
        testing::internal::CaptureStdout();
        Graphics_Shutdown();
        GR_D3D_Finish();
        DestroyGameWindow();
        testing::internal::GetCapturedStdout();
        BuiltinTest::TearDown();
        privateDisplay_.reset();
    }

    // The tags a call adds in a game of that version that allows debugging, the surface id
    // written as "s".
    std::string Tags(bool version2, const std::function<void()>& calls)
    {
        g_GameHeader.version2 = version2;
        g_GameHeader.debugDisabled = 0;
        s_tags.clear();
        calls();
        return Joined(s_tags);
    }
    std::string SurfaceTags(bool version2)
    {
        return Tags(version2, [&] {
            const double id = Real("surface_create", {R(8), R(4)});
            Real("surface_resize", {R(id), R(16), R(8)});
            Real("surface_free", {R(id)});
            for (std::string& tag : s_tags)
                if (const size_t at = tag.find("(id " + std::to_string(int(id)) + ")"); at != std::string::npos)
                    tag.replace(at, tag.size() - at, "(id s)");
        });
    }

    // Focus on the game window, then an asynchronous message: the dialog window takes the focus
    // when it maps, and the pump reads the game window's loss.
    std::string PauseWhenTheDialogTakesTheFocus()
    {
        Display* d = X11_GetDisplay();
        const Window game = X11_GetGameWindow();
        WaitUntil([&] { return WindowViewable(d, game); });
        XSetInputFocus(d, game, RevertToParent, CurrentTime);
        XSync(d, False);
        EventPump_Drain();
        g_EventPump.pauseEvent = false;
        Call("show_message_async", {S("paused?")});
        WaitUntil([&] {
            EventPump_Drain();
            return g_EventPump.pauseEvent;
        });
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(d, &focused, &revert);
        return std::string(focused == X11_GetDialogWindow() ? "dialog focused, " : "dialog not focused, ") +
               (g_EventPump.pauseEvent ? "paused" : "playing");
    }

    // The game's first queue, then iap_activate and one request deferred while the store
    // activates, then the game's next queue.
    std::string QueueIdsAroundThePurchaseLayer()
    {
        Ds_FreeAll();
        IAP_Reset();
        const double first = Real("ds_queue_create", {});
        const int32_t products = DsList_Create();
        const int32_t coins = DsMap_Create();
        DsMap_AddString(coins, "id", "coins");
        DsList_AddMap(products, coins);
        Real("iap_activate", {R(products)});
        DsList_Destroy(products);
        Real("iap_acquire", {S("coins"), S("")});
        const double next = Real("ds_queue_create", {});
        IAP_Reset();
        Ds_FreeAll();
        char text[32];
        std::snprintf(text, sizeof text, "%g then %g", first, next);
        return text;
    }

    // The header of a version-2 game read in a first run of the process, then in a run after
    // it: which of os_psp and kbv_type_default are constants each time.
    std::string OsConstantsOfTwoRuns()
    {
        const std::vector<uint8_t> bytes = gb::make_game("name v2\nmajor 2\nroom rm\nend\n");
        const gb::ChunkInfo info = *gb::GameFile(bytes).find("GEN8");
        std::vector<uint8_t> image = bytes;
        GameChunk chunk = {};
        std::snprintf(chunk.tag, sizeof chunk.tag, "GEN8");
        chunk.offset = info.payload;
        chunk.length = info.size;
        chunk.payload = image.data() + info.payload;
        const bool savedVersion2 = Version2Game;
        const LoaderHooks savedLoader = g_LoaderHooks;
        g_LoaderHooks.registerBuiltins = nullptr;
        std::string out;
        Version2Game = false;   // the first run
        for (const char* run : {"first run:", " later run:"}) {
            testing::internal::CaptureStdout();
            Header_Read(chunk);
            testing::internal::GetCapturedStdout();
            out += run;
            for (const char* name : {"os_psp", "kbv_type_default"})
                out += std::string(" ") + name + (Constant_Find(name) ? "" : " missing");
        }
        g_LoaderHooks = savedLoader;
        Version2Game = savedVersion2;
        Header_Reset();
        Constant_Free();
        return out;
    }

    std::string DragTimes()
    {
        const GestureSettings saved = g_GestureSettings;
        std::string out;
        for (double seconds : {1e300, -1e300, 0.25}) {
            Real("gesture_drag_time", {R(seconds)});
            char text[32];
            std::snprintf(text, sizeof text, "%s%.17g", out.empty() ? "" : " ", Real("gesture_get_drag_time", {}));
            out += text;
        }
        g_GestureSettings = saved;
        return out;
    }

    PrivateDisplay display_;
    std::unique_ptr<Env> privateDisplay_;
    bool graphics_ = false;
    GameLoopHooks savedHooks_{};
    GameHeader savedHeader_{};
};

TEST_F(PlatformAnswers, OneTable)
{
    ASSERT_TRUE(graphics_);
    const struct {
        const char* what;
        std::function<std::string()> answer;
        const char* expected;
    } cases[] = {
        {"surface tags of a version-2 game", [&] { return SurfaceTags(true); },
         "4:Create 8x4 surface (id s)|4:Resize surface to 16x8 (id s)|4:Free surface (id s)"},
        {"no surface tags in an older game", [&] { return SurfaceTags(false); }, ""},
        {"show_error's tag", [&] {
             testing::internal::CaptureStdout();
             const std::string tags = Tags(true, [&] { Real("show_error", {S("oops"), R(0)}); });
             testing::internal::GetCapturedStdout();
             return tags;
         }, "1:Show error"},
        {"bad virtual-key handles are reported and the game goes on", [&] {
             testing::internal::CaptureStdout();
             Call("virtual_key_delete", {R(0)});
             Call("virtual_key_show", {R(129)});
             Call("virtual_key_hide", {R(-1)});
             const std::string out = testing::internal::GetCapturedStdout();
             size_t reports = 0;
             for (size_t at = out.find("Illegal virtual key handle"); at != std::string::npos;
                  at = out.find("Illegal virtual key handle", at + 1))
                 ++reports;
             return std::to_string(reports) + (out.find("FATAL") == std::string::npos ? " reports" : " fatal");
         }, "3 reports"},
        {"the POSIX locale, then one the system cannot set", [&] {
             Env all("LC_ALL", nullptr), ctype("LC_CTYPE", nullptr);
             std::string out;
             for (const char* lang : {"POSIX", "xx_NOWHERE.UTF-8"}) {
                 Env env("LANG", lang);
                 out += (out.empty() ? "" : " ") + Text("os_get_language", {});
             }
             return out;
         }, "C C"},
        {"the runner's dialog takes the focus", [&] { return PauseWhenTheDialogTakesTheFocus(); },
         "dialog focused, paused"},
        {"queue ids around the purchase layer's queues", [&] { return QueueIdsAroundThePurchaseLayer(); },
         "0 then 3"},
        {"operating-system constants", [&] { return OsConstantsOfTwoRuns(); },
         "first run: os_psp kbv_type_default missing later run: os_psp missing kbv_type_default"},
        {"drag times saturate", [&] { return DragTimes(); },
         "9223372036854.7754 -9223372036854.7754 0.25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.answer(), c.expected) << c.what;
}

}  // namespace
