// CMatrix product and builders.
#include "core/maths/matrix.h"

#include <gtest/gtest.h>

namespace {

// Treats the point as a row vector: out[c] sums in[r] * m[4 * r + c], so elements 12 to 14 hold
// the translation. The result is not divided by w.
void Transform(const CMatrix& m, const float in[4], float out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = in[0] * m.m[c] + in[1] * m.m[4 + c] + in[2] * m.m[8 + c] + in[3] * m.m[12 + c];
}

// Compares exactly, with no tolerance; i % 5 == 0 picks the diagonal 0, 5, 10, 15.
bool IsIdentity(const CMatrix& m)
{
    for (int i = 0; i < 16; ++i)
        if (m.m[i] != ((i % 5 == 0) ? 1.0f : 0.0f))
            return false;
    return true;
}

} // namespace

TEST(Matrix, MultiplyAppliesTheLeftOperandFirst)
{
    CMatrix a, b, ab;
    for (int i = 0; i < 16; ++i) {
        // Small whole numbers keep every product and sum exact in float, so EXPECT_EQ is enough
        // below.
        a.m[i] = float(i + 1);
        b.m[i] = float(16 - i);
    }
    ab.Multiply(a, b);
    // Row 0 of a times column 0 of b gives 80; swapped operands would give 386.
    EXPECT_EQ(ab.m[0], 1 * 16 + 2 * 12 + 3 * 8 + 4 * 4);
    EXPECT_EQ(ab.m[7], 5 * 13 + 6 * 9 + 7 * 5 + 8 * 1);

    // Translate then rotate: the point moves first, then turns.
    CMatrix move, turn, both;
    move.BuildIdentity();
    move.m[12] = 1.0f;
    turn.BuildRotationZ(90.0f);
    // The origin moves to (1, 0, 0) and then turns to (0, -1, 0). In the other order it would end
    // at (1, 0, 0).
    both.Multiply(move, turn);
    const float origin[4] = {0, 0, 0, 1};
    float out[4];
    Transform(both, origin, out);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], -1.0f, 1e-6f);
}

TEST(Matrix, Rotations)
{
    CMatrix m;
    const float x[4] = {1, 0, 0, 1};
    float out[4];
    m.BuildRotationZ(90.0f);
    Transform(m, x, out);
    // The float cosine of 90 degrees is not exactly zero, hence the tolerance.
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], -1.0f, 1e-6f);
    EXPECT_NEAR(out[2], 0.0f, 1e-6f);
    EXPECT_EQ(out[3], 1.0f);

    const float y[4] = {0, 1, 0, 1};
    // At 90 degrees the X builder takes +y to -z, and the Y builder takes +x to +z.
    m.BuildRotationX(90.0f);
    Transform(m, y, out);
    EXPECT_NEAR(out[2], -1.0f, 1e-6f);
    m.BuildRotationY(90.0f);
    Transform(m, x, out);
    EXPECT_NEAR(out[2], 1.0f, 1e-6f);

    // The axis form about z matches the z builder with the opposite sense of its sine terms
    // in the same places, and normalises the caller's axis.
    Vector3 axis{0.0f, 0.0f, 5.0f};
    CMatrix r;
    r.BuildRotationAxis(axis, 30.0f);
    EXPECT_FLOAT_EQ(axis.z, 1.0f);
    CMatrix z;
    z.BuildRotationZ(30.0f);
    EXPECT_FLOAT_EQ(r.m[0], z.m[0]);
    EXPECT_FLOAT_EQ(r.m[1], -z.m[1]);
    EXPECT_FLOAT_EQ(r.m[4], -z.m[4]);
    EXPECT_EQ(r.m[15], 1.0f);
    EXPECT_EQ(r.m[12], 0.0f);
}

TEST(Matrix, LookAt)
{
    CMatrix m;
    // The up vector has length 3, so the unit entry in m[5] shows that it is normalised.
    m.BuildLookAt(Vector3{10, 20, -5}, Vector3{10, 20, 5}, Vector3{0, 3, 0});
    // Looking along +z with y up: the view is the translation by -eye.
    const float target[4] = {10, 20, 5, 1};
    float out[4];
    Transform(m, target, out);
    EXPECT_NEAR(out[0], 0.0f, 1e-5f);
    EXPECT_NEAR(out[1], 0.0f, 1e-5f);
    EXPECT_NEAR(out[2], 10.0f, 1e-5f);
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
    EXPECT_FLOAT_EQ(m.m[0], 1.0f); // x axis (up × z) in column 0
    EXPECT_FLOAT_EQ(m.m[5], 1.0f);
}

TEST(Matrix, Projections)
{
    CMatrix m;
    m.BuildOrtho(640.0f, 480.0f, 1.0f, 32000.0f);
    EXPECT_FLOAT_EQ(m.m[0], 2.0f / 640.0f);
    EXPECT_FLOAT_EQ(m.m[5], 2.0f / 480.0f);
    // Depth maps to 0..1: z = 1 gives 0 and z = 32000 gives 31999 / 31999 = 1.
    EXPECT_FLOAT_EQ(m.m[10], 1.0f / 31999.0f);
    EXPECT_FLOAT_EQ(m.m[14], 1.0f / -31999.0f);
    EXPECT_EQ(m.m[15], 1.0f);

    // The negative height keeps its sign in m[5], which flips y.
    m.BuildPerspective(1.0f, -0.75f, 1.0f, 100.0f);
    EXPECT_FLOAT_EQ(m.m[0], 2.0f);
    EXPECT_FLOAT_EQ(m.m[5], 2.0f / -0.75f);
    EXPECT_FLOAT_EQ(m.m[10], 100.0f / 99.0f);
    // Copies view z into w for the later divide: z = 100 gives (10000 - 100) / 99 = 100, and over
    // w = 100 that is 1.
    EXPECT_EQ(m.m[11], 1.0f);
    EXPECT_FLOAT_EQ(m.m[14], -100.0f / 99.0f);
    EXPECT_EQ(m.m[15], 0.0f);

    // The angle is in radians here, while the rotation builders take degrees; m[0] is m[5] divided
    // by the aspect 2.
    m.BuildPerspectiveFOV(1.5707964f, 2.0f, 1.0f, 10.0f);
    EXPECT_NEAR(m.m[5], 1.0f, 1e-6f);
    EXPECT_NEAR(m.m[0], 0.5f, 1e-6f);
    EXPECT_EQ(m.m[15], 0.0f);

    struct Degenerate { float a, b, n, f; };
    // Zero extents or equal near and far planes would divide by zero, so the builders give
    // identity. For the FOV builder a and b are the angle and the aspect.
    for (Degenerate d : {Degenerate{0, 480, 1, 100}, Degenerate{640, 0, 1, 100}, Degenerate{640, 480, 5, 5}}) {
        m.BuildOrtho(d.a, d.b, d.n, d.f);
        EXPECT_TRUE(IsIdentity(m));
        m.BuildPerspective(d.a, d.b, d.n, d.f);
        EXPECT_TRUE(IsIdentity(m));
        m.BuildPerspectiveFOV(d.a, d.b, d.n, d.f);
        EXPECT_TRUE(IsIdentity(m));
    }
}
