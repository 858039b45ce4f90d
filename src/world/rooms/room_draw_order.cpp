// The room's content in depth order: one instance drawn (its draw event, else its sprite), the
// legacy merge of tiles, instances and particle systems, and draw events run over the room in
// drawing order. A draw event may make instances: the walks over the active list give each
// instance present at their start one visit and end whatever the events make
// (instance_walk.h), so a draw event that makes one of its kind at a smaller depth, where the
// walk from the tail reaches it, cannot keep the frame from ending.
#include "world/rooms/room_draw.h"
#include "world/rooms/room_draw_link.h"

#include "render/threed/d3d_state.h"
#include "render/state/graphics_frame.h"
#include "render/state/render_state.h"
#include "render/draw/screen_clear.h"
#include "render/state/window_mapping.h"
#include "world/events/event_list.h"
#include "world/events/instance_walk.h"
#include "world/instances/instance.h"
#include "world/instances/object.h"
#include "world/events/perform_event.h"
#include "world/rooms/room.h"
#include "world/rooms/room_table.h"

#include <cmath>

RoomDrawLink g_RoomDrawLink;
CInstance* g_DrawingInstance;

namespace {

constexpr float kNoParticles = -1e8f;   // at or below: no particle depth left

bool Drawable(const CInstance* i) { return !i->i_marked && !i->i_deactivated && i->i_visible; }

// The previous instance toward the head that is drawn at all.
CInstance* NextDrawable(CInstance* i)
{
    while (i && !Drawable(i))
        i = i->i_prev;
    return i;
}

int32_t NextVisibleTile(const CRoom* room, int32_t index)
{
    while (index < room->tileCount && !room->tiles[index].visible)
        ++index;
    return index;
}

void SetDepth(float depth) { GR_D3D_SetDepth(depth < 11000.0f ? depth : 11000.0f); }

void DrawTile(const CRoomTile& t, const CullRect& cull)
{
    const RoomDrawLink& l = g_RoomDrawLink;
    if (!l.drawBackgroundPart || !g_RoomBackgroundExists || !g_RoomBackgroundExists(t.background))
        return;
    const float x2 = t.x + float(t.width) * t.xscale, y2 = t.y + float(t.height) * t.yscale;
    const float left = std::fmin(t.x, x2), right = std::fmax(t.x, x2);
    const float top = std::fmin(t.y, y2), bottom = std::fmax(t.y, y2);
    if (right < float(cull.left) || left > float(cull.right) || bottom < float(cull.top) || top > float(cull.bottom))
        return;
    l.drawBackgroundPart(t.background, float(t.left), float(t.top), float(t.width), float(t.height), t.x, t.y,
                         t.xscale, t.yscale, uint32_t(t.blend), t.alpha);
}

float ParticleDepthBelow(float depth)
{
    if (!g_RoomDrawLink.particleDepthBelow)
        return -1e9f;
    const float next = g_RoomDrawLink.particleDepthBelow(depth);
    return next < depth ? next : -1e9f;   // a sequence that does not go down ends
}

bool HasEvent(const CInstance* i, int32_t type, int32_t subtype)
{
    return i->i_object && i->i_object->HasInheritedEvent(type, subtype);
}

}  // namespace

void Room_DrawInstance(CInstance* instance)
{
    if (!instance || !Drawable(instance))
        return;
    if (HasEvent(instance, kEventDraw, kDrawNormal)) {
        g_DrawingInstance = instance;
        PerformEvent(instance, instance, instance->i_objindex, kEventDraw, kDrawNormal);
        g_DrawingInstance = nullptr;
        return;
    }
    const RoomDrawLink& l = g_RoomDrawLink;
    const int32_t sprite = instance->i_spriteindex;
    if (!l.spriteExists || !l.spriteExists(sprite))
        return;
    g_DrawingInstance = instance;
    const CInstance& i = *instance;
    if (i.i_imagescalex == 1 && i.i_imagescaley == 1 && i.i_imageangle == 0 && i.i_imageblend == 0xFFFFFF &&
        i.i_imagealpha == 1) {
        if (l.drawSpriteSimple)
            l.drawSpriteSimple(sprite, int32_t(std::floor(i.i_imageindex)), i.i_x, i.i_y);
    } else if (l.drawSprite) {
        l.drawSprite(sprite, Room_Truncate(i.i_imageindex), i.i_x, i.i_y, i.i_imagescalex, i.i_imagescaley,
                     i.i_imageangle, uint32_t(i.i_imageblend), i.i_imagealpha);
    }
    g_DrawingInstance = nullptr;
}

void Room_DrawLegacyMerged(CRoom* room, const CullRect& cull)
{
    const RoomDrawLink& l = g_RoomDrawLink;
    float particle = l.particleMaxDepth ? l.particleMaxDepth() : -1e9f;
    // Without tiles the drawing depth is set only while 3D is on.
    const bool setDepth = room->tileCount > 0 || g_GR_3DMode;
    int32_t tile = NextVisibleTile(room, 0);
    CInstance* instance = NextDrawable(room->activeTail);
    InstanceWalk walk;
    for (;;) {
        // Draw events may add or delete tiles: the index is checked against the array each time.
        const bool tileWaits = tile < room->tileCount;
        const bool particlesLeft = particle > kNoParticles;
        if (!tileWaits && !instance && !particlesLeft)
            break;
        const float tileDepth = tileWaits ? room->tiles[tile].depth : 0.0f;
        enum { kTile, kInstance, kParticles } next;
        if (instance && !(particle > instance->i_depth)) {
            next = tileWaits && tileDepth > instance->i_depth ? kTile : kInstance;
        } else if (tileWaits && particlesLeft && particle >= tileDepth) {
            next = kParticles;
        } else if (tileWaits) {
            next = instance && !(instance->i_depth < tileDepth) ? kInstance : kTile;
        } else {
            next = kParticles;
        }
        switch (next) {
        case kTile: {
            const CRoomTile t = room->tiles[tile];
            if (setDepth)
                SetDepth(t.depth);
            tile = NextVisibleTile(room, tile + 1);
            DrawTile(t, cull);
            break;
        }
        case kInstance: {
            CInstance* current = instance;
            instance = NextDrawable(instance->i_prev);
            walk.Visit(current, [&] {
                if (setDepth)
                    SetDepth(current->i_depth);
                Room_DrawInstance(current);
            });
            break;
        }
        case kParticles:
            if (setDepth)
                SetDepth(particle);
            if (l.particleDrawAtDepth)
                l.particleDrawAtDepth(particle);
            particle = ParticleDepthBelow(particle);
            break;
        }
    }
}

bool Room_PerformPreDrawEvent(CRoom* room, const CullRect& cull, int32_t type, int32_t subtype, bool clearFirst)
{
    if (!room)
        return false;
    g_GraphicsFrame.viewCull = cull;
    GR_Transform_SetDirty();
    if (room->layerHead)
        return Room_PerformLayerDrawEvent(room, type, subtype, clearFirst, false);
    if (EventList_Count(type, subtype) == 0)
        return false;
    bool cleared = false;
    InstanceWalk walk;
    for (CInstance* i = room->activeTail; i;) {
        CInstance* next = i->i_prev;
        if (Drawable(i) && HasEvent(i, type, subtype)) {
            walk.Visit(i, [&] {
                if (clearFirst && !cleared) {
                    GR_Draw_Clear(0xFF000000u | GR_Window_GetColour());
                    cleared = true;
                }
                PerformEvent(i, i, i->i_objindex, type, subtype);
            });
        }
        i = next;
    }
    return cleared;
}

void Room_PerformDrawEvent(CRoom* room, const CullRect& cull, int32_t type, int32_t subtype)
{
    if (!room)
        return;
    if (room->layerHead) {
        g_GraphicsFrame.viewCull = cull;
        GR_Transform_SetDirty();
        Room_PerformLayerDrawEvent(room, type, subtype, false, true);
        return;
    }
    Room_PerformPreDrawEvent(room, cull, type, subtype, false);
}
