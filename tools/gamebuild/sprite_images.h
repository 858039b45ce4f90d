// What the builder derives from a sprite's frame images: strips cut into frames, the box
// around their opaque pixels, and bit-packed collision masks from their alpha.
#pragma once

#include <cstdint>
#include <vector>

#include "gamebuild/game.h"
#include "gamebuild/png_io.h"

namespace gb {

// A strip of `count` frames side by side; a count above the width is cut to it.
std::vector<Image> split_strip(const Image& strip, int32_t count);

// The inclusive box around every pixel of non-zero alpha in the frames; false when none has one.
bool alpha_box(const std::vector<Image>& frames, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

// A mask of width x height from the alpha of the images (a pixel is solid when any of them
// has non-zero alpha there), height rows of (width + 7) / 8 bytes, the leftmost pixel first.
std::vector<uint8_t> pack_alpha_mask(const std::vector<const Image*>& images, int32_t width, int32_t height);

}  // namespace gb
