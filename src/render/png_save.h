// Saving 32-bit pixels (red, green, blue, alpha bytes; rows top-down) as a PNG file in the save
// area. Nothing is written unless the whole image was encoded; an old file is replaced only
// once the new one is complete.
#pragma once

#include <cstdint>

bool GR_SavePixelsAsPNG(const uint32_t* pixels, int width, int height, const char* fileName);
