/*
 * Moves pixels between PNG bytes and Image through libpng's simplified API, and cuts rectangles
 * out of an Image. Reading and encoding use the same RGBA format, so each pixel fills one 32-bit
 * word, and failures in either surface as gb::Error.
 */
#include "gamebuild/png_io.h"

#include <png.h>

#include "gamebuild/builder.h"
#include "gamebuild/error.h"

namespace gb {

// Nothing is clipped: the rectangle must lie inside the image, or at() reads outside the pixels.
Image Image::crop(int32_t x, int32_t y, int32_t w, int32_t h) const {
  Image out;
  out.width = w;
  out.height = h;
  out.pixels.resize(size_t(w) * size_t(h));
  for (int32_t j = 0; j < h; j++)
    for (int32_t i = 0; i < w; i++) out.pixels[size_t(j) * size_t(w) + size_t(i)] = at(x + i, y + j);
  return out;
}

Image read_png(const std::string& path) {
  const std::vector<uint8_t> bytes = read_file(path);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    throw Error(path + ": not a PNG image");
  // Set between the two read calls, so that libpng converts any PNG colour type to four bytes per
  // pixel, which is what the buffer below is sized for.
  png.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = int32_t(png.width);
  out.height = int32_t(png.height);
  out.pixels.resize(size_t(png.width) * png.height);
  if (!png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    throw Error(path + ": the PNG image cannot be decoded");
  }
  return out;
}

std::vector<uint8_t> encode_png(const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer this call only reports the size needed; the second one writes the bytes.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
    throw Error("a texture page cannot be encoded as PNG");
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr))
    throw Error("a texture page cannot be encoded as PNG");
  // The second call sets size to the number of bytes written.
  out.resize(size);
  return out;
}

}  // namespace gb
