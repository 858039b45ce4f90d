// Skeleton sprites made from texts a test writes: the JSON and atlas scrambled into a game
// file's block with a page of the pixels given (0xAABBGGRR, row by row), as a game file holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/skeleton_scramble.h"
#include "assets/skeleton_sprite.h"
#include "core/memory/memory.h"
#include "render/images/image_decode.h"

inline std::unique_ptr<CSkeletonSprite> SkeletonFromTexts(const std::string& json, const std::string& atlas,
                                                          const std::vector<uint32_t>& pixels, int width, int height)
{
    size_t pngSize = 0;
    uint8_t* png = EncodePNG(pixels.data(), width, height, &pngSize);
    std::vector<uint8_t> block(json.begin(), json.end()), a(atlas.begin(), atlas.end());
    Skeleton_ScrambleText(block.data(), block.size());
    Skeleton_ScrambleText(a.data(), a.size());
    block.insert(block.end(), a.begin(), a.end());
    block.insert(block.end(), png, png + pngSize);
    MEMORY_FREE(png);
    return std::make_unique<CSkeletonSprite>(block.data(), int32_t(json.size()), int32_t(atlas.size()),
                                             int32_t(pngSize), width, height);
}
