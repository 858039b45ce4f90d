// CMatrix: the 4x4 single-precision matrix of cameras, views, the 3D built-ins and the
// OpenGL back end. Row-major (element (r, c) at 4r + c); points are row vectors multiplied on
// the left (v × M), so the translation sits in row 3. Every builder overwrites all 16 elements.
#pragma once

struct Vector3
{
    float x, y, z;
};

class CMatrix
{
public:
    float m[16];

    // this = a × b; this must be neither a nor b.
    void Multiply(const CMatrix& a, const CMatrix& b);

    void BuildIdentity();
    void BuildRotationX(float degrees);
    void BuildRotationY(float degrees);
    void BuildRotationZ(float degrees);
    // Normalises the caller's axis in place, then builds the rotation about it.
    void BuildRotationAxis(Vector3& axis, float degrees);
    // Left-handed view matrix looking from eye towards target.
    void BuildLookAt(const Vector3& eye, const Vector3& target, const Vector3& up);
    // The projections give the identity when the first or second argument is 0 or near
    // equals far.
    void BuildPerspectiveFOV(float fovRadians, float aspect, float nearZ, float farZ);
    void BuildPerspective(float width, float height, float nearZ, float farZ);
    void BuildOrtho(float width, float height, float nearZ, float farZ);

    // Replaces the matrix by its inverse; false (matrix unchanged) when it is singular.
    // Defined by the rendering layer.
    bool Invert();
};
