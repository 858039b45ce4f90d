// 3D mode, the 2D depth, the 3D projections and the world transform with its stack.
#include "render/threed/d3d_state.h"

#include "core/maths/matrix.h"
#include "render/backend/backend_states.h"
#include "render/state/graphics_frame.h"
#include "render/state/render_state.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "render/state/render_settings.h"

#include <cmath>

// Switches 3D mode, builds the view and projection matrices and edits the world matrix that places
// later geometry. The current world matrix is not held here: it is read from the graphics layer,
// changed and written back, and each write also marks the transform dirty. The Set functions
// replace it, the Add functions multiply onto it, and the stack saves copies in s_stack, indexed
// by g_D3D.stackTop.
D3DState g_D3D = {0.0f, false, -1};

namespace {

constexpr int kStackSlots = 51;
CMatrix s_stack[kStackSlots];

void SetWorld(const CMatrix& m)
{
    Graphics_SetMatrix(kMatrixWorld, m);
    GR_Transform_SetDirty();
}

CMatrix World()
{
    CMatrix w;
    Graphics_GetMatrix(kMatrixWorld, w);
    return w;
}

// W' = W x M: the new transform applies after the existing ones.
void Append(const CMatrix& m)
{
    // The order of the factors matters. With a translation by 5 already set, adding a scaling by 2
    // takes x = 1 to (1 + 5) x 2 = 12; the other way round it would be 1 x 2 + 5 = 7.
    CMatrix w = World(), r;
    r.Multiply(w, m);
    SetWorld(r);
}

CMatrix Translation(float x, float y, float z)
{
    CMatrix m;
    m.BuildIdentity();
    // Elements 12 to 14 hold the offset because points are multiplied as row vectors, as
    // GR_D3D_TransformVertex does.
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

CMatrix Scaling(float x, float y, float z)
{
    CMatrix m;
    m.BuildIdentity();
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    return m;
}

CMatrix Rotation(int axis, float angle)
{
    CMatrix m;
    if (axis == 0) m.BuildRotationX(angle);
    else if (axis == 1) m.BuildRotationY(angle);
    else m.BuildRotationZ(angle);
    return m;
}

CMatrix AxisRotation(float x, float y, float z, float angle)
{
    CMatrix m;
    Vector3 axis{x, y, z};
    // The angle is negated for this form only; Rotation passes its angle on unchanged.
    m.BuildRotationAxis(axis, -angle);
    return m;
}

void SetViewAndProjection(const CMatrix* view, const CMatrix& projection)
{
    if (view) {
        Graphics_SetMatrix(kMatrixView, *view);
        GR_Transform_SetDirty();
    }
    Graphics_SetMatrix(kMatrixProjection, projection);
    GR_Transform_SetDirty();
}

CMatrix RectView(float x, float y, float w, float h, float angle, float eyeZ)
{
    // Degrees to radians. The view looks along z at the centre of the rectangle, and the angle
    // only tilts the up vector: 0 gives (0, 1, 0), 90 gives (-1, 0, 0).
    float r = -angle * 0.017453292f;
    CMatrix view;
    view.BuildLookAt(Vector3{x + w / 2, y + h / 2, eyeZ}, Vector3{x + w / 2, y + h / 2, 0},
                     Vector3{std::sin(r), std::cos(r), 0});
    return view;
}

}  // namespace

int GR_D3D_SetMode(bool on)
{
    if (on == g_GR_3DMode) return 1;
    // Whatever is still batched belongs to the old mode, so it is flushed before the flag and the
    // render states change.
    Graphics_Flush();
    g_GR_3DMode = on;
    GR_D3D_SetPerspective(on);
    GR_D3D_SetHidden(on);
    return 1;
}

bool GR_D3D_SetDepth(float depth)
{
    // Outside 3D mode and without version2 the depth is forced to 0 and the call answers false, so
    // an earlier depth does not linger.
    bool inUse = g_GR_3DMode || g_RenderSettings.version2;
    if (!inUse) {
        g_D3D.depth2D = 0.0f;
        return false;
    }
    if (depth < -16000.0f) depth = -16000.0f;
    if (depth > 16000.0f) depth = 16000.0f;
    g_D3D.depth2D = depth;
    return true;
}

int GR_D3D_SetProjection(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz)
{
    CMatrix view;
    view.BuildLookAt(Vector3{fx, fy, fz}, Vector3{tx, ty, tz}, Vector3{ux, uy, uz});
    // Only the view changes here; the projection and cullBypass stay as the last projection call
    // left them.
    Graphics_SetMatrix(kMatrixView, view);
    GR_Transform_SetDirty();
    return 1;
}

int GR_D3D_SetProjectionExt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz,
                            float angle, float aspect, float znear, float zfar)
{
    CMatrix view, projection;
    view.BuildLookAt(Vector3{fx, fy, fz}, Vector3{tx, ty, tz}, Vector3{ux, uy, uz});
    float f = float(g_YFlip);
    // The flip goes into both the angle and the aspect. When it is -1, the vertical scale turns
    // negative, while the horizontal one, the vertical scale divided by the aspect, has its two
    // signs cancel.
    projection.BuildPerspectiveFOV(angle * 0.017453292f * f, aspect * f, znear, zfar);
    SetViewAndProjection(&view, projection);
    g_D3D.cullBypass = false;
    return 1;
}

int GR_D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle)
{
    // With the eye at z = -16000, the near distance 1 and the far distance 32000 cover z from
    // -15999 to 16000, in line with the depth limits of GR_D3D_SetDepth.
    CMatrix view = RectView(x, y, w, h, angle, -16000.0f), projection;
    projection.BuildOrtho(w, -(float(g_YFlip) * h), 1.0f, 32000.0f);
    SetViewAndProjection(&view, projection);
    g_D3D.cullBypass = true;
    return 1;
}

int GR_D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle)
{
    // The eye stands w away from z = 0, so that plane shows exactly the rectangle. For 640 by 480
    // the window at distance 1 is 1 by 0.75, which grows to 640 by 480 at distance 640.
    CMatrix view = RectView(x, y, w, h, angle, -w), projection;
    projection.BuildPerspective(w / w, float(g_YFlip) * h / w, 1.0f, 32000.0f);
    SetViewAndProjection(&view, projection);
    g_D3D.cullBypass = false;
    return 1;
}

void GR_D3D_TransformSetIdentity()
{
    CMatrix m;
    m.BuildIdentity();
    SetWorld(m);
}
void GR_D3D_TransformSetTranslation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void GR_D3D_TransformSetScaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }
void GR_D3D_TransformSetRotationX(float angle) { SetWorld(Rotation(0, angle)); }
void GR_D3D_TransformSetRotationY(float angle) { SetWorld(Rotation(1, angle)); }
void GR_D3D_TransformSetRotationZ(float angle) { SetWorld(Rotation(2, angle)); }
void GR_D3D_TransformSetRotationAxis(float x, float y, float z, float angle) { SetWorld(AxisRotation(x, y, z, angle)); }
void GR_D3D_TransformAddTranslation(float x, float y, float z) { Append(Translation(x, y, z)); }
void GR_D3D_TransformAddScaling(float x, float y, float z) { Append(Scaling(x, y, z)); }
void GR_D3D_TransformAddRotationX(float angle) { Append(Rotation(0, angle)); }
void GR_D3D_TransformAddRotationY(float angle) { Append(Rotation(1, angle)); }
void GR_D3D_TransformAddRotationZ(float angle) { Append(Rotation(2, angle)); }
void GR_D3D_TransformAddRotationAxis(float x, float y, float z, float angle) { Append(AxisRotation(x, y, z, angle)); }

void GR_D3D_TransformStackClear() { g_D3D.stackTop = -1; }
bool GR_D3D_TransformStackEmpty() { return g_D3D.stackTop == -1; }

bool GR_D3D_TransformStackPush()
{
    // Slot 50 is the last; a push beyond it saves nothing and answers false. A successful push
    // leaves the world matrix as it is.
    if (g_D3D.stackTop >= kStackSlots - 1) return false;
    s_stack[++g_D3D.stackTop] = World();
    return true;
}

bool GR_D3D_TransformStackPop()
{
    if (g_D3D.stackTop < 0) return false;
    SetWorld(s_stack[g_D3D.stackTop--]);
    return true;
}

bool GR_D3D_TransformStackTop()
{
    if (g_D3D.stackTop < 0) return false;
    // Restores the saved matrix but keeps it on the stack, so it can be restored again.
    SetWorld(s_stack[g_D3D.stackTop]);
    return true;
}

bool GR_D3D_TransformStackDiscard()
{
    if (g_D3D.stackTop < 0) return false;
    // Drops the saved matrix without touching the current world transform.
    g_D3D.stackTop--;
    return true;
}

void GR_D3D_TransformVertex(float* x, float* y, float* z)
{
    CMatrix w = World();
    // The inputs are copied first, since *x and *y are overwritten while the later rows still need
    // the old values.
    float px = *x, py = *y, pz = *z;
    *x = px * w.m[0] + py * w.m[4] + pz * w.m[8] + w.m[12];
    *y = px * w.m[1] + py * w.m[5] + pz * w.m[9] + w.m[13];
    *z = px * w.m[2] + py * w.m[6] + pz * w.m[10] + w.m[14];
}
