/*
 * Fills the links of other layers with small adapters over the sprite table. Adapters given an
 * index look the sprite up on each call and report failure or do nothing when it is missing. The
 * mask tests take a record instead, filled earlier by the info entry, and turn its pointer back
 * into a sprite. Nothing is cached here, so a replaced sprite is seen at the next look-up, while
 * instances already showing it have to be marked. Sprites_Install connects it all, including the
 * skeleton entries, and has to run before the links are used.
 */
#include "world/run/sprite_link.h"

#include "assets/font_sprite_link.h"
#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "core/memory/memory.h"
#include "render/images/bitmap32.h"
#include "vm/links/builtin_globals_link.h"
#include "vm/values/constants.h"
#include "world/collision/bbox_sprite.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"

namespace {

// The record copies the box, origin and playback values but only points to the sprite, so it must
// not outlive the sprite or be kept across a change to it. When the index has no sprite, out is
// left untouched.
bool Info(int32_t index, SpriteCollisionInfo* out)
{
    CSprite* s = Sprite_Data(index);
    if (s == nullptr)
        return false;
    out->sprite = s;
    out->box = BoundingBox{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom};
    out->frameCount = s->frameCount;
    out->originX = s->xOrigin;
    out->originY = s->yOrigin;
    out->precise = s->precise;
    out->rotated = s->rotatedBox;
    out->kind = s->kind;
    out->playbackSpeed = s->playbackSpeed;
    out->playbackSpeedType = s->playbackSpeedType;
    return true;
}

bool Size(int32_t index, int32_t* width, int32_t* height, int32_t* originX, int32_t* originY)
{
    const CSprite* s = Sprite_Data(index);
    if (s == nullptr)
        return false;
    *width = s->width;
    *height = s->height;
    *originX = s->xOrigin;
    *originY = s->yOrigin;
    return true;
}

// Callers use the result without a null check, so the mask tests may be given only records for
// which Info returned true.
CSprite* Of(const SpriteCollisionInfo& s) { return static_cast<CSprite*>(const_cast<void*>(s.sprite)); }

// Sprite a runs the test and b is passed in, each with its own frame, box and transform.
bool MaskOverlap(const SpriteCollisionInfo& a, const MaskPlacement& pa, const SpriteCollisionInfo& b,
                 const MaskPlacement& pb)
{
    return Of(a)->PreciseCollision(pa.frame, pa.box, pa.x, pa.y, pa.xscale, pa.yscale, pa.angle, Of(b), pb.frame,
                                   pb.box, pb.x, pb.y, pb.xscale, pb.yscale, pb.angle);
}

// Unlike the other mask tests this one does not pass the placement's box on.
bool MaskPoint(const SpriteCollisionInfo& s, const MaskPlacement& p, int32_t px, int32_t py)
{
    return Of(s)->CollisionPoint(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, px, py);
}

bool MaskRectangle(const SpriteCollisionInfo& s, const MaskPlacement& p, const BoundingBox& r)
{
    return Of(s)->CollisionRectangle(p.frame, p.box, p.x, p.y, p.xscale, p.yscale, p.angle, r);
}

bool MaskEllipse(const SpriteCollisionInfo& s, const MaskPlacement& p, const BoundingBox& r)
{
    return Of(s)->CollisionEllipse(p.frame, p.box, p.x, p.y, p.xscale, p.yscale, p.angle, r);
}

bool MaskLine(const SpriteCollisionInfo& s, const MaskPlacement& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return Of(s)->CollisionLine(p.frame, p.box, p.x, p.y, p.xscale, p.yscale, p.angle, x1, y1, x2, y2);
}

// An empty list is simply a null head. The next link is read after the body has run, so the
// markDirty hook must leave the instance and its i_next valid.
void MarkList(CInstance* head, int32_t index)
{
    for (CInstance* i = head; i != nullptr; i = i->i_next)
        if (i->i_spriteindex == index) {
            // A state made from the sprite's former data is made again from the new.
            i->FreeSkeleton();
            // Set whether or not a markDirty hook is installed; the hook is an additional notice.
            i->i_bboxdirty = true;
            if (g_InstanceWorld.markDirty)
                g_InstanceWorld.markDirty(i);
        }
}

// What sprite fonts read of the table: frame sizes and bounds, and the two frame drawers.
bool FontSpriteExists(int sprite) { return Sprite_Exists(sprite); }

bool FontSpriteSize(int sprite, int* frames, int* width, int* height)
{
    const CSprite* s = Sprite_Data(sprite);
    if (!s) return false;
    *frames = s->frameCount;
    *width = s->width;
    *height = s->height;
    return true;
}

// The bounds come as an allocated block that is freed here once both edges are copied. Without a
// sprite or bounds, left and right keep their values, so the caller should set them beforehand.
void FontSpriteFrameBounds(int sprite, int frame, int* left, int* right)
{
    const CSprite* s = Sprite_Data(sprite);
    BitmapBounds* b = s ? s->GetFrameBounds(frame) : nullptr;
    if (!b) return;
    *left = b->left;
    *right = b->right;
    MEMORY_FREE(b);
}

void FontSpriteDraw(int sprite, int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                    float alpha)
{
    if (CSprite* s = Sprite_Data(sprite)) s->SpriteDraw(frame, x, y, xscale, yscale, angle, colour, alpha);
}

// Draws the full frame area, from 0, 0 to the sprite's width and height, with one colour for each
// corner.
void FontSpriteDrawGeneral(int sprite, int frame, float x, float y, float xscale, float yscale, float angle,
                           const uint32_t colours[4], float alpha)
{
    if (CSprite* s = Sprite_Data(sprite))
        s->DrawGeneral(frame, 0, 0, float(s->width), float(s->height), x, y, xscale, yscale, angle, colours[0],
                       colours[1], colours[2], colours[3], alpha);
}

// Every instance of the running room, active or not, that shows the sprite.
void MarkSpriteInstances(int32_t index)
{
    // Either head function may be missing from the link, in which case that list counts as empty.
    MarkList(g_InstanceWorld.activeHead ? g_InstanceWorld.activeHead() : nullptr, index);
    MarkList(g_InstanceWorld.deactivatedHead ? g_InstanceWorld.deactivatedHead() : nullptr, index);
}

}  // namespace

void Sprites_Install()
{
    g_MarkSpriteInstances = MarkSpriteInstances;
    // The table is indexed by resource kind, so only the sprite entry is changed.
    g_ConstantResourceFind[RESOURCE_SPRITE] = Sprite_Find;
    g_SpriteLink.info = Info;
    g_SpriteLink.maskOverlap = MaskOverlap;
    g_SpriteLink.maskPoint = MaskPoint;
    g_SpriteLink.maskRectangle = MaskRectangle;
    g_SpriteLink.maskEllipse = MaskEllipse;
    g_SpriteLink.maskLine = MaskLine;
    g_SpriteLink.name = Sprite_Name;
    g_BuiltinVarLink.spriteSize = Size;
    Skeletons_Install();
    // Filled by position: the order must follow the link's fields, and the two drawers come last.
    g_FontSpriteLink = {FontSpriteExists, FontSpriteSize, FontSpriteFrameBounds, FontSpriteDraw, FontSpriteDrawGeneral};
}
