/*
 * Works on decoded frames by scanning their alpha: cutting a strip, finding the common box and
 * building a mask are separate steps that share no state.
 */
#include "gamebuild/sprite_images.h"

#include <algorithm>

namespace gb {

std::vector<Image> split_strip(const Image& strip, int32_t count) {
  // The inner max keeps the upper bound at 1 or more, so the division below never meets a zero
  // count.
  count = std::clamp(count, 1, std::max(strip.width, 1));
  // Columns left over are dropped: 100 pixels in 3 frames gives 33 each, and the last column goes
  // unused.
  const int32_t w = strip.width / count;
  std::vector<Image> frames;
  for (int32_t i = 0; i < count; i++) frames.push_back(strip.crop(i * w, 0, w, strip.height));
  return frames;
}

bool alpha_box(const std::vector<Image>& frames, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  *left = *top = INT32_MAX;
  *right = *bottom = -1;
  for (const Image& f : frames)
    for (int32_t y = 0; y < f.height; y++)
      for (int32_t x = 0; x < f.width; x++)
        if (f.at(x, y) >> 24) {
          *left = std::min(*left, x);
          *top = std::min(*top, y);
          *right = std::max(*right, x);
          *bottom = std::max(*bottom, y);
        }
  // On false the outputs still hold their starting values and are no usable box.
  return *right >= 0;
}

std::vector<uint8_t> pack_alpha_mask(const std::vector<const Image*>& images, int32_t width, int32_t height) {
  const int32_t row = (width + 7) / 8;
  std::vector<uint8_t> bits(size_t(row) * size_t(height), 0);
  // Images are merged by OR and clipped to the mask; a smaller one leaves the rest clear. Pixel x
  // = 10 sets bit 0x20 of byte 1 in its row.
  for (const Image* image : images)
    for (int32_t y = 0; y < std::min(height, image->height); y++)
      for (int32_t x = 0; x < std::min(width, image->width); x++)
        if (image->at(x, y) >> 24) bits[size_t(y) * size_t(row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  return bits;
}

}  // namespace gb
