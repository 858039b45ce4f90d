// A small world for the object, instance, iterator and collision tests: objects made at run
// time or loaded from builder-made files, instances in a room of two lists (active and
// deactivated), and sprite doubles that stand for the sprite records the tests read (box,
// origin, frames, collision kind) and record what the mask tests are handed.
#pragma once

#include <vector>

#include "world/collision/bbox_sprite.h"
#include "world/loader_support.h"

class CInstance;

// What the last per-pixel test was handed, and what the doubles answer.
struct MaskCalls {
    int count;
    MaskPlacement placement;
    MaskPlacement otherPlacement;   // the second instance of an overlap test
    BoundingBox shape;              // rectangle or ellipse bounds; point in left/top
    bool answer;                    // what every mask test answers
};
extern MaskCalls g_MaskCalls;

class WorldTest : public LoaderTest {
public:
    void SetUp() override;
    void TearDown() override;

    // A run-time object ("__newobject<n>") with that parent; returns its index.
    int32_t NewObject(int32_t parent = -1, int32_t sprite = -1);
    // A sprite double; returns its index.
    int32_t NewSprite(BoundingBox box, int32_t originX, int32_t originY, int32_t frames = 1, bool precise = false,
                      bool rotated = false, int32_t kind = kSpriteBitmap);
    // An instance with the next id, entered into the id map and the room's active list.
    CInstance* NewInstance(int32_t object, float x = 0, float y = 0);
    // As the room's activation update: flagged, moved to the deactivated list, out of the
    // object's lists.
    void Deactivate(CInstance* instance);
    // Out of the room and the id map, then deleted.
    void Delete(CInstance* instance);

    // Calls of the collision queue since the last reset.
    static int markDirtyCalls;

private:
    std::vector<CInstance*> instances_;
    int32_t nextId_ = 100000;
};
