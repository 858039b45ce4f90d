// One fuzzing input through the skeleton layer: the first two bytes give the atlas text's
// length, the atlas text follows, then the skeleton JSON up to its first zero byte, and after
// that byte the operations on the state. Every page gets a 2 x 2 picture, so attachments reach
// the vertex batch. When both texts are accepted, the operations run (mixes set, animations
// played and switched on tracks 0 to 3 in the middle of their fades, tracks cleared, frames set,
// poses, draws and copies), then the state is posed at several frames, drawn, its skins and
// animations switched, and its bounds tested.
// Shared by the libFuzzer target and the test that replays the corpus in the normal build.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "assets/skeleton_scramble.h"
#include "assets/skeleton_sprite.h"
#include "core/memory/memory.h"
#include "render/images/image_decode.h"

namespace skeleton_fuzz {

// An animation by a byte: one of the data's by its index, or (for the index past the last) a
// name no animation has.
inline const char* AnimationName(const SkData& data, uint8_t b)
{
    const size_t n = data.animations.size();
    const size_t k = b % (n + 1);
    return k < n ? data.animations[k]->name.c_str() : "no such animation";
}

// A track by a byte: -1 to 3.
inline int32_t Track(uint8_t b) { return int32_t(b % 5) - 1; }

// The operations after the JSON: an operation byte, then its argument bytes; a missing argument
// byte reads as 0. At most 256 operations run, so that an input stays quick.
inline void RunOperations(CSkeletonSprite& sprite, CSkeletonInstance& state, const uint8_t* ops, size_t size)
{
    static const float kSeconds[] = {0,    1.0f / 60, 0.1f, 0.25f, 0.5f, 1,     2,      10,
                                     -1,   NAN,       INFINITY,    1e-30f, 1e30f, 3.5f, 0.05f, -INFINITY};
    static const int32_t kSteps[] = {1, 2, 5, 0, -1, 30, 1000, -7};
    static const float kFrames[] = {0, 1, 2.5f, 7, -3, 1e9f, NAN, 60};
    size_t at = 0;
    const auto next = [&] { return at < size ? ops[at++] : uint8_t(0); };
    int32_t frame = 0;
    for (int32_t count = 0; at < size && count < 256; ++count) {
        switch (next() % 7) {
        case 0: {   // a mix duration between two animations
            const char* from = AnimationName(*sprite.data, next());
            const char* to = AnimationName(*sprite.data, next());
            state.SetMix(from, to, kSeconds[next() % 16]);
            break;
        }
        case 1: {   // an animation played on a track: a cross-fade when a mix is set
            const char* name = AnimationName(*sprite.data, next());
            state.SetAnimationExt(name, Track(next()));
            break;
        }
        case 2: state.ClearTrack(Track(next())); break;
        case 3: {
            const int32_t track = Track(next());
            state.SetFrame(track, kFrames[next() % 8]);
            break;
        }
        case 4:   // the frames pass: the tracks and their fades move on
            frame += kSteps[next() % 8];
            state.SetPose(frame, 10, 20, 1, 1, 0, nullptr);
            break;
        case 5: Skeleton_DrawSkeleton(state.skeleton, 0xFFFFFF, 1); break;
        case 6: {
            CSkeletonInstance copy(&sprite);
            copy.CopyFrom(&state);
            Skeleton_DrawSkeleton(copy.skeleton, 0xFFFFFF, 1);
            break;
        }
        }
    }
}

// True when the input made a skeleton.
inline bool ReadOne(const uint8_t* data, size_t size)
{
    if (size < 2)
        return false;
    const size_t atlasLength = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
    const uint8_t* const json = data + 2 + atlasLength;
    const uint8_t* const end = static_cast<const uint8_t*>(std::memchr(json, 0, size - 2 - atlasLength));
    const size_t jsonLength = end ? size_t(end - json) : size - 2 - atlasLength;
    const uint8_t* const ops = end ? end + 1 : data + size;
    // The block as a game file stores it: scrambled JSON, then the scrambled atlas.
    static const std::vector<uint8_t> page = [] {
        const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
        size_t n = 0;
        uint8_t* png = EncodePNG(pixels, 2, 2, &n);
        std::vector<uint8_t> bytes(png, png + n);
        MEMORY_FREE(png);
        return bytes;
    }();
    std::vector<uint8_t> block(json, json + jsonLength);
    block.insert(block.end(), data + 2, data + 2 + atlasLength);
    Skeleton_ScrambleText(block.data(), jsonLength);
    Skeleton_ScrambleText(block.data() + jsonLength, atlasLength);
    block.insert(block.end(), page.begin(), page.end());
    CSkeletonSprite sprite(block.data(), int32_t(jsonLength), int32_t(atlasLength), int32_t(page.size()), 0, 0);
    if (!sprite.IsValid())
        return false;
    CSkeletonInstance state(&sprite);
    RunOperations(sprite, state, ops, size_t(data + size - ops));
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
