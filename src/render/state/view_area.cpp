// SetViewArea and its cache of 16 view cameras, each stamped with the frame it was last used in.
#include "render/state/view_area.h"

#include "render/cameras/camera.h"
#include "render/state/graphics_frame.h"
#include "render/state/render_settings.h"

#include <cmath>

namespace {

constexpr int kCacheSize = 16;

struct CachedCamera {
    CCamera camera;
    int32_t lastUse = -1;   // -1: free
};
CachedCamera s_cache[kCacheSize];

bool Near(float a, float b) { return std::fabs(a - b) <= 0.00001f; }

int FindSlot(float x, float y, float width, float height, float angle)
{
    for (int i = 0; i < kCacheSize; i++) {
        const CachedCamera& e = s_cache[i];
        if (e.lastUse < 0) continue;
        const CCamera& c = e.camera;
        if (Near(c.viewX, x) && Near(c.viewY, y) && Near(c.viewWidth, width) && Near(c.viewHeight, height) &&
            Near(c.angle, angle))
            return i;
    }
    return -1;
}

// The first free slot, else the one used longest ago.
int SlotToFill()
{
    int oldest = 0;
    for (int i = 0; i < kCacheSize; i++) {
        if (s_cache[i].lastUse < 0) return i;
        if (s_cache[i].lastUse < s_cache[oldest].lastUse) oldest = i;
    }
    return oldest;
}

void SetViewValues(CCamera& c, float x, float y, float width, float height, float angle)
{
    c.viewX = x, c.viewY = y, c.viewWidth = width, c.viewHeight = height, c.angle = angle;
}

}  // namespace

CCamera* ViewCameraCache_Find(float x, float y, float width, float height, float angle)
{
    int i = FindSlot(x, y, width, height, angle);
    return i >= 0 ? &s_cache[i].camera : nullptr;
}

void ViewCameraCache_Clear()
{
    for (CachedCamera& e : s_cache) {
        e.camera = CCamera();
        e.lastUse = -1;
    }
}

void SetViewArea(float x, float y, float width, float height, float angle)
{
    CCamera* camera = CCameraManager::GetCamera(g_DefaultCameraId);
    if (!camera) return;
    const int32_t frame = Render_FrameCounter();
    CCameraManager::SetActiveCamera(camera->id);
    if (!camera->is2D) {
        // A perspective camera keeps the rectangle it was asked for as the view and the culling
        // rectangle (applying it alone would report the whole room).
        SetViewValues(*camera, x, y, width, height, angle);
        camera->LookAtPerspective(x + width / 2, y + height / 2);
        camera->Apply();
        float* view = g_GraphicsFrame.view;
        view[0] = x, view[1] = y, view[2] = width, view[3] = height, view[4] = angle;
        GR_SetCullRect(x, y, width, height, angle);
        return;
    }
    int hit = FindSlot(x, y, width, height, angle);
    if (hit >= 0) {
        camera->CopyFrom(s_cache[hit].camera);
        s_cache[hit].lastUse = frame;
    } else {
        SetViewValues(*camera, x, y, width, height, angle);
        camera->LookAtOrtho(x + width / 2, y + height / 2);
        CachedCamera& slot = s_cache[SlotToFill()];
        slot.camera.CopyFrom(*camera);
        slot.lastUse = frame;
    }
    camera->Apply();
}
