// Camera matrices, applying a camera to the renderer, following a target, and the manager.
#include "render/cameras/camera.h"

#include "render/backend/backend_states.h"
#include "render/state/graphics_frame.h"
#include "render/state/render_settings.h"
#include "render/backend/textures.h"
#include "render/state/window_mapping.h"

#include <cmath>
#include <climits>
#include <cstring>

// Turns a view rectangle, angle and projection into matrices and hands them to the renderer, and
// keeps the cameras in one array sorted by id. Setting either matrix refreshes the product and
// inverses, which applying a camera then reads to work out the visible rectangle for culling. A
// per-camera update either runs a script or moves the view after a target, then rebuilds the
// matrices. Lookups by id try the view slots first and the sorted array second, so slots must be
// rebound when the cameras behind them change.
int32_t g_DefaultCameraId = -1;

namespace {

// The array owns its cameras; active and viewSlots only borrow pointers from it and must be
// cleared when a camera is deleted. The first count entries are in ascending id order, without
// duplicates.
struct Manager {
    int64_t nextId = 0;   // past every id given out or loaded
    CCamera* active = nullptr;
    CInstance* placeholder = nullptr;
    CCamera** cameras = nullptr;
    CCamera* viewSlots[9] = {};
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t cachedIndex = 0;
};
Manager s_manager;

CMatrix Identity()
{
    CMatrix m;
    m.BuildIdentity();
    return m;
}

CMatrix Zero()
{
    CMatrix m;
    std::memset(m.m, 0, sizeof m.m);
    return m;
}

// The inverse, or a plain copy for a singular matrix.
CMatrix InverseOf(const CMatrix& m)
{
    CMatrix inv = m;
    inv.Invert();
    return inv;
}

// Index in the id-ordered array (cached index first), or -1.
int32_t IndexOf(int32_t id)
{
    Manager& s = s_manager;
    if (id == -1) return -1;
    // The cached index is only a hint: removals and insertions shift the array, so the id is
    // compared again before it is used.
    if (s.cachedIndex < s.count && s.cameras[s.cachedIndex] && s.cameras[s.cachedIndex]->id == id) return s.cachedIndex;
    for (int32_t i = 0; i < s.count; i++) {
        CCamera* c = s.cameras[i];
        if (!c) continue;
        if (c->id == id) {
            s.cachedIndex = i;
            return i;
        }
        // Ids ascend, so once a larger one is met the wanted id cannot follow.
        if (c->id > id) break;
    }
    return -1;
}

void RunCameraScript(const CCamera& camera, int32_t script)
{
    if (script == -1 || !g_RenderSettings.runCameraScript) return;
    g_RenderSettings.runCameraScript(camera.id, script, s_manager.placeholder);
}

// One axis of following: the new position of the view's near edge.
float Follow(float i, float v0, float size, float border)
{
    // Borders that meet in the middle leave no free zone, so the view centres on the target.
    // Otherwise it moves just far enough: with size 640, border 100 and the view at 0, a target at
    // 600 gives 600 + 100 - 640 = 60, while one at 300 leaves the view where it is.
    if (2 * border >= size) return i - size / 2;
    if (v0 > i - border) return i - border;
    if (i + border > v0 + size) return i + border - size;
    return v0;
}

float KeepInRoom(float v, float size, float room)
{
    if (v < 0) v = 0;
    // The far edge is tested last and wins: a view of 640 in a room of 500 ends at -140, not 0.
    if (v + size > room) v = room - size;
    return v;
}

float LimitSpeed(float v0, float v, float speed)
{
    // A negative speed means no limit, while 0 holds the view still. With speed 8, a wish to go
    // from 0 to 60 gives 8.
    if (speed < 0) return v;
    if (v0 > v && v0 - v > speed) v = v0 - speed;
    if (v > v0 && v - v0 > speed) v = v0 + speed;
    return v;
}

// Wires the camera lookup into the window mapping once the manager exists.
bool CameraMatrices(int32_t id, CMatrix* viewProj, CMatrix* invViewProj)
{
    CCamera* c = CCameraManager::GetCamera(id);
    // On an unknown id both outputs stay untouched.
    if (!c) return false;
    *viewProj = c->viewProjMat;
    *invViewProj = c->invViewProjMat;
    return true;
}

}  // namespace

CCamera::CCamera()
    : id(-1), projMat(Identity()), viewMat(Identity()), viewProjMat(Zero()), invProjMat(Identity()),
      invViewMat(Identity()), invViewProjMat(Zero()), viewX(0), viewY(0), viewWidth(0), viewHeight(0), speedX(0),
      speedY(0), borderX(0), borderY(0), angle(0), target(-1), beginScript(-1), endScript(-1), updateScript(-1),
      is2D(true), changed(false)
{
}

void CCamera::Refresh()
{
    // Points are row vectors, so the view matrix comes first and the projection second.
    viewProjMat.Multiply(viewMat, projMat);
    invViewProjMat = InverseOf(viewProjMat);
    const float* p = projMat.m;
    const float* v = viewMat.m;
    // Flat means that the projection does not mix axes or divide by depth, and that room x and y
    // do not affect view depth (v[2] and v[6]). A turn around the z axis still counts as 2D.
    is2D = p[1] == 0 && p[2] == 0 && p[4] == 0 && p[6] == 0 && p[8] == 0 && p[9] == 0 && p[11] == 0 && v[2] == 0 &&
           v[6] == 0;
}

void CCamera::SetViewMat(const CMatrix& m)
{
    viewMat = m;
    invViewMat = InverseOf(m);
    Refresh();
}

void CCamera::SetProjMat(const CMatrix& m)
{
    projMat = m;
    invProjMat = InverseOf(m);
    Refresh();
}

void CCamera::LookAtOrtho(float cx, float cy)
{
    // Degrees become radians with the sign reversed, and the angle then tilts the up vector: 0
    // gives (0, 1).
    float a = angle * -0.017453292f;
    CMatrix view, proj;
    // The eye stands 16000 in front of the z = 0 plane and the far plane is at 32000, which leaves
    // about 16000 units of depth on either side of that plane.
    view.BuildLookAt(Vector3{cx, cy, -16000.0f}, Vector3{cx, cy, 0}, Vector3{std::sin(a), std::cos(a), 0});
    proj.BuildOrtho(viewWidth, viewHeight, 1.0f, 32000.0f);
    SetViewMat(view);
    SetProjMat(proj);
    // The matrices now match the view rectangle, so Apply and Update need not build them again.
    changed = false;
}

void CCamera::LookAtPerspective(float cx, float cy)
{
    float a = angle * -0.017453292f;
    CMatrix view, proj;
    // The eye distance follows the view width, so a wider view is seen from further back. The
    // width must not be 0, because the next line divides by it.
    view.BuildLookAt(Vector3{cx, cy, -viewWidth}, Vector3{cx, cy, 0}, Vector3{std::sin(a), std::cos(a), 0});
    proj.BuildPerspective(1.0f, -viewHeight / viewWidth, 1.0f, 32000.0f);
    SetViewMat(view);
    SetProjMat(proj);
    changed = false;
}

void CCamera::Rebuild(float cx, float cy)
{
    if (IsPerspective()) LookAtPerspective(cx, cy);
    else LookAtOrtho(cx, cy);
}

void CCamera::Apply()
{
    // Must come first: everything below reads the matrices, not the view fields.
    if (changed) Rebuild(viewX + viewWidth / 2, viewY + viewHeight / 2);
    float x, y, w, h, a;
    if (IsPerspective()) {
        // A perspective view has no single rectangle in the room, so the whole room serves as the
        // cull area, or 1 by 1 without a room.
        x = 0, y = 0, a = 0;
        int32_t roomW, roomH;
        bool room = Render_RoomSize(&roomW, &roomH);
        w = room ? float(roomW) : 1.0f;
        h = room ? float(roomH) : 1.0f;
    } else {
        const float* m = invViewProjMat.m;
        // Takes a clip-space point at depth 0 back into the room. Dropping w is valid because this
        // branch has no perspective divide.
        auto point = [m](float u, float v, float out[3]) {
            for (int k = 0; k < 3; k++) out[k] = u * m[k] + v * m[4 + k] + m[12 + k];
        };
        float a1[3], a2[3], b1[3], b2[3];
        point(1, 0, a1), point(-1, 0, a2), point(0, 1, b1), point(0, -1, b2);
        // The points at 1 and -1 lie on opposite edges, so their difference spans the full view:
        // its length is the width in room units, and likewise hv gives the height and its
        // direction.
        float wv[3] = {a1[0] - a2[0], a1[1] - a2[1], a1[2] - a2[2]};
        float hv[3] = {b1[0] - b2[0], b1[1] - b2[1], b1[2] - b2[2]};
        float w2 = wv[0] * wv[0] + wv[1] * wv[1] + wv[2] * wv[2];
        float h2 = hv[0] * hv[0] + hv[1] * hv[1] + hv[2] * hv[2];
        w = w2 > 0 ? std::sqrt(w2) : 0.0f;
        h = h2 > 0 ? std::sqrt(h2) : 0.0f;
        // Row 3 of the inverse view matrix is the eye position, which is the centre of the view,
        // so half the size leads back to the corner.
        x = invViewMat.m[12] - w / 2;
        y = invViewMat.m[13] - h / 2;
        // A zero-length height vector has no direction: the view counts as unturned.
        float t = 0.0f;
        if (h > 0) {
            float cy = hv[1] / h;
            // Rounding can push the ratio just past 1, where acos would return NaN.
            cy = cy > 1 ? 1 : cy < -1 ? -1 : cy;
            t = std::acos(cy);
            // acos covers only half a turn; the sign of x tells which half, so the result spans
            // the full circle.
            if (hv[0] / h < 0) t = 6.2831855f - t;
        }
        a = t / 6.2831855f * 360.0f;
    }
    float* view = g_GraphicsFrame.view;
    view[0] = x, view[1] = y, view[2] = w, view[3] = h, view[4] = a;
    GR_SetCullRect(x, y, w, h, a);
    // The flip negates clip-space y in a copy, so the camera's own projection and its inverses
    // stay unflipped.
    CMatrix proj = projMat;
    if (g_YFlip == 1) {
        for (int r = 0; r < 4; r++) proj.m[r * 4 + 1] = -proj.m[r * 4 + 1];
    }
    Graphics_SetMatrix(kMatrixView, viewMat);
    Graphics_SetMatrix(kMatrixProjection, proj);
}

void CCamera::Update()
{
    // An update script replaces target following altogether, even when a target is set.
    if (updateScript != -1) {
        RunCameraScript(*this, updateScript);
    } else if (target >= 0) {
        float ix, iy;
        if (g_RenderSettings.followedPosition && g_RenderSettings.followedPosition(target, &ix, &iy)) {
            // Whole-pixel target positions keep the view from drifting by fractions.
            ix = std::floor(ix), iy = std::floor(iy);
            float w = viewWidth, h = viewHeight;
            float nx = Follow(ix, viewX, w, borderX), ny = Follow(iy, viewY, h, borderY);
            int32_t roomW, roomH;
            bool room = Render_RoomSize(&roomW, &roomH);
            float rw = room ? float(roomW) : 0.0f;
            float rh = room ? float(roomH) : 0.0f;
            nx = KeepInRoom(nx, w, rw);
            ny = KeepInRoom(ny, h, rh);
            // The speed limit comes after the room limit, so the view approaches a position
            // already fitted to the room, one step per update.
            nx = LimitSpeed(viewX, nx, speedX);
            ny = LimitSpeed(viewY, ny, speedY);
            viewX = nx;
            viewY = ny;
            Rebuild(nx + w / 2, ny + h / 2);
        }
    }
    // Following has already rebuilt and cleared the flag; this catches changes made by the script
    // or by other code.
    if (changed) Rebuild(viewX + viewWidth / 2, viewY + viewHeight / 2);
}

void CCamera::RunBeginScript() { RunCameraScript(*this, beginScript); }
void CCamera::RunEndScript() { RunCameraScript(*this, endScript); }

void CCamera::CopyFrom(const CCamera& o)
{
    // Only the matrices and the view rectangle with its angle are taken over; id, target, borders,
    // speeds and scripts stay this camera's own.
    projMat = o.projMat, viewMat = o.viewMat, viewProjMat = o.viewProjMat;
    invProjMat = o.invProjMat, invViewMat = o.invViewMat, invViewProjMat = o.invViewProjMat;
    viewX = o.viewX, viewY = o.viewY, viewWidth = o.viewWidth, viewHeight = o.viewHeight, angle = o.angle;
}

// Null once every id up to the largest int32 has been given out.
CCamera* CCameraManager::CreateCamera()
{
    g_WindowCameraMatrices = CameraMatrices;
    if (s_manager.nextId > INT32_MAX) return nullptr;
    CCamera* c = new CCamera();
    c->id = int32_t(s_manager.nextId);
    // nextId lies above the ids held, so the new camera goes to the end and cannot be a duplicate.
    AddLoaded(c);
    return c;
}

CCamera* CCameraManager::GetCamera(int32_t id)
{
    Manager& s = s_manager;
    for (CCamera* c : s.viewSlots)
        if (c && c->id == id) return c;
    int32_t i = IndexOf(id);
    return i >= 0 ? s.cameras[i] : nullptr;
}

void CCameraManager::DestroyCamera(int32_t id)
{
    Manager& s = s_manager;
    int32_t i = IndexOf(id);
    if (i < 0) return;
    CCamera* c = s.cameras[i];
    // Borrowed pointers go before the delete, so that no lookup can reach freed memory.
    if (s.active == c) s.active = nullptr;
    for (CCamera*& slot : s.viewSlots)
        if (slot == c) slot = nullptr;
    delete c;
    for (int32_t k = i; k + 1 < s.count; k++) s.cameras[k] = s.cameras[k + 1];
    s.count--;
    if (s.cachedIndex >= s.count) s.cachedIndex = 0;
    // Room views may still name the destroyed id; rebinding leaves their slots null.
    BindViewCameras();
}

CCamera* CCameraManager::GetActiveCamera() { return s_manager.active; }
// An id that is not found also leaves no active camera.
void CCameraManager::SetActiveCamera(int32_t id) { s_manager.active = id == -1 ? nullptr : GetCamera(id); }

void CCameraManager::Clear()
{
    Manager& s = s_manager;
    for (int32_t i = 0; i < s.count; i++) delete s.cameras[i];
    // The pointer array and its capacity are kept for the next cameras; only the cameras are
    // freed.
    s.count = 0;
    s.nextId = 0;
    s.active = nullptr;
    // The placeholder is an instance of the layer above: only its own free runs its destructor.
    ReleaseDummy();
    s.cachedIndex = 0;
    for (CCamera*& slot : s.viewSlots) slot = nullptr;
}

// Slot 0 holds the default camera, slots 1-8 the cameras of the current room's views.
void CCameraManager::BindViewCameras()
{
    Manager& s = s_manager;
    // GetCamera searches these slots first, so old pointers must be gone before the lookups below.
    for (CCamera*& slot : s.viewSlots) slot = nullptr;
    s.viewSlots[0] = g_DefaultCameraId >= 0 ? GetCamera(g_DefaultCameraId) : nullptr;
    for (int v = 0; v < 8; v++) {
        int32_t id = Render_ViewCameraId(v);
        s.viewSlots[v + 1] = id >= 0 ? GetCamera(id) : nullptr;
    }
}

void CCameraManager::SetPlaceholder(CInstance* instance) { s_manager.placeholder = instance; }
CInstance* CCameraManager::GetPlaceholder() { return s_manager.placeholder; }
CCamera* CCameraManager::ViewSlot(int slot) { return slot >= 0 && slot < 9 ? s_manager.viewSlots[slot] : nullptr; }
void CCameraManager::SetViewSlot(int slot, CCamera* camera)
{
    // The slot holds this camera only until the next BindViewCameras.
    if (slot >= 0 && slot < 9) s_manager.viewSlots[slot] = camera;
}
int32_t CCameraManager::Count() { return s_manager.count; }
int32_t CCameraManager::CachedIndex() { return s_manager.cachedIndex; }
int64_t CCameraManager::NextId() { return s_manager.nextId; }
// There is no range check: index must be from 0 to Count() - 1.
CCamera* CCameraManager::At(int32_t index) { return s_manager.cameras[index]; }

// Takes ownership only when it returns true; after false, for a duplicate id or exhausted ids, the
// camera still belongs to the caller. An id of -1 asks for the next free one.
bool CCameraManager::AddLoaded(CCamera* camera)
{
    Manager& s = s_manager;
    if (camera->id == -1) {
        if (s.nextId > INT32_MAX) return false;
        camera->id = int32_t(s.nextId);
    }
    // Searches from the end for the insertion point: with ids 0, 2, 5, a camera with id 3 lands at
    // index 2.
    int32_t at = s.count;
    while (at > 0 && s.cameras[at - 1]->id > camera->id) at--;
    if (at > 0 && s.cameras[at - 1]->id == camera->id) return false;
    if (s.count == s.capacity) {
        int32_t capacity = s.capacity ? s.capacity * 2 : 1;
        auto** grown = new CCamera*[size_t(capacity)];
        for (int32_t i = 0; i < s.count; i++) grown[i] = s.cameras[i];
        delete[] s.cameras;
        s.cameras = grown;
        s.capacity = capacity;
    }
    for (int32_t k = s.count; k > at; k--) s.cameras[k] = s.cameras[k - 1];
    s.cameras[at] = camera;
    s.count++;
    // Ids handed out later must not collide with loaded ones: after loading id 7, the next is at
    // least 8.
    if (camera->id >= s.nextId) s.nextId = int64_t(camera->id) + 1;
    return true;
}

void CCameraManager::Start()
{
    Manager& s = s_manager;
    // A placeholder set earlier is kept.
    if (!s.placeholder && g_RenderSettings.makePlaceholder) s.placeholder = g_RenderSettings.makePlaceholder();
    BindViewCameras();
}

void CCameraManager::ReleaseDummy()
{
    if (s_manager.placeholder && g_RenderSettings.freePlaceholder) g_RenderSettings.freePlaceholder(s_manager.placeholder);
    // Clearing the pointer makes a second release do nothing and lets Start make a new
    // placeholder.
    s_manager.placeholder = nullptr;
}
