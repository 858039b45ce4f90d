// The overlay font's glyphs: the artwork of codes 32-136 and the metrics that go with it, drawn
// into the built-in font image (256 x 128, cells of 16 x 16 pixels, code 32 + i in cell i).
#pragma once

#include <cstdint>

#include "render/images/builtin_images.h"

// Draws glyph `index` (code 32 + index) into the alpha bytes of the RGBA pixels (pitch in
// bytes) at its cell and answers its metrics: the quad on the image, which is also the advance.
OverlayGlyph OverlayFont_Draw(uint8_t* pixels, int pitch, int index);
