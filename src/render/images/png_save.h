// Saving 32-bit pixels (red, green, blue, alpha bytes; rows top-down) as a PNG file in the save
// area. Nothing is written unless the whole image was encoded; an old file is replaced only
// once the new one is complete.
#pragma once

#include <cstdint>

bool GR_SavePixelsAsPNG(const uint32_t* pixels, int width, int height, const char* fileName);

// A rectangle of the current frame buffer (window coordinates, top-left origin) saved with every
// pixel opaque, as the screen-saving built-ins and actions write it; nothing for an empty one.
void GR_SaveScreenRect(const char* fileName, int x, int y, int width, int height);
