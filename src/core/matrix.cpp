// CMatrix product and builders.
#include "core/matrix.h"

#include <cmath>

namespace {

// Pi / 180 in single precision, so angles are converted with one float multiplication.
constexpr float kDegToRad = 0.017453292f;

// There is no test for length 0: a zero vector yields NaN components, which the builders pass on
// into the matrix.
Vector3 Normalise(Vector3 v)
{
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector3{v.x / length, v.y / length, v.z / length};
}

// The order of the arguments matters, since swapping them reverses the result; BuildLookAt relies
// on it for the direction of its axes.
Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

// Each element sums a row of a against a column of b. A row vector goes through a before b, so a
// world matrix belongs on the left of a view matrix.
void CMatrix::Multiply(const CMatrix& a, const CMatrix& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[4 * i + j] = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] +
                           a.m[4 * i + 2] * b.m[8 + j] + a.m[4 * i + 3] * b.m[12 + j];
}

void CMatrix::BuildIdentity()
{
    // Elements (0, 0), (1, 1), (2, 2) and (3, 3) have the indices 0, 5, 10 and 15, hence the test
    // for multiples of 5.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void CMatrix::BuildRotationX(float degrees)
{
    float r = degrees * kDegToRad;
    // The identity supplies the x row and column and the fourth row and column; the four writes
    // below replace only the y and z part.
    BuildIdentity();
    m[5] = std::cos(r);
    m[6] = -std::sin(r);
    m[9] = std::sin(r);
    m[10] = std::cos(r);
}

void CMatrix::BuildRotationY(float degrees)
{
    float r = degrees * kDegToRad;
    BuildIdentity();
    m[0] = std::cos(r);
    // The positive sine is above the diagonal here, unlike in the X and Z rotations, because the
    // cyclic order of the axes runs from z to x.
    m[2] = std::sin(r);
    m[8] = -std::sin(r);
    m[10] = std::cos(r);
}

void CMatrix::BuildRotationZ(float degrees)
{
    float r = degrees * kDegToRad;
    BuildIdentity();
    m[0] = std::cos(r);
    m[1] = -std::sin(r);
    m[4] = std::sin(r);
    // At 90 degrees the point (1, 0, 0) picks out the first row and lands at about (0, -1, 0).
    m[5] = std::cos(r);
}

void CMatrix::BuildRotationAxis(Vector3& axis, float degrees)
{
    // The caller's vector is changed here, and the terms below need unit length: only then is the
    // upper 3x3 part a pure rotation without scaling.
    axis = Normalise(axis);
    float r = degrees * kDegToRad;
    float c = std::cos(r), s = std::sin(r), t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    BuildIdentity();
    // For the axis (0, 0, 1), x and y drop out: m[0] and m[5] become c, m[10] becomes t + c = 1,
    // m[1] is s and m[4] is -s. These sine signs are the reverse of those in BuildRotationZ for
    // the same angle.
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
    // The three axes build on one another, so the order is fixed. The up vector need not be at
    // right angles to the view, but it must not be parallel to it, or the cross product is zero
    // and cannot be normalised.
    Vector3 z = Normalise(Vector3{target.x - eye.x, target.y - eye.y, target.z - eye.z});
    Vector3 x = Normalise(Cross(Normalise(up), z));
    Vector3 y = Normalise(Cross(z, x));
    // The axes go into columns, so that multiplying a row vector gives its dot product with each
    // of them.
    m[0] = x.x, m[1] = y.x, m[2] = z.x, m[3] = 0.0f;
    m[4] = x.y, m[5] = y.y, m[6] = z.y, m[7] = 0.0f;
    m[8] = x.z, m[9] = y.z, m[10] = z.z, m[11] = 0.0f;
    // With eye (0, 0, -5) looking along +z, m[14] is 5, so the world origin gets view depth 5.
    m[12] = -Dot(x, eye), m[13] = -Dot(y, eye), m[14] = -Dot(z, eye), m[15] = 1.0f;
}

void CMatrix::BuildPerspectiveFOV(float fovRadians, float aspect, float nearZ, float farZ)
{
    // Tested before the divisions by tan, aspect and the depth range.
    if (fovRadians == 0.0f || aspect == 0.0f || nearZ == farZ) {
        BuildIdentity();
        return;
    }
    float f = 1.0f / std::tan(fovRadians / 2.0f);
    for (float& e : m)
        e = 0.0f;
    m[0] = f / aspect;
    m[5] = f;
    // For near 1 and far 3, m[10] = 1.5 and m[14] = -1.5. Depth 3 gives 4.5 - 1.5 = 3, divided by
    // w = 3 to make 1, while depth 1 gives 0.
    m[10] = farZ / (farZ - nearZ);
    m[11] = 1.0f;
    m[14] = -nearZ * farZ / (farZ - nearZ);
}

void CMatrix::BuildPerspective(float width, float height, float nearZ, float farZ)
{
    if (width == 0.0f || height == 0.0f || nearZ == farZ) {
        BuildIdentity();
        return;
    }
    for (float& e : m)
        e = 0.0f;
    // Doubling nearZ for the same width doubles the scale, which narrows the field of view.
    m[0] = 2.0f * nearZ / width;
    m[5] = 2.0f * nearZ / height;
    m[10] = farZ / (farZ - nearZ);
    // Copies the view depth into w; m[15] stays 0 from the clearing loop, so w is the depth alone.
    m[11] = 1.0f;
    m[14] = -nearZ * farZ / (farZ - nearZ);
}

void CMatrix::BuildOrtho(float width, float height, float nearZ, float farZ)
{
    if (width == 0.0f || height == 0.0f || nearZ == farZ) {
        BuildIdentity();
        return;
    }
    for (float& e : m)
        e = 0.0f;
    m[0] = 2.0f / width;
    m[5] = 2.0f / height;
    // Maps near to 0 and far to 1 without a divide: for near 2 and far 4, depth 4 gives 4 * 0.5 -
    // 1 = 1.
    m[10] = 1.0f / (farZ - nearZ);
    m[14] = nearZ / (nearZ - farZ);
    // The loop cleared this element too; without the 1, w would be 0 for every point.
    m[15] = 1.0f;
}
