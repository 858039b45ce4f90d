// What a sprite is to boxes and collisions: a rectangle of whole pixels and the sprite kinds.
#pragma once

#include <cstdint>

// A rectangle of whole pixels with inclusive edges.
struct BoundingBox {
    int32_t left, top, right, bottom;
};

// Sprite kinds.
constexpr int32_t kSpriteBitmap = 0;
constexpr int32_t kSpriteVector = 1;
constexpr int32_t kSpriteSkeleton = 2;
