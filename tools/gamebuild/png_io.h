// PNG images for the builder: reading an image file into RGBA pixels and encoding pixels as
// PNG bytes, both through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gb {

// Pixels row after row, top first; each word holds the bytes red, green, blue, alpha in
// memory order (alpha in the top byte).
struct Image {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;

  uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  // The rectangle (x, y, w, h) of this image as a new image.
  Image crop(int32_t x, int32_t y, int32_t w, int32_t h) const;
};

// Throws gb::Error naming the file when it cannot be read as a PNG image.
Image read_png(const std::string& path);
std::vector<uint8_t> encode_png(const Image& image);

}  // namespace gb
