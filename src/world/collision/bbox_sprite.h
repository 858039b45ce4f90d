// What instance boxes and collision tests need of sprites and skeletons: a sprite's
// collision record (box, frames, origin, collision kind) and its per-pixel mask tests, and
// the skeleton state of skeleton sprites with its exact tests. The sprite subsystem installs
// these functions; until it does, every sprite lookup answers "no sprite".
#pragma once

#include <cstdint>

#include "assets/sprite_box.h"

class CInstance;
class CSkeletonInstance;

// What the tests read of one sprite.
struct SpriteCollisionInfo {
    const void* sprite;       // the sprite's own record, handed back to the mask tests
    BoundingBox box;          // in the sprite's own pixels
    int32_t frameCount;
    int32_t originX, originY;
    bool precise;             // collision kind 1: per-pixel masks
    bool rotated;             // collision kind 2: rotated rectangle
    int32_t kind;             // kSpriteBitmap, kSpriteVector or kSpriteSkeleton
    float playbackSpeed;      // version-2 animation: frames per game frame or per second
    int32_t playbackSpeedType;   // 1: per game frame; otherwise per second
};

// Where a sprite frame stands for a mask test: the instance's frame, box, whole-pixel
// position, scales and angle.
struct MaskPlacement {
    int32_t frame;
    BoundingBox box;
    int32_t x, y;
    float xscale, yscale, angle;
};

// The same for a skeleton, whose tests take the exact position.
struct SkeletonPlacement {
    int32_t frame;
    float x, y;
    float xscale, yscale, angle;
};

struct SpriteLink {
    // Fills the record of sprite index; false when there is no such sprite.
    bool (*info)(int32_t spriteIndex, SpriteCollisionInfo* out);

    // Per-pixel tests of one frame's mask; each answers true for a sprite without masks.
    bool (*maskOverlap)(const SpriteCollisionInfo& a, const MaskPlacement& pa,
                        const SpriteCollisionInfo& b, const MaskPlacement& pb);
    bool (*maskPoint)(const SpriteCollisionInfo& s, const MaskPlacement& p, int32_t px, int32_t py);
    bool (*maskRectangle)(const SpriteCollisionInfo& s, const MaskPlacement& p, const BoundingBox& r);
    bool (*maskEllipse)(const SpriteCollisionInfo& s, const MaskPlacement& p, const BoundingBox& r);
    bool (*maskLine)(const SpriteCollisionInfo& s, const MaskPlacement& p, int32_t x1, int32_t y1,
                     int32_t x2, int32_t y2);

    // Skeleton state of a skeleton sprite's instance.
    CSkeletonInstance* (*newSkeleton)(const SpriteCollisionInfo& s);
    void (*freeSkeleton)(CSkeletonInstance* state);
    void (*copySkeleton)(CSkeletonInstance* to, const CSkeletonInstance* from);
    int32_t (*skeletonFrames)(CSkeletonInstance* state, int32_t track);
    // Poses the skeleton with the instance as the current one and writes its box; false when
    // it wrote none.
    bool (*skeletonBox)(CSkeletonInstance* state, CInstance* current, const SkeletonPlacement& p,
                        BoundingBox* out);
    bool (*skeletonPoint)(CSkeletonInstance* state, const SkeletonPlacement& p, float px, float py);
    bool (*skeletonRectangle)(CSkeletonInstance* state, const SkeletonPlacement& p, float x1, float y1,
                              float x2, float y2);
    bool (*skeletonEllipse)(CSkeletonInstance* state, const SkeletonPlacement& p, const BoundingBox& r);
    bool (*skeletonLine)(CSkeletonInstance* state, const SkeletonPlacement& p, float x1, float y1,
                         float x2, float y2);
    bool (*skeletonSkeleton)(CSkeletonInstance* a, const SkeletonPlacement& pa, CSkeletonInstance* b,
                             const SkeletonPlacement& pb);
    bool (*skeletonMask)(CSkeletonInstance* a, const SkeletonPlacement& pa, const SpriteCollisionInfo& b,
                         const MaskPlacement& pb);

    // The sprite's name, for diagnostics; null when there is no such sprite.
    const char* (*name)(int32_t spriteIndex);
};
extern SpriteLink g_SpriteLink;

// The record of a sprite through the link; false for no sprite.
inline bool Sprite_CollisionInfo(int32_t spriteIndex, SpriteCollisionInfo* out)
{
    return g_SpriteLink.info != nullptr && g_SpriteLink.info(spriteIndex, out);
}
