// The gamepad built-ins through the real registration: the pad table's answers, pad indices
// outside it, the range checks of thresholds and dead zones, mapping texts, and the map a
// connection change posts.
#include <gtest/gtest.h>

#include "builtin_call_support.h"
#include "builtins/interaction/gamepad_events.h"
#include "platform/system/async_request.h"
#include "platform/input/gamepad.h"
#include "platform/input/gamepad_mapping.h"

namespace {

// Calls the gamepad functions by name through the helpers of BuiltinTest and compares what they
// return. Settings made by one call are read back by later calls on the same pad number, so the
// order of calls inside a test matters. The last test enters below the script layer: it posts
// connection changes directly and then reads the asynchronous request list they were added to.
class GamepadBuiltins : public BuiltinTest {};

TEST_F(GamepadBuiltins, PadTableAnswersAndIndicesOutsideIt)
{
    EXPECT_EQ(Real("gamepad_is_supported", {}), 1);
    EXPECT_EQ(Real("gamepad_get_device_count", {}), 32);
    // With 32 pads the valid indices are 0 to 31, so -1 and 32 are the nearest values past each
    // end. Queries answer 0 or an empty text there.
    for (double pad : {-1.0, 32.0}) {
        EXPECT_EQ(Real("gamepad_is_connected", {R(pad)}), 0);
        EXPECT_EQ(Text("gamepad_get_description", {R(pad)}), "");
        EXPECT_EQ(Real("gamepad_button_count", {R(pad)}), 0);
        EXPECT_EQ(Real("gamepad_button_check", {R(pad), R(32769)}), 0);
        EXPECT_EQ(Real("gamepad_axis_value", {R(pad), R(32785)}), 0);
        EXPECT_EQ(Real("gamepad_get_button_threshold", {R(pad)}), 0);
    }
}

TEST_F(GamepadBuiltins, ThresholdsAndDeadZonesOutsideTheRangeChangeNothing)
{
    Call("gamepad_set_button_threshold", {R(3), R(0.25)});
    EXPECT_EQ(Real("gamepad_get_button_threshold", {R(3)}), 0.25);
    Call("gamepad_set_button_threshold", {R(3), R(1.5)});
    Call("gamepad_set_button_threshold", {R(3), R(-0.1)});
    // Both 1.5 and -0.1 were ignored rather than clamped, so the 0.25 stored first is still there.
    EXPECT_EQ(Real("gamepad_get_button_threshold", {R(3)}), 0.25);
    Call("gamepad_set_axis_deadzone", {R(3), R(0.2)});
    Call("gamepad_set_axis_deadzone", {R(3), R(2)});
    // 0.25 has an exact binary form and is compared exactly above; 0.2 has none, so a tolerance is
    // needed.
    EXPECT_NEAR(Real("gamepad_get_axis_deadzone", {R(3)}), 0.2, 1e-6);
}

TEST_F(GamepadBuiltins, MappingStringsAndFiles)
{
    Call("gamepad_add_hardware_mapping_from_string", {S("abc,Test Pad,a:b4,platform:linux")});
    Call("gamepad_add_hardware_mapping_from_string", {S("one comma,only")});
    const std::string all = Text("gamepad_get_hardware_mappings", {});
    // The stored text is rebuilt: the platform field moves ahead of the bindings and a comma ends
    // the line. Searching backwards from position 0 matches only at the very start, so the added
    // mapping must come before the others.
    EXPECT_EQ(all.rfind("abc,Test Pad,platform:linux,a:b4,\n", 0), 0u) << all;
    EXPECT_EQ(all.find("only"), std::string::npos);
    EXPECT_NE(all.find("030000005e0400008e02000014010000,X360 Controller,platform:linux,"), std::string::npos);
    EXPECT_EQ(Real("gamepad_add_hardware_mapping_from_file", {S("no such mapping file.txt")}), 0);
}

TEST_F(GamepadBuiltins, AConnectionChangePostsTheSystemEventMap)
{
    // The list is global, so it is emptied first; otherwise requests left by other code would be
    // counted below.
    AsyncRequest_FreeAll();
    GamepadEvents_Post(7, true);
    GamepadEvents_Post(7, false);
    std::vector<std::pair<std::string, double>> seen;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->next) {
        auto* data = static_cast<AsyncEventData*>(r->userData);
        EXPECT_EQ(data->subtype, kAsyncSystemEvent);
        seen.push_back({Text("ds_map_find_value", {R(data->map), S("event_type")}),
                        Real("ds_map_find_value", {R(data->map), S("pad_index")})});
    }
    // The texts and numbers were copied into seen, so the requests can go before the assertion,
    // which would leave the function if it failed.
    AsyncRequest_FreeAll();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<std::string, double>{"gamepad discovered", 7}));
    EXPECT_EQ(seen[1], (std::pair<std::string, double>{"gamepad lost", 7}));
}

}  // namespace
