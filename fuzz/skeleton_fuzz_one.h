// One fuzzing input through the skeleton layer: the first two bytes give the atlas text's
// length, the atlas text follows, then the skeleton JSON. Every page gets a 2 x 2 picture, so
// attachments reach the vertex batch. When both are accepted, a state is posed at several
// frames, drawn, its skins and animations switched, and its bounds tested.
// Shared by the libFuzzer target and the test that replays the corpus in the normal build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/skeleton_scramble.h"
#include "assets/skeleton_sprite.h"
#include "core/memory/memory.h"
#include "render/images/image_decode.h"

namespace skeleton_fuzz {

// True when the input made a skeleton.
inline bool ReadOne(const uint8_t* data, size_t size)
{
    if (size < 2)
        return false;
    const size_t atlasLength = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
    const size_t jsonLength = size - 2 - atlasLength;
    // The block as a game file stores it: scrambled JSON, then the scrambled atlas.
    static const std::vector<uint8_t> page = [] {
        const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
        size_t n = 0;
        uint8_t* png = EncodePNG(pixels, 2, 2, &n);
        std::vector<uint8_t> bytes(png, png + n);
        MEMORY_FREE(png);
        return bytes;
    }();
    std::vector<uint8_t> block(data + 2 + atlasLength, data + size);
    block.insert(block.end(), data + 2, data + 2 + atlasLength);
    Skeleton_ScrambleText(block.data(), jsonLength);
    Skeleton_ScrambleText(block.data() + jsonLength, atlasLength);
    block.insert(block.end(), page.begin(), page.end());
    CSkeletonSprite sprite(block.data(), int32_t(jsonLength), int32_t(atlasLength), int32_t(page.size()), 0, 0);
    if (!sprite.IsValid())
        return false;
    CSkeletonInstance state(&sprite);
    for (int32_t frame : {0, 1, 7, 3, 1000, -5}) {
        state.SetPose(frame, 10, 20, frame < 0 ? -1.0f : 1.0f, 1, float(frame), nullptr);
        Skeleton_DrawSkeleton(state.skeleton, 0xFFFFFF, 1);
    }
    for (const SkSkin* skin : sprite.data->skins)
        state.SetSkin(skin->name.c_str());
    for (const SkAnimation* a : sprite.data->animations) {
        state.SetAnimation(a->name.c_str());
        state.SetFrame(0, 3.5f);
        state.SetPose(2, 0, 0, 1, 1, 0, nullptr);
    }
    int32_t box[4];
    state.GetBoundingBox(box, 4, 0, 0, 2, 2, 45);
    const SkeletonPose at{5, 0, 0, 1, 1, 0};
    Skeleton_CollidePoint(&state, at, 1, 1);
    Skeleton_CollideRectangle(&state, at, -5, -5, 5, 5);
    Skeleton_CollideEllipse(&state, at, -8, -8, 8, 8);
    CSkeletonInstance copy(&sprite);
    copy.CopyFrom(&state);
    Skeleton_CollideSkeleton(&state, at, &copy, at);
    return true;
}

}  // namespace skeleton_fuzz
