// The matrix built-ins of a version-2 game: the builders and products applied to points, their
// errors, the script matrix stack and the frustum test before any camera is known.
#include "builtins/math_support.h"

#include <cmath>

#include "builtins/threed/threed_families.h"
#include "render/backend/backend_states.h"
#include "vm/calls/builtin_table.h"
#include "world/gamefile/header.h"

namespace {

// Runs each test with the version-2 flag on, whatever the header held before, and puts the old
// flag back afterwards.
class Matrices : public MathBuiltins {
protected:
    void SetUp() override
    {
        // The flag has to be set before the base set-up, because the built-ins registered there
        // depend on it: with the flag off, matrix_stack_push is not found.
        saved_ = g_GameHeader.version2;
        g_GameHeader.version2 = true;
        MathBuiltins::SetUp();
    }
    void TearDown() override
    {
        // The script matrix stack is global, so matrices left by one test would otherwise be on it
        // when the next begins.
        MatrixStack_Reset();
        MathBuiltins::TearDown();
        g_GameHeader.version2 = saved_;
    }
    // The reals of an array result (empty for anything else), the result released.
    std::vector<double> Reals(const char* name, std::vector<ScriptValue> args)
    {
        // Cleared before each call, so that an error raised while building a matrix is not hidden.
        g_ErrorsSuppressed = false;
        ScriptValue v = Call(name, std::move(args));
        std::vector<double> out;
        if (ValueKind(v) == VALUE_ARRAY && v.arr->rowCount > 0)
            for (int i = 0; i < v.arr->rows[0].length; i++) out.push_back(v.arr->rows[0].items[i].real);
        // The numbers are copied out first, because the array may go away with this release.
        ReleaseValue(v);
        return out;
    }
    // One error call: the result described and whether the one error holds the text.
    void ExpectError(const char* name, std::vector<ScriptValue> args, const char* text)
    {
        g_ErrorsSuppressed = false;
        // Earlier errors are dropped so that the count of one below belongs to this call alone.
        errors().clear();
        EXPECT_EQ(Run(name, std::move(args)), "0") << name;
        ASSERT_EQ(errors().size(), 1u) << name;
        EXPECT_NE(errors()[0].find(text), std::string::npos) << errors()[0];
    }
    // Wraps plain numbers as a script array of reals. The length is not checked, which lets a test
    // pass 15 elements on purpose.
    static ScriptValue M(const std::vector<double>& m)
    {
        std::vector<ScriptValue> items;
        for (double d : m) items.push_back(R(d));
        return A(std::move(items));
    }
    bool saved_ = false;
};

// p x M for a 16-element matrix.
std::vector<double> Apply(const std::vector<double>& m, double x, double y, double z)
{
    // An empty answer makes the size check in ExpectNear fail, where indexing a short matrix would
    // read past its end. The fourth component is neither computed nor divided by, so a projected
    // point comes back undivided.
    if (m.size() != 16) return {};
    return {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
            x * m[2] + y * m[6] + z * m[10] + m[14]};
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const std::string& what)
{
    // Stops this helper on a size mismatch, before the loop could index beyond the shorter vector.
    // The caller carries on with its next row.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-4) << what << " [" << i << "]";
}

TEST_F(Matrices, BuiltMatricesMovePointsAsTheyShould)
{
    const std::vector<double> identity = Reals("matrix_build_identity", {});
    // The arguments are translation, rotation in degrees, then scale. The point (1, 1, 1) is
    // scaled to (2, 3, 4) first and then moved by (10, 20, 30), giving (12, 23, 34).
    const std::vector<double> scaled = Reals("matrix_build", {R(10), R(20), R(30), R(0), R(0), R(0), R(2), R(3), R(4)});
    const std::vector<double> zrot = Reals("matrix_build", {R(0), R(0), R(0), R(0), R(0), R(90), R(1), R(1), R(1)});
    const std::vector<double> xrot = Reals("matrix_build", {R(0), R(0), R(0), R(90), R(0), R(0), R(1), R(1), R(1)});
    // The eye is at z = -10 looking at the origin, so the origin ends up 10 units in front of it.
    const std::vector<double> lookat = Reals("matrix_build_lookat", {R(0), R(0), R(-10), R(0), R(0), R(0), R(0), R(1), R(0)});
    // With width 200 and height 100, x = 100 and y = 50 are half the size and map to 1. Depth runs
    // from 0 at the near distance, which is why z = 1 gives 0.
    const std::vector<double> ortho = Reals("matrix_build_projection_ortho", {R(200), R(100), R(1), R(1001)});
    const std::vector<double> persp = Reals("matrix_build_projection_perspective", {R(2), R(2), R(1), R(100)});
    struct Row {
        const char* what;
        std::vector<double> m;
        double x, y, z;
        std::vector<double> want;
    } rows[] = {
        {"identity", identity, 1, 2, 3, {1, 2, 3}},
        {"matrix_build at rest", Reals("matrix_build", {R(0), R(0), R(0), R(0), R(0), R(0), R(1), R(1), R(1)}), 1, 2, 3, {1, 2, 3}},
        {"scale and translation", scaled, 1, 1, 1, {12, 23, 34}},
        {"zrotation 90", zrot, 1, 0, 0, {0, -1, 0}},
        {"zrotation 90, y axis", zrot, 0, 1, 0, {1, 0, 0}},
        {"xrotation 90", xrot, 0, 1, 0, {0, 0, -1}},
        {"look-at", lookat, 0, 0, 0, {0, 0, 10}},
        {"ortho", ortho, 100, 50, 1, {1, 1, 0}},
        {"perspective at near", persp, 0, 0, 1, {0, 0, 0}},
    };
    for (const Row& r : rows) ExpectNear(Apply(r.m, r.x, r.y, r.z), r.want, r.what);
    // Checks the elements directly, since a transposed matrix would turn the other way.
    ExpectNear({zrot[0], zrot[1], zrot[4], zrot[5]}, {0, -1, 1, 0}, "zrotation rows");

    // T then R: translate first, then rotate; R then T: rotate first.
    const std::vector<double> t = Reals("matrix_build", {R(10), R(0), R(0), R(0), R(0), R(0), R(1), R(1), R(1)});
    // The left factor applies first. In T x R the point (1, 0, 0) moves to (11, 0, 0) and turns to
    // (0, -11, 0); in R x T it turns to (0, -1, 0) and then moves to (10, -1, 0).
    const std::vector<double> tr = Reals("matrix_multiply", {M(t), M(zrot)});
    const std::vector<double> rt = Reals("matrix_multiply", {M(zrot), M(t)});
    ExpectNear(Apply(tr, 1, 0, 0), {0, -11, 0}, "T x R");
    ExpectNear(Apply(rt, 1, 0, 0), {10, -1, 0}, "R x T");
    ExpectNear(Reals("matrix_transform_vertex", {M(scaled), R(1), R(1), R(1)}), {12, 23, 34}, "transform_vertex");
    // Elements that are not reals are converted.
    std::vector<ScriptValue> mixed;
    // Indices 0, 5, 10 and 15 form the diagonal of an identity. Index 12 is the x translation,
    // given as the text "5", so x becomes 1 + 5 = 6 while y and z stay.
    for (int i = 0; i < 16; i++) mixed.push_back(i == 12 ? S("5") : R(i % 5 == 0 ? 1 : 0));
    ExpectNear(Reals("matrix_transform_vertex", {A(std::move(mixed)), R(1), R(2), R(3)}), {6, 2, 3}, "text element");
}

TEST_F(Matrices, RefusedArgumentsReportAndAnswerZero)
{
    ExpectError("matrix_get", {R(3)}, "Illegal matrix type");
    ExpectError("matrix_get", {R(-1)}, "Illegal matrix type");
    // Three ways to lack a matrix: no second argument, a number in its place, and an array of only
    // two elements.
    ExpectError("matrix_set", {R(0)}, "Illegal matrix");
    ExpectError("matrix_set", {R(0), R(4)}, "Illegal matrix");
    ExpectError("matrix_set", {R(0), A({R(1), R(2)})}, "Illegal matrix");
    ExpectError("matrix_build", {R(0), R(0), R(0)}, "Illegal argument count or type");
    ExpectError("matrix_build_projection_perspective", {R(0), R(1), R(1), R(10)}, "can't have width or height of zero");
    ExpectError("matrix_build_projection_perspective_fov", {R(60), R(0), R(1), R(10)}, "can't have fov or aspect of zero");
    // A value that is not an array and an array of the wrong length are told apart by their
    // messages.
    ExpectError("matrix_transform_vertex", {R(1), R(0), R(0), R(0)}, "Illegal argument type");
    ExpectError("matrix_transform_vertex", {A({R(1), R(0)}), R(0), R(0), R(0)}, "Illegal matrix");
    // Sixteen zeros, not an identity. Only the length matters, because the calls below are refused
    // over their second argument, which is missing, not an array, or one element short.
    const std::vector<double> id(16, 0);
    ExpectError("matrix_multiply", {M(id)}, "Illegal argument count expected 2 got 1");
    ExpectError("matrix_multiply", {M(id), R(2)}, "Illegal argument type expected array");
    ExpectError("matrix_multiply", {M(id), M(std::vector<double>(15, 0))}, "Illegal matrix expected array with 16 elements");
}

TEST_F(Matrices, TheStackPushesPopsAndRefuses)
{
    // A fresh stack counts as empty, and the rest of the test relies on starting there.
    EXPECT_EQ(Run("matrix_stack_is_empty", {}), "1");
    const std::vector<double> t = Reals("matrix_build", {R(1), R(2), R(3), R(0), R(0), R(0), R(1), R(1), R(1)});
    const std::vector<double> s = Reals("matrix_build", {R(0), R(0), R(0), R(0), R(0), R(0), R(2), R(2), R(2)});
    Run("matrix_stack_push", {M(t)});
    Run("matrix_stack_push", {M(s)});   // the pushed matrix applies before the stack's
    EXPECT_EQ(Run("matrix_stack_is_empty", {}), "0");
    // The point is doubled to (2, 2, 2) and then moved by (1, 2, 3), giving (3, 4, 5). The
    // opposite order would give (4, 6, 8).
    ExpectNear(Apply(Reals("matrix_stack_top", {}), 1, 1, 1), {3, 4, 5}, "s then t");
    Run("matrix_stack_pop", {});
    ExpectNear(Apply(Reals("matrix_stack_top", {}), 1, 1, 1), {2, 3, 4}, "after pop");

    // A refused push or set must leave the depth alone: the single pop after these four calls is
    // enough to empty the stack. The second message names matrix_stack_multiply() although the
    // call is a push, and scripts see that exact text.
    ExpectError("matrix_stack_push", {R(5)}, "matrix_stack_push() - argument must be matrix");
    ExpectError("matrix_stack_push", {A({R(1)})}, "matrix_stack_multiply() - matrix not valid");
    ExpectError("matrix_stack_set", {R(5)}, "matrix_stack_set() - expects matrix");
    ExpectError("matrix_stack_set", {A({R(1)})}, "matrix_stack_set() - Illegal matrix");

    // Back to empty, slot 0 replaced, then a pop on the empty stack makes it the identity.
    Run("matrix_stack_pop", {});
    EXPECT_EQ(Run("matrix_stack_is_empty", {}), "1");
    Run("matrix_stack_set", {M(s)});
    // The top can be read and replaced even while the stack reports itself empty, because slot 0
    // always holds a matrix.
    ExpectNear(Apply(Reals("matrix_stack_top", {}), 1, 1, 1), {2, 2, 2}, "set on empty");
    Run("matrix_stack_pop", {});
    ExpectNear(Apply(Reals("matrix_stack_top", {}), 1, 1, 1), {1, 1, 1}, "reset by pop");

    // Starting from the identity, fifty pushes add up fifty moves of (1, 2, 3), so the origin
    // lands on (50, 100, 150). A fifty-first push that got through would show as (51, 102, 153).
    for (int i = 0; i < 50; i++) Run("matrix_stack_push", {M(t)});
    errors().clear();
    ExpectError("matrix_stack_push", {M(t)}, "matrix_stack_push() - stack is full");
    ExpectNear(Apply(Reals("matrix_stack_top", {}), 0, 0, 0), {50, 100, 150}, "top stays the fiftieth");
    Run("matrix_stack_clear", {});
    EXPECT_EQ(Run("matrix_stack_is_empty", {}), "1");
}

TEST_F(Matrices, FrustumBeforeAnyBuildHoldsEverythingThenTestsPlanes)
{
    // Has to run before the first frustum_build of this test: with no planes known, even a far-off
    // point is accepted.
    EXPECT_EQ(Run("frustum_test_sphere", {R(1e6), R(-1e6), R(5), R(0)}), "1");
    // Identity view and projection: the near plane is z = 0 (depth 0..1), the others x, y = +-1.
    Graphics_ResetBackendStates();
    Run("frustum_build", {});
    // The sphere reaches from z = -1.5 to 0.5, so part of it lies inside and it counts as visible.
    EXPECT_EQ(Run("frustum_test_sphere", {R(0), R(0), R(-0.5), R(1)}), "1");   // across the near plane
    // Its farthest point is z = -2 + 1 = -1, still short of the near plane at 0.
    EXPECT_EQ(Run("frustum_test_sphere", {R(0), R(0), R(-2), R(1)}), "0");     // wholly in front of it
    // Its leftmost point is x = 3 - 1 = 2, beyond the plane at 1.
    EXPECT_EQ(Run("frustum_test_sphere", {R(3), R(0), R(0.5), R(1)}), "0");    // beyond the right plane
    // A radius of 0 tests a single point, here one inside all the planes.
    EXPECT_EQ(Run("frustum_test_sphere", {R(0), R(0), R(0.5), R(0)}), "1");
}

TEST_F(Matrices, VersionOneGamesHaveNoStack)
{
    g_GameHeader.version2 = false;
    // The fixture has already registered the version-2 set, so it is torn down and registered
    // again under the cleared flag. The base class methods are called by name because the
    // overrides in this fixture would change the flag again.
    MathBuiltins::TearDown();
    MathBuiltins::SetUp();
    int32_t index = -1;
    EXPECT_FALSE(Function_Find("matrix_stack_push", &index));
    EXPECT_TRUE(Function_Find("matrix_build", &index));
}

}  // namespace
