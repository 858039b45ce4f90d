// Views: following an instance or object within the view's borders and the room, the port
// mappings the window reads, the port scale, and the window size a room asks for.
#include "world/rooms/room_draw.h"

#include "platform/window/window_ops.h"
#include "render/cameras/camera.h"
#include "render/draw/surfaces.h"
#include "render/state/window_mapping.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/run/main_loop.h"
#include "world/instances/object.h"
#include "world/rooms/room.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// The instance a legacy view follows: an instance id above 99999, else the first instance of
// the object; marked and deactivated instances are passed over.
CInstance* Followed(int32_t follow)
{
    auto usable = [](const CInstance* i) { return i && !i->i_marked && !i->i_deactivated; };
    if (follow > 99999) {
        CInstance* instance = Instance_Find(follow);
        return usable(instance) ? instance : nullptr;
    }
    CObjectDef* object = g_ObjectHash ? g_ObjectHash->Find(follow) : nullptr;
    if (!object)
        return nullptr;
    for (auto* node = object->allInstances.First(); node; node = node->next)
        if (usable(node->item))
            return node->item;
    return nullptr;
}

void FollowInstance(CRoom* room, CRoomView& view)
{
    if (view.follow < 0)
        return;
    CInstance* instance = Followed(view.follow);
    if (!instance)
        return;
    if (instance->i_bboxdirty)
        instance->Compute_BoundingBox(true);
    view.viewX = Room_FollowAxis(std::floor(instance->i_x), view.viewX, view.viewW, float(view.hborder),
                                 float(room->width), float(view.hspeed));
    view.viewY = Room_FollowAxis(std::floor(instance->i_y), view.viewY, view.viewH, float(view.vborder),
                                 float(room->height), float(view.vspeed));
}

void ClearMappings()
{
    for (int i = 0; i < kRoomSlots; ++i)
        GR_Window_ClearViewMapping(i);
}

}  // namespace

float Room_FollowAxis(float i, float v, float size, float border, float room, float speed)
{
    float n;
    if (2 * border >= size)
        n = i - size / 2;
    else if (v > i - border)
        n = i - border;
    else if (i + border > v + size)
        n = i + border - size;
    else
        n = v;
    n = std::max(0.0f, n);
    if (n + size > room)
        n = room - size;   // a view larger than the room ends at a negative position
    if (speed >= 0) {
        if (v - n > speed)
            n = v - speed;
        else if (n - v > speed)
            n = v + speed;
    }
    return n;
}

void Room_UpdateViews(CRoom* room)
{
    if (!room || !room->viewsEnabled) {
        ClearMappings();
        return;
    }
    for (int i = 0; i < kRoomSlots; ++i) {
        CRoomView& view = room->views[i];
        if (!view.visible)
            continue;
        if (g_GameHeader.version2) {
            g_RunGlobals.currentView = i;
            if (CCamera* camera = CCameraManager::GetCamera(view.cameraId))
                camera->Update();
            g_RunGlobals.currentView = 0;
        } else {
            FollowInstance(room, view);
        }
    }
    float left = 999999, top = 999999, right = -999999, bottom = -999999;
    bool any = false;
    for (int i = 0; i < kRoomSlots; ++i) {
        GR_Window_ClearViewMapping(i);
        const CRoomView& v = room->views[i];
        if (!v.visible)
            continue;
        GR_Window_SetViewMapping(i, float(v.portX), float(v.portY), float(v.portW), float(v.portH), v.viewX, v.viewY,
                                 v.viewW, v.viewH, v.angle, v.surfaceId, v.cameraId);
        left = std::min(left, float(v.portX));
        top = std::min(top, float(v.portY));
        right = std::max(right, float(v.portX + v.portW));
        bottom = std::max(bottom, float(v.portY + v.portH));
        any = true;
    }
    // Without a visible view, or with ports of no extent, the scale stays 1 (a division by
    // zero would make it infinite).
    WindowMappingInputs& in = g_WindowMappingInputs;
    int sw = 0, sh = 0;
    GR_Surface_GetApplicationSize(&sw, &sh);
    in.portScaleX = any && right > left ? float(sw) / (right - left) : 1.0f;
    in.portScaleY = any && bottom > top ? float(sh) / (bottom - top) : 1.0f;
}

void Room_UpdateWindowSize(CRoom* room)
{
    if (!room)
        return;
    int32_t w = room->width, h = room->height;
    if (room->viewsEnabled) {
        // Ports of a loaded save may hold any words: their ends are summed in 64 bits.
        int64_t right = 8, bottom = 8;
        for (const CRoomView& v : room->views) {
            if (!v.visible)
                continue;
            right = std::max(right, int64_t(v.portX) + v.portW);
            bottom = std::max(bottom, int64_t(v.portY) + v.portH);
        }
        w = int32_t(std::min<int64_t>(right, INT32_MAX));
        h = int32_t(std::min<int64_t>(bottom, INT32_MAX));
    }
    const int dw = Display_GetWidth(), dh = Display_GetHeight();
    if (dw > 0 && w > dw)
        w = dw;
    if (dh > 0 && h > dh)
        h = dh;
    if (w != GR_Window_GetWidth() || h != GR_Window_GetHeight())
        GR_Window_SetSize(w, h);
}
