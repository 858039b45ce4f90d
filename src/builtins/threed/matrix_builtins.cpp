// Matrix built-ins: the renderer's view, projection and world matrices, the matrix builders,
// multiplying and transforming, the script-side matrix stack and the view frustum test.
#include "builtins/threed/threed_families.h"

#include "core/maths/matrix.h"
#include "render/backend/backend_states.h"
#include "render/state/graphics_frame.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/calls/result_arrays.h"
#include "vm/debug/vm_error.h"
#include "world/gamefile/header.h"

#include <cmath>

namespace {

// Moves matrices between script arrays and CMatrix: MatrixRow checks the array, ReadMatrix copies
// it, the operation runs, and SetResultMatrix returns a new array of 16 reals. Matrices act on row
// vectors, so the translation sits in elements 12 to 14. The state kept between calls is the
// matrix stack (s_stack, s_depth) and the frustum planes (s_planes). The planes are a snapshot:
// frustum_build has to run again after the view or projection changes, before spheres are tested.
// Most functions set the result to 0 first, so that an early return still gives the script a
// value.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)

constexpr int kStackDepth = 50;
constexpr float kDegToRad = 0.017453292f;

// Slot 0 is the base and is not counted as a push, hence the extra slot. s_depth runs from 0 to 50
// and is the index of the top: 50 pushes fit and the next one is refused.
CMatrix s_stack[kStackDepth + 1];
int s_depth = 0;
float s_planes[6][4];

bool IsArray(const ScriptValue& v) { return ValueKind(v) == VALUE_ARRAY && v.arr; }

// The first row of an array value when it holds exactly 16 elements, else null.
ScriptValue* MatrixRow(const ScriptValue& v)
{
    if (!IsArray(v)) return nullptr;
    const RefCountedArray* a = v.arr;
    if (a->rowCount <= 0 || !a->rows || a->rows[0].length != 16 || !a->rows[0].items) return nullptr;
    return a->rows[0].items;
}

void ReadMatrix(ScriptValue* items, CMatrix& out)
{
    // The caller must have made sure of 16 elements, as nothing is checked here. Reals are read
    // directly, other kinds go through GetValueReal, and values are narrowed to float.
    for (int i = 0; i < 16; i++)
        out.m[i] = float(ValueKind(items[i]) == VALUE_REAL ? items[i].real : GetValueReal(&items[i]));
}

void SetResultMatrix(ScriptValue* result, const CMatrix& m)
{
    double reals[16];
    for (int i = 0; i < 16; i++) reals[i] = m.m[i];
    SetResultRealArray(result, 16, reals);
}

bool MatrixKind(int32_t kind)
{
    // Kinds 0 to 2 pass; the unsigned cast makes negative numbers fail the same test.
    if (uint32_t(kind) <= 2u) return true;
    ReportScriptError("Illegal matrix type", true);
    return false;
}

BUILTIN(F_MatrixGet)
{
    SetReal(*result, 0);
    const int32_t kind = GetArgInt32(args, 0);
    if (!MatrixKind(kind)) return;
    CMatrix m;
    Graphics_GetMatrix(kind, m);
    SetResultMatrix(result, m);
}

BUILTIN(F_MatrixSet)
{
    SetReal(*result, 0);
    const int32_t kind = GetArgInt32(args, 0);
    if (!MatrixKind(kind)) return;
    // The count is tested before args[1] is touched, since a script may pass a single argument.
    ScriptValue* row = argc >= 2 ? MatrixRow(args[1]) : nullptr;
    if (!row) {
        // A missing second argument or one that is no matrix changes nothing.
        ReportScriptError("Illegal matrix", true);
        return;
    }
    CMatrix m;
    ReadMatrix(row, m);
    // Only the world matrix marks the transform dirty, and it does so before the new matrix is
    // handed over.
    if (kind == kMatrixWorld) GR_Transform_SetDirty();
    Graphics_SetMatrix(kind, m);
}

BUILTIN(F_MatrixBuildIdentity)
{
    CMatrix m;
    m.BuildIdentity();
    SetResultMatrix(result, m);
}

BUILTIN(F_MatrixBuild)
{
    SetReal(*result, 0);
    if (argc != 9) {
        ReportScriptError("Illegal argument count or type", true);
        return;
    }
    float v[9];
    for (int i = 0; i < 9; i++) v[i] = GetArgFloat(args, i);
    // Arguments 0 to 2 are the translation, 3 to 5 the angles in degrees and 6 to 8 the scales.
    const float ax = v[3] * kDegToRad, ay = v[4] * kDegToRad, az = v[5] * kDegToRad;
    // Ry(-y) x Rx(-x) x Rz(-z) for row vectors, written out with the sines of the angles.
    const float sx = std::sin(ax), cx = std::cos(ax);
    const float sy = std::sin(ay), cy = std::cos(ay);
    const float sz = std::sin(az), cz = std::cos(az);
    const float xs = v[6], ys = v[7], zs = v[8];
    CMatrix m;
    // Each scale multiplies a whole column, so scaling happens after rotation, along the axes of
    // the result. With a z angle of 90 and scales of 1, element 1 is -1 and element 4 is 1, so the
    // point (1, 0, 0) turns to (0, -1, 0).
    m.m[0] = (cy * cz + sx * sy * sz) * xs;
    m.m[1] = (sx * sy * cz - cy * sz) * ys;
    m.m[2] = cx * sy * zs;
    m.m[3] = 0;
    m.m[4] = cx * sz * xs;
    m.m[5] = cx * cz * ys;
    m.m[6] = -sx * zs;
    m.m[7] = 0;
    m.m[8] = (sx * cy * sz - sy * cz) * xs;
    m.m[9] = (sy * sz + sx * cy * cz) * ys;
    m.m[10] = cx * cy * zs;
    m.m[11] = 0;
    // The translation is stored as given, so neither the rotation nor the scales affect it.
    m.m[12] = v[0];
    m.m[13] = v[1];
    m.m[14] = v[2];
    m.m[15] = 1;
    SetResultMatrix(result, m);
}

BUILTIN(F_MatrixBuildLookAt)
{
    CMatrix m;
    m.BuildLookAt(Vector3{GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2)},
                  Vector3{GetArgFloat(args, 3), GetArgFloat(args, 4), GetArgFloat(args, 5)},
                  Vector3{GetArgFloat(args, 6), GetArgFloat(args, 7), GetArgFloat(args, 8)});
    SetResultMatrix(result, m);
}

BUILTIN(F_MatrixBuildOrtho)
{
    CMatrix m;
    m.BuildOrtho(GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3));
    SetResultMatrix(result, m);
}

BUILTIN(F_MatrixBuildPerspective)
{
    SetReal(*result, 0);
    const float w = GetArgFloat(args, 0), h = GetArgFloat(args, 1);
    // A perspective projection divides by width and height, so zero is refused before the matrix
    // is built. Only exact zero is caught.
    if (w == 0.0f || h == 0.0f) {
        ReportScriptError("matrix_build_projection_perspective() - can't have width or height of zero", true);
        return;
    }
    CMatrix m;
    m.BuildPerspective(w, h, GetArgFloat(args, 2), GetArgFloat(args, 3));
    SetResultMatrix(result, m);
}

BUILTIN(F_MatrixBuildPerspectiveFov)
{
    SetReal(*result, 0);
    const float fov = GetArgFloat(args, 0), aspect = GetArgFloat(args, 1);
    // Both values end up as divisors in the projection, the field of view through its tangent. The
    // test is made on the degrees as passed, before the conversion to radians.
    if (fov == 0.0f || aspect == 0.0f) {
        ReportScriptError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero", true);
        return;
    }
    CMatrix m;
    m.BuildPerspectiveFOV(fov * kDegToRad, aspect, GetArgFloat(args, 2), GetArgFloat(args, 3));
    SetResultMatrix(result, m);
}

BUILTIN(F_MatrixMultiply)
{
    SetReal(*result, 0);
    if (argc != 2) {
        RuntimeError("Illegal argument count expected 2 got %d", argc);
        return;
    }
    // The checks run from coarse to fine so that a value that is no array and an array of the
    // wrong size get different messages.
    if (!IsArray(args[0]) || !IsArray(args[1])) {
        RuntimeError("Illegal argument type expected array");
        return;
    }
    ScriptValue* a = MatrixRow(args[0]);
    ScriptValue* b = MatrixRow(args[1]);
    if (!a || !b) {
        RuntimeError("Illegal matrix expected array with 16 elements");
        return;
    }
    CMatrix ma, mb, r;
    ReadMatrix(a, ma);
    ReadMatrix(b, mb);
    // With row vectors the left matrix acts first, so the result applies the first argument and
    // then the second. The product goes into a third matrix, leaving both inputs intact while it
    // is computed.
    r.Multiply(ma, mb);
    SetResultMatrix(result, r);
}

BUILTIN(F_MatrixTransformVertex)
{
    SetReal(*result, 0);
    if (!IsArray(args[0])) {
        ReportScriptError("Illegal argument type", true);
        return;
    }
    const RefCountedArray* arr = args[0].arr;
    // This accepts 16 elements or more and uses the first 16, unlike MatrixRow, which wants
    // exactly 16.
    if (arr->rowCount <= 0 || !arr->rows || arr->rows[0].length < 16 || !arr->rows[0].items) {
        ReportScriptError("Illegal matrix", true);
        return;
    }
    CMatrix m;
    ReadMatrix(arr->rows[0].items, m);
    const float x = GetArgFloat(args, 1), y = GetArgFloat(args, 2), z = GetArgFloat(args, 3);
    // The vertex counts as having w = 1, so the translation is added. The fourth column is left
    // out and nothing is divided by w, so a projection matrix does not give screen positions here.
    // An identity matrix with 10 in element 12 takes (1, 2, 3) to (11, 2, 3).
    const double out[3] = {x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12],
                           x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13],
                           x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]};
    SetResultRealArray(result, 3, out);
}

BUILTIN(F_MatrixStackPush)
{
    SetReal(*result, 0);
    if (s_depth >= kStackDepth) {
        ReportScriptError("matrix_stack_push() - stack is full", true);
        return;
    }
    if (argc < 1) {
        // A push without an argument copies the top, so it can be changed and later restored by a
        // pop.
        s_stack[s_depth + 1] = s_stack[s_depth];
        ++s_depth;
        return;
    }
    if (!IsArray(args[0])) {
        ReportScriptError("matrix_stack_push() - argument must be matrix", false);
        return;
    }
    ScriptValue* row = MatrixRow(args[0]);
    if (!row) {
        ReportScriptError("matrix_stack_multiply() - matrix not valid", true);
        return;
    }
    CMatrix m;
    ReadMatrix(row, m);
    // The pushed matrix is the left operand, so it acts before everything already on the stack, as
    // a child transform does within its parent. The depth rises only after the slot is written,
    // and a refused argument leaves the stack as it was.
    s_stack[s_depth + 1].Multiply(m, s_stack[s_depth]);
    ++s_depth;
}

BUILTIN(F_MatrixStackPop)
{
    SetReal(*result, 0);
    // Popping at the base restores the identity instead of failing, because matrix_stack_set may
    // have overwritten slot 0.
    if (s_depth > 0) --s_depth;
    else MatrixStack_Reset();
}

BUILTIN(F_MatrixStackSet)
{
    SetReal(*result, 0);
    if (argc != 1 || !IsArray(args[0])) {
        ReportScriptError("matrix_stack_set() - expects matrix", false);
        return;
    }
    ScriptValue* row = MatrixRow(args[0]);
    if (!row) {
        ReportScriptError("matrix_stack_set() - Illegal matrix", true);
        return;
    }
    // This replaces the top outright, without combining it with the matrix below. At depth 0 it
    // changes the base, and the stack still counts as empty.
    ReadMatrix(row, s_stack[s_depth]);
}

BUILTIN(F_MatrixStackClear)
{
    SetReal(*result, 0);
    MatrixStack_Reset();
}

BUILTIN(F_MatrixStackTop) { SetResultMatrix(result, s_stack[s_depth]); }
BUILTIN(F_MatrixStackIsEmpty) { SetReal(*result, s_depth == 0 ? 1.0 : 0.0); }

BUILTIN(F_FrustumBuild)
{
    SetReal(*result, 0);
    CMatrix v, p, vp;
    Graphics_GetMatrix(kMatrixView, v);
    Graphics_GetMatrix(kMatrixProjection, p);
    vp.Multiply(v, p);
    // Column j of the combined matrix, row r: element 4r + j. Each plane is a sum of columns
    // with signs {column 0, column 1, column 2, column 3}.
    static const float kSigns[6][4] = {
        {1, 0, 0, 1},  {-1, 0, 0, 1},  // left, right
        {0, -1, 0, 1}, {0, 1, 0, 1},   // top, bottom
        {0, 0, 1, 0},  {0, 0, -1, 1},  // near, far
    };
    // A row vector times the combined matrix gives clip coordinates, each the dot product of the
    // point with one column. A visible point has x and y between -w and w, and z between 0 and w.
    // Each bound becomes a plane that is zero or positive inside: x + w for the left, w - x for
    // the right, and z alone for near.
    for (int p6 = 0; p6 < 6; p6++) {
        for (int r = 0; r < 4; r++) {
            float s = 0;
            for (int j = 0; j < 4; j++) s += kSigns[p6][j] * vp.m[4 * r + j];
            s_planes[p6][r] = s;
        }
        // Dividing by the length of the normal makes the plane give a true distance, which the
        // sphere test needs because it adds the radius. The plane (2, 0, 0, 4) becomes (1, 0, 0,
        // 2). All four values are divided, but only the first three make up the length.
        const float len = std::sqrt(s_planes[p6][0] * s_planes[p6][0] + s_planes[p6][1] * s_planes[p6][1] +
                                    s_planes[p6][2] * s_planes[p6][2]);
        for (int r = 0; r < 4; r++) s_planes[p6][r] /= len;
    }
}

BUILTIN(F_FrustumTestSphere)
{
    const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1), z = GetArgFloat(args, 2);
    const float radius = GetArgFloat(args, 3);
    for (const float* p : s_planes) {
        // A sphere is rejected once it lies wholly behind one plane. For the plane (1, 0, 0, 2)
        // and a centre at x = -5 the distance is -3, so radius 2 fails and radius 4 passes.
        // Touching counts as inside, and a large sphere near a corner can pass all six planes
        // without reaching the frustum.
        if (p[0] * x + p[1] * y + p[2] * z + p[3] + radius < 0) {
            SetReal(*result, 0);
            return;
        }
    }
    SetReal(*result, 1);
}

#undef BUILTIN

}  // namespace

void MatrixStack_Reset()
{
    // Slots above 0 keep old contents, which does no harm because a push writes its slot before
    // making it the top.
    s_depth = 0;
    s_stack[0].BuildIdentity();
}

void ThreeD_RegisterMatrices()
{
    const bool v2 = g_GameHeader.version2;
    Function_Add("matrix_get", F_MatrixGet, 1, 0);
    Function_Add("matrix_set", F_MatrixSet, 2, 0);
    Function_Add("matrix_build_identity", F_MatrixBuildIdentity, 0, 0);
    Function_Add("matrix_build", F_MatrixBuild, 9, 0);
    Function_Add("matrix_build_lookat", F_MatrixBuildLookAt, 9, 0);
    Function_Add("matrix_build_projection_ortho", F_MatrixBuildOrtho, 4, 0);
    Function_Add("matrix_build_projection_perspective", F_MatrixBuildPerspective, 4, 0);
    Function_Add("matrix_build_projection_perspective_fov", F_MatrixBuildPerspectiveFov, 4, 0);
    Function_Add("matrix_multiply", F_MatrixMultiply, 2, 0);
    Function_Add("matrix_transform_vertex", F_MatrixTransformVertex, 4, 0);
    if (v2) {
        Function_Add("matrix_stack_push", F_MatrixStackPush, 0, 0);
        Function_Add("matrix_stack_pop", F_MatrixStackPop, 0, 0);
        Function_Add("matrix_stack_set", F_MatrixStackSet, 1, 0);
        Function_Add("matrix_stack_clear", F_MatrixStackClear, 0, 0);
        Function_Add("matrix_stack_top", F_MatrixStackTop, 0, 0);
        Function_Add("matrix_stack_is_empty", F_MatrixStackIsEmpty, 0, 0);
        // Slot 0 must hold the identity before a script can read the top or push onto it.
        MatrixStack_Reset();
    }
    Function_Add("frustum_build", F_FrustumBuild, 0, 0);
    Function_Add("frustum_test_sphere", F_FrustumTestSphere, 4, 0);
}
