// Pixels between the CPU and render targets: reading a rectangle of a texture or of a render
// target's frame buffer, writing pixels into a texture, and drawing one texture's rectangle
// into a render target. Pixels are 32-bit words, bytes red, green, blue, alpha; returned blocks
// are new[] arrays the caller frees with delete[].
#pragma once

#include <cstdint>

struct PlatformTexture;

// The largest block a read-back makes (pixels); bigger rectangles read nothing.
constexpr int64_t kMaxReadPixels = int64_t(1) << 28;

// A zeroed block of w x h pixels (delete[] it); null for a side <= 0 or more than
// kMaxReadPixels, and null with errno ENOMEM when its memory is refused (said with the
// built-in's "out of memory" line).
uint32_t* Graphics_NewPixelBlock(int width, int height);
// A w x h block, rows in frame-buffer order (row 0 = y), read from the texture's frame buffer
// and clipped to the texture: the outside stays 0. Null for a side <= 0 or no frame buffer, and
// null with errno ENOMEM when the read's memory is refused (said with the built-in's "out of
// memory" line); so for the grabs below.
uint32_t* Graphics_GrabSurfacePixels(PlatformTexture* texture, int x, int y, int width, int height);
// The texture's rectangle from its source pixels or its GL texture, clipped like the above.
uint32_t* Graphics_GrabTexturePixels(PlatformTexture* texture, int x, int y, int width, int height);
// Writes h rows of w pixels into the texture at (x, y), clipped to the texture.
void Graphics_WriteSurfaceRect(const uint32_t* pixels, PlatformTexture* texture, int x, int y, int width,
                               int height);
// Draws the source rectangle into the destination at (x, y), unblended.
void Graphics_SurfaceCopy(PlatformTexture* dest, int x, int y, PlatformTexture* source, int sx, int sy, int width,
                          int height);
