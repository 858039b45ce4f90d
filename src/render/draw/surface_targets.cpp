// The surface target stack: setting a surface as a colour target of drawing and going back.
// Each slot-0 set pushes the viewport, view, culling bypass and the four current targets; the
// matching reset restores them.
#include "render/draw/surfaces.h"

#include "render/threed/d3d_state.h"
#include "render/backend/device.h"
#include "render/state/graphics_frame.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "render/state/view_area.h"
#include "render/state/render_settings.h"
#include "vm/debug/error_report.h"

#include <cstring>

namespace {

// Switches drawing to surfaces and back through a stack of saved states. A set on slot 0 fills an
// entry before changing anything, while slots 1 to 3 just bind their target, so the next reset of
// a slot-0 set undoes them too. s_targets holds the surface id bound to each slot, -1 for none.
// s_words counts the stack in 32-bit words, not entries. Each successful slot-0 set needs its own
// reset, even when it names the surface already bound.
struct TargetEntry {
    int32_t viewport[4];
    float view[5];
    int32_t cullBypass;
    int32_t targets[4];
};
static_assert(sizeof(TargetEntry) == 14 * 4);

constexpr int kWordsPerEntry = 14;
constexpr int kMaxWords = 496;   // a push is refused once the count exceeds this
// s_words grows by 14, so at 490 a push still passes, fills index 35 and makes it 504; the next is
// refused. 496 / 14 + 2 = 37 entries leave room for that.
TargetEntry s_stack[kMaxWords / kWordsPerEntry + 2];
int s_words;
int32_t s_targets[4] = {-1, -1, -1, -1};

// Needs s_words > 0; on an empty stack the index would be -1.
TargetEntry& Top() { return s_stack[s_words / kWordsPerEntry - 1]; }

// Version-2 games see a target through the default camera; older ones through a plain view.
void ShowWholeView(float x, float y, float width, float height, float angle)
{
    if (g_RenderSettings.version2) SetViewArea(x, y, width, height, angle);
    else GR_SetViewProjection(x, y, width, height, angle);
}

}  // namespace

int GR_Surface_StackWords() { return s_words; }
int GR_Surface_CurrentTarget(int slot) { return slot >= 0 && slot < 4 ? s_targets[slot] : -1; }

bool GR_Surface_SetTarget(int slot, int id)
{
    if (slot < 0 || slot >= 4) return false;
    if (s_targets[slot] != id) {
        if (!g_Device.present) return false;
        Graphics_Flush();
    }
    CSurface* s = GR_Surface_Get(id);
    PlatformTexture* t = s ? GR_Texture_GetPlatformTexture(s->texture) : nullptr;
    if (!t) return false;
    if (s_words > kMaxWords) return false;
    if (slot > 0) {
        if (s_targets[slot] == id) return true;
        s_targets[slot] = id;
        return SetRenderTarget(slot, t);
    }
    TargetEntry& e = s_stack[s_words / kWordsPerEntry];
    std::memcpy(e.viewport, g_GraphicsFrame.viewport, sizeof e.viewport);
    std::memcpy(e.view, g_GraphicsFrame.view, sizeof e.view);
    e.cullBypass = g_D3D.cullBypass ? 1 : 0;
    std::memcpy(e.targets, s_targets, sizeof e.targets);
    s_words += kWordsPerEntry;
    // The entry is kept but no render target is pushed. The matching reset finds equal targets and
    // so pops none.
    if (s_targets[0] == id) return true;
    if (!PushRenderTarget()) {
        ShowError("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().",
                  false);
        return false;
    }
    if (!SetRenderTarget(0, t)) return false;
    GR_D3D_SetViewport(0, 0, s->width, s->height);
    ShowWholeView(0, 0, float(s->width), float(s->height), 0);
    s_targets[0] = id;
    GR_Transform_SetDirty();
    return true;
}

bool GR_Surface_ResetTarget()
{
    bool changed = false;
    if (s_words > 0) {
        const TargetEntry& e = Top();
        // One differing slot is enough: a single pop undoes the single push made by the slot-0
        // set, hence the break.
        for (int slot = 3; slot >= 0; slot--) {
            if (s_targets[slot] == e.targets[slot]) continue;
            if (!g_Device.present) return false;
            Graphics_Flush();
            if (!PopRenderTarget()) return false;
            changed = true;
            break;
        }
    }
    if (s_words == 0) {
        s_targets[0] = -1;
        return false;
    }
    const TargetEntry e = Top();
    std::memcpy(s_targets, e.targets, sizeof s_targets);
    // The bypass flag comes back even when no target changed, unlike the viewport and view below.
    g_D3D.cullBypass = e.cullBypass != 0;
    s_words -= kWordsPerEntry;
    if (!changed) return true;
    GR_D3D_SetViewport(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
    ShowWholeView(e.view[0], e.view[1], e.view[2], e.view[3], e.view[4]);
    GR_Transform_SetDirty();
    return true;
}
