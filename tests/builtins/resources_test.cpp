// Object and room asset built-ins through their registered records: parents with the cycle
// and missing-parent errors, deleting objects (missing, in use, free), the room slots that are
// ignored, tiles with their colour word and the background check that comes first, and the
// viewport array of version-2 games.
#include "builtins/builtin_call_support.h"

#include <cstring>

#include "vm/debug/error_report.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/instances/object.h"
#include "world/rooms/room.h"
#include "world/rooms/room_table.h"
#include "world/events/timeline.h"

namespace {

// A missing error record and a record without text both give "", because building a std::string
// from a null pointer is undefined. Tests can therefore compare the result with "" to mean that no
// error was reported.
std::string LastError()
{
    return g_LastErrorText != nullptr && g_LastErrorText->text != nullptr ? g_LastErrorText->text : "";
}

// Fixture for tests that need the object table. It is set up after the base fixture and freed
// before it, so the teardown order mirrors the setup.
class ObjectAssets : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Object_Init();
    }
    void TearDown() override
    {
        Object_Free();
        BuiltinTest::TearDown();
    }
    // Calls the built-in, answering the error text it reported ("" for none).
    std::string ErrorOf(const char* name, std::vector<ScriptValue> args, double* result = nullptr)
    {
        // The old text is released and the pointer cleared before the call. Otherwise an error
        // left by an earlier call would be returned as this one's, and the checks that expect ""
        // would fail.
        if (g_LastErrorText != nullptr)
            ReleaseString(g_LastErrorText);
        g_LastErrorText = nullptr;
        // The capture only keeps the report off the test's output. The answer is taken from
        // g_LastErrorText, which stays set until the next ErrorOf releases it.
        testing::internal::CaptureStdout();
        const double r = Real(name, std::move(args));
        testing::internal::GetCapturedStdout();
        if (result)
            *result = r;
        return LastError();
    }
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ObjectAssets, ParentsAncestorsAndTheirErrors)
{
    const double a = Real("object_add", {}), b = Real("object_add", {}), c = Real("object_add", {});
    EXPECT_EQ(Text("object_get_name", {R(b)}), "__newobject" + std::to_string(int(b)));
    // Builds the chain c -> b -> a, so finding a from c below takes two steps up, while the search
    // from a to c finds nothing.
    Call("object_set_parent", {R(b), R(a)});
    Call("object_set_parent", {R(c), R(b)});
    EXPECT_EQ(Real("object_is_ancestor", {R(c), R(a)}), 1);
    EXPECT_EQ(Real("object_is_ancestor", {R(a), R(c)}), 0);
    // An object does not count as its own ancestor.
    EXPECT_EQ(Real("object_is_ancestor", {R(a), R(a)}), 0);
    EXPECT_EQ(Real("object_is_ancestor", {R(a), R(-1)}), 1);   // no parent is -1
    // Index 99 holds no object, so even -1, which ends the chain of an existing object, is not
    // found for it.
    EXPECT_EQ(Real("object_is_ancestor", {R(99), R(-1)}), 0);

    // c already descends from a, so making c the parent of a would close the loop a -> c -> b ->
    // a. The call is refused and a keeps parent -1.
    EXPECT_TRUE(Contains(ErrorOf("object_set_parent", {R(a), R(c)}), "Creating a cycle in the parent relation."));
    EXPECT_EQ(Real("object_get_parent", {R(a)}), -1);
    EXPECT_TRUE(Contains(ErrorOf("object_set_parent", {R(a), R(77)}), "Setting a non-existing parent."));
    // Naming an object as its own parent also leaves the parent at -1.
    Call("object_set_parent", {R(a), R(a)});
    EXPECT_EQ(Real("object_get_parent", {R(a)}), -1);
    // A negative parent detaches the object and reads back as -1, not as the -5 passed in. With c
    // cut off from b, a is no longer among its ancestors.
    Call("object_set_parent", {R(c), R(-5)});
    EXPECT_EQ(Real("object_get_parent", {R(c)}), -1);
    EXPECT_EQ(Real("object_is_ancestor", {R(c), R(a)}), 0);
}

TEST_F(ObjectAssets, DeletingMissingUsedAndFreeObjects)
{
    const double a = Real("object_add", {});
    // Starts at a value that neither outcome gives: a refused delete answers 0 and a successful
    // one 1.
    double result = -1;
    EXPECT_TRUE(Contains(ErrorOf("object_delete", {R(a + 1)}, &result), "Trying to delete non-existing object."));
    EXPECT_EQ(result, 0);
    // A living instance of the object is what makes it count as in use. It has to be destroyed
    // before the same delete call can succeed.
    auto* instance = new CInstance(0, 0, kFirstInstanceId, int32_t(a), true);
    EXPECT_TRUE(Contains(ErrorOf("object_delete", {R(a)}, &result), "Trying to delete an object that is in use."));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Real("object_exists", {R(a)}), 1);
    delete instance;
    EXPECT_EQ(ErrorOf("object_delete", {R(a)}, &result), "");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Real("object_exists", {R(a)}), 0);
    EXPECT_EQ(Text("object_get_name", {R(a)}), "<undefined>");
    // Indices are never handed out twice.
    EXPECT_EQ(Real("object_add", {}), a + 1);
}

TEST_F(ObjectAssets, FlagsAndFieldsOfMissingAndExistingObjects)
{
    const double a = Real("object_add", {});
    Call("object_set_solid", {R(a), R(1)});
    Call("object_set_visible", {R(a), R(0)});
    Call("object_set_depth", {R(a), R(-7)});
    // No sprite is added in this test, yet index 3 reads back: the setter keeps the number it is
    // given.
    Call("object_set_sprite", {R(a), R(3)});
    EXPECT_EQ(Real("object_get_solid", {R(a)}), 1);
    EXPECT_EQ(Real("object_get_visible", {R(a)}), 0);
    EXPECT_EQ(Real("object_get_depth", {R(a)}), -7);
    EXPECT_EQ(Real("object_get_sprite", {R(a)}), 3);
    // For a missing object the index and depth getters answer -1, while the flag getters below
    // answer 0. A depth of -1 is thus not distinguishable from a real one by value alone.
    for (const char* name : {"object_get_sprite", "object_get_depth", "object_get_mask", "object_get_parent"})
        EXPECT_EQ(Real(name, {R(a + 5)}), -1) << name;
    for (const char* name : {"object_get_solid", "object_get_visible", "object_get_persistent", "object_get_physics"})
        EXPECT_EQ(Real(name, {R(a + 5)}), 0) << name;
}

// Fixture for room tests. They change the global background hook and the version flag, so teardown
// restores both to keep one test's settings out of the next.
class RoomAssets : public BuiltinTest {
protected:
    void TearDown() override
    {
        Room_Free();
        g_RoomBackgroundExists = nullptr;
        g_GameHeader.version2 = false;
        BuiltinTest::TearDown();
    }
    static bool OnlyBackgroundThree(int32_t index) { return index == 3; }
    // Arguments for room_tile_add_ext, fixed except for room, background and alpha. The 5 is read
    // back as the tile's depth and the 2 before alpha as its yscale.
    std::vector<ScriptValue> Tile(double room, double background, double alpha)
    {
        return {R(room), R(background), R(0), R(0), R(16), R(16), R(32), R(48), R(5), R(1), R(2), R(alpha)};
    }
};

TEST_F(RoomAssets, TilesTakeTheirColourWordAfterTheBackgroundCheck)
{
    g_RoomBackgroundExists = OnlyBackgroundThree;
    const double room = Real("room_add", {});
    CRoom* stored = Room_Data(int32_t(room));
    ASSERT_NE(stored, nullptr);
    // Tile ids come from a global counter, so the expected ids are relative to its value here and
    // not to fixed numbers.
    const int32_t lastTile = g_RoomLastTileId;
    const double half = Real("room_tile_add_ext", Tile(room, 3, 0.5));
    EXPECT_EQ(half, lastTile + 1);
    EXPECT_EQ(Real("room_tile_add_ext", Tile(room, 3, 2)), lastTile + 2);
    EXPECT_EQ(Real("room_tile_add", {R(room), R(3), R(0), R(0), R(8), R(8), R(1), R(2), R(9)}), lastTile + 3);
    ASSERT_EQ(stored->tileDefs->count, 3);
    // Alpha fills the top byte over a white colour: 0.5 * 255 = 127.5, cut to 127 = 0x7F. An alpha
    // of 2 is limited to 1 and gives 0xFF, the same as the plain form, which passes no alpha.
    EXPECT_EQ(stored->tileDefs->entries[0]->colour, 0x7FFFFFFFu);
    EXPECT_EQ(stored->tileDefs->entries[0]->depth, 5);
    EXPECT_EQ(stored->tileDefs->entries[0]->yscale, 2.0f);
    EXPECT_EQ(stored->tileDefs->entries[1]->colour, 0xFFFFFFFFu);
    EXPECT_EQ(stored->tileDefs->entries[2]->colour, 0xFFFFFFFFu);

    // A missing background is reported even for a missing room; a missing room alone is silent.
    if (g_LastErrorText != nullptr)
        ReleaseString(g_LastErrorText);
    g_LastErrorText = nullptr;
    testing::internal::CaptureStdout();
    // Both the room and background 4 are missing here. The next call uses background 3, which the
    // hook accepts, so only the room is at fault; both answer -1.
    EXPECT_EQ(Real("room_tile_add_ext", Tile(room + 9, 4, 1)), -1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Background does not exist."), std::string::npos);
    EXPECT_EQ(Real("room_tile_add_ext", Tile(room + 9, 3, 1)), -1);
    Call("room_tile_clear", {R(room)});
    EXPECT_EQ(stored->tileDefs->count, 0);
}

TEST_F(RoomAssets, SlotsOutsideTheEightAreIgnored)
{
    const double room = Real("room_add", {});
    CRoom* stored = Room_Data(int32_t(room));
    ASSERT_NE(stored, nullptr);
    // Slot 7 is the last valid one, so a copy of it shows whether a write aimed at 8 was
    // redirected to the nearest slot.
    const CRoomBackground before = stored->backgrounds[7];
    auto background = [&](double number) {
        Call("room_set_background", {R(room), R(number), R(1), R(0), R(4), R(10), R(20), R(1), R(0), R(0.5),
                                     R(0), R(0.25)});
    };
    background(8);
    background(-1);
    EXPECT_EQ(std::memcmp(&stored->backgrounds[7], &before, sizeof before), 0);
    // The built-in takes no blend argument, so a recognisable value is planted first to show that
    // a write to the slot leaves this field alone.
    stored->backgrounds[7].blend = 0x123456;
    background(7);
    EXPECT_EQ(stored->backgrounds[7].index, 4);
    EXPECT_EQ(stored->backgrounds[7].alpha, 0.25f);
    EXPECT_EQ(stored->backgrounds[7].xscale, 1.0f);
    EXPECT_EQ(stored->backgrounds[7].blend, 0x123456);   // the blend stays

    Call("room_set_code", {R(room), S("x = 1")});
    EXPECT_STREQ(stored->creationCodeText, "x = 1");
    // The copy takes over the creation code but gets a default name built from its own index, not
    // the source room's name.
    const double copy = Real("room_duplicate", {R(room)});
    EXPECT_EQ(Text("room_get_name", {R(copy)}), "__newroom" + std::to_string(int(copy)));
    EXPECT_STREQ(Room_Data(int32_t(copy))->creationCodeText, "x = 1");
    EXPECT_EQ(Real("room_duplicate", {R(copy + 5)}), -1);
}

TEST_F(RoomAssets, ViewportsOfVersionTwoGamesAreArraysOfFive)
{
    g_GameHeader.version2 = true;
    // The flag must be set before this call, because registration reads it to choose the built-ins
    // for the game's version.
    BuiltinTest::SetUp();   // registered again for a version-2 game
    const double room = Real("room_add", {});
    Call("room_set_viewport", {R(room), R(2), R(1), R(10), R(20), R(300), R(200)});
    auto viewport = [&](double r, double view) {
        // Copies the array's single row into plain numbers, then releases the returned value. A
        // result of another shape gives an empty vector, which fails the caller's comparison
        // without reading a wrong member.
        ScriptValue v = Call("room_get_viewport", {R(r), R(view)});
        std::vector<double> out;
        EXPECT_EQ(ValueKind(v), uint32_t(VALUE_ARRAY));
        if (ValueKind(v) == VALUE_ARRAY && v.arr->rowCount == 1)
            for (int32_t i = 0; i < v.arr->rows[0].length; ++i)
                out.push_back(v.arr->rows[0].items[i].real);
        ReleaseValue(v);
        return out;
    };
    EXPECT_EQ(viewport(room, 2), (std::vector<double>{1, 10, 20, 300, 200}));
    // A missing room, and below it a view past the last slot 7, still give a full array of five
    // zeros. The camera getter answers -1 for such a view.
    EXPECT_EQ(viewport(room + 3, 2), (std::vector<double>{0, 0, 0, 0, 0}));
    EXPECT_EQ(viewport(room, 8), (std::vector<double>{0, 0, 0, 0, 0}));
    Call("room_set_camera", {R(room), R(1), R(42)});
    EXPECT_EQ(Real("room_get_camera", {R(room), R(1)}), 42);
    EXPECT_EQ(Real("room_get_camera", {R(room), R(9)}), -1);
}

// Adds timelines to the object fixture; they are freed before the object table goes.
class TimeLineAssets : public ObjectAssets {
protected:
    void TearDown() override
    {
        TimeLine_Free();
        ObjectAssets::TearDown();
    }
};

TEST_F(TimeLineAssets, MomentsAddedOutOfOrderAndReplaced)
{
    const double t = Real("timeline_add", {});
    EXPECT_EQ(Text("timeline_get_name", {R(t)}), "__newtimeline" + std::to_string(int(t)));
    // An existing timeline without moments answers 0, while a missing one answers -1.
    EXPECT_EQ(Real("timeline_max_moment", {R(t)}), 0) << "no moments yet";
    for (double step : {10, 30, 20})
        Call("timeline_moment_add_script", {R(t), R(step), R(4)});
    EXPECT_EQ(Real("timeline_max_moment", {R(t)}), 30);
    EXPECT_EQ(Real("timeline_size", {R(t)}), 3);
    // Step 10 already has a moment, so its content is replaced and the size stays 3. Moment 0 then
    // holds 2 * 6 + 1 = 13 in place of the 2 * 4 + 1 = 9 for script 4.
    Call("timeline_moment_add_script", {R(t), R(10), R(6)});
    EXPECT_EQ(Real("timeline_size", {R(t)}), 3);
    EXPECT_EQ(TimeLine_Data(int32_t(t))->GetEvent(0), 2 * 6 + 1) << "the script replaces the moment's content";
    // No moment sits at step 15, so nothing is removed. Clearing step 30 does remove one, and the
    // maximum falls to 20 although 20 was added last.
    Call("timeline_moment_clear", {R(t), R(15)});
    EXPECT_EQ(Real("timeline_size", {R(t)}), 3);
    Call("timeline_moment_clear", {R(t), R(30)});
    EXPECT_EQ(Real("timeline_max_moment", {R(t)}), 20);
    Call("timeline_clear", {R(t)});
    EXPECT_EQ(Real("timeline_size", {R(t)}), 0);
}

TEST_F(TimeLineAssets, MissingTimelines)
{
    const double t = Real("timeline_add", {});
    double result = -1;
    EXPECT_EQ(ErrorOf("timeline_delete", {R(t)}, &result), "");
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(Contains(ErrorOf("timeline_delete", {R(t)}, &result), "Trying to delete non-existing timeline."));
    EXPECT_EQ(result, 0);
    // Covers a deleted slot, an index past the end and a negative one. The writing calls must
    // leave no timeline behind, as the index t + 1 handed out after the loop confirms.
    for (double index : {t, t + 1, -1.0}) {
        EXPECT_EQ(Real("timeline_exists", {R(index)}), 0);
        EXPECT_EQ(Text("timeline_name", {R(index)}), "<undefined>");
        EXPECT_EQ(Real("timeline_size", {R(index)}), -1);
        EXPECT_EQ(Real("timeline_max_moment", {R(index)}), -1);
        Call("timeline_moment_add_script", {R(index), R(1), R(0)});
        Call("timeline_clear", {R(index)});
    }
    EXPECT_EQ(Real("timeline_add", {}), t + 1) << "a new timeline goes after the empty slot";
    testing::internal::CaptureStdout();
    // Here the timeline exists, but adding a moment from source text answers 0 and leaves the
    // timeline without moments.
    EXPECT_EQ(Real("timeline_moment_add", {R(t + 1), R(1), S("x = 1")}), 0);
    EXPECT_EQ(Real("timeline_size", {R(t + 1)}), 0);
    testing::internal::GetCapturedStdout();
}

}  // namespace
