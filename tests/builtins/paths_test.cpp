// Path asset built-ins through their registered records: the answers for missing paths, the
// settings' clamps, point editing at the list's ends, the transforms about the centre, and the
// script errors of duplicating, assigning, appending and deleting.
#include "builtins/builtin_call_support.h"

#include "sim/path_table.h"
#include "vm/debug/error_report.h"

namespace {

// Runs the path built-ins by name against a path table that each test creates and frees for
// itself, so indices start again at 0 in every test. Most cases begin with the two-point path Line
// builds, change it through built-ins, and read the outcome back through the query built-ins
// instead of the table's own structures. Where a call is expected to complain, Printed takes both
// its console text and its numeric answer, since the answer alone can be ambiguous.
class PathAssets : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Path_Init();
    }
    void TearDown() override
    {
        // Teardown mirrors SetUp: the paths go before the base fixture they were created on top
        // of.
        Path_Free();
        BuiltinTest::TearDown();
    }
    // Calls the built-in; answers what it printed (its script errors) and sets its result.
    std::string Printed(const char* name, std::vector<ScriptValue> args, double* result = nullptr)
    {
        // GoogleTest allows one stdout capture at a time, so the capture is closed before this
        // returns and calls to Printed can't be nested.
        testing::internal::CaptureStdout();
        const double r = Real(name, std::move(args));
        const std::string out = testing::internal::GetCapturedStdout();
        if (result)
            *result = r;
        return out;
    }
    // Two points, (0,0) and (10,0), both with speed 100. The new path is closed, so its length is
    // 20: ten out and ten back.
    double Line()
    {
        const double p = Real("path_add", {});
        Call("path_add_point", {R(p), R(0), R(0), R(100)});
        Call("path_add_point", {R(p), R(10), R(0), R(100)});
        return p;
    }
};

TEST_F(PathAssets, QueriesOfMissingAndPresentPaths)
{
    const double p = Line();
    EXPECT_EQ(p, 0);
    struct Query {
        const char* name;
        std::vector<double> args;   // after the path
        double present, missing;
    };
    // Positions are fractions of the whole closed length: 0.25 is 5 units out, at x 5, and 0.75 is
    // 15 units, which is 5 units into the return leg and again x 5. A point index past the end of
    // an existing path gives 0 for x and 1 for speed, unlike the -1 of a missing path.
    const Query queries[] = {
        {"path_exists", {}, 1, 0},
        {"path_get_length", {}, 20, -1},
        {"path_get_time", {2}, 40, -1},
        {"path_get_kind", {}, 0, -1},
        {"path_get_closed", {}, 1, 0},
        {"path_get_precision", {}, 4, -1},
        {"path_get_number", {}, 2, -1},
        {"path_get_point_x", {1}, 10, -1},
        {"path_get_point_x", {99}, 0, -1},
        {"path_get_point_speed", {99}, 1, -1},
        {"path_get_point_speed", {0}, 100, -1},
        {"path_get_x", {0.25}, 5, -1},
        {"path_get_y", {0.25}, 0, -1},
        {"path_get_speed", {0.5}, 100, -1},
        {"path_get_x", {0.75}, 5, -1},
    };
    for (const Query& q : queries) {
        // Only path 0 exists here, so 7 stands for the missing one.
        std::vector<ScriptValue> present = {R(p)}, missing = {R(7)};
        for (double a : q.args) {
            present.push_back(R(a));
            missing.push_back(R(a));
        }
        EXPECT_DOUBLE_EQ(Real(q.name, present), q.present) << q.name;
        EXPECT_DOUBLE_EQ(Real(q.name, missing), q.missing) << q.name;
    }
    EXPECT_EQ(Text("path_get_name", {R(p)}), "__newpath0");
    EXPECT_EQ(Text("path_name", {R(3)}), "<undefined>");
}

TEST_F(PathAssets, SettingsPointsAndTransforms)
{
    const double p = Line();
    // Precision is held to 0..8: 12 becomes 8 and -3 becomes 0.
    Call("path_set_precision", {R(p), R(12)});
    EXPECT_EQ(Real("path_get_precision", {R(p)}), 8);
    Call("path_set_precision", {R(p), R(-3)});
    EXPECT_EQ(Real("path_get_precision", {R(p)}), 0);
    Call("path_set_kind", {R(p), R(1)});
    EXPECT_EQ(Real("path_get_kind", {R(p)}), 1);
    // A kind of 2 is stored as 0, not clamped down to 1.
    Call("path_set_kind", {R(p), R(2)});
    EXPECT_EQ(Real("path_get_kind", {R(p)}), 0);
    Call("path_set_closed", {R(p), R(0)});
    // Opening the path drops the return leg, so 20 becomes 10.
    EXPECT_EQ(Real("path_get_length", {R(p)}), 10);

    const double n = Real("path_get_number", {R(p)});
    Call("path_insert_point", {R(p), R(n), R(10), R(10), R(100)});   // appends
    // The count is now 3, so index 4 lies beyond the append position and the insertion is ignored.
    Call("path_insert_point", {R(p), R(n + 2), R(50), R(50), R(100)});
    EXPECT_EQ(Real("path_get_number", {R(p)}), 3);
    Call("path_change_point", {R(p), R(2), R(10), R(20), R(100)});
    EXPECT_EQ(Real("path_get_point_y", {R(p), R(2)}), 20);
    Call("path_delete_point", {R(p), R(2)});
    // The first deletion removed index 2, so this one finds no such point and changes nothing.
    Call("path_delete_point", {R(p), R(2)});
    EXPECT_EQ(Real("path_get_number", {R(p)}), 2);

    struct Transform {
        const char* name;
        std::vector<double> args;
        double x0, y0, x1, y1;
    };
    // The centre is (5,0). Rotating by 90 takes (0,0), 5 left of it, to (5,5), 5 greater in y;
    // flip moves nothing because both points already have the centre's y.
    const Transform transforms[] = {
        {"path_mirror", {}, 10, 0, 0, 0},
        {"path_flip", {}, 0, 0, 10, 0},
        {"path_rotate", {90}, 5, 5, 5, -5},
        {"path_rescale", {2, 1}, -5, 0, 15, 0},
        {"path_shift", {1, 2}, 1, 2, 11, 2},
        {"path_reverse", {}, 10, 0, 0, 0},
    };
    for (const Transform& t : transforms) {
        SCOPED_TRACE(t.name);
        // A fresh path for each row keeps one transform's result out of the next.
        const double q = Line();
        std::vector<ScriptValue> args = {R(q)};
        for (double a : t.args)
            args.push_back(R(a));
        Call(t.name, args);
        EXPECT_NEAR(Real("path_get_point_x", {R(q), R(0)}), t.x0, 1e-5);
        EXPECT_NEAR(Real("path_get_point_y", {R(q), R(0)}), t.y0, 1e-5);
        EXPECT_NEAR(Real("path_get_point_x", {R(q), R(1)}), t.x1, 1e-5);
        EXPECT_NEAR(Real("path_get_point_y", {R(q), R(1)}), t.y1, 1e-5);
    }
    Call("path_clear_points", {R(p)});
    EXPECT_EQ(Real("path_get_number", {R(p)}), 0);
    EXPECT_EQ(Real("path_get_length", {R(p)}), 0);
}

TEST_F(PathAssets, TableOperationsAndTheirErrors)
{
    const double a = Line(), b = Line();
    double result = -1;
    EXPECT_NE(Printed("path_duplicate", {R(9)}, &result).find("Trying to duplicate non-existing path."),
              std::string::npos);
    // 0 is also the index of path a, so only the message tells this failure from a real path.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Real("path_duplicate", {R(a)}), 2);

    std::string out = Printed("path_assign", {R(a), R(a)}, &result);
    const size_t self = out.find("ERROR: Can not assign a path to itself!");
    const size_t failed = out.find("Error assigning a path.");
    EXPECT_NE(self, std::string::npos) << out;
    EXPECT_NE(failed, std::string::npos) << out;
    // Self-assignment reports twice, the specific cause ahead of the general failure.
    EXPECT_LT(self, failed);
    EXPECT_EQ(Printed("path_assign", {R(b), R(a)}, &result), "");
    EXPECT_EQ(result, 0);

    out = Printed("path_append", {R(8), R(9)});
    const size_t to = out.find("Appending to non-existing path.");
    const size_t from = out.find("Appending a non-existing path.");
    EXPECT_NE(to, std::string::npos) << out;
    EXPECT_NE(from, std::string::npos) << out;
    // Both ends are checked even when the first is missing, destination before source.
    EXPECT_LT(to, from);
    EXPECT_NE(Printed("path_append", {R(a), R(9)}).find("Appending a non-existing path."), std::string::npos);
    EXPECT_EQ(Real("path_get_number", {R(a)}), 2);
    Call("path_append", {R(a), R(b)});
    EXPECT_EQ(Real("path_get_number", {R(a)}), 4);

    EXPECT_EQ(Real("path_delete", {R(b)}), 1);
    EXPECT_NE(Printed("path_delete", {R(b)}, &result).find("Trying to delete non-existing path."), std::string::npos);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Real("path_exists", {R(b)}), 0);
    // Indices 0 to 2 have been handed out, and the freed slot 1 isn't reused.
    EXPECT_EQ(Real("path_add", {}), 3) << "new paths come after the deleted slot";
}

}  // namespace
