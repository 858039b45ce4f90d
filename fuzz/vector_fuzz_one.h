// One fuzzing input through the vector shape reader: the bytes are shape data; when they are
// accepted, every frame is drawn (the sprite's own drawer, wrapped frames and a tiled copy)
// and every item is tested by collision_shape and draw_shape. Shared by the libFuzzer target
// and the test that replays the corpus in the normal build.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/sprite.h"
#include "assets/vector_data.h"

namespace vector_fuzz {

// True when the input was read as shape data.
inline bool ReadOne(const uint8_t* data, size_t size)
{
    // Each input in its own block, so reads past its end are caught.
    std::vector<uint8_t> bytes(data, data + size);
    CSprite sprite;
    char why[200];
    if (!sprite.ReadVectorData(bytes.empty() ? nullptr : bytes.data(), bytes.size(), 0, 0, why, sizeof why))
        return false;
    sprite.kind = kSpriteVector;
    for (int32_t f = -1; f <= sprite.frameCount; ++f)
        sprite.DrawVectorFrame(f, 0, 0, 10, 10, 1, 1, 30, 0xFFFFFF, 1);
    sprite.DrawTiledVector(0, 5, 5, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1);
    sprite.DrawShape(-1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
    for (const VectorItem& item : sprite.vector->items) {
        sprite.CollisionShape(item.id, 0, 0, 0, 1, 1, 5, 5);
        sprite.DrawShape(item.id, 1, item.id & 3, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
    }
    sprite.DrawShape(-2, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
    return true;
}

}  // namespace vector_fuzz
