// Tiny images encoded at test time with libpng, libjpeg and giflib, for the decoder, texture
// and fuzzing tests.
#pragma once

#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct PngSpec {
    int width = 1, height = 1;
    int colourType = 6;            // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bitDepth = 8;
    bool interlace = false;
    std::vector<uint8_t> samples;  // packed rows as libpng wants them (row bytes each)
    std::vector<uint8_t> palette;  // RGB triples
    std::vector<uint8_t> trns;     // palette alpha values
};
Bytes MakePng(const PngSpec& image);
// An 8-bit RGBA PNG of the given pixels (bytes red, green, blue, alpha).
Bytes MakeRgbaPng(int width, int height, const std::vector<uint32_t>& pixels);

// A JPEG of width x height pixels of one colour (components 1 or 3), quality 100.
Bytes MakeJpeg(int width, int height, int components, const uint8_t* colour);

struct GifSpec {
    int screenWidth = 1, screenHeight = 1;
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<uint8_t> raster;
    int globalColours = 0;          // 0: no global map
    int localColours = 0;           // 0: no local map
    int transparent = -1;           // graphic control extension
};
// Colour map entry i is (i * 10, i * 10 + 1, i * 10 + 2).
Bytes MakeGif(const GifSpec& image);

// A "RAW " image: header and width x height 32-bit pixels.
Bytes MakeRaw(int width, int height, uint32_t kind, const std::vector<uint32_t>& pixels);
