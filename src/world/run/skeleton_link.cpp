// The world's side of skeleton sprites: instances' skeleton states made, copied and freed
// (parked while a pose runs on them), their boxes and exact collisions for the instance
// code, and what posing needs of the world: the instance being drawn, its Animation Update
// and Animation Event events, the event_data variable and the frame rate.
#include "assets/skeleton_sprite.h"
#include "assets/sprite.h"
#include "core/system/timing.h"
#include "render/state/render_settings.h"
#include "world/events/async_dispatch.h"
#include "world/collision/bbox_sprite.h"
#include "world/instances/instance.h"
#include "world/events/perform_event.h"
#include "world/rooms/room.h"
#include "world/rooms/room_draw.h"
#include "world/run/sprite_link.h"

namespace {

constexpr int32_t kEventOther = 7;

// The record carries its sprite as an untyped const pointer. The cast back is valid only when a
// CSprite was stored there, as the sprite link's info entry does. A null pointer stays null.
CSprite* Of(const SpriteCollisionInfo& s) { return static_cast<CSprite*>(const_cast<void*>(s.sprite)); }

SkeletonPose PoseOf(const SkeletonPlacement& p) { return {p.frame, p.x, p.y, p.xscale, p.yscale, p.angle}; }

// Gives null for a missing sprite or one without skeleton data, so a caller must expect no state.
// Otherwise the caller receives a new state, to be given back through the link's freeSkeleton
// entry.
CSkeletonInstance* NewSkeleton(const SpriteCollisionInfo& s)
{
    const CSprite* sprite = Of(s);
    return sprite && sprite->skeleton ? new CSkeletonInstance(sprite->skeleton) : nullptr;
}

void CopySkeleton(CSkeletonInstance* to, const CSkeletonInstance* from) { to->CopyFrom(from); }

int32_t SkeletonFrames(CSkeletonInstance* s, int32_t track) { return s->GetAnimationFrames(track); }

// Posing reaches the world through g_SkeletonWorldLink, whose first entry reports
// g_DrawingInstance, so current has to be in place before the box is computed. The former value is
// put back afterwards, which keeps a call made during another instance's drawing from disturbing
// it.
bool SkeletonBox(CSkeletonInstance* s, CInstance* current, const SkeletonPlacement& p, BoundingBox* out)
{
    CInstance* was = g_DrawingInstance;
    g_DrawingInstance = current;
    // Events run during the pose may ask for this state to be freed. The hold keeps it alive until
    // the release, after which s is not used again.
    Skeleton_Hold(s);
    int32_t box[4];
    const bool ok = s->GetBoundingBox(box, p.frame, p.x, p.y, p.xscale, p.yscale, p.angle);
    Skeleton_Release(s);
    g_DrawingInstance = was;
    // On failure the caller's box keeps its former contents, so it may be read only after a true
    // result.
    if (ok)
        *out = {box[0], box[1], box[2], box[3]};
    return ok;
}

bool SkeletonPoint(CSkeletonInstance* s, const SkeletonPlacement& p, float px, float py)
{
    return Skeleton_CollidePoint(s, PoseOf(p), px, py);
}

bool SkeletonRectangle(CSkeletonInstance* s, const SkeletonPlacement& p, float x1, float y1, float x2, float y2)
{
    return Skeleton_CollideRectangle(s, PoseOf(p), x1, y1, x2, y2);
}

// The ellipse is described by the edges of the box around it, not by a centre and radii.
bool SkeletonEllipse(CSkeletonInstance* s, const SkeletonPlacement& p, const BoundingBox& r)
{
    return Skeleton_CollideEllipse(s, PoseOf(p), r.left, r.top, r.right, r.bottom);
}

bool SkeletonLine(CSkeletonInstance* s, const SkeletonPlacement& p, float x1, float y1, float x2, float y2)
{
    return Skeleton_CollideLine(s, PoseOf(p), x1, y1, x2, y2);
}

bool SkeletonSkeleton(CSkeletonInstance* a, const SkeletonPlacement& pa, CSkeletonInstance* b,
                      const SkeletonPlacement& pb)
{
    return Skeleton_CollideSkeleton(a, PoseOf(pa), b, PoseOf(pb));
}

// Only a is a skeleton; b is an ordinary sprite tested through its mask. The arguments therefore
// cannot be swapped, and b must hold a sprite with its own frame and placement.
bool SkeletonMask(CSkeletonInstance* a, const SkeletonPlacement& pa, const SpriteCollisionInfo& b,
                  const MaskPlacement& pb)
{
    return Skeleton_CollideMask(a, PoseOf(pa), Of(b), pb.box.left, pb.box.top, pb.box.right, pb.box.bottom, pb.frame,
                                float(pb.x), float(pb.y), pb.xscale, pb.yscale, pb.angle);
}

// Read afresh on each call, so it follows the temporary change made by SkeletonBox.
CInstance* DrawingInstance() { return g_DrawingInstance; }

CSkeletonInstance* StateOf(CInstance* instance) { return instance->GetSkeletonInstance(); }

// The instance is passed twice, serving as both parties of the event.
void PerformOther(CInstance* instance, int32_t subtype) { PerformInstanceEvent(instance, instance, kEventOther, subtype); }

// Whole frames per second of the game (version-2 files) or of the room; 30 without a room.
int32_t FrameRate()
{
    // The cast drops any fraction: a rate of 59.9 would be reported as 59.
    if (g_RenderSettings.version2)
        return int32_t(g_GameTimer.GetFPS());
    return g_CurrentRoom ? g_CurrentRoom->speed : 30;
}

}  // namespace

// Called from Sprites_Install, which fills the other entries of the same g_SpriteLink, so entries
// are assigned singly here and the record is never replaced as a whole.
void Skeletons_Install()
{
    g_SpriteLink.newSkeleton = NewSkeleton;
    g_SpriteLink.freeSkeleton = Skeleton_FreeState;
    g_SpriteLink.copySkeleton = CopySkeleton;
    g_SpriteLink.skeletonFrames = SkeletonFrames;
    g_SpriteLink.skeletonBox = SkeletonBox;
    g_SpriteLink.skeletonPoint = SkeletonPoint;
    g_SpriteLink.skeletonRectangle = SkeletonRectangle;
    g_SpriteLink.skeletonEllipse = SkeletonEllipse;
    g_SpriteLink.skeletonLine = SkeletonLine;
    g_SpriteLink.skeletonSkeleton = SkeletonSkeleton;
    g_SpriteLink.skeletonMask = SkeletonMask;
    // Filled by position, so the order must match the fields of the link. The event data goes by
    // address, letting posing work on the live variable instead of a copy.
    g_SkeletonWorldLink = {DrawingInstance, StateOf, PerformOther, &g_EventData, FrameRate};
    Skeleton_InstallTextureHooks();
}
