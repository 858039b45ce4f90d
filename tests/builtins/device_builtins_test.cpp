// The device, display and system-information built-ins called as the interpreter calls them:
// fixed answers, the language taken from the environment without touching the process
// locale, os_get_info's map and machine id, the GUI size and its maximised form, the pointer
// devices in window and GUI coordinates, the release mode of the grids and the application
// surface's switches and position.
#include "builtin_call_support.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "builtins/registration.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "platform/input/input_state.h"
#include "platform/system/machine_id.h"
#include "platform/window/window_ops.h"
#include "platform/window/x11_window.h"
#include "render/draw/surfaces.h"
#include "render/state/window_mapping.h"
#include "vm/calls/builtin_table.h"
#include "world/rooms/room_draw.h"

namespace {

namespace fs = std::filesystem;

// Fixes the window, GUI and input globals to known values for each test and puts the earlier ones
// back, because they belong to the process and would leak into the next test.
class DeviceBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        savedGui_ = g_Gui;
        savedSurface_ = g_AppSurface;
        savedInputs_ = g_WindowMappingInputs;
        savedEnabled_ = g_WindowState.appSurfaceEnabled;
        savedKeep_ = g_WindowState.keepAspect;
        savedClient_[0] = g_ClientWidth, savedClient_[1] = g_ClientHeight;
        // The expected GUI and surface positions below are worked out from this client size.
        g_ClientWidth = 640, g_ClientHeight = 480;
        RoomDraw_ResetGui();
        g_WindowMappingInputs.surfaceInUse = false;
        IO_ResetState();
    }
    void TearDown() override
    {
        g_Gui = savedGui_;
        g_AppSurface = savedSurface_;
        g_WindowMappingInputs = savedInputs_;
        g_WindowState.appSurfaceEnabled = savedEnabled_;
        g_WindowState.keepAspect = savedKeep_;
        g_ClientWidth = savedClient_[0], g_ClientHeight = savedClient_[1];
        IO_ResetState();
        // Checking is not among the saved fields, so it is switched on here even when a
        // release-mode test stops halfway.
        DsGrid_SetBoundsChecking(true);
        BuiltinTest::TearDown();
    }

    // A call with any number of arguments (the registered count is not checked at run time).
    double CallAny(const char* name, std::vector<ScriptValue> args)
    {
        // Unlike Call, this neither compares the argument count with the registered one nor sets
        // g_CurrentFunction. It releases nothing and reads the result as a real, so it suits
        // built-ins that take and give plain numbers.
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        BuiltinFn fn = nullptr;
        Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
        ScriptValue result;
        SetReal(result, 0);
        if (fn)
            fn(&result, nullptr, nullptr, int(args.size()), args.data());
        return result.real;
    }

    GuiState savedGui_;
    AppSurfaceState savedSurface_;
    WindowMappingInputs savedInputs_;
    bool savedEnabled_ = true, savedKeep_ = true;
    int savedClient_[2] = {0, 0};
};

TEST_F(DeviceBuiltins, FixedAnswers)
{
    const struct {
        const char* name;
        double expected;
    } cases[] = {
        {"Quon_GetPlatform", 6},        {"Quon_GetDevice", -1},          {"Quon_GetCPUDetails", 0},
        {"code_is_compiled", 0},        {"window_has_focus", 1},         {"os_is_network_connected", 1},
        {"device_get_tilt_x", 0},       {"Quon_GetTiltY", 0},            {"device_get_tilt_z", 0},
        {"device_is_keypad_open", 0},   {"display_get_dpi_x", 96},       {"display_get_dpi_y", 96},
    };
    // Real also checks the kind, and through Call that an empty argument list fits the registered
    // count.
    for (const auto& c : cases)
        EXPECT_EQ(Real(c.name, {}), c.expected) << c.name;
    EXPECT_EQ(Real("os_request_permission", {S("camera")}), 0);
    EXPECT_EQ(Real("os_powersave_enable", {R(1)}), 0);
    EXPECT_EQ(Text("os_get_region", {}), "us");
    EXPECT_EQ(Text("os_get_config", {}), Text("Quon_GetConfig", {}));

    // The timer counts microseconds of the running clock: it moves on.
    const double first = Real("get_timer", {});
    // Two calls can fall within the same microsecond, so the loop spins until the value changes;
    // the check after it then tells forward from backward.
    double later = first;
    while (later == first)
        later = Real("get_timer", {});
    EXPECT_GT(later, first);
}

// The environment's variables, set or unset, while the object lives.
class ScopedEnv {
public:
    // A null value removes the variable, while an empty string sets it to nothing, and the
    // language cases use both. Only the pointer to the name is kept, so the name must outlive the
    // object.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The old value is copied because setenv or unsetenv may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that was not set before is removed again, not left as an empty one.
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(DeviceBuiltins, LanguageComesFromTheEnvironmentAndLeavesTheProcessLocale)
{
    const std::string localeBefore = std::setlocale(LC_ALL, nullptr);
    // Answers are the first two characters of the locale's name: "C.UTF-8" gives "C.". In the
    // fifth row the empty LC_ALL counts as unset, so LC_CTYPE differs from the rest and the
    // composite name starts with "LC_CTYPE=", giving "LC".
    const struct {
        const char* all;
        const char* ctype;
        const char* lang;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "xx_NOWHERE.UTF-8", "en"},   // a locale the system cannot set: "en" at first
        {nullptr, nullptr, "C.UTF-8", "C."},
        {nullptr, nullptr, "POSIX", "C"},               // the one-letter name of the POSIX locale
        {"C.UTF-8", nullptr, "POSIX", "C."},            // LC_ALL first
        {"", "C.UTF-8", "POSIX", "LC"},                 // the categories differ: a composite name
        {nullptr, nullptr, "xx_NOWHERE", "LC"},         // the last answer stays
        {nullptr, nullptr, nullptr, "C"},               // no name: the POSIX locale
    };
    // The order of the rows matters: the sixth cannot be set and expects "LC" only because the
    // fifth has just produced it.
    for (const auto& c : cases) {
        // The three objects restore the environment at the end of each pass, so no row sees the
        // variables of another.
        ScopedEnv all("LC_ALL", c.all), ctype("LC_CTYPE", c.ctype), lang("LANG", c.lang);
        EXPECT_EQ(Text("os_get_language", {}), c.expected) << (c.lang ? c.lang : "(unset)");
    }
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), localeBefore);
    char text[16];
    // A numeric locale with a decimal comma would print "2,5" here, so this checks the effect on
    // formatting as well as the locale's name.
    std::snprintf(text, sizeof text, "%.1f", 2.5);
    EXPECT_STREQ(text, "2.5");
}

// The map's text entry for a key, or null when the key is missing.
std::optional<std::string> MapText(int32_t map, const char* key)
{
    // A missing map, a missing key and a value that is not a string all give null; a string
    // without text gives an empty one, so the caller can tell present from absent.
    CDS_Map* m = DsMap_Get(map);
    if (!m)
        return std::nullopt;
    ScriptValue k;
    InitValueString(&k, key);
    const CDS_MapEntry* e = m->Find(k);
    // The entry found belongs to the map, not to the key, so the key can be released before the
    // entry is read.
    ReleaseValue(k);
    if (!e || ValueKind(e->value) != VALUE_STRING)
        return std::nullopt;
    return std::string(e->value.str && e->value.str->text ? e->value.str->text : "");
}

TEST_F(DeviceBuiltins, InfoMapHoldsTheDriverStringsAndTheMachineId)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("device_info_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string id = (dir / "machine-id").string(), fifo = (dir / "fifo").string();
    // 300 letters exceed the 256-byte limit, so the expected id is cut before the line end is
    // reached.
    std::ofstream(id) << std::string(300, 'a') << "\n";
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so code that did not test the file type first could hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const struct {
        std::string first, second;
        std::optional<std::string> udid;
    } cases[] = {
        {id, "/nonexistent", std::string(256, 'a')},   // at most 256 bytes, as read
        {"/nonexistent", "/nonexistent", std::nullopt},
        {fifo, "/nonexistent", std::nullopt},          // not a regular file: never read
    };
    for (const auto& c : cases) {
        Platform_SetUDIDPaths(c.first.c_str(), c.second.c_str());
        const int32_t map = int32_t(Real("os_get_info", {}));
        for (const char* key : {"gl_vendor_string", "gl_renderer_string", "gl_version_string"})
            EXPECT_TRUE(MapText(map, key).has_value()) << key;
        EXPECT_EQ(MapText(map, "udid"), c.udid) << c.first;
        Call("ds_map_destroy", {R(map)});
    }
    Platform_SetUDIDPaths(nullptr, nullptr);
    fs::remove_all(dir);
}

TEST_F(DeviceBuiltins, GuiSizeAndMaximise)
{
    Call("display_set_gui_size", {R(640), R(360)});
    EXPECT_EQ(Real("display_get_gui_width", {}), 640);
    EXPECT_EQ(Real("display_get_gui_height", {}), 360);
    // With -1 for both, the size is no longer fixed and the getters follow the window.
    Call("display_set_gui_size", {R(-1), R(-1)});
    EXPECT_EQ(Real("display_get_gui_width", {}), Window_GetWidth()) << "the window's (the game test opens one)";
    EXPECT_EQ(Real("display_get_gui_height", {}), Window_GetHeight());

    // This is 2 to the power 31, which a float holds exactly, so comparing with == is sound. It is
    // what the offsets hold when the call gives none.
    constexpr float kNoOffset = 2147483648.0f;
    Call("display_set_gui_size", {R(100), R(50)});
    // Maximising also drops the fixed size: the width of 100 set just before becomes -1.
    CallAny("display_set_gui_maximise", {});
    EXPECT_TRUE(g_Gui.maximise);
    EXPECT_EQ(g_Gui.width, -1);
    EXPECT_EQ(g_Gui.scaleX, 1.0f);
    EXPECT_EQ(g_Gui.scaleY, 1.0f);
    EXPECT_EQ(g_Gui.offsetX, kNoOffset);
    EXPECT_EQ(g_Gui.offsetY, kNoOffset);

    // The other spelling reaches the same state. The arguments are scale x, scale y, offset x and
    // offset y, in that order.
    CallAny("display_set_gui_maximize", {R(2), R(3), R(4), R(5)});
    EXPECT_EQ(g_Gui.scaleX, 2.0f);
    EXPECT_EQ(g_Gui.scaleY, 3.0f);
    EXPECT_EQ(g_Gui.offsetX, 4.0f);
    EXPECT_EQ(g_Gui.offsetY, 5.0f);
    CallAny("display_set_gui_maximise", {R(3)});
    EXPECT_EQ(g_Gui.scaleX, 3.0f);
    EXPECT_EQ(g_Gui.scaleY, 1.0f) << "values not given go back to their defaults";
    EXPECT_EQ(g_Gui.offsetX, kNoOffset);

    // Values that would make the transform non-finite change nothing.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // Each list puts the bad value in a different one of the four places, after valid ones. The
    // call is refused as a whole: {1, nan} must not even store its good scale of 1, so scaleX
    // stays 3.
    for (const std::vector<double>& bad : {std::vector<double>{inf}, {1, nan}, {1, 1, -inf}, {1, 1, 0, nan}}) {
        std::vector<ScriptValue> args;
        for (double d : bad)
            args.push_back(R(d));
        CallAny("display_set_gui_maximise", args);
        EXPECT_EQ(g_Gui.scaleX, 3.0f);
        EXPECT_EQ(g_Gui.scaleY, 1.0f);
        EXPECT_EQ(g_Gui.offsetX, kNoOffset);
        EXPECT_TRUE(GuiTransformFinite());
    }
}

TEST_F(DeviceBuiltins, PointerDevicesInWindowAndGuiCoordinates)
{
    // Devices 3 and 9 are filled; 9 is the last valid index, as the out-of-range loop below starts
    // at 10.
    g_InputFrame.deviceX[3] = 21, g_InputFrame.deviceY[3] = 41;
    g_InputFrame.deviceX[9] = 7;
    EXPECT_EQ(Real("device_mouse_raw_x", {R(3)}), 21);
    EXPECT_EQ(Real("Quon_MouseYRaw", {R(3)}), 41);
    EXPECT_EQ(Real("device_mouse_raw_x", {R(9)}), 7);

    // 320 x 240 over the 640 x 480 window: half the window's pixels, rounded down.
    Call("display_set_gui_size", {R(320), R(240)});
    // 21 * 320 / 640 is 10.5 and 41 * 240 / 480 is 20.5; the built-ins drop the fraction.
    EXPECT_EQ(Real("device_mouse_x_to_gui", {R(3)}), 10);
    EXPECT_EQ(Real("device_mouse_y_to_gui", {R(3)}), 20);
    float gx = 0, gy = 0;
    // The conversion itself keeps the half pixel, so the rounding takes place in the built-ins and
    // not here.
    Display_WindowToGUI(21, 41, &gx, &gy);
    EXPECT_FLOAT_EQ(gx, 10.5f);
    EXPECT_FLOAT_EQ(gy, 20.5f);

    // One below the range, the first index past it and one far beyond: each must answer 0 without
    // reading outside the device arrays.
    for (double device : {-1.0, 10.0, 1e9}) {
        for (const char* name : {"device_mouse_raw_x", "device_mouse_raw_y", "device_mouse_x_to_gui",
                                 "device_mouse_y_to_gui", "device_mouse_x", "device_mouse_y"})
            EXPECT_EQ(Real(name, {R(device)}), 0) << name << " " << device;
    }

    // The second index counts from 0 while scripts count buttons from 1, so this holds down button
    // 1 of device 3.
    g_InputFrame.buttonDown[3][0] = 1;
    EXPECT_EQ(Real("device_mouse_check_button", {R(3), R(1)}), 1);
    EXPECT_EQ(Real("device_mouse_check_button", {R(3), R(-1)}), 1) << "any button";
    // Asking for "no button" is true only when nothing is held, and device 3 has one down.
    EXPECT_EQ(Real("device_mouse_check_button", {R(3), R(0)}), 0) << "no button";
    EXPECT_EQ(Real("device_mouse_check_button", {R(2), R(1)}), 0);
    // Being held and having just been pressed are separate states; setting the first does not
    // imply the second.
    EXPECT_EQ(Real("device_mouse_check_button_pressed", {R(3), R(1)}), 0);
}

TEST_F(DeviceBuiltins, ReleaseModeSwitchesTheGridForms)
{
    // Valid cells run from 0 to 1 on both axes, and only (1, 1) gets a value, so the sum over the
    // whole grid is known to be 5.
    const double grid = Real("ds_grid_create", {R(2), R(2)});
    Call("ds_grid_set", {R(grid), R(1), R(1), R(5)});

    EXPECT_EQ(Real("bsl_release_mode", {R(1)}), 0);
    testing::internal::CaptureStdout();
    // Just past the width, just below zero, a huge row and the lowest 32-bit integer. Reads give
    // undefined, and writes of 9 are dropped.
    for (const auto& cell : {std::pair{2.0, 0.0}, {-1.0, 1.0}, {0.0, 1e9}, {-2147483648.0, 0.0}}) {
        ScriptValue got = Call("ds_grid_get", {R(grid), R(cell.first), R(cell.second)});
        EXPECT_EQ(ValueKind(got), uint32_t(VALUE_UNDEFINED)) << cell.first << "," << cell.second;
        ReleaseValue(got);
        Call("ds_grid_set", {R(grid), R(cell.first), R(cell.second), R(9)});
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the release forms say nothing";
    EXPECT_EQ(Real("ds_grid_get", {R(grid), R(1), R(1)}), 5) << "inside, they still work";
    // The sum covers all four cells, so a stray 9 that landed in any of them would show even
    // though (1, 1) still reads 5.
    double sum = Real("ds_grid_get_sum", {R(grid), R(0), R(0), R(1), R(1)});
    EXPECT_EQ(sum, 5) << "writes outside stored nothing";

    // Reads column 2, the first one outside, and looks for the message on standard output; its
    // presence tells the checked form from the silent release form.
    auto checkedMessage = [&] {
        testing::internal::CaptureStdout();
        ScriptValue got = Call("ds_grid_get", {R(grid), R(2), R(0)});
        ReleaseValue(got);
        return testing::internal::GetCapturedStdout().find("index out of bounds reading [2,0]") != std::string::npos;
    };
    Call("bsl_release_mode", {R(0)});
    EXPECT_TRUE(checkedMessage());

    // A new registration (the next game of the process) starts checked again.
    Call("bsl_release_mode", {R(1)});
    // Release mode is switched on just before, so the message can come back only if registering
    // resets it. The grid itself outlives the table, and InitBSLFunctions alone brings back the
    // names used below.
    Function_FreeTable();
    InitBSLFunctions();
    EXPECT_TRUE(checkedMessage());
    Call("ds_grid_destroy", {R(grid)});
}

TEST_F(DeviceBuiltins, ApplicationSurfaceSwitchesAndPosition)
{
    g_WindowState.appSurfaceEnabled = true;
    g_AppSurface.inUse = true;
    // This size differs from the window's 640 x 480, so the recorded size checked after disabling
    // can only have come from the surface.
    GR_Surface_SetApplicationSize(320, 480);
    Call("application_surface_enable", {R(0)});
    EXPECT_EQ(Real("application_surface_is_enabled", {}), 0);
    EXPECT_EQ(g_AppSurface.recordedWidth, 320) << "the size in use is kept for its return";
    EXPECT_EQ(g_AppSurface.recordedHeight, 480);
    // Numbers act as switches with the limit at one half: 0.6 turns the surface on, while exactly
    // 0.5 below counts as off.
    Call("application_surface_enable", {R(0.6)});
    EXPECT_EQ(Real("application_surface_is_enabled", {}), 1);
    Call("application_surface_draw_enable", {R(0.5)});
    EXPECT_FALSE(g_AppSurface.drawEnabled);
    Call("application_surface_draw_enable", {R(1)});
    EXPECT_TRUE(g_AppSurface.drawEnabled);

    // Collects the first row of the returned array. Any other kind of result gives an empty list,
    // which fails the comparison instead of reading a wrong member.
    auto position = [&] {
        ScriptValue v = Call("application_get_position", {});
        std::vector<double> out;
        if (ValueKind(v) == VALUE_ARRAY && v.arr && v.arr->rowCount > 0)
            for (int i = 0; i < v.arr->rows[0].length; i++)
                out.push_back(v.arr->rows[0].items[i].real);
        ReleaseValue(v);
        return out;
    };
    EXPECT_EQ(position(), (std::vector<double>{0, 0, 640, 480})) << "surface not in use";
    // The position follows this flag of the mapping inputs; g_AppSurface.inUse was already true
    // during the check above and did not change the answer.
    g_WindowMappingInputs.surfaceInUse = true;
    g_WindowMappingInputs.surfaceWidth = 320, g_WindowMappingInputs.surfaceHeight = 480;
    g_WindowState.keepAspect = true;
    // The numbers are left, top, right and bottom. The scale is the smaller of 640 / 320 and 480 /
    // 480, which is 1, so the picture stays 320 wide with (640 - 320) / 2 = 160 on each side and
    // ends at 480.
    EXPECT_EQ(position(), (std::vector<double>{160, 0, 480, 480})) << "pillar-boxed";
    g_WindowState.keepAspect = false;
    // Without the aspect ratio each axis scales by itself, 2 across and 1 down, and the surface
    // fills the window.
    EXPECT_EQ(position(), (std::vector<double>{0, 0, 640, 480})) << "stretched";
}

}  // namespace
