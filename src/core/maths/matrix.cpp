// CMatrix product and builders.
#include "core/maths/matrix.h"

#include <cmath>

namespace {

constexpr float kDegToRad = 0.017453292f;

// Works on a copy, so the caller's vector is unchanged. A zero vector divides 0 by 0 and gives NaN
// components.
Vector3 Normalise(Vector3 v)
{
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector3{v.x / length, v.y / length, v.z / length};
}

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

// Element (i, j) is row i of a times column j of b. With row vectors, the product applies a first
// and b second. Elements are written while others are still being read, which is why the target
// must be a separate matrix.
void CMatrix::Multiply(const CMatrix& a, const CMatrix& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[4 * i + j] = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] +
                           a.m[4 * i + 2] * b.m[8 + j] + a.m[4 * i + 3] * b.m[12 + j];
}

void CMatrix::BuildIdentity()
{
    // The diagonal sits at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Identity turned by the angle in the plane of axes i and j: m[i][i] = m[j][j] = cos,
// m[i][j] = -sin, m[j][i] = sin.
static void BuildPlaneRotation(CMatrix& matrix, float degrees, int i, int j)
{
    float r = degrees * kDegToRad;
    matrix.BuildIdentity();
    matrix.m[4 * i + i] = std::cos(r);
    matrix.m[4 * i + j] = -std::sin(r);
    matrix.m[4 * j + i] = std::sin(r);
    matrix.m[4 * j + j] = std::cos(r);
}

void CMatrix::BuildRotationX(float degrees) { BuildPlaneRotation(*this, degrees, 1, 2); }
// The axes are given as 2, 0 to keep the cyclic order, which puts -sin in m[8] and +sin in m[2].
void CMatrix::BuildRotationY(float degrees) { BuildPlaneRotation(*this, degrees, 2, 0); }
void CMatrix::BuildRotationZ(float degrees) { BuildPlaneRotation(*this, degrees, 0, 1); }

// The sine signs are opposite to those of the plane rotations: the axis (0, 0, 1) with 90 degrees
// gives m[1] = 1, where BuildRotationZ gives -1.
void CMatrix::BuildRotationAxis(Vector3& axis, float degrees)
{
    axis = Normalise(axis);
    float r = degrees * kDegToRad;
    float c = std::cos(r), s = std::sin(r), t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    BuildIdentity();
    m[0] = t * x * x + c;
    m[1] = t * x * y + z * s;
    m[2] = t * x * z - y * s;
    m[4] = t * x * y - z * s;
    m[5] = t * y * y + c;
    m[6] = t * y * z + x * s;
    m[8] = t * x * z + y * s;
    m[9] = t * y * z - x * s;
    m[10] = t * z * z + c;
}

void CMatrix::BuildLookAt(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    // Forward comes first, then the right axis from up and forward, then a true up at right angles
    // to both. If up is parallel to the view direction, or eye equals target, a zero vector is
    // normalised and NaN spreads through the matrix.
    Vector3 z = Normalise(Vector3{target.x - eye.x, target.y - eye.y, target.z - eye.z});
    Vector3 x = Normalise(Cross(Normalise(up), z));
    Vector3 y = Normalise(Cross(z, x));
    m[0] = x.x, m[1] = y.x, m[2] = z.x, m[3] = 0.0f;
    m[4] = x.y, m[5] = y.y, m[6] = z.y, m[7] = 0.0f;
    m[8] = x.z, m[9] = y.z, m[10] = z.z, m[11] = 0.0f;
    // Moves the eye to the origin: the eye times the columns above gives its dot products with the
    // axes, which these terms cancel.
    m[12] = -Dot(x, eye), m[13] = -Dot(y, eye), m[14] = -Dot(z, eye), m[15] = 1.0f;
}

namespace {

// Starts a projection: the identity (false) for a degenerate one, else all zeros (true).
bool StartProjection(CMatrix& matrix, float a, float b, float nearZ, float farZ)
{
    // These cases would make the callers divide by zero.
    if (a == 0.0f || b == 0.0f || nearZ == farZ) {
        matrix.BuildIdentity();
        return false;
    }
    // The callers set only their non-zero elements, so the rest must be cleared here, m[15]
    // included.
    for (float& e : matrix.m)
        e = 0.0f;
    return true;
}

// The depth terms the two perspective projections share.
void SetPerspectiveDepth(CMatrix& matrix, float nearZ, float farZ)
{
    // With m[11] = 1, w becomes the view depth, and dividing by it maps near to 0 and far to 1.
    // For near 1 and far 2, m[10] = 2 and m[14] = -2: depth 1 gives 0 / 1 and depth 2 gives 2 / 2.
    matrix.m[10] = farZ / (farZ - nearZ);
    matrix.m[11] = 1.0f;
    matrix.m[14] = -nearZ * farZ / (farZ - nearZ);
}

} // namespace

void CMatrix::BuildPerspectiveFOV(float fovRadians, float aspect, float nearZ, float farZ)
{
    if (!StartProjection(*this, fovRadians, aspect, nearZ, farZ))
        return;
    // The angle is the vertical one: a quarter turn gives f = 1, and an aspect of 2 then halves
    // m[0].
    float f = 1.0f / std::tan(fovRadians / 2.0f);
    m[0] = f / aspect;
    m[5] = f;
    SetPerspectiveDepth(*this, nearZ, farZ);
}

void CMatrix::BuildPerspective(float width, float height, float nearZ, float farZ)
{
    if (!StartProjection(*this, width, height, nearZ, farZ))
        return;
    // Width and height are measured on the near plane, so a point at x = width / 2 and depth nearZ
    // lands at 1 after the divide.
    m[0] = 2.0f * nearZ / width;
    m[5] = 2.0f * nearZ / height;
    SetPerspectiveDepth(*this, nearZ, farZ);
}

void CMatrix::BuildOrtho(float width, float height, float nearZ, float farZ)
{
    if (!StartProjection(*this, width, height, nearZ, farZ))
        return;
    m[0] = 2.0f / width;
    m[5] = 2.0f / height;
    // Depth is linear here and w stays 1. For near 1 and far 3, m[10] = 0.5 and m[14] = -0.5, so
    // depth 1 gives 0 and depth 3 gives 1.
    m[10] = 1.0f / (farZ - nearZ);
    m[14] = nearZ / (nearZ - farZ);
    m[15] = 1.0f;
}
