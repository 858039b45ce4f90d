// The legacy tile built-ins on a running room through their registered records: fields read
// and written by id, the reports for missing tiles and backgrounds, ids from the game's
// counter, the id arrays and their empty forms, and the tile-layer built-ins with exact float
// depths and half-open tile rectangles.
#include "builtins/builtin_call_support.h"

#include <string>
#include <vector>

#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "world/rooms/room.h"
#include "world/rooms/room_table.h"

namespace {

bool BackgroundsBelowTen(int32_t index) { return index >= 0 && index < 10; }

class TileBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        savedExists_ = g_RoomBackgroundExists;
        savedRoom_ = g_CurrentRoom;
        g_RoomBackgroundExists = BackgroundsBelowTen;
        g_CurrentRoom = &room_;
        Room_SetLastTileID(41);
    }
    void TearDown() override
    {
        g_CurrentRoom = savedRoom_;
        g_RoomBackgroundExists = savedExists_;
        BuiltinTest::TearDown();
    }
    // Calls the built-in; answers its real result and the error it reported ("" for none).
    std::pair<double, std::string> Run(const char* name, std::vector<ScriptValue> args)
    {
        if (g_LastErrorText != nullptr)
            ReleaseString(g_LastErrorText);
        g_LastErrorText = nullptr;
        testing::internal::CaptureStdout();
        const double r = Real(name, std::move(args));
        testing::internal::GetCapturedStdout();
        const std::string error = g_LastErrorText && g_LastErrorText->text ? g_LastErrorText->text : "";
        return {r, error.find("Tile does not exist.") != std::string::npos          ? "no tile"
                   : error.find("Background does not exist.") != std::string::npos ? "no background"
                   : error.find("Incorrect argument count") != std::string::npos   ? "count"
                                                                                   : error};
    }
    // tile_get_ids called as the interpreter does with one argument more than it takes.
    std::string IdsWithAnArgument()
    {
        int32_t index = -1;
        BuiltinFn fn = nullptr;
        Function_Find("tile_get_ids", &index);
        Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
        ScriptValue result = R(5), arg = R(1);
        if (g_LastErrorText != nullptr)
            ReleaseString(g_LastErrorText);
        g_LastErrorText = nullptr;
        testing::internal::CaptureStdout();
        fn(&result, nullptr, nullptr, 1, &arg);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.kind, uint32_t(VALUE_REAL));
        EXPECT_EQ(result.real, 0);
        const std::string error = g_LastErrorText && g_LastErrorText->text ? g_LastErrorText->text : "";
        return error.find("Incorrect argument count") != std::string::npos ? "count" : error;
    }
    // A 16 x 16 tile of background 1 at (x, y) and that depth; answers its id.
    double Add(double x, double y, double depth)
    {
        return Real("tile_add", {R(1), R(0), R(0), R(16), R(16), R(x), R(y), R(depth)});
    }
    // The reals of an array result, or {real} for a real.
    std::vector<double> Reals(ScriptValue v)
    {
        std::vector<double> out;
        if (v.kind == VALUE_ARRAY && v.arr && v.arr->rowCount > 0)
            for (int i = 0; i < v.arr->rows[0].length; i++)
                out.push_back(v.arr->rows[0].items[i].real);
        else if (v.kind == VALUE_REAL)
            out.push_back(v.real);
        ReleaseValue(v);
        return out;
    }

    CRoom room_;
    CRoom* savedRoom_ = nullptr;
    bool (*savedExists_)(int32_t) = nullptr;
};

TEST_F(TileBuiltins, AddGetSetAndTheReports)
{
    EXPECT_EQ(Run("tile_add", {R(12), R(0), R(0), R(8), R(8), R(0), R(0), R(0)}),
              (std::pair<double, std::string>{-1, "no background"}));
    EXPECT_EQ(Reals(Call("tile_get_ids", {})), std::vector<double>{0}) << "no tiles: real 0, not an array";
    EXPECT_EQ(Reals(Call("tile_get_ids_at_depth", {R(0)})), std::vector<double>{0});

    const double a = Real("tile_add", {R(3), R(4), R(5), R(6), R(7), R(10.5), R(20), R(100)});
    const double b = Add(0, 0, 100);
    EXPECT_EQ(a, 42) << "one above the editor's last id";
    EXPECT_EQ(b, 43);
    const struct {
        const char* name;
        double want;
    } fields[] = {
        {"tile_get_x", 10.5},   {"tile_get_y", 20},      {"tile_get_background", 3}, {"tile_get_left", 4},
        {"tile_get_top", 5},    {"tile_get_width", 6},   {"tile_get_height", 7},     {"tile_get_depth", 100},
        {"tile_get_visible", 1}, {"tile_get_xscale", 1}, {"tile_get_yscale", 1},     {"tile_get_blend", 16777215},
        {"tile_get_alpha", 1},
    };
    for (const auto& f : fields) {
        EXPECT_EQ(Run(f.name, {R(a)}), (std::pair<double, std::string>{f.want, ""})) << f.name;
        EXPECT_EQ(Run(f.name, {R(999)}), (std::pair<double, std::string>{0, "no tile"})) << f.name;
    }

    const struct {
        const char* setter;
        std::vector<double> values;
        const char* getter;
        double want;
    } sets[] = {
        {"tile_set_visible", {0}, "tile_get_visible", 0},       {"tile_set_background", {77}, "tile_get_background", 77},
        {"tile_set_region", {1, 2, 3, 4}, "tile_get_height", 4}, {"tile_set_position", {-3, 9.25}, "tile_get_y", 9.25},
        {"tile_set_depth", {-7}, "tile_get_depth", -7},          {"tile_set_scale", {2, -1}, "tile_get_yscale", -1},
        {"tile_set_blend", {255}, "tile_get_blend", 255},        {"tile_set_alpha", {2.5}, "tile_get_alpha", 2.5},
    };
    for (const auto& s : sets) {
        std::vector<ScriptValue> args{R(a)};
        for (double v : s.values)
            args.push_back(R(v));
        EXPECT_EQ(Run(s.setter, args).second, "") << s.setter;
        EXPECT_EQ(Real(s.getter, {R(a)}), s.want) << s.setter;
        args[0] = R(999);
        EXPECT_EQ(Run(s.setter, args).second, "no tile") << s.setter;
    }

    // The depth change does not re-sort: the ids keep their array order.
    EXPECT_EQ(Reals(Call("tile_get_ids", {})), (std::vector<double>{a, b}));
    EXPECT_EQ(IdsWithAnArgument(), "count") << "the interpreter passes extra arguments on";
    EXPECT_EQ(Real("tile_get_count", {}), 2);
    EXPECT_EQ(Real("tile_get_id", {R(1)}), b);
    EXPECT_EQ(Real("tile_get_id", {R(2)}), -1);
    EXPECT_EQ(Real("tile_get_id", {R(-1)}), -1);
    EXPECT_EQ(Real("tile_exists", {R(b)}), 1);
    EXPECT_EQ(Run("tile_delete", {R(b)}).second, "");
    EXPECT_EQ(Real("tile_exists", {R(b)}), 0);
    EXPECT_EQ(Run("tile_delete", {R(b)}).second, "no tile");
}

TEST_F(TileBuiltins, LayersByExactDepthAndHalfOpenRectangles)
{
    const double first = Add(0, 0, 0.1), second = Add(8, 8, 0.1), other = Add(0, 0, 5);
    EXPECT_EQ(Reals(Call("tile_get_ids_at_depth", {R(1000)})), std::vector<double>{0}) << "no tile there: [0]";
    EXPECT_EQ(Reals(Call("tile_get_ids_at_depth", {R(0.1)})), (std::vector<double>{first, second}));

    // Points on the left or top edge are inside, on the right or bottom edge outside; of two
    // tiles under a point the one with the nearer centre wins, the earlier one on a tie.
    const struct {
        double x, y, want;
    } finds[] = {{0, 0, first}, {15.9, 2, first}, {16, 2, -1}, {2, 16, -1}, {23.9, 23.9, second},
                 {9, 9, first}, {15, 15, second}, {12, 12, first}};
    for (const auto& f : finds)
        EXPECT_EQ(Real("tile_layer_find", {R(0.1), R(f.x), R(f.y)}), f.want) << f.x << "," << f.y;
    EXPECT_EQ(Real("tile_layer_find", {R(5), R(16), R(0)}), -1);

    Call("tile_layer_hide", {R(0.1)});   // the double 0.1 matches the tiles' float 0.1
    EXPECT_EQ(Real("tile_get_visible", {R(first)}), 0);
    EXPECT_EQ(Real("tile_get_visible", {R(other)}), 1);
    Call("tile_layer_show", {R(0.1)});
    EXPECT_EQ(Real("tile_get_visible", {R(second)}), 1);
    Call("tile_layer_shift", {R(0.1), R(10), R(-2)});
    EXPECT_EQ(Real("tile_get_x", {R(second)}), 18);
    EXPECT_EQ(Real("tile_get_y", {R(first)}), -2);
    Call("tile_layer_depth", {R(0.1), R(5)});
    EXPECT_EQ(Reals(Call("tile_get_ids_at_depth", {R(5)})), (std::vector<double>{first, second, other}));

    // Both shifted tiles are under (20, 10) and go; the third stays.
    Call("tile_layer_delete_at", {R(5), R(20), R(10)});
    EXPECT_EQ(Reals(Call("tile_get_ids", {})), (std::vector<double>{other}));
    Call("tile_layer_delete", {R(5)});
    EXPECT_EQ(Real("tile_get_count", {}), 0);
    EXPECT_EQ(Add(0, 0, 0), other + 1);
}

}  // namespace
